#pragma once

#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Suspension.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace Async::detail {

// The shared record of one withTimeout() call: the operation, the timer and the caller's
// cancellation each try to finish it; the first wins, later outcomes are dropped. Finishing
// cancels both parties' tokens and then wakes the waiting caller (if it is waiting yet).
// Every party runs in the caller's thread (cancellation from elsewhere arrives queued), so
// no lock is needed.
class TimeoutRaceBase
{
public:
    explicit TimeoutRaceBase(const CancellationToken& caller);
    virtual ~TimeoutRaceBase();

    bool isFinished() const { return m_finished; }
    void finishError(std::exception_ptr error);
    void setWaiter(Suspension::Wake wake) { m_waiter = std::move(wake); }

    const CancellationToken operationToken;
    const CancellationToken timerToken;

protected:
    bool claim();
    void settle();
    std::exception_ptr m_error;

private:
    bool m_finished = false;
    Suspension::Wake m_waiter;
};

template<typename T>
class TimeoutRace final : public TimeoutRaceBase
{
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using TimeoutRaceBase::TimeoutRaceBase;

    void finishValue(Value value)
    {
        if (!claim())
            return;
        m_value.emplace(std::move(value));
        settle();
    }

    T take()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_value);
    }

private:
    std::optional<Value> m_value;
};

// The timer party: sleeps, then finishes the race with TimeoutError. A sleep cut short by
// its own token (the race is over) ends quietly; any other failure of the clock is passed on.
QCoro::Task<void> runRaceTimer(std::shared_ptr<TimeoutRaceBase> race, std::shared_ptr<Clock> clock,
                               Clock::Duration timeout);

// The operation party: never called when the race is already over.
template<typename T, typename F>
QCoro::Task<void> runRaceOperation(std::shared_ptr<TimeoutRace<T>> race, F operation)
{
    const CancellationToken token = race->operationToken;
    if (race->isFinished() || token.isCancelled()) {
        race->finishError(std::make_exception_ptr(CancellationError()));
        co_return;
    }
    std::optional<typename TimeoutRace<T>::Value> value;
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::invoke(operation, token);
            value.emplace();
        } else {
            T result = co_await std::invoke(operation, token);
            value.emplace(std::move(result));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        race->finishError(error);
    else
        race->finishValue(std::move(*value));
}

} // namespace Async::detail
