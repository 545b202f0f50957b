#include "Downloads/PostDownloadCoordinator.h"

#include "Support/Async/Spawn.h"
#include "Support/Async/Suspension.h"

#include <QPointer>

PostDownloadCoordinator::PostDownloadCoordinator(QObject* parent) : QObject(parent) {}

QUuid PostDownloadCoordinator::schedule(Work work)
{
    const QUuid identifier = QUuid::createUuid();
    m_tasks.insert(identifier);
    Q_EMIT tasksChanged();
    // Dropping the handle detaches the task; an error it ends with is logged there, after
    // the entry is gone.
    Async::spawn([self = QPointer(this), identifier, work = std::move(work)]() -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            auto task = work();
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (self)
            self->finished(identifier);
        if (failure)
            std::rethrow_exception(failure);
    });
    return identifier;
}

QCoro::Task<void> PostDownloadCoordinator::waitUntilIdle(Async::CancellationToken token)
{
    token.throwIfCancelled();
    if (isIdle())
        co_return;
    Async::detail::Suspension wait([&](QObject* guard, const Async::detail::Suspension::Wake& wake) {
        connect(this, &PostDownloadCoordinator::becameIdle, guard, wake);
        connect(this, &QObject::destroyed, guard, wake);
        token.onCancelled(guard, wake);
    });
    co_await wait.suspend();
    token.throwIfCancelled();
}

void PostDownloadCoordinator::finished(const QUuid& identifier)
{
    if (!m_tasks.remove(identifier))
        return;
    Q_EMIT tasksChanged();
    if (m_tasks.isEmpty())
        Q_EMIT becameIdle();
}
