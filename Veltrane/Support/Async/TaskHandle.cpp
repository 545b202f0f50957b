/*
 * Settles, from two flags, whether a spawned task's error is logged, kept for later or left to
 * whoever took the result.
 */
#include "Support/Async/TaskHandle.h"

#include "Support/Async/CancellationError.h"

#include <QtGlobal>

namespace Async::detail {

void SpawnState::failed(std::exception_ptr error)
{
    // The coroutine rethrows after this call, so the taker of the result gets the error itself.
    if (observed)
        return;
    if (handleAlive)
        unreported = std::move(error); // the handle may still be awaited
    else
        reportDetachedError(error);
}

void SpawnState::handleDropped()
{
    handleAlive = false;
    // The work failed before the drop and nobody awaited it.
    if (!observed && unreported)
        reportDetachedError(std::exchange(unreported, nullptr));
    unreported = nullptr;
}

void reportDetachedError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        // A detached task that was cancelled has ended normally.
    } catch (const std::exception& e) {
        qWarning("Async: a detached task ended with an error: %s", e.what());
    } catch (...) {
        qWarning("Async: a detached task ended with an unknown error");
    }
}

} // namespace Async::detail
