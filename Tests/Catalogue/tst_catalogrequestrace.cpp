/*
 * Races an operation against a time limit and a caller's cancellation on a manual clock, and
 * checks that exactly one result comes out. The data table gives the timings and the expected
 * ending. The test body starts the race through track, moves the clock past every deadline and
 * compares the outcome as text. Operation counters, shared with the coroutine, tell whether the
 * work began and whether it was told to stop.
 */
#include "Catalogue/CatalogRequestRace.h"
#include "Model/IPSWError.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// How a race ended, as the table names it: "value <n>", "networkTimeout", "cancelled",
// "async timeout" or the error text.
QString describe(const TaskOutcome<int>& outcome)
{
    // With neither an error nor a value the result is a null string, which equals no expected text
    // in the table.
    if (!outcome.error)
        return outcome.value ? QStringLiteral("value %1").arg(*outcome.value) : QString();
    try {
        // Handlers are tried in order, so the std::exception one stays last; placed earlier it
        // would also take errors derived from it.
        std::rethrow_exception(outcome.error);
    } catch (const IPSWError& error) {
        return error.kind() == IPSWError::Kind::networkTimeout ? QStringLiteral("networkTimeout")
                                                               : QString::fromUtf8(error.what());
    } catch (const Async::CancellationError&) {
        return QStringLiteral("cancelled");
    } catch (const Async::TimeoutError&) {
        return QStringLiteral("async timeout");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

struct Operation
{
    int calls = 0;
    int stopped = 0; // asked to stop after it had started
};

} // namespace

class TstCatalogRequestRace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void finishesExactlyOnce_data();
    void finishesExactlyOnce();
};

void TstCatalogRequestRace::finishesExactlyOnce_data()
{
    QTest::addColumn<QString>("behaviour"); // what the operation does after `operationMs`
    QTest::addColumn<int>("operationMs");   // -1: answers without waiting
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("cancelAtMs"); // -1: never, 0: before the call
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("called");
    QTest::addColumn<bool>("stopped");

    QTest::newRow("value before the limit") << "value" << 5 << 10 << -1 << "value 7" << true << false;
    // The limit falls at 10 ms while the operation still sleeps until 20, so its sleep must be
    // cancelled and stopped becomes 1.
    QTest::newRow("slower than the limit") << "value" << 20 << 10 << -1 << "networkTimeout" << true << true;
    QTest::newRow("error before the limit") << "error" << 5 << 10 << -1 << "refused" << true << false;
    QTest::newRow("its own time-out error stays its own")
        << "async timeout" << 5 << 10 << -1 << "async timeout" << true << false;
    QTest::newRow("zero limit") << "value" << 5 << 0 << -1 << "networkTimeout" << true << true;
    // With -1 the operation never sleeps, so its value is ready before even a limit of 0 can
    // count.
    QTest::newRow("zero limit, answer at once") << "value" << -1 << 0 << -1 << "value 7" << true << false;
    // Both sleeps fall due at 10 ms, and the tie must go to the value.
    QTest::newRow("operation and timer together") << "value" << 10 << 10 << -1 << "value 7" << true << false;
    QTest::newRow("caller cancelled while waiting") << "value" << 20 << 30 << 5 << "cancelled" << true << true;
    // The operation must not even be started here, hence called is false.
    QTest::newRow("caller already cancelled") << "value" << 5 << 10 << 0 << "cancelled" << false << false;
    QTest::newRow("operation without a token") << "no token" << 5 << 10 << -1 << "value 7" << true << false;
}

void TstCatalogRequestRace::finishesExactlyOnce()
{
    QFETCH(QString, behaviour);
    QFETCH(int, operationMs);
    QFETCH(int, timeoutMs);
    QFETCH(int, cancelAtMs);
    QFETCH(QString, expected);
    QFETCH(bool, called);
    QFETCH(bool, stopped);

    auto clock = std::make_shared<Async::ManualClock>();
    auto operation = std::make_shared<Operation>();
    std::shared_ptr<TaskOutcome<int>> outcome;
    Async::CancellationToken caller;
    if (cancelAtMs == 0)
        caller.cancel();

    const auto wait = std::chrono::milliseconds(operationMs);
    // The two callables have different signatures, with and without a token, so each needs its own
    // call to run.
    if (behaviour == QLatin1String("no token")) {
        outcome = track(CatalogRequestRace::run(
            std::chrono::milliseconds(timeoutMs),
            [clock, operation, wait]() -> QCoro::Task<int> {
                ++operation->calls;
                co_await clock->sleepFor(wait, {});
                co_return 7;
            },
            caller, clock));
    } else {
        outcome = track(CatalogRequestRace::run(
            std::chrono::milliseconds(timeoutMs),
            [clock, operation, wait, behaviour](Async::CancellationToken token) -> QCoro::Task<int> {
                ++operation->calls;
                if (wait >= 0ms) {
                    try {
                        co_await clock->sleepFor(wait, token);
                    } catch (const Async::CancellationError&) {
                        // Count the stop, then rethrow so that the coroutine still ends as
                        // cancelled.
                        ++operation->stopped;
                        throw;
                    }
                }
                if (behaviour == QLatin1String("error"))
                    throw std::runtime_error("refused");
                if (behaviour == QLatin1String("async timeout"))
                    throw Async::TimeoutError();
                co_return 7;
            },
            caller, clock));
    }
    if (cancelAtMs > 0) {
        // At 5 ms both the 20 ms operation and the 30 ms limit are pending, so the cancellation
        // arrives in mid-wait.
        clock->advance(std::chrono::milliseconds(cancelAtMs));
        caller.cancel();
    }
    // 50 ms lies beyond the longest time in the table, 30 ms, so whatever still sleeps falls due.
    clock->advance(50ms);
    QCoreApplication::processEvents();

    // Catches a race that never finished (0) as well as one that finished twice.
    QCOMPARE(outcome->completions, 1);
    QCOMPARE(describe(*outcome), expected);
    QCOMPARE(operation->calls, called ? 1 : 0);
    QCOMPARE(operation->stopped, stopped ? 1 : 0);
    // The losing side must not leave its sleep behind on the clock.
    QCOMPARE(clock->sleeperCount(), 0);
}

VELTRANE_GUILESS_TEST_MAIN(TstCatalogRequestRace)
#include "tst_catalogrequestrace.moc"
