#pragma once

#include "Support/Async/NextTurn.h"
#include "Support/Async/TaskHandle.h"

#include <functional>
#include <type_traits>

namespace Async {

// spawn(callable) starts work on the NEXT turn of the calling thread's event loop, never
// inline: the code after the spawn() call runs first, and spawns run in call order.
// - `callable` takes no arguments and returns a QCoro::Task<T> (a coroutine) or a plain
//   value (or nothing). It is moved into the spawned coroutine and lives until the work
//   ends, so a lambda's captures stay valid across its co_awaits. Capture by value (or
//   QPointer), never references to locals of the caller, which has returned by then.
// - The returned TaskHandle may be awaited or dropped; the error of a dropped one is
//   logged (see TaskHandle).
// - The QPointer rule: a coroutine is suspended at every co_await and the world moves on;
//   an object it refers to may be destroyed meanwhile. Work on a QObject captures
//   `QPointer self(this)` and, after EVERY co_await, checks `if (!self) co_return;`
//   before touching the object (or its members, or anything it owns). Check the token
//   (throwIfCancelled) there too.
// Example:
//   Async::spawn([self = QPointer(this), token]() -> QCoro::Task<> {
//       co_await clock->sleepFor(600ms, token);
//       if (!self) co_return;
//       self->refresh();
//   });
namespace detail {

template<typename R>
struct SpawnReturn
{
    using type = R;
};

template<typename T>
struct SpawnReturn<QCoro::Task<T>>
{
    using type = T;
};

} // namespace detail

// The value type of spawn(callable)'s work: T for a callable returning QCoro::Task<T>,
// otherwise the callable's own return type.
template<typename F>
using SpawnResult = typename detail::SpawnReturn<std::invoke_result_t<F&>>::type;

namespace detail {

template<typename T, typename F>
QCoro::Task<T> runSpawned(F callable, std::shared_ptr<SpawnState> state)
{
    co_await nextTurn();
    try {
        if constexpr (QCoro::detail::isTask_v<std::invoke_result_t<F&>>) {
            if constexpr (std::is_void_v<T>) {
                co_await std::invoke(callable);
            } else {
                co_return co_await std::invoke(callable);
            }
        } else {
            if constexpr (std::is_void_v<T>) {
                std::invoke(callable);
            } else {
                co_return std::invoke(callable);
            }
        }
    } catch (...) {
        state->failed(std::current_exception());
        throw;
    }
}

} // namespace detail

template<typename F>
TaskHandle<SpawnResult<F>> spawn(F callable)
{
    using T = SpawnResult<F>;
    auto state = std::make_shared<detail::SpawnState>();
    auto task = detail::runSpawned<T>(std::move(callable), state);
    return TaskHandle<T>(std::move(task), std::move(state));
}

} // namespace Async
