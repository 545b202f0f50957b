#pragma once

// Stand-ins for the update checker's services: settings in memory, an installer, a file
// revealer and a quitter that record what they are asked.

#include "Support/Async/NextTurn.h"
#include "Update/ApplicationQuitting.h"
#include "Update/FileRevealing.h"
#include "Update/UpdateCheckSettings.h"
#include "Update/UpdateInstalling.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class MemoryUpdateCheckSettings : public UpdateCheckSettings
{
public:
    bool automaticUpdateChecks() const override { return automatic; }
    std::optional<QDateTime> lastUpdateCheck() const override { return lastCheck; }
    void setLastUpdateCheck(const QDateTime& date) override { lastCheck = date; }
    QString skippedUpdateVersion() const override { return skipped; }
    void setSkippedUpdateVersion(const QString& version) override { skipped = version; }

    bool automatic = true;
    std::optional<QDateTime> lastCheck;
    QString skipped;
};

class FakeUpdateInstaller : public UpdateInstalling
{
public:
    struct Call
    {
        QString diskImage;
        QString expectedVersion;
        QByteArray bytes; // the image's contents when the installer saw it
    };

    std::optional<AppUpdateInstallError> installLocationProblem() override
    {
        ++locationChecks;
        return locationProblem;
    }

    QCoro::Task<void> install(QString diskImage, QString expectedVersion) override
    {
        QFile file(diskImage);
        calls.append({diskImage, expectedVersion, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        // Keeps the install running, as a long copy would, until the test lets it go on.
        while (held)
            co_await Async::nextTurn();
        if (onInstall)
            onInstall();
    }

    std::optional<AppUpdateInstallError> locationProblem;
    // Runs inside install(): throw from it to make the install fail.
    std::function<void()> onInstall;
    bool held = false;
    int locationChecks = 0;
    QList<Call> calls;
};

class RecordingFileRevealer : public FileRevealing
{
public:
    void reveal(const QString& path) override { revealed.append(path); }
    QStringList revealed;
};

class RecordingQuitter : public ApplicationQuitting
{
public:
    void quitForUpdate() override { ++requests; }
    int requests = 0;
};

namespace UpdateTesting {

inline QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A manifest document with the given members; an absent one is left out. The minimum is
// the one for this system (on Linux "minimumLinuxVersion"); `macMinimum` is
// "minimumSystemVersion", which names a macOS version.
inline QByteArray manifestDocument(const QString& version, const QString& downloadURL,
                                   const std::optional<QString>& sha256 = std::nullopt,
                                   const std::optional<QString>& minimum = std::nullopt,
                                   const std::optional<QString>& macMinimum = std::nullopt)
{
    QJsonObject object{{QStringLiteral("version"), version}, {QStringLiteral("downloadURL"), downloadURL}};
    if (sha256)
        object.insert(QStringLiteral("sha256"), *sha256);
#ifdef Q_OS_MACOS
    const std::optional<QString> systemMinimum = minimum ? minimum : macMinimum;
    if (systemMinimum)
        object.insert(QStringLiteral("minimumSystemVersion"), *systemMinimum);
#else
    if (minimum)
        object.insert(QStringLiteral("minimumLinuxVersion"), *minimum);
    if (macMinimum)
        object.insert(QStringLiteral("minimumSystemVersion"), *macMinimum);
#endif
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace UpdateTesting
