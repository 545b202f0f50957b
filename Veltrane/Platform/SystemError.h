#pragma once

#include <cerrno>
#include <system_error>

// Throws the system's error `error` (errno by default) as a std::system_error whose what()
// names the call that failed: "open folder: Permission denied".
[[noreturn]] inline void throwSystemError(int error, const char* what)
{
    throw std::system_error(error, std::generic_category(), what);
}

[[noreturn]] inline void throwSystemError(const char* what)
{
    throwSystemError(errno, what);
}
