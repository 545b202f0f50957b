#include "Downloads/PostDownloadCoordinator.h"
#include "Support/Async/ManualClock.h"
#include "Support/Async/NextTurn.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/TestProgram/TestMain.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Work that sleeps `delay` on the clock and then notes that it ran.
PostDownloadCoordinator::Work sleeper(std::shared_ptr<Async::ManualClock> clock, Async::Clock::Duration delay,
                                      std::shared_ptr<QStringList> log, QString name)
{
    return [clock, delay, log, name]() -> QCoro::Task<void> {
        co_await clock->sleepFor(delay, {});
        log->append(name);
    };
}

} // namespace

class PostDownloadCoordinatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Work that never suspends is registered before it can run, and still seen as pending
    // until the event loop has run it.
    void workThatNeverSuspends()
    {
        PostDownloadCoordinator coordinator;
        bool ran = false;
        coordinator.schedule([&ran]() -> QCoro::Task<void> {
            ran = true;
            co_return;
        });
        QCOMPARE(coordinator.taskCount(), 1);
        QVERIFY(!ran);
        QTRY_VERIFY(coordinator.isIdle());
        QVERIFY(ran);
    }

    // Three pieces of work, one of them finishing at once: idle only after the last one.
    void idleAfterTheLastOfThree()
    {
        auto clock = std::make_shared<Async::ManualClock>();
        auto log = std::make_shared<QStringList>();
        PostDownloadCoordinator coordinator;
        QSignalSpy idle(&coordinator, &PostDownloadCoordinator::becameIdle);
        coordinator.schedule(sleeper(clock, 2s, log, QStringLiteral("copy")));
        coordinator.schedule([log]() -> QCoro::Task<void> {
            log->append(QStringLiteral("instant"));
            co_return;
        });
        coordinator.schedule(sleeper(clock, 1s, log, QStringLiteral("compress")));
        auto waiter = track(coordinator.waitUntilIdle());

        QTRY_COMPARE(clock->sleeperCount(), 2);
        QCOMPARE(*log, QStringList{QStringLiteral("instant")});
        QCOMPARE(coordinator.taskCount(), 2);
        clock->advance(1s);
        QTRY_COMPARE(coordinator.taskCount(), 1);
        QVERIFY(!waiter->finished());
        QCOMPARE(idle.size(), 0);
        clock->advance(1s);
        QTRY_VERIFY(coordinator.isIdle());
        QTRY_VERIFY(waiter->finished());
        QVERIFY(!waiter->error);
        QCOMPARE(idle.size(), 1);
        QCOMPARE(*log, (QStringList{"instant", "compress", "copy"}));
    }

    // Work that fails still leaves the registry (the error is logged, not passed on).
    void failingWorkLeaves()
    {
        PostDownloadCoordinator coordinator;
        QTest::ignoreMessage(QtWarningMsg, "Async: a detached task ended with an error: disk gone");
        coordinator.schedule([]() -> QCoro::Task<void> {
            co_await Async::nextTurn();
            throw std::runtime_error("disk gone");
        });
        QTRY_VERIFY(coordinator.isIdle());
    }

    // The scheduled work belongs to nobody but itself: neither the caller's cancellation
    // nor the end of the coordinator stops it.
    void workOutlivesCallerAndCoordinator()
    {
        auto clock = std::make_shared<Async::ManualClock>();
        auto log = std::make_shared<QStringList>();
        auto coordinator = std::make_unique<PostDownloadCoordinator>();
        Async::CancellationToken callerToken;
        auto caller = [&]() -> QCoro::Task<void> {
            coordinator->schedule(sleeper(clock, 1s, log, QStringLiteral("copy")));
            co_await clock->sleepFor(10s, callerToken);
        };
        auto callerOutcome = track(caller());
        callerToken.cancel();
        QVERIFY(callerOutcome->errorAs<Async::CancellationError>());

        QTRY_COMPARE(clock->sleeperCount(), 1);
        coordinator.reset();
        clock->advance(1s);
        QTRY_COMPARE(*log, QStringList{QStringLiteral("copy")});
    }
};

VELTRANE_GUILESS_TEST_MAIN(PostDownloadCoordinatorTest)
#include "tst_postdownloadcoordinator.moc"
