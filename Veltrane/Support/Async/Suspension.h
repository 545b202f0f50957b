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
//
// Resume::NextTurn is for waits on an object the coroutine's own frame may destroy (a
// QProcess or QNetworkReply held as a local): the wake comes from inside that object's
// signal, and Qt goes on using the object after the emission returns. Resumed at once, the
// coroutine could unwind (a thrown launch error, a returned result) and free it under Qt's
// feet. NextTurn resumes from the event loop instead, once the emission is over.
class Suspension
{
public:
    using Wake = std::function<void()>;
    using Arm = std::function<void(QObject* guard, const Wake& wake)>;
    enum class Resume { AtWake, NextTurn };

    explicit Suspension(Arm arm, Resume resume = Resume::AtWake);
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
    Resume m_resume;
    std::unique_ptr<QObject> m_guard;
    // Held while a resume of Resume::NextTurn is queued; the queued call resumes only while
    // it lives, so a frame destroyed first is not resumed.
    std::shared_ptr<char> m_queuedResume;
    std::coroutine_handle<> m_handle;
    bool m_armed = false;
    bool m_woken = false;
};

} // namespace Async::detail
