#pragma once

#include "Automation/SchedulingProcessRunning.h"
#include "Automation/WakePrivilegedOperationRunning.h"
#include "Platform/ToolPaths.h"

#include <memory>

// What the wake schedule needs from the system. The settings build one afresh for each
// operation; tests hand in scripted runners.
struct WakeSchedulerEnvironment
{
    // Runs the unprivileged query (pmset -g repeat).
    std::shared_ptr<const SchedulingProcessRunning> processRunner;
    // Sets or cancels the repeating schedule.
    std::shared_ptr<const WakePrivilegedOperationRunning> privilegedRunner;
    // pmset, for the query.
    ToolPaths tools;
};
