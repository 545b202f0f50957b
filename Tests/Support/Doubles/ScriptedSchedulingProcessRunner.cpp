/*
 * Records each run under a mutex, then lets `respond` decide the result.
 */
#include "Support/Doubles/ScriptedSchedulingProcessRunner.h"

SchedulingProcessResult ScriptedSchedulingProcessRunner::run(const QString& executablePath,
                                                             const QStringList& arguments, double timeoutSeconds) const
{
    const Call call{executablePath, arguments, timeoutSeconds};
    {
        // The lock ends with this block, before `respond` runs, so the callback may call calls()
        // without deadlocking on the non-recursive mutex.
        const std::lock_guard guard(m_lock);
        m_calls.append(call);
    }
    return respond ? respond(call) : SchedulingProcessResult{};
}

QList<ScriptedSchedulingProcessRunner::Call> ScriptedSchedulingProcessRunner::calls() const
{
    const std::lock_guard guard(m_lock);
    return m_calls;
}
