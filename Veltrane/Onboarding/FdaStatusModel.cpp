/*
 * Keeps one access status current by asking the checker on a pool thread and queueing each answer
 * back to the model. An answer runs from startProbe into applyResult, which reports it and, if the
 * probe belongs to the current polling round, ends the polling or schedules the next wait. The
 * round number ties timers and answers to one start of the polling, so leftovers of a stopped
 * round continue nothing.
 */
#include "Onboarding/FdaStatusModel.h"

#include "Downloads/FullDiskAccessChecker.h"
#include "Support/Async/Scheduler.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

FdaStatusModel::FdaStatusModel(FullDiskAccessChecker& checker, FullDiskAccessStatus initial,
                               Async::Scheduler& scheduler, QThreadPool& pool, Timing timing, QObject* parent)
    : QObject(parent), m_checker(checker), m_scheduler(scheduler), m_pool(pool), m_timing(timing), m_status(initial)
{
}

FdaStatusModel::~FdaStatusModel()
{
    m_lifetime.cancel();
    // A probe still running uses the checker, which the owner may destroy right after this
    // model: wait for it here. Its result, posted to this object, is dropped with it.
    for (QFuture<void>& probe : m_probes)
        probe.waitForFinished();
}

void FdaStatusModel::appear()
{
    // This probe carries round 0, so even a granted answer leaves the polling on; the first poll
    // probe ends it.
    refresh();
    stopPolling();
    // Round numbers are not reused: a probe of round 1 that answers after a second appearance
    // finds round 2 and continues nothing.
    m_pollRound = ++m_lastPollRound;
    schedulePoll();
}

void FdaStatusModel::disappear()
{
    stopPolling();
}

void FdaStatusModel::refresh()
{
    startProbe(0);
}

void FdaStatusModel::applicationBecameActive()
{
    m_scheduler.schedule(m_timing.activationDelay, m_lifetime, [this] { refresh(); });
}

void FdaStatusModel::openSystemSettings()
{
    if (!m_didOpenSettings) {
        m_didOpenSettings = true;
        Q_EMIT didOpenSettingsChanged(true);
    }
    FullDiskAccessChecker::openSystemSettings();
}

bool FdaStatusModel::relaunch()
{
    return m_checker.relaunch();
}

void FdaStatusModel::startProbe(quint64 pollRound)
{
    const quint64 number = ++m_nextProbe;
    // Finished probes need no waiting for; without this the list would grow with every poll.
    m_probes.removeIf([](const QFuture<void>& probe) { return probe.isFinished(); });
    FullDiskAccessChecker* checker = &m_checker;
    m_probes.append(QtConcurrent::run(&m_pool, [this, checker, number, pollRound] {
        const FullDiskAccessStatus status = checker->currentStatus();
        // `this` only names the receiver: the destructor waits for this task.
        QMetaObject::invokeMethod(
            this, [this, number, status, pollRound] { applyResult(number, status, pollRound); }, Qt::QueuedConnection);
    }));
}

void FdaStatusModel::applyResult(quint64 number, FullDiskAccessStatus status, quint64 pollRound)
{
    // If probe 2 answers before probe 1, m_lastApplied is 2 and answer 1 is dropped.
    if (number > m_lastApplied) {
        m_lastApplied = number;
        const bool changed = status != m_status;
        m_status = status;
        // A listener may destroy the model (an owner that is done with it).
        const QPointer<FdaStatusModel> self(this);
        if (changed)
            Q_EMIT statusChanged(status);
        if (!self)
            return;
        Q_EMIT recheckCompleted(status);
        if (!self)
            return;
    }
    // Dropped answers get here too: a poll probe overtaken by a newer refresh must still schedule
    // the next wait, or the polling would stall.
    if (pollRound == 0 || pollRound != m_pollRound)
        return;
    if (m_status == FullDiskAccessStatus::granted)
        stopPolling();
    else
        schedulePoll();
}

void FdaStatusModel::schedulePoll()
{
    // A child token of its own lets stopPolling cancel this wait without touching the activation
    // delay.
    const Async::CancellationToken wait = m_lifetime.child();
    m_pollWait = wait;
    const quint64 round = m_pollRound;
    m_scheduler.schedule(m_timing.pollInterval, wait, [this, round] {
        if (round == m_pollRound)
            startProbe(round);
    });
}

void FdaStatusModel::stopPolling()
{
    if (m_pollWait)
        m_pollWait->cancel();
    m_pollWait.reset();
    m_pollRound = 0;
}
