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
    std::vector<std::exception_ptr> errors; // per job: what it threw, or why it never started
    std::deque<std::pair<std::size_t, Job>> pending;
    std::deque<std::size_t> endings; // jobs in the order they ended, not yet handed to next()
    int running = 0;
    std::exception_ptr firstError;
    Suspension::Wake waiter;     // results()
    Suspension::Wake nextWaiter; // next()

    bool isOver() const { return running == 0 && pending.empty(); }
    std::size_t append();
    void startPending();
    void dropPending();
    void neverStarted(std::size_t index);
    void ended(std::size_t index);
    void wakeWaiters();
};

template<typename T>
QCoro::Task<void> runGroupJob(std::shared_ptr<BoundedGroupState<T>> state, std::size_t index,
                              typename BoundedGroupState<T>::Job job)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await job(state->token);
            state->values[index].emplace();
        } else {
            T value = co_await job(state->token);
            state->values[index].emplace(std::move(value));
        }
    } catch (...) {
        state->errors[index] = std::current_exception();
    }
    state->ended(index);
}

template<typename T>
std::size_t BoundedGroupState<T>::append()
{
    values.emplace_back();
    errors.emplace_back();
    return values.size() - 1;
}

template<typename T>
void BoundedGroupState<T>::startPending()
{
    if (token.isCancelled()) {
        dropPending();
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
void BoundedGroupState<T>::dropPending()
{
    while (!pending.empty()) {
        const std::size_t index = pending.front().first;
        pending.pop_front();
        neverStarted(index);
    }
}

template<typename T>
void BoundedGroupState<T>::neverStarted(std::size_t index)
{
    errors[index] = std::make_exception_ptr(CancellationError());
    endings.push_back(index);
}

template<typename T>
void BoundedGroupState<T>::ended(std::size_t index)
{
    const auto keep = this->shared_from_this();
    --running;
    endings.push_back(index);
    if (errors[index] && !firstError) {
        firstError = errors[index];
        dropPending();
        token.cancel(); // the running ones end (with their own errors, which results() drops)
    }
    startPending();
    wakeWaiters();
}

template<typename T>
void BoundedGroupState<T>::wakeWaiters()
{
    // Last, with the state consistent: a wake resumes the waiting coroutine right here.
    if (!endings.empty()) {
        if (auto wake = std::exchange(nextWaiter, nullptr))
            wake();
    }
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
        Suspension wait([&](QObject*, const Suspension::Wake& wake) { state->waiter = wake; });
        co_await wait.suspend();
    }
    if (state->firstError)
        std::rethrow_exception(state->firstError);
    state->token.throwIfCancelled();
    if constexpr (!std::is_void_v<T>) {
        QList<T> results;
        results.reserve(qsizetype(state->values.size()));
        for (auto& value : state->values)
            results.append(std::move(*value));
        co_return results;
    }
}

} // namespace detail

// How one job of a BoundedGroup ended: its place in submission order (0 for the first
// add()) and its value, or what it threw. A job that never started because the group was
// failing or cancelled ends with CancellationError.
template<typename T>
class GroupEnding
{
public:
    using Value = typename detail::BoundedGroupState<T>::Value; // std::monostate for void jobs

    GroupEnding(std::size_t index, Value value) : m_index(index), m_outcome(std::in_place_index<0>, std::move(value)) {}
    GroupEnding(std::size_t index, std::exception_ptr error)
        : m_index(index), m_outcome(std::in_place_index<1>, std::move(error))
    {
    }

    std::size_t index() const { return m_index; }
    bool failed() const { return m_outcome.index() == 1; }
    // What the job threw; null when it returned.
    std::exception_ptr error() const { return failed() ? std::get<1>(m_outcome) : nullptr; }
    // The job's value; its error rethrown when it failed.
    Value& value()
    {
        if (failed())
            std::rethrow_exception(std::get<1>(m_outcome));
        return std::get<0>(m_outcome);
    }

private:
    std::size_t m_index;
    std::variant<Value, std::exception_ptr> m_outcome;
};

namespace detail {

template<typename T>
QCoro::Task<std::optional<GroupEnding<T>>> awaitNextEnding(std::shared_ptr<BoundedGroupState<T>> state)
{
    if (state->endings.empty() && !state->isOver()) {
        Suspension wait([&](QObject*, const Suspension::Wake& wake) { state->nextWaiter = wake; });
        co_await wait.suspend();
    }
    if (state->endings.empty())
        co_return std::nullopt;
    const std::size_t index = state->endings.front();
    state->endings.pop_front();
    if (std::exception_ptr error = state->errors[index])
        co_return GroupEnding<T>(index, std::move(error));
    co_return GroupEnding<T>(index, std::move(*state->values[index]));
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
// - next(): waits for the next job to end, in the order they end, and gives its ending
//   (index and value, or error); none once every added job's ending has been handed out
//   and nothing runs or waits. Every added job ends exactly once: one that never starts
//   (added to a failing or cancelled group, or waiting when it failed) ends with
//   CancellationError. The first error still cancels the group as above. Jobs may be added
//   between two next() calls, so a caller can start the next job as each one ends.
// Await a group one way: results() once after adding every job, or next() until it gives
// none. Use from one thread.
template<typename T>
class BoundedGroup
{
public:
    using Job = typename detail::BoundedGroupState<T>::Job;
    using Result = std::conditional_t<std::is_void_v<T>, void, QList<T>>;

    explicit BoundedGroup(int limit, CancellationToken token = {}) : d(std::make_shared<detail::BoundedGroupState<T>>())
    {
        d->limit = std::max(1, limit);
        d->token = token.child();
    }

    void add(Job job)
    {
        const std::size_t index = d->append();
        if (d->firstError || d->token.isCancelled()) {
            // The group is failing: nothing new starts.
            d->neverStarted(index);
            d->wakeWaiters();
            return;
        }
        d->pending.emplace_back(index, std::move(job));
        d->startPending();
    }

    QCoro::Task<Result> results() const { return detail::awaitGroup<T>(d); }
    QCoro::Task<std::optional<GroupEnding<T>>> next() const { return detail::awaitNextEnding<T>(d); }

    CancellationToken token() const { return d->token; }
    int runningCount() const { return d->running; }
    int waitingCount() const { return int(d->pending.size()); }

private:
    std::shared_ptr<detail::BoundedGroupState<T>> d;
};

} // namespace Async
