/*
 * Carries out the schedule actions and reports each as a result holding the state of the launch
 * agent and of the wake schedule. An operation first makes its change, then queries the system, so
 * the result describes what is there afterwards. The private steps changeAgent() and setWake()
 * catch exceptions and return them as text, which lets an operation go on after a failed step and
 * still report both halves. Agent and wake errors are kept in separate fields.
 */
#include "Automation/LiveSchedulingOperations.h"

#include "Automation/SchedulingService.h"
#include "Automation/SchedulingServiceError.h"
#include "Automation/WakeScheduler.h"
#include "Automation/WakeSchedulerError.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/ErrorDescription.h"

#include <utility>

LiveSchedulingOperations::Environments LiveSchedulingOperations::Environments::live()
{
    // The functions themselves are stored, not their results: each step calls them again and works
    // with an environment obtained at that moment.
    return {&SchedulingEnvironment::live, &WakeSchedulerEnvironment::live};
}

LiveSchedulingOperations::LiveSchedulingOperations() : LiveSchedulingOperations(Environments::live()) {}

LiveSchedulingOperations::LiveSchedulingOperations(Environments environments) : m_environments(std::move(environments))
{
}

std::optional<QString> LiveSchedulingOperations::changeAgent(AgentChange change,
                                                             const SchedulingConfiguration& configuration) const
{
    try {
        // Obtained inside the try block, so a failure to build the environment also comes back as
        // text.
        const SchedulingEnvironment environment = m_environments.launchAgent();
        if (change == AgentChange::install)
            SchedulingService::installConfiguration(configuration, environment);
        else
            SchedulingService::removeConfiguration(configuration, environment);
        return std::nullopt;
    } catch (const SchedulingServiceError& error) {
        return error.errorDescription();
    } catch (...) {
        // Anything else is wrapped in commandFailed, so the caller gets the same kind of text for
        // every failure. std::current_exception() has something to return only while the handler
        // is running.
        return SchedulingServiceError::commandFailed(describeError(std::current_exception())).errorDescription();
    }
}

SchedulingOperationResult LiveSchedulingOperations::agentFields(const SchedulingConfiguration& configuration,
                                                                const std::optional<QString>& stepError) const
{
    // Called after the agent was changed, so installed and loaded show the outcome even when the
    // change failed halfway.
    const SchedulingStatusSnapshot status = SchedulingService::status(
        configuration.plistPath, configuration.serviceIdentifier, stepError, m_environments.launchAgent());
    SchedulingOperationResult result;
    result.launchAgentInstalled = status.installed;
    result.launchAgentLoaded = status.loaded;
    // The error of the step itself wins over one found while reading the status, as it tells why
    // the action failed.
    result.launchAgentError = stepError ? stepError : status.error;
    return result;
}

std::optional<QString> LiveSchedulingOperations::setWake(const SchedulingConfiguration& configuration) const
{
    try {
        // The hour and minute handed to the runner below come from this result, not from the
        // configuration, so that they stay matched with the day codes computed along with them.
        const WakeScheduler::WakeTimes times =
            WakeScheduler::dayCodes(configuration.hour, configuration.minute, configuration.days);
        const WakeSchedulerEnvironment environment = m_environments.wake();
        // An environment may come without a privileged runner; this is reported like a failed
        // command instead of calling through a null pointer.
        if (!environment.privilegedRunner)
            throw WakeSchedulerError::commandFailed({});
        environment.privilegedRunner->setRepeatSchedule(times.days, times.hour, times.minute);
        return std::nullopt;
    } catch (const WakeSchedulerError& error) {
        return error.errorDescription();
    } catch (...) {
        return WakeSchedulerError::commandFailed(describeError(std::current_exception())).errorDescription();
    }
}

bool LiveSchedulingOperations::wakeIsScheduled(const SchedulingConfiguration& configuration) const
{
    return WakeScheduler::isScheduled(m_environments.wake(), configuration.hour, configuration.minute,
                                      configuration.days);
}

SchedulingOperationResult LiveSchedulingOperations::applyScheduleOperation(const SchedulingConfiguration& configuration)
{
    // Installs the agent only. The wake schedule is merely read here, as changing it goes through
    // the privileged runner.
    SchedulingOperationResult result = agentFields(configuration, changeAgent(AgentChange::install, configuration));
    const WakeScheduler::ListedWake listed =
        WakeScheduler::listedWake(m_environments.wake(), configuration.hour, configuration.minute, configuration.days);
    result.wakeScheduleActive = listed == WakeScheduler::ListedWake::ours;
    // Three outcomes: our wake is listed (active, no error), a different one is listed (inactive,
    // with a request to update), or neither (inactive, no error).
    if (listed == WakeScheduler::ListedWake::another)
        result.wakeScheduleError = L10n::tr(QStringLiteral("settings.schedule.wake.needs_update"));
    return result;
}

SchedulingOperationResult
LiveSchedulingOperations::removeScheduleOperation(const SchedulingConfiguration& configuration)
{
    SchedulingOperationResult result = agentFields(configuration, changeAgent(AgentChange::remove, configuration));
    // Removing the agent leaves the wake schedule alone, so one that is still listed is reported
    // with a hint to switch it off separately.
    result.wakeScheduleActive = wakeIsScheduled(configuration);
    if (result.wakeScheduleActive)
        result.wakeScheduleError = L10n::tr(QStringLiteral("settings.schedule.wake.disable_separately"));
    return result;
}

SchedulingOperationResult
LiveSchedulingOperations::enableWakeScheduleOperation(const SchedulingConfiguration& configuration)
{
    const std::optional<QString> agentError = changeAgent(AgentChange::install, configuration);
    // Attempted even when the agent could not be installed; the two errors are reported side by
    // side. The agent's status is read only after both steps.
    const std::optional<QString> wakeError = setWake(configuration);
    SchedulingOperationResult result = agentFields(configuration, agentError);
    // Derived from the absence of an error; the schedule is not read back.
    result.wakeScheduleActive = !wakeError;
    result.wakeScheduleError = wakeError;
    return result;
}

SchedulingOperationResult
LiveSchedulingOperations::disableWakeScheduleOperation(const SchedulingConfiguration& configuration,
                                                       const std::optional<QString>& launchAgentError)
{
    const std::optional<QString> wakeError = WakeScheduler::cancelRepeatSchedule(m_environments.wake());
    // A successful cancellation is taken at its word. After a failure the schedule is looked up,
    // because it may still be in place or may never have been there.
    const bool stillScheduled = wakeError ? wakeIsScheduled(configuration) : false;
    // Nothing was done to the agent: the text shown when the removal started is carried
    // through the status, which replaces it with what it finds itself.
    const SchedulingStatusSnapshot status = SchedulingService::status(
        configuration.plistPath, configuration.serviceIdentifier, launchAgentError, m_environments.launchAgent());
    SchedulingOperationResult result;
    result.launchAgentInstalled = status.installed;
    result.launchAgentLoaded = status.loaded;
    result.launchAgentError = status.error;
    result.wakeScheduleActive = stillScheduled;
    result.wakeScheduleError = wakeError;
    return result;
}

SchedulingRefreshResult
LiveSchedulingOperations::refreshSchedulingOperation(bool repairLaunchAgent,
                                                     const SchedulingConfiguration& configuration,
                                                     const std::optional<QString>& launchAgentError)
{
    std::optional<QString> repairError;
    // The repair comes before the status query, so the status describes the agent as the repair
    // left it. Without a repair, repairError stays empty.
    if (repairLaunchAgent)
        repairError = SchedulingService::repairInstalledAgent(configuration, m_environments.launchAgent());
    SchedulingRefreshResult result;
    result.wakeScheduleActive = wakeIsScheduled(configuration);
    // A new repair error replaces the earlier text passed in by the caller; otherwise that text
    // goes into the status query.
    const SchedulingStatusSnapshot status =
        SchedulingService::status(configuration.plistPath, configuration.serviceIdentifier,
                                  repairError ? repairError : launchAgentError, m_environments.launchAgent());
    result.launchAgentInstalled = status.installed;
    result.launchAgentLoaded = status.loaded;
    result.statusError = status.error;
    // Holds only an error of this repair, whereas statusError above may also stem from the earlier
    // text or from the query itself.
    result.installationError = repairError;
    return result;
}
