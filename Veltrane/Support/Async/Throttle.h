#pragma once

#include "Support/Async/CoalescingTimer.h"

namespace Async {

// Throttle<T>: at most one emission per window, carrying the latest value.
// - The first send() while idle opens a window: the callback is scheduled `interval` later.
// - Further send() calls within the window only replace the value ("ride along").
// - At the end of the window the callback gets the latest value and the throttle is idle
//   again: the next send() opens a new window.
template<typename T = void>
using Throttle = CoalescingTimer<T, CoalescingPolicy::rideAlong>;

} // namespace Async
