#pragma once

#include "Support/Async/AwaitFuture.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Spawn.h"

#include <QCoro/QCoroTask>
#include <QException>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>

namespace Async {

// runOnThreadOf(context, work, token) runs the coroutine `work` on the thread of `context`
// (in its event loop, from its next turn) and brings its result, or its exception, back
// to the awaiting coroutine on the awaiting thread.
// - `work` is moved to that thread; whatever it captures is used there.
// - `token` ends the wait early with CancellationError; `work` gets no token of its own,
//   so pass it the same one to stop it too.
// - If `context` is destroyed before `work` starts, `work` never runs and the wait ends
//   with CancellationError.
template<typename T>
QCoro::Task<T> runOnThreadOf(QObject* context, std::function<QCoro::Task<T>()> work, CancellationToken token = {})
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        context,
        [promise, work = std::move(work)]() mutable {
            spawn([promise, work = std::move(work)]() -> QCoro::Task<void> {
                try {
                    promise->addResult(co_await work());
                } catch (const QException& error) {
                    promise->setException(error);
                } catch (...) {
                    // Async::await unwraps it again.
                    promise->setException(QUnhandledException(std::current_exception()));
                }
                promise->finish();
            });
        },
        Qt::QueuedConnection);
    co_return co_await Async::await(std::move(future), std::move(token));
}

} // namespace Async
