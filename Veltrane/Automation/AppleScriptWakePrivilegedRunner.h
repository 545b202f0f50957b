#pragma once

#include "Automation/SchedulingProcessRunning.h"
#include "Automation/WakePrivilegedOperationRunning.h"
#include "Platform/ToolPaths.h"

#include <memory>

// Runs the pmset command through osascript's "do shell script … with administrator
// privileges", so the system asks for an administrator's password on every call. The
// command is built by WakeScheduler::repeatCommand() from validated values only and escaped
// for the AppleScript string; nothing from outside reaches the shell.
class AppleScriptWakePrivilegedRunner final : public WakePrivilegedOperationRunning
{
public:
    // The limit the settings give the privileged call, password prompt included.
    static constexpr double defaultTimeoutSeconds = 120;

    explicit AppleScriptWakePrivilegedRunner(std::shared_ptr<const SchedulingProcessRunning> runner,
                                             double timeoutSeconds = defaultTimeoutSeconds, ToolPaths toolPaths = {});

    // A status other than 0 is read from the tool's output: a dismissed prompt ("(-128)",
    // "User canceled") is `cancelled`, anything else `commandFailed` with what the tool
    // said (without osascript's "N:M: execution error: " position, first 1024 characters,
    // "wake.error.unknown" when it said nothing). A failure
    // of the runner itself (launch, time limit) is `commandFailed` with its description.
    void setRepeatSchedule(const std::optional<QList<WakeDayCode>>& days, int hour, int minute) const override;

    // The AppleScript source that runs `command` as administrator: backslashes doubled,
    // then every double quote escaped.
    static QString scriptSource(const QString& command);

    // Runs osascript.
    std::shared_ptr<const SchedulingProcessRunning> processRunner;
    double timeout;
    // osascript, and pmset inside the command.
    ToolPaths tools;
};
