#pragma once

#include "Devices/CfgutilEvent.h"
#include "Devices/RunningProcessBox.h"
#include "Support/Async/AwaitProcess.h"
#include "Support/Async/Clock.h"
#include "Support/Async/ContinuousClock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Runs one long cfgutil operation (pair, backup, revive): the tool with its arguments (no
// shell, standard input on the null device), both output streams read as they arrive,
// each through its own CfgutilEventParser, and every event handed to `onEvent` at once,
// on the main thread, in the order it was read. The first 65536 bytes of both streams
// together are kept for the failure text; the rest is still read, so the tool never
// blocks on a full pipe.
//
// Stopping: cancel() (before, during or after the run) and a passed time limit both stop
// the tool with SIGTERM and, when it is still running after `grace`, SIGKILL; a tool that
// ignores SIGTERM cannot keep the run alive. A runner cancelled before its run starts the
// tool never starts it.
//
// When the tool has ended, what is left in both pipes is read to the end and each parser
// finished, so the last line (often "cfgutil: error: …") reaches the events and the
// failure text; then the result is judged: cancelled whenever cancel() came first,
// whatever the exit status; a non-zero status (a stop at the deadline included) a
// failure with the condensed output, or "devices.operation.exit_code %lld" when that is
// empty; else success. run() never throws. Main thread; one run per runner.
class CfgutilOperationRunner
{
public:
    struct Result
    {
        enum class Kind { success, failure, cancelled };
        Kind kind = Kind::success;
        QString message; // failure only

        static Result success() { return {Kind::success, {}}; }
        static Result failure(QString message) { return {Kind::failure, std::move(message)}; }
        static Result cancelled() { return {Kind::cancelled, {}}; }

        friend bool operator==(const Result&, const Result&) = default;
    };

    using EventHandler = std::function<void(const CfgutilEvent&)>;

    static constexpr qsizetype outputLimit = 65536;
    static constexpr qsizetype failureLimit = 600;

    explicit CfgutilOperationRunner(std::shared_ptr<Async::Clock> clock = Async::ContinuousClock::shared(),
                                    std::chrono::milliseconds grace = Async::processStopGrace);

    CfgutilOperationRunner(const CfgutilOperationRunner&) = delete;
    CfgutilOperationRunner& operator=(const CfgutilOperationRunner&) = delete;

    // `timeout` on the runner's clock, counted from the start; none waits without limit.
    QCoro::Task<Result> run(QString tool, QStringList arguments, std::optional<Async::Clock::Duration> timeout,
                            EventHandler onEvent);
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    QCoro::Task<void> awaitEnd(QProcess* process, std::optional<Async::Clock::Duration> timeout);

    std::shared_ptr<Async::Clock> m_clock;
    RunningProcessBox m_running;
    bool m_cancelled = false;
};
