#include "Platform/ChildOutputRouting.h"

#include <QProcess>

#include <unistd.h>

void routeChildOutput(QProcess& process, int standardOutput, int standardError)
{
    // QProcess opens the null device for a stream we take over, so it makes no pipe of its
    // own for it and reads nothing from it.
    if (standardOutput >= 0)
        process.setStandardOutputFile(QProcess::nullDevice());
    if (standardError >= 0)
        process.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child after QProcess has set up its streams: only async-signal-safe calls.
    // dup2 clears close-on-exec on the copy, so exactly these two survive the exec. A child
    // that cannot have its stream ends at once (status 127) rather than write into the
    // null device and look successful.
    process.setChildProcessModifier([standardOutput, standardError] {
        if (standardOutput >= 0 && ::dup2(standardOutput, STDOUT_FILENO) < 0)
            ::_exit(127);
        if (standardError >= 0 && ::dup2(standardError, STDERR_FILENO) < 0)
            ::_exit(127);
    });
}
