/*
 * Reads CLOCK_BOOTTIME and lets coroutines sleep on it. A sleep fixes its deadline once, then
 * loops: it arms a timer, suspends until the timer or the token wakes it, and checks the token and
 * the clock again. The timer is a descriptor watched by a socket notifier, or a QTimer when no
 * descriptor could be armed. Each sleep keeps its state in its own coroutine frame, so sleeps
 * share nothing.
 */
#include "Support/Async/ContinuousClock.h"

#include "Support/Async/Suspension.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace Async {

namespace {

using Duration = Clock::Duration;

Duration bootTime()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// One CLOCK_BOOTTIME timer descriptor armed for an absolute deadline.
class BootTimer
{
public:
    explicit BootTimer(Duration deadline) : m_fd(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        // Leaves fd() at -1, which makes the sleep choose the QTimer.
        if (m_fd < 0)
            return;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline);
        itimerspec timer{};
        timer.it_value.tv_sec = seconds.count();
        // The remainder below one second, as tv_nsec must stay under 1000000000: a deadline of 2.5
        // s gives tv_sec 2 and tv_nsec 500000000.
        timer.it_value.tv_nsec = (deadline - seconds).count();
        // The deadline is absolute, so one that passed since the loop's check fires at once.
        if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &timer, nullptr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    BootTimer(const BootTimer&) = delete;
    BootTimer& operator=(const BootTimer&) = delete;
    ~BootTimer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

QCoro::Task<void> sleepOnBootTime(Duration duration, CancellationToken token)
{
    token.throwIfCancelled();
    const Duration deadline = bootTime() + duration;
    // The QTimer stand-in counts CLOCK_MONOTONIC in whole milliseconds, so it may wake a
    // little early or (after a suspend) late: loop until the deadline has really passed.
    while (bootTime() < deadline) {
        // Declared before the notifier so that it is destroyed after it: the descriptor must stay
        // open while it is being watched.
        BootTimer timer(deadline);
        std::unique_ptr<QSocketNotifier> notifier;
        std::unique_ptr<QTimer> fallback;
        detail::Suspension wait([&](QObject* guard, const detail::Suspension::Wake& wake) {
            token.onCancelled(guard, wake);
            if (timer.fd() >= 0) {
                notifier = std::make_unique<QSocketNotifier>(timer.fd(), QSocketNotifier::Read);
                QObject::connect(notifier.get(), &QSocketNotifier::activated, guard, wake);
            } else {
                // Rounded up, since 0.4 ms left would otherwise become 0 ms and the loop would
                // spin until the deadline.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - bootTime());
                fallback = std::make_unique<QTimer>();
                fallback->setSingleShot(true);
                fallback->setTimerType(Qt::PreciseTimer);
                QObject::connect(fallback.get(), &QTimer::timeout, guard, wake);
                // The deadline may pass between the loop's check and this reading, leaving a
                // negative interval.
                fallback->start(std::max(left, std::chrono::milliseconds(0)));
            }
        });
        co_await wait.suspend();
        // The wake does not tell what caused it, so the token is asked before the loop tests the
        // clock.
        token.throwIfCancelled();
    }
}

} // namespace

std::shared_ptr<ContinuousClock> ContinuousClock::shared()
{
    static const auto clock = std::make_shared<ContinuousClock>();
    return clock;
}

Clock::Duration ContinuousClock::now() const
{
    return bootTime();
}

QCoro::Task<void> ContinuousClock::sleepFor(Duration duration, CancellationToken token)
{
    return sleepOnBootTime(duration, std::move(token));
}

} // namespace Async
