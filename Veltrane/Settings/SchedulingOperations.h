#pragma once

#include "Settings/SchedulingConfiguration.h"
#include "Settings/SchedulingOperationResult.h"
#include "Settings/SchedulingRefreshResult.h"

// The launch-agent and wake-schedule work the settings start. Every call blocks (a wake
// change may wait for an administrator's password), may run on any thread and never
// throws: a failure comes back as text in the result. The settings run the calls one at a
// time on their own worker, never on the main thread.
//
// Where a step failed, the result's launchAgentError is that step's error, even when the
// status read afterwards finds nothing wrong (a failed change whose rollback reloaded the
// old agent reads as loaded); installed and loaded always come from the status.
class SchedulingOperations
{
public:
    virtual ~SchedulingOperations() = default;

    // Installs or updates the agent for the configuration, then reads its status and
    // whether a wake is scheduled (which now needs setting up again).
    virtual SchedulingOperationResult applyScheduleOperation(const SchedulingConfiguration& configuration) = 0;
    // Removes the agent, then reads its status and whether a wake is still scheduled.
    virtual SchedulingOperationResult removeScheduleOperation(const SchedulingConfiguration& configuration) = 0;
    // Applies the agent, then schedules the repeating wake (even when the agent failed).
    virtual SchedulingOperationResult enableWakeScheduleOperation(const SchedulingConfiguration& configuration) = 0;
    // Cancels the repeating wake; the agent's current error text is carried through.
    virtual SchedulingOperationResult disableWakeScheduleOperation(const SchedulingConfiguration& configuration,
                                                                   const std::optional<QString>& launchAgentError) = 0;
    // The start-up look: repairs the installed agent first when `repairLaunchAgent`, then
    // reads the wake schedule and the agent's status.
    virtual SchedulingRefreshResult refreshSchedulingOperation(bool repairLaunchAgent,
                                                               const SchedulingConfiguration& configuration,
                                                               const std::optional<QString>& launchAgentError) = 0;
};
