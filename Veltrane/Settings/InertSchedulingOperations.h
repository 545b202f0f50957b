#pragma once

#include "Settings/SchedulingOperations.h"

// Scheduling operations that change nothing and report no agent and no wake: what the
// application runs with until the launch-agent and wake-schedule services are wired in.
class InertSchedulingOperations : public SchedulingOperations
{
public:
    SchedulingOperationResult installLaunchAgent(const SchedulingConfiguration& configuration) override;
    SchedulingOperationResult removeLaunchAgent(const SchedulingConfiguration& configuration) override;
    SchedulingOperationResult enableWakeSchedule(const SchedulingConfiguration& configuration) override;
    SchedulingOperationResult disableWakeSchedule(const SchedulingConfiguration& configuration,
                                                  const std::optional<QString>& launchAgentError) override;
    SchedulingRefreshResult refresh(bool repairLaunchAgent, const SchedulingConfiguration& configuration,
                                    const std::optional<QString>& launchAgentError) override;
};
