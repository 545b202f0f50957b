#pragma once

#include "Automation/SchedulingProcessResult.h"

#include <QString>
#include <QStringList>

// Runs one outside tool of the launch agent or the wake schedule to its end, synchronously:
// the call blocks its thread (never the main thread) until the tool has finished or been
// killed. FoundationSchedulingProcessRunner is the live one; ScriptedSchedulingProcessRunner
// answers in tests.
class SchedulingProcessRunning
{
public:
    virtual ~SchedulingProcessRunning() = default;

    // `executablePath` is absolute; `arguments` exclude the program name and reach the tool
    // unchanged (no shell). A `timeoutSeconds` of 0 or less (or not a number) waits without
    // limit. Returns whenever the tool finished, whatever its status. Throws
    // SchedulingServiceError: commandFailed with the system's reason when the tool cannot be
    // started, processTimedOut when the limit ran out (the tool has been killed then, and
    // its partial output is dropped). Safe to call from several threads at once.
    virtual SchedulingProcessResult run(const QString& executablePath, const QStringList& arguments,
                                        double timeoutSeconds) const = 0;

protected:
    SchedulingProcessRunning() = default;
    SchedulingProcessRunning(const SchedulingProcessRunning&) = default;
    SchedulingProcessRunning& operator=(const SchedulingProcessRunning&) = default;
};
