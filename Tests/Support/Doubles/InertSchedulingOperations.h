#pragma once

#include "Settings/SchedulingOperations.h"

// Scheduling operations that change nothing and report no agent and no wake: settings under
// test that must not touch the system's launch agent or wake schedule.
class InertSchedulingOperations : public SchedulingOperations
{
public:
    SchedulingOperationResult applyScheduleOperation(const SchedulingConfiguration& configuration) override;
    SchedulingOperationResult removeScheduleOperation(const SchedulingConfiguration& configuration) override;
    SchedulingOperationResult enableWakeScheduleOperation(const SchedulingConfiguration& configuration) override;
    SchedulingOperationResult disableWakeScheduleOperation(const SchedulingConfiguration& configuration,
                                                           const std::optional<QString>& launchAgentError) override;
    SchedulingRefreshResult refreshSchedulingOperation(bool repairLaunchAgent,
                                                       const SchedulingConfiguration& configuration,
                                                       const std::optional<QString>& launchAgentError) override;
};
