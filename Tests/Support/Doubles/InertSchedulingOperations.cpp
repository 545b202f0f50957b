/*
 * Answers each scheduling call at once with a default-constructed result and ignores the
 * configuration passed in. The one input that reaches a result is the launch agent error given
 * when the wake is disabled.
 */
#include "Support/Doubles/InertSchedulingOperations.h"

SchedulingOperationResult InertSchedulingOperations::applyScheduleOperation(const SchedulingConfiguration&)
{
    return {};
}

SchedulingOperationResult InertSchedulingOperations::removeScheduleOperation(const SchedulingConfiguration&)
{
    return {};
}

SchedulingOperationResult InertSchedulingOperations::enableWakeScheduleOperation(const SchedulingConfiguration&)
{
    return {};
}

SchedulingOperationResult
InertSchedulingOperations::disableWakeScheduleOperation(const SchedulingConfiguration&,
                                                        const std::optional<QString>& launchAgentError)
{
    SchedulingOperationResult result;
    // Passes the caller's error through unchanged, so an earlier launch agent failure is still
    // reported after this step.
    result.launchAgentError = launchAgentError;
    return result;
}

SchedulingRefreshResult InertSchedulingOperations::refreshSchedulingOperation(bool, const SchedulingConfiguration&,
                                                                              const std::optional<QString>&)
{
    return {};
}
