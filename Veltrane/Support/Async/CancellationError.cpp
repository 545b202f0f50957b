#include "Support/Async/CancellationError.h"

namespace Async {

const char* CancellationError::what() const noexcept
{
    return "the operation was cancelled";
}

} // namespace Async
