#pragma once

#include "Automation/SchedulingProcessRunning.h"
#include "Automation/WakePrivilegedOperationRunning.h"
#include "Platform/ToolPaths.h"

#include <memory>

// What the wake schedule needs from the system. The settings build one afresh for each
// operation; tests hand in scripted runners.
struct WakeSchedulerEnvironment
{
    // The stand-in that answers pmset's query from the Linux wake timer; it sits beside
    // the application's executable.
    static constexpr const char* pmsetStandInName = "veltrane-pmset";

    // Runs the unprivileged query (pmset -g sched).
    std::shared_ptr<const SchedulingProcessRunning> processRunner;
    // Sets or cancels the repeating schedule.
    std::shared_ptr<const WakePrivilegedOperationRunning> privilegedRunner;
    // pmset, for the query.
    ToolPaths tools;

    // The running system's: the live runner with a 64 KiB output cap for the query, and a
    // privileged runner with another such runner and a 120 s limit. On Linux that is
    // PolkitWakePrivilegedRunner, and pmset is the stand-in beside the application's
    // executable (when a QCoreApplication exists); on macOS osascript and /usr/bin/pmset.
    static WakeSchedulerEnvironment live();
};
