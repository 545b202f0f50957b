/*
 * Keeps sleepers in a map ordered by deadline and start order, and wakes them only when time is
 * advanced, their token is cancelled or the clock is destroyed. The clock and its sleeping
 * coroutines share the state, so a sleeper woken by the destructor can still read it and see that
 * the clock closed.
 */
#include "Support/Async/ManualClock.h"

#include "Support/Async/Suspension.h"

#include <functional>
#include <map>
#include <utility>

namespace Async {

struct ManualClock::State
{
    using Key = std::pair<Duration, quint64>; // deadline, start order

    Duration now{};
    quint64 nextOrder = 0;
    bool closed = false;
    std::map<Key, std::function<void()>> sleepers;
};

namespace {

QCoro::Task<void> sleepOnManualClock(std::shared_ptr<ManualClock::State> state, Clock::Duration duration,
                                     CancellationToken token)
{
    // Checked before the duration, so a cancelled token throws even for a zero sleep.
    token.throwIfCancelled();
    if (state->closed)
        throw CancellationError();
    if (duration <= Clock::Duration::zero())
        co_return;
    // Two 5 ms sleeps begun at 10 ms get keys (15 ms, 0) and (15 ms, 1), so they stay distinct and
    // wake in that order.
    const ManualClock::State::Key key{state->now + duration, state->nextOrder++};
    detail::Suspension wait([&](QObject* guard, const detail::Suspension::Wake& wake) {
        state->sleepers.emplace(key, wake);
        token.onCancelled(guard, wake);
    });
    co_await wait.suspend();
    // Needed after a cancellation, which leaves the entry in place; after the other wakes it is
    // already gone and this does nothing.
    state->sleepers.erase(key);
    if (state->closed)
        throw CancellationError();
    token.throwIfCancelled();
}

} // namespace

ManualClock::ManualClock(Duration start) : d(std::make_shared<State>())
{
    d->now = start;
}

ManualClock::~ManualClock()
{
    d->closed = true;
    while (!d->sleepers.empty()) {
        // Taken out and erased before the call, because the resumed coroutine may change the map.
        auto wake = std::move(d->sleepers.begin()->second);
        d->sleepers.erase(d->sleepers.begin());
        wake();
    }
}

Clock::Duration ManualClock::now() const
{
    return d->now;
}

QCoro::Task<void> ManualClock::sleepFor(Duration duration, CancellationToken token)
{
    return sleepOnManualClock(d, duration, std::move(token));
}

void ManualClock::advance(Duration by)
{
    advanceTo(d->now + by);
}

void ManualClock::advanceTo(Duration instant)
{
    // A woken coroutine may destroy the clock, so the loop works on its own reference.
    const auto keep = d;
    while (!keep->sleepers.empty() && keep->sleepers.begin()->first.first <= instant) {
        auto first = keep->sleepers.begin();
        // A sleeper may itself advance the clock further; time must not step back afterwards.
        keep->now = std::max(keep->now, first->first.first);
        auto wake = std::move(first->second);
        keep->sleepers.erase(first);
        wake();
    }
    keep->now = std::max(keep->now, instant);
}

int ManualClock::sleeperCount() const
{
    return int(d->sleepers.size());
}

std::optional<Clock::Duration> ManualClock::nextDeadline() const
{
    if (d->sleepers.empty())
        return std::nullopt;
    return d->sleepers.begin()->first.first;
}

} // namespace Async
