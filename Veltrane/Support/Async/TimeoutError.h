#pragma once

#include <exception>

namespace Async {

// Thrown by withTimeout() when its deadline passes before the operation produced a value
// or an error. Callers that report a time-out in their own error type catch this one and
// throw theirs.
class TimeoutError : public std::exception
{
public:
    const char* what() const noexcept override;
};

} // namespace Async
