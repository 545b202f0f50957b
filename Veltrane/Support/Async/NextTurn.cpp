/*
 * Suspends the caller and posts its wake as a queued call, so it never resumes before control
 * returns to the event loop.
 */
#include "Support/Async/NextTurn.h"

#include "Support/Async/Suspension.h"

#include <QMetaObject>

namespace Async {

QCoro::Task<void> nextTurn()
{
    detail::Suspension wait([](QObject* guard, const detail::Suspension::Wake& wake) {
        QMetaObject::invokeMethod(guard, wake, Qt::QueuedConnection);
    });
    co_await wait.suspend();
}

} // namespace Async
