#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Everything a launch-agent or wake-schedule operation needs to know, copied out of the
// settings when the operation starts so the worker never touches the settings object.
struct SchedulingConfiguration
{
    // ~/Library/LaunchAgents/<label>.plist; none when there is no home folder.
    std::optional<QString> plistPath;
    // The running executable; none when it cannot be told.
    std::optional<QString> appPath;
    QString label;
    // "gui/<uid>"
    QString domain;
    // "<domain>/<label>"
    QString serviceIdentifier;
    int hour = 0;
    int minute = 0;
    // Weekdays, 1 = Sunday ... 7 = Saturday; empty means every day.
    QSet<int> days;

    friend bool operator==(const SchedulingConfiguration&, const SchedulingConfiguration&) = default;
};
