#pragma once

#include "Support/Async/CancellationToken.h"
#include "Support/Async/Suspension.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace Async {

namespace detail {

template<typename T>
struct BoundedGroupState : std::enable_shared_from_this<BoundedGroupState<T>>
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Job = std::function<QCoro::Task<T>(CancellationToken)>;

    int limit = 1;
    CancellationToken token;
    std::vector<std::optional<Value>> values;
    std::deque<std::pair<std::size_t, Job>> pending;
    int running = 0;
    std::exception_ptr firstError;
    Suspension::Wake waiter;

    bool isOver() const { return running == 0 && pending.empty(); }
    void startPending();
    void ended(std::exception_ptr error);
};

template<typename T>
QCoro::Task<void> runGroupJob(std::shared_ptr<BoundedGroupState<T>> state, std::size_t index,
                              typename BoundedGroupState<T>::Job job)
{
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await job(state->token);
            state->values[index].emplace();
        } else {
            T value = co_await job(state->token);
            state->values[index].emplace(std::move(value));
        }
    } catch (...) {
        error = std::current_exception();
    }
    state->ended(std::move(error));
}

template<typename T>
void BoundedGroupState<T>::startPending()
{
    if (token.isCancelled()) {
        pending.clear();
        if (!firstError)
            firstError = std::make_exception_ptr(CancellationError());
    }
    while (running < limit && !pending.empty()) {
        auto [index, job] = std::move(pending.front());
        pending.pop_front();
        ++running;
        runGroupJob<T>(this->shared_from_this(), index, std::move(job));
    }
}

template<typename T>
void BoundedGroupState<T>::ended(std::exception_ptr error)
{
    const auto keep = this->shared_from_this();
    --running;
    if (error && !firstError) {
        firstError = std::move(error);
        pending.clear();
        token.cancel(); // the running ones end (with their own errors, which are dropped)
    }
    startPending();
    if (isOver()) {
        if (auto wake = std::exchange(waiter, nullptr))
            wake();
    }
}

template<typename T>
QCoro::Task<std::conditional_t<std::is_void_v<T>, void, QList<T>>>
awaitGroup(std::shared_ptr<BoundedGroupState<T>> state)
{
    if (!state->isOver()) {
        Suspension wait([&](QObject *, const Suspension::Wake &wake) { state->waiter = wake; });
        co_await wait.suspend();
    }
    if (state->firstError)
        std::rethrow_exception(state->firstError);
    state->token.throwIfCancelled();
    if constexpr (!std::is_void_v<T>) {
        QList<T> results;
        results.reserve(qsizetype(state->values.size()));
        for (auto &value : state->values)
            results.append(std::move(*value));
        co_return results;
    }
}

} // namespace detail

// Runs jobs with at most `limit` of them running at once; the others wait their turn in
// submission order.
// - add(job): `job` takes the group's token and returns a QCoro::Task<T>. It starts at
//   once when a place is free (running up to its first suspension inside add()), otherwise
//   when an earlier job ends. The job is kept alive until it ends.
// - results(): waits until every added job has ended and returns the values in submission
//   order. At the first error (in time) the group cancels its token: waiting jobs never
//   start, running ones are asked to stop, and once they have ended results() rethrows that
//   first error. Cancelling the caller's token (the group's token is its child) ends
//   results() with CancellationError the same way.
// Add every job before awaiting results(), and await it once. Use from one thread.
template<typename T>
class BoundedGroup
{
public:
    using Job = typename detail::BoundedGroupState<T>::Job;
    using Result = std::conditional_t<std::is_void_v<T>, void, QList<T>>;

    explicit BoundedGroup(int limit, CancellationToken token = {})
        : d(std::make_shared<detail::BoundedGroupState<T>>())
    {
        d->limit = std::max(1, limit);
        d->token = token.child();
    }

    void add(Job job)
    {
        d->values.emplace_back();
        if (d->firstError || d->token.isCancelled())
            return; // the group is failing: nothing new starts
        d->pending.emplace_back(d->values.size() - 1, std::move(job));
        d->startPending();
    }

    QCoro::Task<Result> results() const { return detail::awaitGroup<T>(d); }

    CancellationToken token() const { return d->token; }
    int runningCount() const { return d->running; }
    int waitingCount() const { return int(d->pending.size()); }

private:
    std::shared_ptr<detail::BoundedGroupState<T>> d;
};

} // namespace Async
