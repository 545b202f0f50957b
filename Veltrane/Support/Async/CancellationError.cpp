/*
 * Gives the cancellation exception its fixed text and recognises one inside an exception_ptr by
 * rethrowing it and checking the type caught.
 */
#include "Support/Async/CancellationError.h"

namespace Async {

const char* CancellationError::what() const noexcept
{
    return "the operation was cancelled";
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace Async
