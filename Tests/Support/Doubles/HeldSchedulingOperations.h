#pragma once

#include "Settings/SchedulingOperations.h"

#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Scheduling operations that record each call with the schedule it carried and answer as
// told. While `hold` is set each call waits for release() before it answers, so a test sees
// an operation running and decides when it ends. Calls come on the settings' worker thread.
class HeldSchedulingOperations final : public SchedulingOperations
{
public:
    struct Call
    {
        // "apply", "remove", "enableWake", "disableWake" or "refresh".
        QString operation;
        SchedulingConfiguration configuration;
        bool repair = false;
    };

    std::atomic<bool> hold = false;
    // The answer of every operation but the refresh (which answers `refreshResult`), given the
    // call's number (1 for the first call recorded). Called on the settings' worker thread.
    std::function<SchedulingOperationResult(qsizetype number)> answer = [](qsizetype) {
        return SchedulingOperationResult{};
    };
    SchedulingRefreshResult refreshResult;

    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // "<operation> <hour>:<minute>" of each call but the refreshes, in call order.
    QStringList operationTexts() const
    {
        QStringList texts;
        for (const Call& call : calls())
            if (call.operation != QLatin1String("refresh"))
                texts << QStringLiteral("%1 %2:%3")
                             .arg(call.operation)
                             .arg(call.configuration.hour)
                             .arg(call.configuration.minute);
        return texts;
    }
    // Lets one held call answer.
    void release() { m_gate.release(); }

    SchedulingOperationResult applyScheduleOperation(const SchedulingConfiguration& configuration) override
    {
        return record(QStringLiteral("apply"), configuration);
    }
    SchedulingOperationResult removeScheduleOperation(const SchedulingConfiguration& configuration) override
    {
        return record(QStringLiteral("remove"), configuration);
    }
    SchedulingOperationResult enableWakeScheduleOperation(const SchedulingConfiguration& configuration) override
    {
        return record(QStringLiteral("enableWake"), configuration);
    }
    SchedulingOperationResult disableWakeScheduleOperation(const SchedulingConfiguration& configuration,
                                                           const std::optional<QString>&) override
    {
        return record(QStringLiteral("disableWake"), configuration);
    }
    SchedulingRefreshResult refreshSchedulingOperation(bool repair, const SchedulingConfiguration& configuration,
                                                       const std::optional<QString>&) override
    {
        append(QStringLiteral("refresh"), configuration, repair);
        if (hold)
            m_gate.acquire();
        return refreshResult;
    }

private:
    qsizetype append(const QString& operation, const SchedulingConfiguration& configuration, bool repair)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append({operation, configuration, repair});
        return m_calls.size();
    }

    SchedulingOperationResult record(const QString& operation, const SchedulingConfiguration& configuration)
    {
        const qsizetype number = append(operation, configuration, false);
        if (hold)
            m_gate.acquire();
        return answer(number);
    }

    mutable QMutex m_mutex;
    QList<Call> m_calls;
    QSemaphore m_gate;
};
