#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>

namespace Async {

namespace detail {

// Shared between a spawned coroutine and its TaskHandle: decides who reports an error.
struct SpawnState
{
    bool observed = false; // someone took the result (co_await or task())
    bool handleAlive = true;
    std::exception_ptr unreported;

    void failed(std::exception_ptr error);
    void handleDropped();
};

// Logs an error that nobody will see otherwise (CancellationError is not logged).
void reportDetachedError(const std::exception_ptr& error);

} // namespace detail

// What spawn() returns: the spawned work, to be awaited or ignored.
// - `co_await handle` gives the work's value or rethrows its error.
// - task() hands over the underlying QCoro::Task (for .then() or QCoro::connect); the
//   receiver then owns the result and its errors.
// - Dropping the handle detaches the work: it still runs to its end, and an error it ends
//   with is logged with qWarning (a CancellationError is treated as a normal end).
// Awaiting a handle means taking its result: await it once, from one coroutine.
template<typename T>
class TaskHandle
{
public:
    TaskHandle(QCoro::Task<T> task, std::shared_ptr<detail::SpawnState> state)
        : m_task(std::move(task)), m_state(std::move(state))
    {
    }
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept
    {
        if (this != &other) {
            release();
            m_task = std::move(other.m_task);
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ~TaskHandle() { release(); }

    bool isFinished() const { return m_task.isReady(); }

    auto operator co_await() const
    {
        if (m_state)
            m_state->observed = true;
        return m_task.operator co_await();
    }

    QCoro::Task<T> task() &&
    {
        if (m_state)
            m_state->observed = true;
        m_state.reset();
        return std::move(m_task);
    }

private:
    void release()
    {
        if (m_state) {
            m_state->handleDropped();
            m_state.reset();
        }
    }

    QCoro::Task<T> m_task;
    std::shared_ptr<detail::SpawnState> m_state;
};

} // namespace Async
