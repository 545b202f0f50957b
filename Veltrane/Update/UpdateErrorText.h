#pragma once

#include <QString>

#include <exception>

// The text a failed update check or download shows for the error that ended it: the
// transport's own message for a failed request, one line about a manifest that does not
// decode, the localised description of our typed errors, the system's message otherwise.
QString describeUpdateError(const std::exception_ptr& error);
