#include "Devices/RunningProcessBox.h"

#include "Devices/ProcessLaunchError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Suspension.h"

namespace {

// Waits until `process`, just started, either runs or has failed to start: QProcess
// learns of a failed exec only later, through the event loop.
QCoro::Task<void> awaitStart(QProcess* process)
{
    QPointer<QProcess> target(process);
    if (target && target->state() == QProcess::Starting) {
        Async::detail::Suspension wait(
            [&](QObject* guard, const Async::detail::Suspension::Wake& wake) {
                QObject::connect(target, &QProcess::started, guard, wake);
                QObject::connect(target, &QProcess::errorOccurred, guard, [wake](QProcess::ProcessError error) {
                    if (error == QProcess::FailedToStart)
                        wake();
                });
                QObject::connect(target, &QObject::destroyed, guard, wake);
            },
            Async::detail::Suspension::Resume::NextTurn);
        co_await wait.suspend();
    }
    if (target && target->error() == QProcess::FailedToStart)
        throw ProcessLaunchError(target->errorString());
}

} // namespace

RunningProcessBox::RunningProcessBox(std::chrono::milliseconds grace) : m_grace(grace) {}

QCoro::Task<void> RunningProcessBox::launch(QProcess* process)
{
    if (m_terminated)
        throw Async::CancellationError();
    // Held before the start, so a terminate() during the start stops this process.
    m_process = process;
    process->start();
    try {
        co_await awaitStart(process);
    } catch (const ProcessLaunchError&) {
        m_process.clear();
        throw;
    }
}

void RunningProcessBox::terminate()
{
    m_terminated = true;
    if (m_process)
        Async::stopProcess(m_process, m_grace);
}
