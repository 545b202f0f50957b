#pragma once

#include "Support/Async/Clock.h"

#include <memory>

namespace Async {

// The live clock: monotonic time from CLOCK_BOOTTIME, which keeps counting while the
// computer is suspended. Sleeps use a CLOCK_BOOTTIME timerfd with an absolute deadline, so
// a sleep that spans a suspend ends as soon as the machine wakes past its deadline (a
// QTimer stands in only if no timer descriptor can be had). Sleeps need a running event
// loop in the calling thread and resume in that thread. Stateless: any number may exist;
// shared() is the one to inject by default.
class ContinuousClock final : public Clock
{
public:
    static std::shared_ptr<ContinuousClock> shared();

    Duration now() const override;
    QCoro::Task<void> sleepFor(Duration duration, CancellationToken token) override;
};

} // namespace Async
