#pragma once

#include <QString>

#include <exception>

// The text a user sees for any error: the localised description of an AppError, the
// system's message for a std::system_error, what() of any other exception. For errors
// that wrap another one ("compression failed: %@") and for states that show an error.
QString describeError(const std::exception_ptr& error);
