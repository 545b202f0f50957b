#pragma once

#include "Support/Async/CoalescingTimer.h"

namespace Async {

// Debounce<T>: emits once things have been quiet for `interval`, with the latest value.
// Every send() cancels the pending emission and schedules a new one `interval` later, so
// a steady stream of changes emits nothing until it stops.
template<typename T = void>
using Debounce = CoalescingTimer<T, CoalescingPolicy::restart>;

} // namespace Async
