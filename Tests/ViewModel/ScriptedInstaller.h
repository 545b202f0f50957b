#pragma once

// An installer for the application model's tests: every install it is asked for is kept
// with its arguments and the stream's channel, which the test drives by hand (push values,
// finish, fail) and asks whether the consumer stopped listening.

#include "Devices/InstallRun.h"
#include "Transfers/PostDownloadServices.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class ScriptedInstaller
{
public:
    struct Call
    {
        QUrl ipswFile;
        std::optional<QString> targetIdentifier;
        std::optional<QString> targetECID;
        std::optional<QString> expectedSHA256;
        std::shared_ptr<InstallRun::Channel> channel;
    };

    PostDownloadServices::InstallerFactory factory()
    {
        return [calls = m_calls](QUrl file, std::optional<QString> identifier, std::optional<QString> ecid,
                                 std::optional<QString> sha256) {
            auto channel = std::make_shared<InstallRun::Channel>();
            calls->append({std::move(file), std::move(identifier), std::move(ecid), std::move(sha256), channel});
            return InstallRun(channel);
        };
    }

    const QList<Call>& calls() const { return *m_calls; }
    InstallRun::Channel& channel(qsizetype index = 0) const { return *m_calls->at(index).channel; }

private:
    std::shared_ptr<QList<Call>> m_calls = std::make_shared<QList<Call>>();
};
