#pragma once

#include <QString>

#include <optional>

// What the settings show about the launch agent.
struct SchedulingStatusSnapshot
{
    // A property list is at the agent's path and is this application's own.
    bool installed = false;
    // launchd has the service (only ever together with `installed`).
    bool loaded = false;
    // A description to show beside the status.
    std::optional<QString> error;

    friend bool operator==(const SchedulingStatusSnapshot&, const SchedulingStatusSnapshot&) = default;
};
