#pragma once

#include "Automation/SchedulingProcessResult.h"
#include "Automation/SchedulingProcessRunning.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <sys/types.h>

// The launchctl commands the launch agent uses, answered on Linux by a systemd user timer.
// The property list in ~/Library/LaunchAgents stays the agent's record; bootstrap turns it
// into "<label>.service" (the program with --auto-launch, appending to the two logs) and
// "<label>.timer" (one OnCalendar= line per calendar entry) in the unit folder and starts
// the timer through `systemctl --user`. Only the domain "gui/<own uid>" is served.
//
//   print gui/<uid>/<label>       0 while the timer is active; 113 "Could not find service"
//                                 when it is not; 1 with systemctl's words when the user's
//                                 service manager cannot be reached.
//   print-disabled gui/<uid>      every recorded label as "<label>" => disabled|enabled.
//   bootstrap gui/<uid> <plist>   only the exact form the application writes; refused while
//                                 the label is disabled or the timer already runs.
//   bootout gui/<uid>/<label>     stops and unlinks the timer, removes both units; a run in
//                                 progress is left to finish.
//   enable|disable gui/<uid>/<label>
//                                 the record under the state folder; while the units exist
//                                 the timer is also linked to / unlinked from timers.target.
//
// Every unit written carries a marker line; a unit without it is someone else's and is never
// replaced or removed. Units are written under a temporary name and renamed into place.
class SystemdLaunchctl
{
public:
    // Exit statuses besides 0.
    static constexpr int failureStatus = 1;
    static constexpr int usageStatus = 64;
    static constexpr int notFoundStatus = 113;
    // Each systemctl call gets this long; the caller's own limit on us is 5 s.
    static constexpr double systemctlTimeoutSeconds = 4;

    // The first line of every unit this program writes.
    static constexpr const char* unitMarker = "# Managed by veltrane-launchctl for a Veltrane launch agent.";
    // The disabled record inside the state folder.
    static constexpr const char* disabledRecordName = "launch-agents-disabled.json";

    // `unitDirectory` is $XDG_CONFIG_HOME/systemd/user, `stateDirectory` $XDG_STATE_HOME/veltrane.
    // Without a runner the live one is used.
    SystemdLaunchctl(QString systemctlPath, QString unitDirectory, QString stateDirectory, uid_t ownerUID,
                     std::shared_ptr<const SchedulingProcessRunning> runner = {});

    // Runs one command line (without the program name); never throws.
    SchedulingProcessResult run(const QStringList& arguments) const;

    // The live folders: $XDG_CONFIG_HOME (else ~/.config) + "/systemd/user" and
    // $XDG_STATE_HOME (else ~/.local/state) + "/veltrane".
    static QString liveUnitDirectory();
    static QString liveStateDirectory();

    // The ExecStart= value that runs `program` verbatim with --auto-launch. The executable
    // word takes specifiers but no variables, so only "%" is doubled there; systemd refuses
    // an executable name with a quote or a backslash, so such a program is started by
    // /bin/sh, to which its path goes as an argument ('"' and '\' escaped, "%" as "%%",
    // "$" as "$$"). Nothing for a path with a control character or one that is not absolute.
    static std::optional<QString> execStart(const QString& program);
    // `path` for StandardOutput=append:, which takes the rest of the line as it stands
    // apart from specifiers: "%" as "%%". Nothing when it has a control character, is not
    // absolute, or ends in white space or a backslash (which the unit reader would not keep).
    static std::optional<QString> appendPath(const QString& path);
    // The OnCalendar= value of one calendar entry; `weekday` 0 and 7 are Sunday.
    static QString calendarLine(std::optional<int> weekday, int hour, int minute);

private:
    SchedulingProcessResult print(const QString& target) const;
    SchedulingProcessResult printDisabled(const QString& domain) const;
    SchedulingProcessResult bootstrap(const QString& domain, const QString& plistPath) const;
    SchedulingProcessResult bootout(const QString& target) const;
    SchedulingProcessResult setDisabled(const QString& target, bool disabled) const;

    // The label of "gui/<uid>/<label>", nothing for another domain or an unusable label.
    std::optional<QString> labelOf(const QString& target) const;
    bool isOwnDomain(const QString& domain) const;

    SchedulingProcessResult systemctl(const QStringList& arguments) const;

    QString m_systemctlPath;
    QString m_unitDirectory;
    QString m_stateDirectory;
    uid_t m_ownerUID;
    std::shared_ptr<const SchedulingProcessRunning> m_runner;
};
