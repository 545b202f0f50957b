#pragma once

#include "Support/Async/CancellationToken.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Async/TimeoutError.h"
#include "Support/Async/TimeoutRace.h"

#include <memory>

namespace Async {

template<typename F>
using TimeoutResult = typename QCoro::detail::isTask<std::invoke_result_t<F&, CancellationToken>>::return_type;

// withTimeout(timeout, operation, token, clock) races `operation` against a deadline of
// `timeout` on `clock` and finishes exactly once, with the first of:
// - the operation's value, or its error unchanged;
// - TimeoutError when the deadline passes first;
// - CancellationError when `token` is cancelled first (at once if it already is: the
//   operation is then never called).
// `operation` is called at once with a token of its own (a child of `token`) and returns a
// QCoro::Task<T>; it is kept alive until it ends. The winner cancels the loser's token: a
// late operation is asked to stop and its outcome is dropped; the caller never waits for it.
//
// Compiler note (GCC 12): a lambda written inline as an argument of a coroutine call inside
// a co_await expression, `co_await withTimeout(t, [svc] {...})`, is destroyed twice, so
// what it captured is released once too often. Make the task first, then await it:
//     auto task = withTimeout(t, [svc](CancellationToken token) {...});
//     co_await std::move(task);
template<typename F>
QCoro::Task<TimeoutResult<F>> withTimeout(Clock::Duration timeout, F operation, CancellationToken token = {},
                                          std::shared_ptr<Clock> clock = ContinuousClock::shared())
{
    using T = TimeoutResult<F>;
    auto race = std::make_shared<detail::TimeoutRace<T>>(token);
    auto guard = std::make_unique<QObject>();
    token.onCancelled(guard.get(), [race] { race->finishError(std::make_exception_ptr(CancellationError())); });
    if (!race->isFinished())
        detail::runRaceOperation<T>(race, std::move(operation));
    if (!race->isFinished())
        detail::runRaceTimer(race, std::move(clock), timeout);
    if (!race->isFinished()) {
        detail::Suspension wait([&](QObject*, const detail::Suspension::Wake& wake) { race->setWaiter(wake); });
        co_await wait.suspend();
    }
    guard.reset();
    if constexpr (std::is_void_v<T>) {
        race->take();
    } else {
        co_return race->take();
    }
}

} // namespace Async
