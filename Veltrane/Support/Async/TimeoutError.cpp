/*
 * Supplies the fixed message that a timeout exception returns from what().
 */
#include "Support/Async/TimeoutError.h"

namespace Async {

const char* TimeoutError::what() const noexcept
{
    return "the operation timed out";
}

} // namespace Async
