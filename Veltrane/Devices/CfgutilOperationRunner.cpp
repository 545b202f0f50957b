#include "Devices/CfgutilOperationRunner.h"

#include "Devices/BoundedOutputBuffer.h"
#include "Devices/CfgutilEventParser.h"
#include "Devices/CfgutilFailureSummary.h"
#include "Devices/ProcessLaunchError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/TimeoutError.h"
#include "Support/Async/WithTimeout.h"
#include "Support/L10n/L10n.h"

#include <QProcess>

namespace {

// One output stream: its parser, and where its bytes and events go.
struct Stream
{
    CfgutilEventParser parser;

    void take(const QByteArray& chunk, BoundedOutputBuffer& output, const CfgutilOperationRunner::EventHandler& onEvent)
    {
        if (chunk.isEmpty())
            return;
        output.append(chunk);
        deliver(parser.feed(chunk), onEvent);
    }

    void finish(const CfgutilOperationRunner::EventHandler& onEvent) { deliver(parser.finish(), onEvent); }

    static void deliver(const QList<CfgutilEvent>& events, const CfgutilOperationRunner::EventHandler& onEvent)
    {
        if (!onEvent)
            return;
        for (const CfgutilEvent& event : events)
            onEvent(event);
    }
};

} // namespace

CfgutilOperationRunner::CfgutilOperationRunner(std::shared_ptr<Async::Clock> clock, std::chrono::milliseconds grace)
    : m_clock(std::move(clock)), m_running(grace)
{
}

void CfgutilOperationRunner::cancel()
{
    m_cancelled = true;
    m_running.terminate();
}

QCoro::Task<void> CfgutilOperationRunner::awaitEnd(QProcess* process, std::optional<Async::Clock::Duration> timeout)
{
    if (timeout) {
        auto task = Async::withTimeout(
            *timeout, [process](Async::CancellationToken) { return Async::await(process, {}); }, {}, m_clock);
        try {
            co_await std::move(task);
        } catch (const Async::TimeoutError&) {
            m_running.terminate();
        }
    }
    // Also after a stop: the tool is gone only when it has really ended, and only then are
    // its pipes complete.
    co_await Async::await(process, {});
}

QCoro::Task<CfgutilOperationRunner::Result> CfgutilOperationRunner::run(QString tool, QStringList arguments,
                                                                        std::optional<Async::Clock::Duration> timeout,
                                                                        EventHandler onEvent)
{
    QProcess process;
    process.setProgram(tool);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);

    BoundedOutputBuffer output(outputLimit);
    Stream standardOutput;
    Stream standardError;
    const QMetaObject::Connection readingOutput =
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [&] { standardOutput.take(process.readAllStandardOutput(), output, onEvent); });
    const QMetaObject::Connection readingErrors =
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [&] { standardError.take(process.readAllStandardError(), output, onEvent); });
    const auto stopReading = [&] {
        QObject::disconnect(readingOutput);
        QObject::disconnect(readingErrors);
    };

    try {
        co_await m_running.launch(&process);
    } catch (const Async::CancellationError&) {
        stopReading();
        co_return Result::cancelled();
    } catch (const ProcessLaunchError& error) {
        stopReading();
        if (m_cancelled)
            co_return Result::cancelled();
        co_return Result::failure(QString::fromStdString(error.what()));
    }
    co_await awaitEnd(&process, timeout);

    stopReading();
    standardOutput.take(process.readAllStandardOutput(), output, onEvent);
    standardError.take(process.readAllStandardError(), output, onEvent);
    standardOutput.finish(onEvent);
    standardError.finish(onEvent);

    if (m_cancelled)
        co_return Result::cancelled();
    // A run ended by a signal reports the signal's number as its exit code.
    const qint64 status = process.exitCode();
    if (status == 0 && process.exitStatus() == QProcess::NormalExit)
        co_return Result::success();
    const QString summary = cfgutilFailureSummary(output.text(), failureLimit);
    if (!summary.trimmed().isEmpty())
        co_return Result::failure(summary);
    co_return Result::failure(L10n::tr(QStringLiteral("devices.operation.exit_code %lld"), status));
}
