#pragma once

#include <QString>

#include <cstdint>

// What one finished run of a tool gave. A non-zero status is the caller's to judge.
struct SchedulingProcessResult
{
    // The exit code of a tool that exited, or the number of the signal that ended it.
    std::int32_t status = 0;
    // Each at most the runner's cap, decoded leniently as UTF-8 and followed by
    // "\n[output truncated]" when bytes were dropped or the stream did not end in time.
    QString standardOutput;
    QString standardError;

    friend bool operator==(const SchedulingProcessResult&, const SchedulingProcessResult&) = default;
};
