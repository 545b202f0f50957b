#pragma once

#include "Downloads/FullDiskAccessChecker.h"
#include "Downloads/FullDiskAccessStatus.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QSemaphore>

#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(FullDiskAccessStatus)

// A scripted place reader for FullDiskAccessChecker: each probe takes the next answer of the
// script (the last one repeats) and, when that answer is held, waits until the test lets it
// go, so a probe can be kept running while the test acts.
class ScriptedAccessProbe
{
public:
    struct Answer
    {
        FullDiskAccessStatus status;
        std::shared_ptr<QSemaphore> hold; // none: answers at once
    };

    // Appends an answer; a held one returns its release handle.
    void answer(FullDiskAccessStatus status) { append({status, nullptr}); }
    std::shared_ptr<QSemaphore> answerHeld(FullDiskAccessStatus status)
    {
        auto hold = std::make_shared<QSemaphore>(0);
        append({status, hold});
        return hold;
    }
    int probesStarted() const { return m_started.load(); }

    // The reader to hand to the checker; the probe must outlive the checker.
    FullDiskAccessChecker::PlaceReader reader()
    {
        return [this](const FullDiskAccessChecker::Probe& place) { return read(place); };
    }

private:
    void append(const Answer& answer)
    {
        QMutexLocker lock(&m_mutex);
        m_script.append(answer);
    }

    FullDiskAccessChecker::ProbeOutcome read(const FullDiskAccessChecker::Probe& place)
    {
        // One probe reads the places in order on one thread: the first place starts it.
        thread_local FullDiskAccessStatus current = FullDiskAccessStatus::undetermined;
        if (place == FullDiskAccessChecker::probes().constFirst()) {
            Answer answer{FullDiskAccessStatus::undetermined, nullptr};
            {
                QMutexLocker lock(&m_mutex);
                if (!m_script.isEmpty())
                    answer = m_script.size() > 1 ? m_script.takeFirst() : m_script.constFirst();
            }
            ++m_started;
            if (answer.hold)
                answer.hold->acquire();
            current = answer.status;
        }
        switch (current) {
        case FullDiskAccessStatus::granted: return FullDiskAccessChecker::ProbeOutcome::readable;
        case FullDiskAccessStatus::denied: return FullDiskAccessChecker::ProbeOutcome::permissionDenied;
        case FullDiskAccessStatus::undetermined: break;
        }
        return FullDiskAccessChecker::ProbeOutcome::otherFailure;
    }

    QMutex m_mutex;
    QList<Answer> m_script;
    std::atomic<int> m_started{0};
};
