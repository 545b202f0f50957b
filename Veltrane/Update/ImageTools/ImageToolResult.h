#pragma once

#include <QByteArray>

// What one run of an image stand-in gives back: the exit status and what it prints.
struct ImageToolResult
{
    int status = 0;
    QByteArray standardOutput;
    QByteArray standardError;
};
