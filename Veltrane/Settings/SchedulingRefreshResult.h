#pragma once

#include <QString>

#include <optional>

// The start-up look at the launch agent and the wake schedule.
struct SchedulingRefreshResult
{
    bool wakeScheduleActive = false;
    bool launchAgentInstalled = false;
    bool launchAgentLoaded = false;
    // What the agent's status reported.
    std::optional<QString> statusError;
    // Why repairing the agent failed; none when no repair ran or it succeeded. Shown in
    // preference to the status error, since it names the step that went wrong.
    std::optional<QString> installationError;

    friend bool operator==(const SchedulingRefreshResult&, const SchedulingRefreshResult&) = default;
};
