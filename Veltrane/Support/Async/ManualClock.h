#pragma once

#include "Support/Async/Clock.h"

#include <memory>
#include <optional>

namespace Async {

// A clock for tests whose time moves only by advance().
// - Sleepers wake in deadline order (equal deadlines in the order they started sleeping),
//   each resumed synchronously inside advance() with now() equal to its own deadline.
//   A sleeper that sleeps again within the advanced span wakes in the same advance().
// - Cancelling a sleeper's token wakes it with CancellationError and removes it.
// - Destroying the clock ends every remaining sleeper with CancellationError, so no
//   coroutine is left suspended forever.
// Use from one thread only.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(Duration start = Duration::zero());
    ~ManualClock() override;

    Duration now() const override;
    QCoro::Task<void> sleepFor(Duration duration, CancellationToken token) override;

    void advance(Duration by);
    void advanceTo(Duration instant);

    int sleeperCount() const;
    std::optional<Duration> nextDeadline() const;

    struct State;

private:
    std::shared_ptr<State> d;
};

} // namespace Async
