#include "Support/Async/TimeoutRace.h"

#include "Support/Async/TimeoutError.h"

namespace Async::detail {

TimeoutRaceBase::TimeoutRaceBase(const CancellationToken& caller)
    : operationToken(caller.child()), timerToken(caller.child())
{
}

TimeoutRaceBase::~TimeoutRaceBase() = default;

void TimeoutRaceBase::finishError(std::exception_ptr error)
{
    if (!claim())
        return;
    m_error = std::move(error);
    settle();
}

bool TimeoutRaceBase::claim()
{
    if (m_finished)
        return false;
    m_finished = true;
    return true;
}

void TimeoutRaceBase::settle()
{
    // The loser wakes (a sleeping timer) or is asked to stop (the operation); whatever it
    // reports later is dropped by claim(). The caller is resumed last.
    operationToken.cancel();
    timerToken.cancel();
    if (auto waiter = std::exchange(m_waiter, nullptr))
        waiter();
}

QCoro::Task<void> runRaceTimer(std::shared_ptr<TimeoutRaceBase> race, std::shared_ptr<Clock> clock,
                               Clock::Duration timeout)
{
    const CancellationToken token = race->timerToken;
    std::exception_ptr error;
    try {
        co_await clock->sleepFor(timeout, token);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        race->finishError(std::make_exception_ptr(TimeoutError()));
    else if (!token.isCancelled())
        race->finishError(error);
}

} // namespace Async::detail
