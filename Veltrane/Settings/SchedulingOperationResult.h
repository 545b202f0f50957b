#pragma once

#include <QString>

#include <optional>

// What a launch-agent or wake-schedule operation leaves behind; the settings publish the
// five fields as they come.
struct SchedulingOperationResult
{
    bool launchAgentInstalled = false;
    bool launchAgentLoaded = false;
    std::optional<QString> launchAgentError;
    bool wakeScheduleActive = false;
    std::optional<QString> wakeScheduleError;

    friend bool operator==(const SchedulingOperationResult&, const SchedulingOperationResult&) = default;
};
