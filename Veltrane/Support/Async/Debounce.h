#pragma once

#include "Support/Async/CancellationToken.h"
#include "Support/Async/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace Async {

// Debounce<T>: emits once things have been quiet for `interval`, with the latest value.
// Every send() cancels the pending emission and schedules a new one `interval` later, so
// a steady stream of changes emits nothing until it stops.
// Debounce<void> has send() without a value and a callback without arguments.
// cancel() (and the destructor) drop a pending emission. The callback may destroy the
// debounce. Use from one thread.
template<typename T = void>
class Debounce
{
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Callback = std::conditional_t<std::is_void_v<T>, std::function<void()>, std::function<void(const Value &)>>;

    Debounce(Scheduler::Duration interval, std::shared_ptr<Scheduler> scheduler, Callback callback)
        : m_interval(interval), m_scheduler(std::move(scheduler)), m_callback(std::move(callback))
    {
    }
    Debounce(const Debounce &) = delete;
    Debounce &operator=(const Debounce &) = delete;
    ~Debounce() { cancel(); }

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
            m_pending->cancel();
        m_pending.emplace();
        m_scheduler->schedule(m_interval, *m_pending, [this] { fire(); });
    }

    void fire()
    {
        m_pending.reset();
        Value value = std::move(*m_latest);
        m_latest.reset();
        const Callback callback = m_callback; // the callback may destroy this debounce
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
