#pragma once

#include "Support/Async/CancellationToken.h"
#include "Support/Async/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace Async {

// Throttle<T>: at most one emission per window, carrying the latest value.
// - The first send() while idle opens a window: the callback is scheduled `interval` later.
// - Further send() calls within the window only replace the value ("ride along").
// - At the end of the window the callback gets the latest value and the throttle is idle
//   again: the next send() opens a new window.
// Throttle<void> has send() without a value and a callback without arguments.
// cancel() (and the destructor) drop a pending emission. The callback may destroy the
// throttle. Use from one thread.
template<typename T = void>
class Throttle
{
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Callback = std::conditional_t<std::is_void_v<T>, std::function<void()>, std::function<void(const Value &)>>;

    Throttle(Scheduler::Duration interval, std::shared_ptr<Scheduler> scheduler, Callback callback)
        : m_interval(interval), m_scheduler(std::move(scheduler)), m_callback(std::move(callback))
    {
    }
    Throttle(const Throttle &) = delete;
    Throttle &operator=(const Throttle &) = delete;
    ~Throttle() { cancel(); }

    void send()
        requires std::is_void_v<T>
    {
        change(Value{});
    }
    void send(Value value)
        requires(!std::is_void_v<T>)
    {
        change(std::move(value));
    }

    bool isPending() const { return m_pending.has_value(); }

    void cancel()
    {
        if (m_pending)
            m_pending->cancel();
        m_pending.reset();
        m_latest.reset();
    }

private:
    void change(Value value)
    {
        m_latest = std::move(value);
        if (m_pending)
            return;
        m_pending.emplace();
        m_scheduler->schedule(m_interval, *m_pending, [this] { fire(); });
    }

    void fire()
    {
        m_pending.reset();
        Value value = std::move(*m_latest);
        m_latest.reset();
        const Callback callback = m_callback; // the callback may destroy this throttle
        if constexpr (std::is_void_v<T>)
            callback();
        else
            callback(value);
    }

    Scheduler::Duration m_interval;
    std::shared_ptr<Scheduler> m_scheduler;
    Callback m_callback;
    std::optional<Value> m_latest;
    std::optional<CancellationToken> m_pending;
};

} // namespace Async
