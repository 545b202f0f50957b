#pragma once

#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QProcess>

#include <chrono>

namespace Async {

// How long a process we stop gets to end after SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds processStopGrace{5000};

// Stops a child process: terminate() (SIGTERM) now and, if that same run is still going
// after `grace`, kill() (SIGKILL). Returns at once; does nothing when it is not running.
void stopProcess(QProcess* process, std::chrono::milliseconds grace = processStopGrace);

// bindProcess(token, process, grace): stopProcess() when `token` is cancelled (now or
// later). The link goes with the process; disconnect the returned connection earlier.
QMetaObject::Connection bindProcess(CancellationToken token, QProcess* process,
                                    std::chrono::milliseconds grace = processStopGrace);

// await(process, token, grace): waits until a started process has ended (finished, failed
// to start, or the QProcess destroyed). When `token` is cancelled first the process is
// stopped as above, the wait goes on until it has really ended (so its pipes can still be
// drained), and then CancellationError is thrown. The exit code and status are read from
// the QProcess as usual. Returns at once for a process that is not running. The coroutine
// resumes from the event loop after the process's signal has returned, so the awaiting
// frame may own the QProcess as a local and destroy it as soon as the wait returns.
QCoro::Task<void> await(QProcess* process, CancellationToken token, std::chrono::milliseconds grace = processStopGrace);

} // namespace Async
