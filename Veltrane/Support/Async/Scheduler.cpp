/*
 * Gives the abstract scheduler interface its out-of-line virtual destructor.
 */
#include "Support/Async/Scheduler.h"

namespace Async {

Scheduler::~Scheduler() = default;

} // namespace Async
