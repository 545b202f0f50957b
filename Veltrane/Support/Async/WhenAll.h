#pragma once

#include "Support/Async/Suspension.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace Async {

template<typename T>
using WhenAllResult = std::conditional_t<std::is_void_v<T>, void, QList<T>>;

namespace detail {

template<typename T>
struct WhenAllState
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::vector<std::optional<Value>> values;
    std::exception_ptr firstError;
    std::size_t remaining = 0;
    Suspension::Wake waiter;

    void ended(std::exception_ptr error)
    {
        if (error && !firstError)
            firstError = std::move(error);
        if (--remaining == 0) {
            if (auto wake = std::exchange(waiter, nullptr))
                wake();
        }
    }
};

template<typename T>
QCoro::Task<void> collectOne(std::shared_ptr<WhenAllState<T>> state, std::size_t index, QCoro::Task<T> task)
{
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->values[index].emplace();
        } else {
            T value = co_await task;
            state->values[index].emplace(std::move(value));
        }
    } catch (...) {
        error = std::current_exception();
    }
    state->ended(std::move(error));
}

} // namespace detail

// whenAll(tasks) waits until every task (already running, as QCoro tasks start at once) has
// ended, then returns their values in list order, or rethrows the error that came first in
// time. It always waits for all of them, so no work is left running unobserved; to stop
// the others early, give them one CancellationToken and cancel it. For at most N at a time,
// or to cancel the rest at the first error, use BoundedGroup.
template<typename T>
QCoro::Task<WhenAllResult<T>> whenAll(std::vector<QCoro::Task<T>> tasks)
{
    auto state = std::make_shared<detail::WhenAllState<T>>();
    state->values.resize(tasks.size());
    state->remaining = tasks.size() + 1; // +1 until every task is being collected
    for (std::size_t i = 0; i < tasks.size(); ++i)
        detail::collectOne<T>(state, i, std::move(tasks[i]));
    tasks.clear();
    if (--state->remaining > 0) {
        detail::Suspension wait([&](QObject*, const detail::Suspension::Wake& wake) { state->waiter = wake; });
        co_await wait.suspend();
    }
    if (state->firstError)
        std::rethrow_exception(state->firstError);
    if constexpr (!std::is_void_v<T>) {
        QList<T> results;
        results.reserve(qsizetype(state->values.size()));
        for (auto& value : state->values)
            results.append(std::move(*value));
        co_return results;
    }
}

} // namespace Async
