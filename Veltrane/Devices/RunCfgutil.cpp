#include "Devices/RunCfgutil.h"

#include "Devices/BoundedOutputBuffer.h"
#include "Devices/InstallError.h"
#include "Devices/ProcessLaunchError.h"
#include "Devices/RunningProcessBox.h"
#include "Support/Async/TimeoutError.h"
#include "Support/Async/WithTimeout.h"

#include <QProcess>

namespace {

// Waits until the process has ended; stops it when the deadline passes or the token is
// cancelled first, and then still waits for it, so its output can be read to the end.
QCoro::Task<void> awaitEnd(QProcess* process, RunningProcessBox* box, Async::Clock::Duration timeout,
                           Async::CancellationToken token, std::shared_ptr<Async::Clock> clock)
{
    auto task = Async::withTimeout(
        timeout, [process](Async::CancellationToken) { return Async::await(process, {}); }, std::move(token),
        std::move(clock));
    try {
        co_await std::move(task);
    } catch (const Async::TimeoutError&) {
        box->terminate();
    } catch (const Async::CancellationError&) {
        box->terminate();
    }
    co_await Async::await(process, {});
}

} // namespace

QCoro::Task<CfgutilRunResult> runCfgutil(QString tool, QStringList arguments, Async::Clock::Duration timeout,
                                         Async::CancellationToken token, std::shared_ptr<Async::Clock> clock,
                                         std::chrono::milliseconds grace)
{
    QProcess process;
    process.setProgram(tool);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);

    // Both streams are read as they arrive, past the cap too, so the tool never blocks on a
    // full pipe; the buffers keep only their first bytes.
    BoundedOutputBuffer standardOutput;
    BoundedOutputBuffer standardError;
    const QMetaObject::Connection readingOutput =
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [&] { standardOutput.append(process.readAllStandardOutput()); });
    const QMetaObject::Connection readingErrors =
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [&] { standardError.append(process.readAllStandardError()); });

    RunningProcessBox box(grace);
    try {
        co_await box.launch(&process);
    } catch (const ProcessLaunchError&) {
        throw InstallError::processLaunchFailed(std::current_exception());
    }
    co_await awaitEnd(&process, &box, timeout, std::move(token), std::move(clock));

    // What the tool wrote just before it ended and no read has taken yet.
    QObject::disconnect(readingOutput);
    QObject::disconnect(readingErrors);
    standardOutput.append(process.readAllStandardOutput());
    standardError.append(process.readAllStandardError());
    // For a run ended by a signal QProcess reports the signal's number as its exit code.
    co_return CfgutilRunResult{qint32(process.exitCode()), standardOutput.text(), standardError.text()};
}
