#pragma once

#include "Devices/ApplicationLaunching.h"

#include <QList>

// A launcher for tests: keeps every launch it is asked for, in order, and answers as told.
class RecordingApplicationLauncher final : public ApplicationLaunching
{
public:
    struct Launch
    {
        QString application;
        QStringList files;
        friend bool operator==(const Launch&, const Launch&) = default;
    };

    bool launch(const QString& application, const QStringList& files) override
    {
        launches.append({application, files});
        return answer;
    }

    QList<Launch> launches;
    bool answer = true;
};
