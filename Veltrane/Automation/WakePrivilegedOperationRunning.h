#pragma once

#include "Automation/WakeDayCode.h"

#include <QList>

#include <optional>

// Sets or cancels the Mac's repeating wake event with administrator rights.
// AppleScriptWakePrivilegedRunner is the macOS one; tests hand in their own.
class WakePrivilegedOperationRunning
{
public:
    virtual ~WakePrivilegedOperationRunning() = default;

    // With `days`, wakes the computer on those days at hour:minute; without, cancels the
    // repeating schedule. Blocks while the user answers the password prompt (never call it
    // on the main thread). Throws WakeSchedulerError only.
    virtual void setRepeatSchedule(const std::optional<QList<WakeDayCode>>& days, int hour, int minute) const = 0;

protected:
    WakePrivilegedOperationRunning() = default;
    WakePrivilegedOperationRunning(const WakePrivilegedOperationRunning&) = default;
    WakePrivilegedOperationRunning& operator=(const WakePrivilegedOperationRunning&) = default;
};
