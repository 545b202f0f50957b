#pragma once

#include <QString>

#include <stdexcept>

// The system could not start a child process (no such file, not executable, ...). what()
// is the reason as the process layer words it.
class ProcessLaunchError : public std::runtime_error
{
public:
    explicit ProcessLaunchError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};
