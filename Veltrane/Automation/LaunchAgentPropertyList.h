#pragma once

#include "Automation/PropertyListValue.h"
#include "Automation/ValidatedConfiguration.h"
#include "Automation/ValidatedIdentity.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// The launch agent's property list: what the application writes, and the rules by which a
// file at the agent's path counts as its own.
//
// The file is a dictionary of exactly six keys: "Label", "ProgramArguments" (the
// executable and "--auto-launch"), "StartCalendarInterval", "RunAtLoad" (false),
// "StandardOutPath" and "StandardErrorPath".
class LaunchAgentPropertyList
{
public:
    // The XML property list for the schedule. Throws SchedulingServiceError
    // invalidConfiguration when it cannot be written (a path XML cannot carry).
    static QByteArray propertyListData(const ValidatedConfiguration& configuration);

    // No days: one entry {Hour, Minute} (every day). Otherwise one entry per day in
    // ascending order, {Hour, Minute, Weekday = day - 1}: 1 (Sunday) to 7 (Saturday) are
    // written 0 to 6.
    static PropertyListValue calendarIntervals(int hour, int minute, const QSet<int>& days);

    // The executable recorded in `bytes` (XML or binary) when the file is this
    // application's own agent, nothing otherwise. Never throws. The executable must sit in
    // "<something>.app/Contents/MacOS/" under the running executable's name, wherever
    // that bundle is; the logs must be the agent's pair or the old pair in /tmp.
    static std::optional<QString> recognizedExecutablePath(const QByteArray& bytes, const ValidatedIdentity& identity,
                                                           const std::optional<QString>& expectedExecutablePath);

    // The old pair of log paths, still recognised.
    static constexpr const char* legacyStandardOutputPath = "/tmp/veltrane.log";
    static constexpr const char* legacyStandardErrorPath = "/tmp/veltrane-error.log";
};
