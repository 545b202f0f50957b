#pragma once

#include "Support/Async/CancellationToken.h"
#include "Support/Async/Suspension.h"

#include <QCoro/QCoroTask>
#include <QException>
#include <QFuture>
#include <QFutureWatcher>

namespace Async {

// await(future, token) brings the result of work started with QtConcurrent::run (or a
// SerialQueue) back into a coroutine, which resumes on its own (awaiting) thread.
// Beyond QCoro's plain `co_await future`:
// - the job's own exception comes back typed: QtConcurrent wraps anything that is not a
//   QException in a QUnhandledException, which is unwrapped here;
// - `token` stops the wait early with CancellationError; the future is then cancelled, so
//   a job that has not started yet never runs (a running job runs to its end, unobserved);
// - a future cancelled by someone else ends the wait with CancellationError;
// - the coroutine resumes from the event loop after the watcher's signal has returned,
//   since the watcher is a local of this frame.
template<typename T>
QCoro::Task<T> await(QFuture<T> future, CancellationToken token = {})
{
    token.throwIfCancelled();
    if (!future.isFinished()) {
        QFutureWatcher<T> watcher;
        detail::Suspension wait(
            [&](QObject* guard, const detail::Suspension::Wake& wake) {
                QObject::connect(&watcher, &QFutureWatcherBase::finished, guard, wake);
                token.onCancelled(guard, wake);
                watcher.setFuture(future);
            },
            detail::Suspension::Resume::NextTurn);
        co_await wait.suspend();
        if (token.isCancelled()) {
            future.cancel();
            throw CancellationError();
        }
    }
    try {
        future.waitForFinished(); // finished already: only rethrows the job's exception
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
    if (future.isCanceled())
        throw CancellationError();
    if constexpr (!std::is_void_v<T>)
        co_return future.result();
}

} // namespace Async
