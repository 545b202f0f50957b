#pragma once

#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>

// Runs the work that follows a verified download (compression, the iCloud Drive copy, an
// install) in tasks of its own, so the download queue moves on at once, and keeps every
// task that has not finished: the unattended run waits until it is idle before it quits.
//
// Main thread. schedule() registers the task before returning; the work starts on the next
// turn of the event loop (Async::spawn), so even work that never suspends is seen as
// pending until it has run. The coordinator never cancels a task; work outlives a
// coordinator that is destroyed meanwhile and then simply has nobody to report to.
class PostDownloadCoordinator : public QObject
{
    Q_OBJECT

public:
    // The work to run: a coroutine factory, called once on the next turn. An error it ends
    // with is logged, never passed on.
    using Work = std::function<QCoro::Task<void>()>;

    explicit PostDownloadCoordinator(QObject* parent = nullptr);

    // Registers and starts the work; returns its identifier.
    QUuid schedule(Work work);

    bool isIdle() const { return m_tasks.isEmpty(); }
    qsizetype taskCount() const { return m_tasks.size(); }
    QList<QUuid> taskIdentifiers() const { return m_tasks.values(); }

    // Ends once no task is registered (at once when none is). Throws
    // Async::CancellationError when `token` is cancelled first.
    QCoro::Task<void> waitUntilIdle(Async::CancellationToken token = {});

Q_SIGNALS:
    void tasksChanged();
    // The last registered task has finished.
    void becameIdle();

private:
    void finished(const QUuid& identifier);

    QSet<QUuid> m_tasks;
};
