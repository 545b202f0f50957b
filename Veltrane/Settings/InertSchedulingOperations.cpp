/*
 * Answers each scheduling request at once with a default-constructed result, without reading the
 * configuration. The one value that ever passes through is the launch-agent error given when the
 * wake schedule is disabled.
 */
#include "Settings/InertSchedulingOperations.h"

SchedulingOperationResult InertSchedulingOperations::installLaunchAgent(const SchedulingConfiguration&)
{
    return {};
}

SchedulingOperationResult InertSchedulingOperations::removeLaunchAgent(const SchedulingConfiguration&)
{
    return {};
}

SchedulingOperationResult InertSchedulingOperations::enableWakeSchedule(const SchedulingConfiguration&)
{
    return {};
}

SchedulingOperationResult InertSchedulingOperations::disableWakeSchedule(const SchedulingConfiguration&,
                                                                         const std::optional<QString>& launchAgentError)
{
    SchedulingOperationResult result;
    // Handed back unchanged, present or none; refresh() drops the one it is given.
    result.launchAgentError = launchAgentError;
    return result;
}

SchedulingRefreshResult InertSchedulingOperations::refresh(bool, const SchedulingConfiguration&,
                                                           const std::optional<QString>&)
{
    return {};
}
