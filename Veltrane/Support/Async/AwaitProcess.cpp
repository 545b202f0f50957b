/*
 * Stops child processes in two steps and lets a coroutine wait for their end. Cancelling during
 * the wait only starts the stop; the process's own signals still do the waking.
 */
#include "Support/Async/AwaitProcess.h"

#include "Support/Async/Suspension.h"

#include <QPointer>
#include <QTimer>

namespace Async {

void stopProcess(QProcess* process, std::chrono::milliseconds grace)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    const qint64 pid = process->processId();
    process->terminate();
    QPointer<QProcess> target(process);
    // With the process as context object, the timer is dropped if the process is deleted during
    // the grace time.
    QTimer::singleShot(grace, process, [target, pid] {
        // Only the run we asked to stop: the QProcess may have been started again since.
        if (target && target->state() != QProcess::NotRunning && target->processId() == pid)
            target->kill();
    });
}

QMetaObject::Connection bindProcess(CancellationToken token, QProcess* process, std::chrono::milliseconds grace)
{
    if (!process)
        return {};
    QPointer<QProcess> target(process);
    return token.onCancelled(process, [target, grace] { stopProcess(target, grace); });
}

QCoro::Task<void> await(QProcess* process, CancellationToken token, std::chrono::milliseconds grace)
{
    QPointer<QProcess> target(process);
    if (target && target->state() != QProcess::NotRunning) {
        detail::Suspension wait(
            [&](QObject* guard, const detail::Suspension::Wake& wake) {
                QObject::connect(target, &QProcess::finished, guard, wake);
                // A process that failed to start never emits finished(), so this has to wake the
                // wait. Other errors, such as a failed write, can leave it running and must not.
                QObject::connect(target, &QProcess::errorOccurred, guard, [target, wake](QProcess::ProcessError error) {
                    if (error == QProcess::FailedToStart || !target || target->state() == QProcess::NotRunning)
                        wake();
                });
                QObject::connect(target, &QObject::destroyed, guard, wake);
                token.onCancelled(guard, [target, grace] { stopProcess(target, grace); });
            },
            detail::Suspension::Resume::NextTurn);
        co_await wait.suspend();
    }
    // Also throws when the process ended by itself or was not running, if the token is cancelled
    // by now.
    token.throwIfCancelled();
}

} // namespace Async
