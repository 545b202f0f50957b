#pragma once

#include "Support/Async/CancellationToken.h"
#include "Support/Async/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace Async {

// How a coalescing timer treats a change while an emission is pending.
enum class CoalescingPolicy {
    rideAlong, // the pending emission keeps its time and takes the latest value (throttle)
    restart,   // the pending emission is dropped and scheduled anew (debounce)
};

// Turns a stream of changes into fewer emissions of the latest value on a Scheduler.
// Use it as Throttle<T> or Debounce<T>. The void form has send() without a value and a
// callback without arguments. cancel() (and the destructor) drop a pending emission. The
// callback may destroy the timer. Use from one thread.
template<typename T, CoalescingPolicy policy>
class CoalescingTimer
{
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Callback = std::conditional_t<std::is_void_v<T>, std::function<void()>, std::function<void(const Value&)>>;

    CoalescingTimer(Scheduler::Duration interval, std::shared_ptr<Scheduler> scheduler, Callback callback)
        : m_interval(interval), m_scheduler(std::move(scheduler)), m_callback(std::move(callback))
    {
    }
    CoalescingTimer(const CoalescingTimer&) = delete;
    CoalescingTimer& operator=(const CoalescingTimer&) = delete;
    ~CoalescingTimer() { cancel(); }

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
        if (m_pending) {
            if constexpr (policy == CoalescingPolicy::rideAlong)
                return;
            m_pending->cancel();
        }
        m_pending.emplace();
        m_scheduler->schedule(m_interval, *m_pending, [this] { fire(); });
    }

    void fire()
    {
        m_pending.reset();
        Value value = std::move(*m_latest);
        m_latest.reset();
        const Callback callback = m_callback; // the callback may destroy this timer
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
