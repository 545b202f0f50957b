/*
 * Checks the coroutine and concurrency helpers under Support/Async: tokens, clocks, timeouts,
 * shared tasks, throttling, bounded groups, serial queues and the bridges from Qt futures,
 * processes and replies. Test coroutines go through track(), which starts them and returns a
 * shared Outcome that the test body reads once the clock or the event loop has moved on. Tests on
 * a ManualClock or ManualScheduler advance time by hand, so their exact order can be compared
 * without real waiting. Tests that touch real processes, sockets, threads or spawned tasks have to
 * let the event loop turn, which is why they use QTRY_ macros.
 */
#include "Support/Async/AwaitFuture.h"
#include "Support/Async/AwaitProcess.h"
#include "Support/Async/AwaitReply.h"
#include "Support/Async/BoundedGroup.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Async/Debounce.h"
#include "Support/Async/ManualClock.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/Async/SerialQueue.h"
#include "Support/Async/SharedTask.h"
#include "Support/Async/Spawn.h"
#include "Support/Async/Throttle.h"
#include "Support/Async/TimeoutError.h"
#include "Support/Async/WhenAll.h"
#include "Support/Async/WithTimeout.h"
#include "Support/TestProgram/TestMain.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <time.h>

using namespace std::chrono_literals;

namespace {

// How a coroutine ended, and how many times: each recorded task must end exactly once.
struct Outcome
{
    // A count and not a flag, so that a coroutine resumed twice shows up as 2.
    int completions = 0;
    // Set only when the task ended normally: the number itself, 0 for a void task, or the size of
    // a result that does not convert to int.
    std::optional<int> value;
    QString error; // "timeout", "cancelled" or the error's text

    // Turns true only after value or error has been written, because record() raises the count as
    // its last step.
    bool finished() const { return completions > 0; }
};

// Awaits the task and turns its ending into plain data, so no exception leaves this coroutine. The
// outcome is taken by value: the coroutine frame shares ownership and can still write to it after
// the caller has let go of its own pointer.
template<typename T>
QCoro::Task<void> record(QCoro::Task<T> task, std::shared_ptr<Outcome> outcome)
{
    // The two typed errors are caught ahead of std::exception, so they are recorded as the fixed
    // words the tests compare with and not as whatever their what() says.
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = 0;
        } else {
            // The result is moved into a local first because the two branches read it differently:
            // a list of six results is recorded as 6, a bool or an enum as its number.
            T value = co_await task;
            if constexpr (std::is_convertible_v<T, int>)
                outcome->value = int(value);
            else
                outcome->value = int(value.size());
        }
    } catch (const Async::TimeoutError&) {
        outcome->error = QStringLiteral("timeout");
    } catch (const Async::CancellationError&) {
        outcome->error = QStringLiteral("cancelled");
    } catch (const std::exception& e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    ++outcome->completions;
}

// Starts the recording and drops the task object. QCoro tasks begin running at the call and carry
// on after their Task is destroyed, so the outcome can already be finished when this returns, for
// example after a sleep of 0 ms on a manual clock.
template<typename T>
std::shared_ptr<Outcome> track(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome>();
    record(std::move(task), outcome);
    return outcome;
}

// The clock and token are taken by value so that the coroutine frame holds them across the
// suspension; references could dangle by the time the sleep ends.
QCoro::Task<int> sleepThenReturn(std::shared_ptr<Async::Clock> clock, Async::Clock::Duration duration,
                                 Async::CancellationToken token, int value)
{
    co_await clock->sleepFor(duration, token);
    co_return value;
}

// Sleeps with a default token that nobody else holds, so the error comes at its time whatever the
// test cancels.
QCoro::Task<int> failAfter(std::shared_ptr<Async::Clock> clock, Async::Clock::Duration duration, const char* message)
{
    co_await clock->sleepFor(duration, {});
    throw std::runtime_error(message);
}

// Cancels through its own copy of the token. This reaches the caller because copies of a token
// share one state. The sleep itself uses a separate default token, so it is not ended by the token
// it is about to cancel.
QCoro::Task<void> cancelAfter(std::shared_ptr<Async::Clock> clock, Async::Clock::Duration duration,
                              Async::CancellationToken token)
{
    co_await clock->sleepFor(duration, {});
    token.cancel();
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data supplies the rows for
// the slot with the same name without that ending, so the two must be renamed together.
class TstAsync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenLinksChildrenAndCrossesThreads();
    void manualClockWakesSleepersInOrder();
    void continuousClockCountsBootTime();
    void timeoutRaceFinishesExactlyOnce();
    void cancellationStopsInFlightWork_data();
    void cancellationStopsInFlightWork();
    void waitResumesAfterTheSignalOfWhatTheFrameOwns_data();
    void waitResumesAfterTheSignalOfWhatTheFrameOwns();
    void sharedTaskSurvivesCancelledWaiter_data();
    void sharedTaskSurvivesCancelledWaiter();
    void sharedTaskGivesEveryWaiterTheValue();
    void spawnRunsOnNextTurn();
    void throttleAndDebounce_data();
    void throttleAndDebounce();
    void boundedGroupLimitsAndOrders_data();
    void boundedGroupLimitsAndOrders();
    void boundedGroupHandsOutEachEndingOnce_data();
    void boundedGroupHandsOutEachEndingOnce();
    void whenAllKeepsOrderAndFirstError();
    void serialQueueRunsInOrderOnOneThread();
    void futureBridgeResumesOnCallerWithTypedErrors();
};

// Cancellation has to flow down from parent to child and grandchild, and never up or sideways.
void TstAsync::tokenLinksChildrenAndCrossesThreads()
{
    Async::CancellationToken parent;
    const Async::CancellationToken child = parent.child();
    const Async::CancellationToken grandchild = child.child();
    Async::CancellationToken sibling = parent.child();

    // Cancelling one child must leave its parent and the other child alone.
    sibling.cancel();
    QVERIFY(!parent.isCancelled());
    QVERIFY(!child.isCancelled());

    int calls = 0;
    QObject context;
    grandchild.onCancelled(&context, [&calls] { ++calls; });
    // The second cancel must change nothing: the callback count is still 1 below, although the
    // callback sits two levels down.
    parent.cancel();
    parent.cancel();
    QVERIFY(child.isCancelled());
    QVERIFY(grandchild.isCancelled());
    // A child made after the cancel is born cancelled, so work started late under a stopped parent
    // cannot slip through.
    QVERIFY(parent.child().isCancelled());
    QCOMPARE(calls, 1);
    QVERIFY_THROWS_EXCEPTION(Async::CancellationError, grandchild.throwIfCancelled());

    // Already cancelled: the callback runs at once.
    grandchild.onCancelled(&context, [&calls] { ++calls; });
    // The second registration adds one call to the earlier one, without another cancel().
    QCOMPARE(calls, 2);

    // A cancel from another thread wakes a sleeper, which resumes on its own thread.
    Async::CancellationToken token;
    // Time on this clock never moves here, so the one-hour sleep can end only through the token.
    auto clock = std::make_shared<Async::ManualClock>();
    QThread* resumedOn = nullptr;
    auto sleeper = Async::spawn([clock, token, &resumedOn]() -> QCoro::Task<void> {
        try {
            co_await clock->sleepFor(1h, token);
        } catch (const Async::CancellationError&) {
            resumedOn = QThread::currentThread();
        }
    });
    // A spawned task starts on a later turn of the event loop. Without this wait the cancel could
    // come before the sleep, and the test would no longer show a sleeper being woken.
    QTRY_COMPARE(clock->sleeperCount(), 1);
    // join() returns after cancel() has finished on the other thread. The sleeper must still
    // resume on this thread, which needs the event loop that the next line turns.
    std::thread([token] { token.cancel(); }).join();
    QTRY_VERIFY(sleeper.isFinished());
    QCOMPARE(resumedOn, QThread::currentThread());
    // A cancelled sleeper must also leave the clock's list, not just stop waiting.
    QCOMPARE(clock->sleeperCount(), 0);
}

// Sleepers wake by deadline, and those with equal deadlines in the order they began to sleep. One
// advance() has to stop at each deadline on the way, so that now() is right inside each woken
// coroutine.
void TstAsync::manualClockWakesSleepersInOrder()
{
    auto clock = std::make_shared<Async::ManualClock>();
    QStringList woken;
    QList<qint64> wokenAt;
    // The coroutines read the captures through this closure object, so it has to outlive them;
    // that is why it is a named local and not a temporary.
    const auto sleeper = [clock, &woken, &wokenAt](QString name, QList<Async::Clock::Duration> steps,
                                                   Async::CancellationToken token) -> QCoro::Task<void> {
        // Several steps make one coroutine sleep again from inside a wake-up, which tests
        // deadlines that are added while advance() is still running.
        for (auto step : steps)
            co_await clock->sleepFor(step, token);
        woken << name;
        wokenAt << std::chrono::duration_cast<std::chrono::milliseconds>(clock->now()).count();
    };
    Async::CancellationToken lateToken;
    auto late = track(sleeper(QStringLiteral("late"), {30ms}, lateToken));
    auto b = track(sleeper(QStringLiteral("b"), {10ms}, {}));
    auto c = track(sleeper(QStringLiteral("c"), {20ms}, {}));
    auto d = track(sleeper(QStringLiteral("d"), {10ms}, {}));
    auto twice = track(sleeper(QStringLiteral("twice"), {5ms, 7ms}, {}));
    auto zero = track(sleeper(QStringLiteral("zero"), {0ms}, {}));
    // A sleep of 0 ms ends without an advance, so "zero" is recorded before the clock has moved.
    QCOMPARE(woken, QStringList{QStringLiteral("zero")});

    // Deadlines passed on the way to 25 ms: "twice" at 5, where it sleeps again until 5 + 7 = 12,
    // then "b" and "d" at 10, "twice" at 12 and "c" at 20. "late" is due at 30 and stays asleep.
    clock->advance(25ms);
    QCOMPARE(woken, (QStringList{"zero", "b", "d", "twice", "c"}));
    QCOMPARE(wokenAt, (QList<qint64>{0, 10, 10, 12, 20}));
    QCOMPARE(clock->now(), Async::Clock::Duration(25ms));
    QCOMPARE(clock->sleeperCount(), 1);

    // On the clock's own thread a cancel resumes the sleeper before cancel() returns, so the
    // checks follow without a wait.
    lateToken.cancel();
    QCOMPARE(late->error, QStringLiteral("cancelled"));
    QCOMPARE(clock->sleeperCount(), 0);
    for (const auto& outcome : {late, b, c, d, twice, zero})
        QCOMPARE(outcome->completions, 1);

    // A clock that goes away ends its sleepers instead of leaving them suspended.
    auto orphan = std::make_shared<Async::ManualClock>();
    auto abandoned = track(orphan->sleepFor(1h, {}));
    // Drops the last owner of the clock. The suspended sleep must not keep the clock alive, or
    // this would not end it.
    orphan.reset();
    QCOMPARE(abandoned->error, QStringLiteral("cancelled"));
}

// The clock must agree with CLOCK_BOOTTIME, which on Linux goes on counting while the machine is
// suspended, unlike CLOCK_MONOTONIC.
void TstAsync::continuousClockCountsBootTime()
{
    const auto clock = Async::ContinuousClock::shared();
    timespec ts{};
    // Read before the clock under test, so a correct now() can be equal or later but never
    // earlier.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const Async::Clock::Duration boot = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    QVERIFY(clock->now() >= boot);
    QVERIFY(clock->now() - boot < 1s);

    // Taken before the sleep begins, so the span measured below covers the whole sleep and cannot
    // come out shorter than 30 ms.
    const auto start = clock->now();
    auto slept = track(clock->sleepFor(30ms, {}));
    QTRY_VERIFY(slept->finished());
    QVERIFY(slept->error.isEmpty());
    QVERIFY(clock->now() - start >= 30ms);
}

// Runs 10000 races between an operation, its deadline and its caller's cancel on one clock.
// Whoever is first in line at 10 ms must decide the result, and the others must neither end the
// task again nor leave a sleeper behind.
void TstAsync::timeoutRaceFinishesExactlyOnce()
{
    // Every race has its deadline at 10 ms; the parties meet there in different orders.
    enum Kind { ValueFirst, TimerFirst, ErrorFirst, ReadyAtOnce, CallerCancelFirst, AlreadyCancelled, KindCount };
    constexpr int races = 10000;
    auto clock = std::make_shared<Async::ManualClock>();
    auto calls = std::make_shared<int>(0);
    auto stopped = std::make_shared<int>(0);
    std::vector<std::pair<Kind, std::shared_ptr<Outcome>>> outcomes;

    for (int i = 0; i < races; ++i) {
        // Cycles through the kinds, so races of different kinds meet at the same deadline in a
        // single advance.
        const Kind kind = Kind(i % KindCount);
        auto operation = [clock, kind, calls, stopped](Async::CancellationToken token) -> QCoro::Task<int> {
            ++*calls;
            try {
                if (kind == TimerFirst) {
                    // The second step starts after the timer: same deadline, later in line.
                    co_await clock->sleepFor(4ms, token);
                    co_await clock->sleepFor(6ms, token);
                } else if (kind != ReadyAtOnce) {
                    // Begins to sleep before withTimeout sets its own timer, so with equal
                    // deadlines the operation wakes first and its value or error wins.
                    co_await clock->sleepFor(10ms, token);
                }
            } catch (const Async::CancellationError&) {
                // Counts operations that were stopped by a cancel while sleeping; the rethrow lets
                // withTimeout see that the operation ended as cancelled.
                ++*stopped;
                throw;
            }
            if (kind == ErrorFirst)
                throw std::runtime_error("operation failed");
            co_return int(kind);
        };
        Async::CancellationToken token;
        // Has to be started before withTimeout: its sleeper is then first in line at 10 ms and
        // cancels the token before the operation or the timer wakes.
        if (kind == CallerCancelFirst)
            cancelAfter(clock, 10ms, token);
        if (kind == AlreadyCancelled)
            token.cancel();
        outcomes.emplace_back(kind, track(Async::withTimeout(10ms, operation, token, clock)));
    }
    clock->advance(10ms);
    QCOMPARE(clock->sleeperCount(), 0);

    // Indexed by Kind, so the entries must keep the order of the enum. An empty text means that
    // the race ends with a value, which is the number of its kind.
    const QString expected[KindCount] = {QString(), QStringLiteral("timeout"),   QStringLiteral("operation failed"),
                                         QString(), QStringLiteral("cancelled"), QStringLiteral("cancelled")};
    for (const auto& [kind, outcome] : outcomes) {
        QCOMPARE(outcome->completions, 1);
        QCOMPARE(outcome->error, expected[kind]);
        if (expected[kind].isEmpty())
            QCOMPARE(outcome->value, std::optional<int>(int(kind)));
    }
    // 10000 races over 6 kinds give 1666 each with 4 left over, so the first four kinds have 1667
    // and the last two 1666. That makes 10000 - 1666 = 8334 calls and 1667 + 1666 = 3333 stopped
    // operations.
    const int perKind = races / KindCount;
    const int leftover = races % KindCount;
    const auto count = [&](Kind kind) { return perKind + (int(kind) < leftover ? 1 : 0); };
    // An already-cancelled caller never calls the operation; the losers were stopped.
    QCOMPARE(*calls, races - count(AlreadyCancelled));
    QCOMPARE(*stopped, count(TimerFirst) + count(CallerCancelFirst));
}

// graceMs is how long a process gets between SIGTERM and the kill. The plain process has 5000 ms,
// more than the 2000 ms limit of the test, so it passes only if SIGTERM alone ended it. The
// stubborn one has to use up its 300 ms.
void TstAsync::cancellationStopsInFlightWork_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("graceMs");
    QTest::newRow("sleep") << "sleep" << 0;
    QTest::newRow("reply") << "reply" << 0;
    QTest::newRow("process") << "process" << 5000;
    QTest::newRow("process ignoring SIGTERM") << "stubborn process" << 300;
}

// Each kind starts work that would by itself outlast the test, shows that it is still pending,
// then cancels it and checks both the recorded error and the state of the underlying object.
void TstAsync::cancellationStopsInFlightWork()
{
    QFETCH(QString, kind);
    QFETCH(int, graceMs);

    Async::CancellationToken token;
    QTcpServer server; // accepts and never answers
    QList<QTcpSocket*> accepted;
    QNetworkAccessManager network;
    // Declared after the network manager so that it is destroyed first. The manager is the reply's
    // parent, and in the other order it would delete the reply before this pointer does so again.
    std::unique_ptr<QNetworkReply> reply;
    QProcess process;
    std::shared_ptr<Outcome> outcome;

    if (kind == "sleep") {
        outcome = track(Async::ContinuousClock::shared()->sleepFor(30s, token));
    } else if (kind == "reply") {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, &server, [&] { accepted << server.nextPendingConnection(); });
        reply.reset(
            network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())))));
        // Waits until the connection has arrived, so that the cancel hits a request that is really
        // under way.
        QTRY_COMPARE(accepted.size(), 1);
        outcome = track(Async::await(reply.get(), token));
    } else {
        // exec replaces the shell, so the signal goes to sleep itself and not to a shell with a
        // child. An ignored signal stays ignored across exec, which is how the trap makes sleep
        // immune to SIGTERM.
        const QString script = kind == "process" ? QStringLiteral("echo ready; exec /bin/sleep 30")
                                                 : QStringLiteral("trap '' TERM; echo ready; exec /bin/sleep 30");
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        // "ready" is printed after the trap is set, so once it can be read a SIGTERM can no longer
        // arrive too early.
        QVERIFY(process.waitForReadyRead(5000));
        outcome = track(Async::await(&process, token, std::chrono::milliseconds(graceMs)));
    }
    // Turns the event loop for a moment, to show that the await does not end on its own before the
    // cancel.
    QTest::qWait(20);
    QVERIFY(!outcome->finished());

    QElapsedTimer elapsed;
    elapsed.start();
    token.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 5000);
    QCOMPARE(outcome->error, QStringLiteral("cancelled"));
    QCOMPARE(outcome->completions, 1);
    // Far below the 30 s the work would take, so the ending must come from the cancel.
    QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));

    if (kind == "reply")
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    if (kind.endsWith("process")) {
        QCOMPARE(process.state(), QProcess::NotRunning);
        // Qt reports a process that was ended by a signal as CrashExit, for SIGTERM as for
        // SIGKILL.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        if (kind == "stubborn process")
            QVERIFY(elapsed.elapsed() >= graceMs); // it took the kill after the grace period
    }
}

// The rows differ in the signal that ends the wait: finished of a process, errorOccurred of a
// process that never ran, and finished of a reply.
void TstAsync::waitResumesAfterTheSignalOfWhatTheFrameOwns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("process ends") << "process";
    QTest::newRow("process cannot start") << "missing program";
    QTest::newRow("reply finishes") << "reply";
}

// A coroutine that owns what it waits on frees it as soon as the wait returns. Resumed
// inside the object's signal, it would free the object while Qt is still emitting: a slot
// connected after the wait would then never run (or run on freed memory).
void TstAsync::waitResumesAfterTheSignalOfWhatTheFrameOwns()
{
    QFETCH(QString, kind);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // Sent as soon as request bytes arrive, without parsing them. Content-Length must
            // match the two bytes of the body, "ok".
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
    });
    QNetworkAccessManager network;

    std::shared_ptr<Outcome> outcome;
    QObject* waited = nullptr;
    bool signalReturned = false;
    bool resumedBeforeTheSignalReturned = false;
    // Connected after the wait, so Qt calls it after the wait's own slot in the same emission. If
    // the coroutine had resumed inside the signal, either the object would be gone and this would
    // not run, or the outcome would already be finished here.
    const auto probe = [&] {
        signalReturned = true;
        resumedBeforeTheSignalReturned = outcome->finished();
    };
    if (kind == "reply") {
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())))));
        // Keeps the raw address for the connect below, as ownership moves into the coroutine. The
        // object is still alive there because the coroutine is suspended and holds it.
        waited = reply.get();
        // The reply goes in as a parameter and not as a capture: parameters live in the coroutine
        // frame, while this closure is a temporary that is gone after the statement.
        outcome = track([](std::unique_ptr<QNetworkReply> owned) -> QCoro::Task<int> {
            co_await Async::await(owned.get(), {});
            co_return int(owned->error());
        }(std::move(reply)));
        connect(static_cast<QNetworkReply*>(waited), &QNetworkReply::finished, waited, probe);
    } else {
        auto process = std::make_unique<QProcess>();
        process->setProgram(kind == "process" ? QStringLiteral("/bin/true") : QStringLiteral("/nonexistent/tool"));
        waited = process.get();
        outcome = track([](std::unique_ptr<QProcess> owned) -> QCoro::Task<int> {
            owned->start();
            co_await Async::await(owned.get(), {});
            // A program that could not start has no meaningful exit code, so this is checked
            // before exitCode() and turned into an error.
            if (owned->error() == QProcess::FailedToStart)
                throw std::runtime_error("failed to start");
            co_return owned->exitCode();
        }(std::move(process)));
        // QProcess does not emit finished for a program that failed to start, so there the probe
        // has to listen to errorOccurred.
        if (kind == "process")
            connect(static_cast<QProcess*>(waited), &QProcess::finished, waited, probe);
        else
            connect(static_cast<QProcess*>(waited), &QProcess::errorOccurred, waited, probe);
    }

    QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 5000);
    QVERIFY2(signalReturned, "the object was freed inside its own signal");
    QVERIFY(!resumedBeforeTheSignalReturned);
    QCOMPARE(outcome->completions, 1);
    if (kind == "missing program")
        QCOMPARE(outcome->error, QStringLiteral("failed to start"));
    else
        QCOMPARE(outcome->value, std::optional<int>(0));
}

void TstAsync::sharedTaskSurvivesCancelledWaiter_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("value") << false;
    QTest::newRow("error") << true;
}

// One waiter gives up halfway while others stay. The shared work must run on, and its value or
// error must reach those who waited, came later or asked after the end.
void TstAsync::sharedTaskSurvivesCancelledWaiter()
{
    QFETCH(bool, fails);
    auto clock = std::make_shared<Async::ManualClock>();
    auto starts = std::make_shared<int>(0);
    // Brings the work's own token out to the test, which can then see that a waiter's cancel did
    // not reach the work. It stays empty until the work has started.
    auto workToken = std::make_shared<std::optional<Async::CancellationToken>>();
    const Async::SharedTask<int> shared([clock, starts, workToken, fails]() -> QCoro::Task<int> {
        ++*starts;
        Async::CancellationToken token;
        *workToken = token;
        co_await clock->sleepFor(10ms, token);
        if (fails)
            throw std::runtime_error("shared work failed");
        co_return 42;
    });

    Async::CancellationToken impatient;
    // The work sleeps from 0 to 10 ms. The first waiter leaves at 5 ms, the third joins right
    // after, and the second advance of 5 ms ends the work for those still waiting.
    auto first = track(shared.result(impatient));
    auto second = track(shared.result());
    clock->advance(5ms);
    impatient.cancel();
    QCOMPARE(first->error, QStringLiteral("cancelled"));
    QVERIFY(!(*workToken)->isCancelled());
    auto third = track(shared.result()); // arrives after the cancelled waiter left
    QVERIFY(!second->finished());
    QVERIFY(!third->finished());

    clock->advance(5ms);
    QVERIFY(shared.isFinished());
    auto later = track(shared.result());
    QCOMPARE(later->completions, 1); // answered at once
    for (const auto& waiter : {second, third, later}) {
        QCOMPARE(waiter->completions, 1);
        if (fails)
            QCOMPARE(waiter->error, QStringLiteral("shared work failed"));
        else
            QCOMPARE(waiter->value, std::optional<int>(42));
    }
    // Still 1 after the work has ended: the value must not resume a waiter that already left. Four
    // calls of result() started the work once.
    QCOMPARE(first->completions, 1);
    QCOMPARE(*starts, 1);
}

// Every waiter gets its own copy of a value that moves differently from a copy.
void TstAsync::sharedTaskGivesEveryWaiterTheValue()
{
    auto clock = std::make_shared<Async::ManualClock>();
    // QString and not int, since moving from an int leaves it intact. If the first waiter were
    // given the stored string by move, the later ones would find it empty.
    const Async::SharedTask<QString> shared([clock]() -> QCoro::Task<QString> {
        co_await clock->sleepFor(10ms, Async::CancellationToken());
        co_return QStringLiteral("catalogue document");
    });
    auto received = std::make_shared<QStringList>();
    // Takes the shared task by value, so each waiting coroutine holds its own handle to the same
    // work.
    auto wait = [](Async::SharedTask<QString> task, std::shared_ptr<QStringList> into) -> QCoro::Task<void> {
        into->append(co_await task.result());
    };
    wait(shared, received);
    wait(shared, received);
    clock->advance(10ms);
    wait(shared, received); // after the work ended
    QTRY_COMPARE(received->size(), 3);
    for (const QString& text : *received)
        QCOMPARE(text, QStringLiteral("catalogue document"));
}

// Spawned work must not run inside the caller: it starts on a later turn of the event loop, in the
// order of the spawn calls. Plain functions and coroutines are both accepted.
void TstAsync::spawnRunsOnNextTurn()
{
    QStringList order;
    auto first = Async::spawn([&order]() -> QCoro::Task<int> {
        order << QStringLiteral("first");
        co_return 7;
    });
    Async::spawn([&order] { order << QStringLiteral("second"); });
    order << QStringLiteral("caller");
    // The event loop has not turned yet, so neither spawned task may have run.
    QCOMPARE(order, QStringList{QStringLiteral("caller")});

    // The handle is moved into the coroutine frame and awaited as an rvalue, which uses it up.
    auto value = track([](Async::TaskHandle<int> handle) -> QCoro::Task<int> {
        co_return co_await std::move(handle);
    }(std::move(first)));
    QTRY_COMPARE(order, (QStringList{"caller", "first", "second"}));
    QTRY_COMPARE(value->value, std::optional<int>(7));

    // The error of a task nobody awaits is logged; a cancelled one ends quietly.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("detached task ended with an error: lost")));
    // The expected warning is taken by ignoreMessage; a further "detached task" warning fails the
    // test, which is how the cancelled task is shown to end silently.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("detached task")));
    bool ran = false;
    Async::spawn([&ran]() -> QCoro::Task<void> {
        ran = true;
        throw std::runtime_error("lost");
        // Never reached, but needed: without a co_ keyword the lambda would be an ordinary
        // function that throws when called and not a coroutine that ends with an error.
        co_return;
    });
    Async::spawn([]() -> QCoro::Task<void> {
        throw Async::CancellationError();
        co_return;
    });
    QTRY_VERIFY(ran);
    // Gives the second task a turn to end, so that an unwanted warning would still fall inside
    // this test.
    QTest::qWait(1);
}

// A throttle opens a window at the first change and emits the latest value when it closes; a
// debounce starts its 100 ms again at each change.
void TstAsync::throttleAndDebounce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("changes");   // times of send(), the value sent is the time
    QTest::addColumn<QList<int>>("emissions"); // times of the callback, the value it got is below
    QTest::addColumn<QList<int>>("values");
    // Interval 100 ms.
    QTest::newRow("throttle one change") << "throttle" << QList<int>{0} << QList<int>{100} << QList<int>{0};
    QTest::newRow("throttle rides along with latest")
        << "throttle" << QList<int>{0, 30, 90} << QList<int>{100} << QList<int>{90};
    // The change at 0 is emitted at 100. The one at 100 then opens a window until 200, in which
    // 150 replaces it, and 320 opens a third that closes at 420.
    QTest::newRow("throttle change at emission opens next window")
        << "throttle" << QList<int>{0, 100, 150, 320} << QList<int>{100, 200, 420} << QList<int>{0, 150, 320};
    // Windows open at 0, 120 and 240, the first change after each emission, so a steady stream
    // still emits regularly.
    QTest::newRow("throttle steady stream") << "throttle" << QList<int>{0, 40, 80, 120, 160, 200, 240}
                                            << QList<int>{100, 220, 340} << QList<int>{80, 200, 240};
    QTest::newRow("debounce one change") << "debounce" << QList<int>{0} << QList<int>{100} << QList<int>{0};
    QTest::newRow("debounce restarts on every change")
        << "debounce" << QList<int>{0, 50, 120} << QList<int>{220} << QList<int>{120};
    // 150 would have been emitted at 250, but the change at 199 moves this to 299 and replaces the
    // value.
    QTest::newRow("debounce quiet gaps") << "debounce" << QList<int>{0, 150, 199, 400} << QList<int>{100, 299, 500}
                                         << QList<int>{0, 199, 400};
    // The gaps of 40 ms never let the interval run out, so nothing is emitted until 240 + 100 =
    // 340.
    QTest::newRow("debounce steady stream")
        << "debounce" << QList<int>{0, 40, 80, 120, 160, 200, 240} << QList<int>{340} << QList<int>{240};
}

void TstAsync::throttleAndDebounce()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, changes);
    QFETCH(QList<int>, emissions);
    QFETCH(QList<int>, values);

    auto scheduler = std::make_shared<Async::ManualScheduler>();
    QList<int> emittedAt;
    QList<int> emitted;
    const auto callback = [&](const int& value) {
        emittedAt << int(scheduler->now().count());
        emitted << value;
    };
    // Both helpers are built but only one receives changes; the idle one must schedule nothing, or
    // the pending count at the end would not be 0.
    Async::Throttle<int> throttle(100ms, scheduler, callback);
    Async::Debounce<int> debounce(100ms, scheduler, callback);
    for (int at : changes) {
        // Time moves before the value is sent, so a timer due at exactly this moment fires first
        // and the change falls into the next window.
        scheduler->advanceTo(std::chrono::milliseconds(at));
        if (kind == "throttle")
            throttle.send(at);
        else
            debounce.send(at);
    }
    // Runs well past the last interval, so a trailing emission, and a wrong extra one, would be
    // recorded.
    scheduler->advance(1s);
    QCOMPARE(emittedAt, emissions);
    QCOMPARE(emitted, values);
    QCOMPARE(scheduler->pendingCount(), 0);
}

void TstAsync::boundedGroupLimitsAndOrders_data()
{
    QTest::addColumn<int>("failing"); // index of the job that throws, or -1
    QTest::addColumn<QList<int>>("expectedStarts");
    QTest::newRow("all succeed") << -1 << QList<int>{0, 1, 2, 3, 4, 5};
    // Job 1 fails at 10 ms: job 0 (still running) is stopped and 2..5 never start.
    QTest::newRow("first error cancels the rest") << 1 << QList<int>{0, 1};
}

// Each job counts itself in and out, so the test sees the highest number that ran together, the
// order of the starts and how many were stopped while sleeping.
void TstAsync::boundedGroupLimitsAndOrders()
{
    QFETCH(int, failing);
    QFETCH(QList<int>, expectedStarts);

    auto clock = std::make_shared<Async::ManualClock>();
    // With two places: job 0 runs from 0 to 30 ms, job 1 to 10, job 2 from 10 to 30, jobs 3 and 4
    // start at 30, and job 5 takes the place of job 4 at 35 and ends at 75. The advance of 1 s
    // covers the whole run.
    const QList<int> durations{30, 10, 20, 10, 5, 40};
    auto running = std::make_shared<int>(0);
    auto mostRunning = std::make_shared<int>(0);
    auto starts = std::make_shared<QList<int>>();
    auto stopped = std::make_shared<int>(0);

    Async::BoundedGroup<int> group(2);
    for (int index = 0; index < durations.size(); ++index) {
        const auto duration = std::chrono::milliseconds(durations[index]);
        group.add([=](Async::CancellationToken token) -> QCoro::Task<int> {
            *starts << index;
            *mostRunning = std::max(*mostRunning, ++*running);
            try {
                co_await clock->sleepFor(duration, token);
            } catch (const Async::CancellationError&) {
                // A stopped job leaves the running count too; otherwise the final check for 0
                // would fail.
                --*running;
                ++*stopped;
                throw;
            }
            --*running;
            if (index == failing)
                throw std::runtime_error("job failed");
            co_return index * 10;
        });
    }
    // add() starts jobs at once while there is room, even before results() is called.
    QCOMPARE(group.runningCount(), 2);
    QCOMPARE(group.waitingCount(), 4);
    auto results = std::make_shared<std::optional<QList<int>>>();
    auto outcome =
        track([](QCoro::Task<QList<int>> task, std::shared_ptr<std::optional<QList<int>>> out) -> QCoro::Task<int> {
            *out = co_await task;
            co_return int(out->value().size());
        }(group.results(), results));

    clock->advance(1s);
    QCOMPARE(outcome->completions, 1);
    QCOMPARE(*mostRunning, 2);
    QCOMPARE(*starts, expectedStarts);
    QCOMPARE(*running, 0);
    QCOMPARE(clock->sleeperCount(), 0);
    if (failing < 0) {
        QVERIFY(outcome->error.isEmpty());
        // Results come in the order of add(), although job 1 ended before job 0.
        QCOMPARE(results->value(), (QList<int>{0, 10, 20, 30, 40, 50}));
        QCOMPARE(*stopped, 0);
    } else {
        QCOMPARE(outcome->error, QStringLiteral("job failed"));
        // Job 0 was the only one asleep when job 1 failed; jobs 2 to 5 had not started and so are
        // not counted.
        QCOMPARE(*stopped, 1);
        QVERIFY(group.token().isCancelled());
    }
}

// An ending is written as "index:result", where the result is ten times the index or the text of
// the error, so "2:20" means that job 2 succeeded.
void TstAsync::boundedGroupHandsOutEachEndingOnce_data()
{
    QTest::addColumn<int>("failing"); // index of the job that throws, or -1
    QTest::addColumn<QStringList>("endings");
    // Two at a time; job 0 runs 40 ms, job 1 10 ms, job 2 20 ms, job 3 5 ms.
    QTest::newRow("in the order they end") << -1 << QStringList{"1:10", "2:20", "3:30", "0:0"};
    // Job 2 fails at 30 ms: job 3, still waiting, never starts, and job 0 is stopped.
    QTest::newRow("the first error cancels the others")
        << 2 << QStringList{"1:10", "2:job failed", "3:cancelled", "0:cancelled"};
}

// Unlike results(), next() hands out endings one by one as they happen, including those of jobs
// that failed or never started.
void TstAsync::boundedGroupHandsOutEachEndingOnce()
{
    QFETCH(int, failing);
    QFETCH(QStringList, endings);

    auto clock = std::make_shared<Async::ManualClock>();
    const QList<int> durations{40, 10, 20, 5};
    auto ran = std::make_shared<QList<int>>();
    Async::BoundedGroup<int> group(2);
    const auto job = [=](int index) {
        return [=](Async::CancellationToken token) -> QCoro::Task<int> {
            *ran << index;
            // value() gives 0 for an index outside the list, such as the job 4 added further down,
            // where operator[] would be out of bounds.
            co_await clock->sleepFor(std::chrono::milliseconds(durations.value(index)), token);
            if (index == failing)
                throw std::runtime_error("job failed");
            co_return index * 10;
        };
    };
    for (int index = 0; index < durations.size(); ++index)
        group.add(job(index));

    auto seen = std::make_shared<QStringList>();
    // The group goes in by value. The copy refers to the same jobs, so the coroutine sees them end
    // and the test can still add to the group.
    auto collecting =
        track([](Async::BoundedGroup<int> collected, std::shared_ptr<QStringList> into) -> QCoro::Task<void> {
            while (true) {
                auto waiting = collected.next();
                std::optional<Async::GroupEnding<int>> ending = co_await std::move(waiting);
                // An empty result means that each ending has been handed out, and is the way out
                // of the loop.
                if (!ending)
                    co_return;
                const QString index = QString::number(ending->index());
                // value() throws the error of a failed job, so the catch that takes it tells a
                // cancelled job from a failed one.
                try {
                    *into << index + u':' + QString::number(ending->value());
                } catch (const Async::CancellationError&) {
                    *into << index + QStringLiteral(":cancelled");
                } catch (const std::exception& e) {
                    *into << index + u':' + QString::fromUtf8(e.what());
                }
            }
        }(group, seen));

    QVERIFY(seen->isEmpty()); // nothing has ended: next() waits
    // Only job 1 is due by 10 ms; the collector must take its ending at once and then wait again.
    clock->advance(10ms);
    QCOMPARE(*seen, endings.mid(0, 1));
    QVERIFY(!collecting->finished());
    clock->advance(1s);
    QCOMPARE(*seen, endings);
    QCOMPARE(collecting->completions, 1); // none once every ending was handed out
    QVERIFY(collecting->error.isEmpty());
    // Job 3 gets a place when job 2 ends at 30 ms, so it runs only if job 2 did not fail.
    QCOMPARE(ran->contains(3), failing < 0);

    if (failing >= 0) {
        // A job added to the failed group never runs; it still ends, at once.
        group.add(job(4));
        auto late = std::make_shared<QStringList>();
        auto again = track([](Async::BoundedGroup<int> failed, std::shared_ptr<QStringList> into) -> QCoro::Task<void> {
            auto waiting = failed.next();
            std::optional<Async::GroupEnding<int>> ending = co_await std::move(waiting);
            *into << QString::number(ending->index()) + (ending->failed() ? QStringLiteral(" failed") : QString());
            auto after = failed.next();
            if (!(co_await std::move(after)))
                *into << QStringLiteral("none");
        }(group, late));
        // No advance is needed: the late job's ending is ready straight away, and next() then
        // reports that nothing is left.
        QCOMPARE(again->completions, 1);
        QCOMPARE(*late, (QStringList{"4 failed", "none"}));
        QVERIFY(!ran->contains(4));
    }
}

// Results follow the order of the tasks and errors follow time; in both cases whenAll ends only
// when its last task has ended.
void TstAsync::whenAllKeepsOrderAndFirstError()
{
    auto clock = std::make_shared<Async::ManualClock>();
    std::vector<QCoro::Task<int>> tasks;
    tasks.push_back(sleepThenReturn(clock, 30ms, {}, 1));
    tasks.push_back(sleepThenReturn(clock, 10ms, {}, 2));
    tasks.push_back(sleepThenReturn(clock, 0ms, {}, 3)); // finished already
    auto values = std::make_shared<std::optional<QList<int>>>();
    auto all =
        track([](QCoro::Task<QList<int>> task, std::shared_ptr<std::optional<QList<int>>> out) -> QCoro::Task<int> {
            *out = co_await task;
            co_return 0;
        }(Async::whenAll(std::move(tasks)), values));
    // At 20 ms the second and third tasks are done but the first is due at 30, so the result must
    // still be open.
    clock->advance(20ms);
    QVERIFY(!all->finished());
    clock->advance(10ms);
    QCOMPARE(all->completions, 1);
    QCOMPARE(values->value(), (QList<int>{1, 2, 3}));

    // Errors: the one that came first in time wins, once every task has ended.
    std::vector<QCoro::Task<int>> failing;
    failing.push_back(sleepThenReturn(clock, 30ms, {}, 1));
    failing.push_back(failAfter(clock, 20ms, "late failure"));
    failing.push_back(failAfter(clock, 10ms, "early failure"));
    auto failed = track(Async::whenAll(std::move(failing)));
    // The clock already stands at 30 ms, so the failures come at 40 and 50. Both have happened
    // after this step, yet the first task runs until 60 and holds back the error.
    clock->advance(20ms);
    QVERIFY(!failed->finished());
    clock->advance(10ms);
    QCOMPARE(failed->completions, 1);
    QCOMPARE(failed->error, QStringLiteral("early failure"));
}

// Fifty jobs must run one after another on a single thread that is not the caller's and carries
// the label as its name.
void TstAsync::serialQueueRunsInOrderOnOneThread()
{
    Async::SerialQueue queue(QStringLiteral("com.brenhold.veltrane.persistence"));
    QMutex mutex;
    QList<int> order;
    QSet<QThread*> threads;
    QStringList threadNames;
    QList<QFuture<void>> futures;
    for (int i = 0; i < 50; ++i) {
        // The jobs write to locals by reference, so the queue has to be drained before those go
        // out of scope; waitForDone() below sees to that. The index is copied because it changes
        // with each round.
        futures << queue.run([&, i] {
            QThread::usleep(i % 3 == 0 ? 200 : 0); // a slow job must not be overtaken
            // If jobs did overlap, the lock keeps the lists intact, so the test would fail on a
            // comparison and not on a data race.
            QMutexLocker lock(&mutex);
            order << i;
            threads << QThread::currentThread();
            threadNames << QThread::currentThread()->objectName();
        });
    }
    // Waiting on a job that has not started yet only waits: it is not taken over by the
    // waiting thread and run there ahead of the others.
    futures.last().waitForFinished();
    queue.waitForDone();
    // Becomes 0 to 49, the order in which the jobs were queued.
    QList<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(order, expected);
    QCOMPARE(threads.size(), 1);
    QVERIFY(!threads.contains(QThread::currentThread()));
    QCOMPARE(threadNames.last(), QStringLiteral("com.brenhold.veltrane.persistence"));
    QCOMPARE(queue.label(), QStringLiteral("com.brenhold.veltrane.persistence"));

    // A job whose future is cancelled before it starts never runs; its future ends cancelled.
    QSemaphore release;
    bool ranCancelled = false;
    // Blocks the queue's one thread, so the next job is certain not to have started when its
    // future is cancelled.
    queue.run([&] { release.acquire(); });
    QFuture<void> cancelled = queue.run([&] { ranCancelled = true; });
    cancelled.cancel();
    // Must come before waitForDone(), which would otherwise wait for the blocked job forever.
    release.release();
    queue.waitForDone();
    QVERIFY(!ranCancelled);
    QVERIFY(cancelled.isCanceled());
}

// Awaiting a QFuture has to resume on the thread that awaits, pass on the job's own exception
// type, and let a token give up on a job that is still queued.
void TstAsync::futureBridgeResumesOnCallerWithTypedErrors()
{
    Async::SerialQueue queue(QStringLiteral("com.brenhold.veltrane.test"));
    QThread* mainThread = QThread::currentThread();

    // A value comes back on the awaiting thread.
    QThread* resumedOn = nullptr;
    // The future and the address of the result pointer are parameters, since the closure is gone
    // once this statement ends while the coroutine still waits.
    auto value = track([](QFuture<int> future, QThread** resumed) -> QCoro::Task<int> {
        const int result = co_await Async::await(future);
        *resumed = QThread::currentThread();
        co_return result;
    }(queue.run([] { return 5; }), &resumedOn));
    // The job ends on the queue's thread, so the resumption has to travel through this thread's
    // event loop.
    QTRY_VERIFY(value->finished());
    QCOMPARE(value->value, std::optional<int>(5));
    QCOMPARE(resumedOn, mainThread);

    // A job's own error type survives the trip (not a QUnhandledException).
    auto typed = track(Async::await(queue.run([]() -> int { throw Async::TimeoutError(); })));
    QTRY_VERIFY(typed->finished());
    QCOMPARE(typed->error, QStringLiteral("timeout"));

    // Cancelling the wait skips a job that has not started.
    QSemaphore gate;
    // Keeps the queue busy, so the job awaited next is still waiting in line when the token is
    // cancelled.
    queue.run([&gate] { gate.acquire(); });
    bool skippedJobRan = false;
    Async::CancellationToken token;
    auto waiting = track(Async::await(queue.run([&skippedJobRan] { skippedJobRan = true; }), token));
    token.cancel();
    // The gate is still closed here, so the wait must end without the queue having moved on.
    QTRY_VERIFY(waiting->finished());
    QCOMPARE(waiting->error, QStringLiteral("cancelled"));
    gate.release();
    // Drains the queue before the check: had the cancelled job stayed in line, it would have run
    // by now.
    queue.waitForDone();
    QVERIFY(!skippedJobRan);
}

VELTRANE_GUILESS_TEST_MAIN(TstAsync)
#include "tst_async.moc"
