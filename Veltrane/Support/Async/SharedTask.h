#pragma once

#include "Support/Async/CancellationToken.h"
#include "Support/Async/Suspension.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace Async {

namespace detail {

template<typename T>
struct SharedTaskState
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool finished = false;
    quint64 nextWaiter = 0;
    std::map<quint64, Suspension::Wake> waiters; // in arrival order

    void finish()
    {
        finished = true;
        while (!waiters.empty()) {
            auto wake = std::move(waiters.begin()->second);
            waiters.erase(waiters.begin());
            wake();
        }
    }
};

template<typename T, typename F>
QCoro::Task<void> driveSharedTask(std::shared_ptr<SharedTaskState<T>> state, F work)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::invoke(work);
            state->value.emplace();
        } else {
            T value = co_await std::invoke(work);
            state->value.emplace(std::move(value));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finish();
}

template<typename T>
QCoro::Task<T> awaitSharedTask(std::shared_ptr<SharedTaskState<T>> state, CancellationToken token)
{
    if (!state)
        throw std::logic_error("Async::SharedTask: result() of an empty SharedTask");
    token.throwIfCancelled();
    if (!state->finished) {
        const quint64 id = state->nextWaiter++;
        Suspension wait([&](QObject* guard, const Suspension::Wake& wake) {
            state->waiters.emplace(id, wake);
            token.onCancelled(guard, wake);
        });
        co_await wait.suspend();
        state->waiters.erase(id);
        token.throwIfCancelled(); // only this waiter stops; the work goes on
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return T(*state->value); // a copy: QCoro moves what co_return hands it
}

} // namespace detail

// One unit of work that many callers await (a copyable handle; copies share the work).
// - The work starts when the SharedTask is made from a callable returning QCoro::Task<T>;
//   the callable is kept alive until the work ends.
// - result(token) waits for the work and gives each waiter a copy of its value, or
//   rethrows its error. A waiter whose own token is cancelled stops waiting with
//   CancellationError; the work is not cancelled and later waiters get the same result.
// - Once finished, result() answers at once with the stored outcome.
// To cancel the work itself, give it a token of its own when making it.
// Use from one thread.
template<typename T>
class SharedTask
{
public:
    SharedTask() = default;

    template<typename F>
        requires std::same_as<std::invoke_result_t<F&>, QCoro::Task<T>>
    explicit SharedTask(F work) : d(std::make_shared<detail::SharedTaskState<T>>())
    {
        detail::driveSharedTask<T>(d, std::move(work));
    }

    bool isValid() const { return bool(d); }
    bool isFinished() const { return d && d->finished; }

    QCoro::Task<T> result(CancellationToken token = {}) const
    {
        return detail::awaitSharedTask<T>(d, std::move(token));
    }

private:
    std::shared_ptr<detail::SharedTaskState<T>> d;
};

} // namespace Async
