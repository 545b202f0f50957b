#pragma once

#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace Async {

// A monotonic clock that coroutines can sleep on. Injected wherever time matters so tests
// can use ManualClock; the live one is ContinuousClock.
// - now(): time since an arbitrary fixed origin; never goes backwards. Differences of two
//   readings are durations; instants are stored as such durations.
// - sleepFor(duration, token): completes after `duration` has passed on this clock. It
//   throws CancellationError at once when `token` is already cancelled, and wakes early
//   with CancellationError when it is cancelled during the sleep. A duration of zero or
//   less completes without suspending. The clock must outlive the sleeps on it.
class Clock
{
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock();

    virtual Duration now() const = 0;
    virtual QCoro::Task<void> sleepFor(Duration duration, CancellationToken token) = 0;

    // Sleeps until `instant` (a reading of now()); completes at once when it has passed.
    QCoro::Task<void> sleepUntil(Duration instant, CancellationToken token);
};

} // namespace Async
