#pragma once

#include <QObject>

#include <coroutine>
#include <functional>
#include <memory>

namespace Async::detail {

// The one way this kit suspends a coroutine: co_await a Suspension whose `arm` function
// connects the sources that may wake it (a signal, a timer, a token, a registry entry).
// - `arm(guard, wake)` runs inside await_suspend. Use `guard` (a QObject made in the
//   awaiting thread) as the context of every connection: it is deleted at the first wake,
//   which drops all of them, so the coroutine is resumed exactly once, in its own thread.
// - `wake` may be called any number of times, from any source; only the first counts.
//   A wake during `arm` means the coroutine does not suspend at all.
// - Sources that are not connected through `guard` (a registry holding `wake`) must forget
//   `wake` once the co_await has returned: the callback points into the coroutine frame.
// Keep a Suspension as a named local in the coroutine and `co_await wait.suspend()` once
// (QCoro copies what is co_awaited, so the awaiter is a small pointer to the Suspension).
class Suspension
{
public:
    using Wake = std::function<void()>;
    using Arm = std::function<void(QObject* guard, const Wake& wake)>;

    explicit Suspension(Arm arm);
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;
    ~Suspension();

    class Awaiter
    {
    public:
        explicit Awaiter(Suspension* suspension) : m_suspension(suspension) {}
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle) { return m_suspension->suspendAt(handle); }
        void await_resume() noexcept { m_suspension->resumed(); }

    private:
        Suspension* m_suspension;
    };

    Awaiter suspend() { return Awaiter(this); }

private:
    bool suspendAt(std::coroutine_handle<> handle);
    void resumed() noexcept;
    void wake();

    Arm m_arm;
    std::unique_ptr<QObject> m_guard;
    std::coroutine_handle<> m_handle;
    bool m_armed = false;
    bool m_woken = false;
};

} // namespace Async::detail
