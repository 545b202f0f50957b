#pragma once

#include <exception>

namespace Async {

// Thrown by an operation that stopped because its CancellationToken was cancelled
// (`throwIfCancelled()`, an interrupted sleep, an aborted reply, a stopped process).
// It is an ordinary exception: it crosses co_await like any other error.
class CancellationError : public std::exception
{
public:
    const char* what() const noexcept override;
};

// Whether `error` holds a CancellationError.
bool isCancellation(const std::exception_ptr& error);

} // namespace Async
