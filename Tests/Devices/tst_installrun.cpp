#include "Devices/InstallRun.h"
#include "InstallProgressPrinter.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <stdexcept>

namespace {

struct Taken
{
    QList<InstallProgress> values;
    std::exception_ptr error;
    bool ended = false;
};

// Takes values until the end or an error.
QCoro::Task<void> takeAll(InstallRun* run, Async::CancellationToken token, std::shared_ptr<Taken> taken)
{
    try {
        while (std::optional<InstallProgress> value = co_await run->next(token))
            taken->values.append(*value);
    } catch (...) {
        taken->error = std::current_exception();
    }
    taken->ended = true;
}

QString message(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

class InstallRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values pushed before the consumer asks are kept in order; the error comes after
    // them, once; later calls give the end.
    void valuesThenErrorOnce()
    {
        InstallRun run;
        int terminations = 0;
        run.channel()->setTerminationHandler([&] { ++terminations; });
        run.channel()->push(InstallProgress::detectingDevices());
        run.channel()->push(InstallProgress::restoring(0.5));
        run.channel()->fail(std::make_exception_ptr(std::runtime_error("gone")));
        run.channel()->push(InstallProgress::verifying()); // after the end: dropped
        QCOMPARE(terminations, 1);

        auto taken = std::make_shared<Taken>();
        takeAll(&run, {}, taken);
        QVERIFY(taken->ended);
        QCOMPARE(taken->values,
                 (QList<InstallProgress>{InstallProgress::detectingDevices(), InstallProgress::restoring(0.5)}));
        QCOMPARE(message(taken->error), QStringLiteral("gone"));

        const auto again = finish(run.next());
        QVERIFY(!again->error);
        QVERIFY(!again->value->has_value());
    }

    // A waiting consumer is woken by each push and by the normal end.
    void waitingConsumerIsWoken()
    {
        InstallRun run;
        auto taken = std::make_shared<Taken>();
        takeAll(&run, {}, taken);
        QVERIFY(!taken->ended);
        run.channel()->push(InstallProgress::erasing());
        QCOMPARE(taken->values, QList<InstallProgress>{InstallProgress::erasing()});
        run.channel()->finish();
        QVERIFY(taken->ended);
        QVERIFY(!taken->error);
    }

    // Cancelling the consumer's token while it waits ends the stream normally, stops the
    // run once, and drops what the run says afterwards, its error too.
    void cancelledTokenEndsWithoutError()
    {
        InstallRun run;
        int terminations = 0;
        run.channel()->setTerminationHandler([&] { ++terminations; });
        const Async::CancellationToken token;
        auto taken = std::make_shared<Taken>();
        takeAll(&run, token, taken);
        token.cancel();
        QVERIFY(taken->ended);
        QVERIFY(!taken->error);
        QCOMPARE(terminations, 1);
        QVERIFY(run.channel()->isTerminated());

        run.channel()->push(InstallProgress::failed("late"));
        run.channel()->fail(std::make_exception_ptr(std::runtime_error("late")));
        QCOMPARE(terminations, 1);
        const auto after = finish(run.next());
        QVERIFY(!after->error);
        QVERIFY(!after->value->has_value());
    }

    // A token cancelled before the call gives the end at once, even with values queued.
    void cancelledBeforeTheCall()
    {
        InstallRun run;
        run.channel()->push(InstallProgress::preparing());
        const Async::CancellationToken token;
        token.cancel();
        const auto outcome = finish(run.next(token));
        QVERIFY(!outcome->error);
        QVERIFY(!outcome->value->has_value());
        QVERIFY(run.channel()->isTerminated());
    }

    // Dropping the consumer's side stops the run; a handler set afterwards runs at once.
    void droppingStopsTheRun()
    {
        std::shared_ptr<InstallRun::Channel> channel;
        int terminations = 0;
        {
            InstallRun run;
            channel = run.channel();
            channel->setTerminationHandler([&] { ++terminations; });
        }
        QCOMPARE(terminations, 1);
        QVERIFY(channel->isTerminated());
        int late = 0;
        channel->setTerminationHandler([&] { ++late; });
        QCOMPARE(late, 1);
    }
};

VELTRANE_GUILESS_TEST_MAIN(InstallRunTest)
#include "tst_installrun.moc"
