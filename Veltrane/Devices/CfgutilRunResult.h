#pragma once

#include <QString>
#include <QtGlobal>

// What one run of cfgutil left: its termination status (the exit code, or the number of
// the signal that ended it: 15 for a run stopped at its deadline) and the first 65536
// bytes of each output stream as text.
struct CfgutilRunResult
{
    qint32 status = 0;
    QString standardOutput;
    QString standardError;

    friend bool operator==(const CfgutilRunResult&, const CfgutilRunResult&) = default;
};
