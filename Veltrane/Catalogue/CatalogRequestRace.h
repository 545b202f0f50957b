#pragma once

#include "Model/IPSWError.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Async/TimeoutError.h"
#include "Support/Async/WithTimeout.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace CatalogRequestRaceDetail {

template<typename F>
auto callOperation(F& operation, Async::CancellationToken token)
{
    if constexpr (std::is_invocable_v<F&, Async::CancellationToken>)
        return std::invoke(operation, std::move(token));
    else
        return std::invoke(operation);
}

template<typename F>
using Result = typename decltype(callOperation(std::declval<F&>(), Async::CancellationToken()))::value_type;

// Carries the operation's own Async::TimeoutError past withTimeout().
struct OperationTimeout
{
    std::exception_ptr error;
};

} // namespace CatalogRequestRaceDetail

// The time limit of every catalogue request that must not hang (one device's firmware in
// the preload, the device list, the latest version, lists of builds):
//
//   auto request = CatalogRequestRace::run(30s, [client](Async::CancellationToken token) {
//       return client->deviceFirmware(identifier, token);
//   }, token);
//   co_await std::move(request);   // not inline in the co_await: see Async::withTimeout
//
// run() races the operation against a timer on `clock` (the continuous clock by default,
// which counts time the computer spends asleep) and finishes exactly once with the first
// of: the operation's value or its own error unchanged; IPSWError::networkTimeout() when
// the timer ends first; Async::CancellationError when `token` is cancelled first (at once
// when it already is: the operation is then never called). The loser is cancelled through
// its token and its outcome dropped; the caller never waits for it. Nothing is retried.
// `operation` takes the token of its own (cancelled when it loses) or no argument.
class CatalogRequestRace
{
public:
    template<typename F>
    static auto run(Async::Clock::Duration timeout, F operation, Async::CancellationToken token = {},
                    std::shared_ptr<Async::Clock> clock = Async::ContinuousClock::shared())
        -> QCoro::Task<CatalogRequestRaceDetail::Result<F>>
    {
        using T = CatalogRequestRaceDetail::Result<F>;
        using CatalogRequestRaceDetail::callOperation;
        using CatalogRequestRaceDetail::OperationTimeout;
        // The operation's own time-out error must not be taken for the timer's.
        auto guarded = [operation = std::move(operation)](Async::CancellationToken own) mutable -> QCoro::Task<T> {
            try {
                if constexpr (std::is_void_v<T>)
                    co_await callOperation(operation, own);
                else
                    co_return co_await callOperation(operation, own);
            } catch (const Async::TimeoutError&) {
                throw OperationTimeout{std::current_exception()};
            }
        };
        try {
            if constexpr (std::is_void_v<T>)
                co_await Async::withTimeout(timeout, std::move(guarded), token, std::move(clock));
            else
                co_return co_await Async::withTimeout(timeout, std::move(guarded), token, std::move(clock));
        } catch (const OperationTimeout& passed) {
            std::rethrow_exception(passed.error);
        } catch (const Async::TimeoutError&) {
            throw IPSWError::networkTimeout();
        }
    }
};
