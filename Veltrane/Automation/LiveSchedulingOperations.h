#pragma once

#include "Automation/SchedulingEnvironment.h"
#include "Automation/WakeSchedulerEnvironment.h"
#include "Settings/SchedulingOperations.h"

#include <functional>

// The settings' scheduling operations over the launch agent (SchedulingService) and the
// wake schedule (WakeScheduler). Every call builds fresh environments from the factories
// (the running system's by default), blocks while the tools run and never throws.
//
// A step that failed is reported before the status read after it: the status alone
// would hide a failed change whose rollback reloaded the previous agent.
class LiveSchedulingOperations final : public SchedulingOperations
{
public:
    struct Environments
    {
        std::function<SchedulingEnvironment()> launchAgent;
        std::function<WakeSchedulerEnvironment()> wake;

        // SchedulingEnvironment::live() and WakeSchedulerEnvironment::live().
        static Environments live();
    };

    LiveSchedulingOperations();
    explicit LiveSchedulingOperations(Environments environments);

    // Installs the agent, then reads its status and asks which wake is scheduled: one for the
    // new schedule is active; any other repeating wake (another program's, or ours for the
    // schedule before) reads as inactive with "settings.schedule.wake.needs_update".
    SchedulingOperationResult applyScheduleOperation(const SchedulingConfiguration& configuration) override;
    // Removes the agent; our wake for the schedule stays active, with
    // "settings.schedule.wake.disable_separately".
    SchedulingOperationResult removeScheduleOperation(const SchedulingConfiguration& configuration) override;
    // Installs the agent and, whatever that gave, sets the wake two minutes before each run.
    SchedulingOperationResult enableWakeScheduleOperation(const SchedulingConfiguration& configuration) override;
    // Cancels the wake; when that fails, asks whether ours is still scheduled.
    SchedulingOperationResult disableWakeScheduleOperation(const SchedulingConfiguration& configuration,
                                                           const std::optional<QString>& launchAgentError) override;
    // Repairs the installed agent when asked, then reads the wake and the agent's status.
    SchedulingRefreshResult refreshSchedulingOperation(bool repairLaunchAgent,
                                                       const SchedulingConfiguration& configuration,
                                                       const std::optional<QString>& launchAgentError) override;

private:
    enum class AgentChange { install, remove };

    // The agent's transaction; none on success, otherwise the error's description.
    std::optional<QString> changeAgent(AgentChange change, const SchedulingConfiguration& configuration) const;
    // Installed and loaded from the status; the error is the step's when there is one.
    SchedulingOperationResult agentFields(const SchedulingConfiguration& configuration,
                                          const std::optional<QString>& stepError) const;
    // Sets the wake for the configuration; none on success, otherwise the error's description.
    std::optional<QString> setWake(const SchedulingConfiguration& configuration) const;
    // Whether our wake for the configuration's schedule is set (WakeScheduler::isScheduled).
    bool wakeIsScheduled(const SchedulingConfiguration& configuration) const;

    Environments m_environments;
};
