#pragma once

#include "Automation/SchedulingProcessResult.h"
#include "Automation/SchedulingProcessRunning.h"

#include <QString>
#include <QStringList>

#include <memory>

// The one pmset command the wake schedule reads, `pmset -g sched`, answered on Linux from
// the system timer that PolkitWakePrivilegedRunner keeps (SystemWakeTimer). While
// `systemctl is-enabled veltrane-wake.timer` says "enabled", the timer's days and time are
// listed as one repeating wakepoweron event in pmset's own format; otherwise there are
// "No scheduled events.". A systemctl that fails, or an enabled timer whose calendar
// cannot be read, is status 1 with the reason on standard error. Everything else is
// pmset's "unhandled argument" with status 1.
class SystemdPmset
{
public:
    static constexpr int failureStatus = 1;
    // The caller's own limit on us is 5 s.
    static constexpr double systemctlTimeoutSeconds = 4;

    // `unitDirectory` holds the timer (/etc/systemd/system live). Without a runner the live
    // one is used.
    SystemdPmset(QString systemctlPath, QString unitDirectory,
                 std::shared_ptr<const SchedulingProcessRunning> runner = {});

    // Runs one command line (without the program name); never throws.
    SchedulingProcessResult run(const QStringList& arguments) const;

private:
    SchedulingProcessResult schedule() const;

    QString m_systemctlPath;
    QString m_unitDirectory;
    std::shared_ptr<const SchedulingProcessRunning> m_runner;
};
