#pragma once

#include "Support/Async/AwaitProcess.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QProcess>

#include <chrono>

// A child process that can be stopped before or after it starts. Whoever runs the tool
// launches through the box; whoever may stop it (a cancelled run, a consumer that went
// away) calls terminate(). Once terminated the box stays so: a later launch starts
// nothing, and a process already running is stopped (SIGTERM, then SIGKILL after the
// grace period). Stopping twice is harmless.
//
// Lives on the thread of the processes it launches (the main thread); start and stop are
// ordered by that thread, so whichever comes second sees the other's effect.
class RunningProcessBox
{
public:
    explicit RunningProcessBox(std::chrono::milliseconds grace = Async::processStopGrace);

    // Starts `process` (configured, not yet started; it must outlive the box) and waits
    // until it runs. Throws Async::CancellationError without starting anything when the
    // box was terminated before, and ProcessLaunchError when the system could not start it.
    QCoro::Task<void> launch(QProcess* process);
    void terminate();
    bool isTerminated() const { return m_terminated; }

private:
    std::chrono::milliseconds m_grace;
    QPointer<QProcess> m_process;
    bool m_terminated = false;
};
