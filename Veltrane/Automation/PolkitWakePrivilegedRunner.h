#pragma once

#include "Automation/SchedulingProcessRunning.h"
#include "Automation/SystemWakeTimer.h"
#include "Automation/WakePrivilegedOperationRunning.h"

#include <QString>

#include <memory>
#include <sys/types.h>

// The wake schedule on Linux: sets or cancels the system timer of SystemWakeTimer with
// administrator rights, asked for through polkit on every call.
//
// One constant shell script does the work, run as
//   pkexec --disable-internal-agent /bin/sh -c <script> veltrane-wake <calendar|cancel> <unit folder> <systemctl>
// (without pkexec when this process already is root). The values travel as positional
// arguments, never inside the script text. Setting writes both units under a temporary
// name and renames them into place, then runs daemon-reload, enable and restart of the
// timer (a timer that cannot be started is disabled again, so it is not listed as set); cancelling disables the timer and removes the two units, nothing else. A unit
// without the marker line is someone else's: the script refuses to touch it.
class PolkitWakePrivilegedRunner final : public WakePrivilegedOperationRunning
{
public:
    // The limit the settings give the privileged call, password prompt included.
    static constexpr double defaultTimeoutSeconds = 120;
    // pkexec's status when the user dismissed the authentication dialog.
    static constexpr int dismissedStatus = 126;

    // Where the programs and units are.
    struct System
    {
        QString pkexec;
        QString shell;
        QString systemctl;
        QString unitDirectory;
        // The shell and systemctl run as root, so they must belong to this user (root), as
        // must their folders, and be writable by no one else.
        uid_t trustedOwner = 0;
        // The process is root already: the shell runs without pkexec.
        bool runsAsRoot = false;

        // /usr/bin/pkexec, /bin/sh, /usr/bin/systemctl (or /bin/systemctl where only that
        // one exists), /etc/systemd/system, root, and whether this process is root.
        static System live();
        static QString liveSystemctl();
    };

    // On the live system.
    explicit PolkitWakePrivilegedRunner(std::shared_ptr<const SchedulingProcessRunning> runner,
                                        double timeoutSeconds = defaultTimeoutSeconds);
    PolkitWakePrivilegedRunner(std::shared_ptr<const SchedulingProcessRunning> runner, double timeoutSeconds,
                               System where);

    // Validates with WakeScheduler::repeatCommand() first (invalidConfiguration starts no
    // tool). pkexec's 126 (the dialog was dismissed) is `cancelled`; any other failure is
    // `commandFailed` with what the tools said (first 1024 characters, "wake.error.unknown"
    // when they said nothing), so pkexec's "No authentication agent found" reaches the user.
    // A failure of the runner itself (launch, time limit) is `commandFailed` with its
    // description; so is a shell or systemctl that is not the administrator's own.
    void setRepeatSchedule(const std::optional<QList<WakeDayCode>>& days, int hour, int minute) const override;

    // The script, the same text on every call.
    static const QString& script();

    std::shared_ptr<const SchedulingProcessRunning> processRunner;
    double timeout;
    System system;
};
