#pragma once

#include <QCoro/QCoroTask>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace TaskOutcomeDetail {

// The value a finished task gave; void tasks give none.
template<typename T>
struct ValueSlot
{
    std::optional<T> value;
};

template<>
struct ValueSlot<void>
{};

} // namespace TaskOutcomeDetail

// How a coroutine ended, and how many times: a tracked task must end exactly once.
template<typename T>
struct TaskOutcome : TaskOutcomeDetail::ValueSlot<T>
{
    int completions = 0;
    std::exception_ptr error;

    bool finished() const { return completions > 0; }

    // The error it ended with, if it is an `E`.
    template<class E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace TaskOutcomeDetail {

template<typename T>
QCoro::Task<void> record(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    ++outcome->completions;
}

} // namespace TaskOutcomeDetail

// Starts `task` at once (it runs up to its first wait) and returns the record of how it ends.
template<typename T>
std::shared_ptr<TaskOutcome<T>> track(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    TaskOutcomeDetail::record(std::move(task), outcome);
    return outcome;
}

// Tracks `task` and runs the event loop until it ended or `timeoutMs` passed; warns when it did not end.
template<typename T>
std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto outcome = track(std::move(task));
    if (!QTest::qWaitFor([&] { return outcome->finished(); }, timeoutMs))
        qWarning("task did not finish within %d ms", timeoutMs);
    return outcome;
}
