#pragma once

#include "Support/Async/CancellationToken.h"

#include <chrono>
#include <functional>

namespace Async {

// Timers behind an interface, so code that waits (Throttle, Debounce, retries) can be
// driven by hand in tests (ManualScheduler); the live one is TimerScheduler.
// schedule(delay, token, action) runs `action` once, in the calling thread, after `delay`
// (zero or less: on a later turn, never inside schedule()), unless `token` is cancelled
// first. Cancel from the same thread; the scheduler must outlive what it has scheduled.
class Scheduler
{
public:
    using Duration = std::chrono::milliseconds;

    virtual ~Scheduler();

    virtual void schedule(Duration delay, CancellationToken token, std::function<void()> action) = 0;
};

} // namespace Async
