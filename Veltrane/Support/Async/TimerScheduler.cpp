/*
 * Runs each delayed action from its own heap-allocated timer, which ends by firing or by
 * cancellation.
 */
#include "Support/Async/TimerScheduler.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace Async {

std::shared_ptr<TimerScheduler> TimerScheduler::shared()
{
    static const auto scheduler = std::make_shared<TimerScheduler>();
    return scheduler;
}

void TimerScheduler::schedule(Duration delay, CancellationToken token, std::function<void()> action)
{
    if (token.isCancelled())
        return;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Shared because the lambda below is built before the link exists.
    auto cancelLink = std::make_shared<QMetaObject::Connection>();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cancelLink, action = std::move(action)] {
        // Unlinked first, so a cancel made inside action() cannot delete the timer during its own
        // signal.
        QObject::disconnect(*cancelLink);
        timer->deleteLater();
        action();
    });
    // Turns null if the timer is deleted during onCancelled(), so start() is skipped.
    QPointer<QTimer> alive(timer);
    *cancelLink = token.onCancelled(timer, [timer] { delete timer; });
    if (alive)
        timer->start(std::max(delay, Duration::zero()));
}

} // namespace Async
