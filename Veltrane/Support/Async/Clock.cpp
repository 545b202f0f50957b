/*
 * Builds the wait for an instant from now() and sleepFor(), as a relative duration.
 */
#include "Support/Async/Clock.h"

namespace Async {

Clock::~Clock() = default;

QCoro::Task<void> Clock::sleepUntil(Duration instant, CancellationToken token)
{
    return sleepFor(instant - now(), std::move(token));
}

} // namespace Async
