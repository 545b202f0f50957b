/*
 * Runs CfgutilOperationRunner against small shell scripts that play the part of cfgutil and checks
 * the events and the final result. start() builds a runner, by default with a clock moved by hand,
 * begins the run and gives back a Run whose shared pointers the test watches while QTest's waiting
 * macros keep the event loop turning. The result is judged from the exit status, the printed
 * lines, a cancel and a time limit. The waits of 20000 ms are upper bounds; a run that ends sooner
 * is not held up.
 */
#include "Devices/CfgutilOperationRunner.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/UnstartableTool.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <csignal>

using namespace std::chrono_literals;
using Result = CfgutilOperationRunner::Result;

namespace QTest {
template<>
char* toString(const Result& result)
{
    // The number of the kind is the index here, so this order must follow Result::Kind, and a new
    // kind needs a text of its own.
    static const char* const kinds[] = {"success", "failure", "cancelled"};
    return qstrdup(
        QStringLiteral("%1(%2)").arg(QLatin1String(kinds[int(result.kind)]), result.message).toUtf8().constData());
}
template<>
char* toString(const QList<CfgutilEvent>& events)
{
    QStringList texts;
    for (const CfgutilEvent& event : events)
        texts << event.debugText();
    return qstrdup(texts.join(QStringLiteral(", ")).toUtf8().constData());
}
} // namespace QTest

namespace {

// A backup as cfgutil reports it: a step, three progress values, the step's end.
const QByteArray backupProgress = "printf 'Step=Step 1 of 1: Backing Up;\\nType=Step;\\n'\n"
                                  "printf 'Progress=0.25;\\nType=Progress;\\n'\n"
                                  "printf 'Progress=0.5;\\nType=Progress;\\n'\n"
                                  "printf 'Progress=0.75;\\nType=Progress;\\n'\n"
                                  "printf 'Type=StepComplete;\\n'\n";

struct Run
{
    std::shared_ptr<CfgutilOperationRunner> runner;
    std::shared_ptr<TaskOutcome<Result>> outcome;
    std::shared_ptr<QList<CfgutilEvent>> events = std::make_shared<QList<CfgutilEvent>>();
};

// With the default ManualClock no time passes unless a test advances it, so a slow machine cannot
// trip a limit. A test that needs to move the clock passes its own and keeps a pointer to it.
Run start(const FakeTool& tool, const QStringList& arguments, std::optional<Async::Clock::Duration> timeout = {},
          std::shared_ptr<Async::Clock> clock = std::make_shared<Async::ManualClock>(),
          std::chrono::milliseconds grace = 5000ms, bool cancelFirst = false)
{
    Run run;
    run.runner = std::make_shared<CfgutilOperationRunner>(std::move(clock), grace);
    if (cancelFirst)
        run.runner->cancel();
    // The callback holds its own shared pointer to the list, so an event that comes late still has
    // a valid list to go to, even after the Run is gone.
    run.outcome = track(run.runner->run(tool.path(), arguments, timeout,
                                        [events = run.events](const CfgutilEvent& event) { events->append(event); }));
    return run;
}

} // namespace

class tst_CfgutilOperationRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Messages come back as their key and arguments, so the tests can expect
    // "devices.operation.exit_code 1" whatever the translated wording is.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void eventsArriveInOrderBeforeTheResult()
    {
        FakeTool tool(QStringLiteral("cfgutil"));
        QVERIFY(tool.setScript(backupProgress));
        const QStringList arguments{"--progress", "--ecid", "0x1A2B", "backup"};
        Run run = start(tool, arguments);
        QTRY_VERIFY_WITH_TIMEOUT(run.outcome->finished(), 20000);
        QCOMPARE(*run.outcome->value, Result::success());
        QCOMPARE(tool.invocations(), QList<QStringList>{arguments});
        // "Step 1 of 1: Backing Up" is split into the name and the two numbers. The progress and
        // completion lines carry no name, so their events must take it from the step that came
        // before.
        const QList<CfgutilEvent> expected{
            CfgutilEvent::stepStarted(QStringLiteral("Backing Up"), 1, 1),
            CfgutilEvent::progress(QStringLiteral("Backing Up"), 0.25),
            CfgutilEvent::progress(QStringLiteral("Backing Up"), 0.5),
            CfgutilEvent::progress(QStringLiteral("Backing Up"), 0.75),
            CfgutilEvent::stepCompleted(QStringLiteral("Backing Up")),
        };
        QCOMPARE(*run.events, expected);
    }

    // Runs that end by themselves and how they are judged.
    void results_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<Result>("expected");
        // Serves as a switch: 0 means that lastMessage is not checked, and a larger value means
        // that the last event must be that message.
        QTest::addColumn<int>("lastEvents");
        QTest::addColumn<QString>("lastMessage");

        QTest::newRow("exit 1 with only progress lines: the status")
            << (backupProgress + "exit 1") << Result::failure(QStringLiteral("devices.operation.exit_code 1")) << 0
            << QString();
        QTest::newRow("exit 1 whose last line is an error: that line")
            << QByteArray("printf 'Step=Step 1 of 1: Pairing;\\nType=Step;\\n'\n"
                          "printf 'cfgutil: error: The device is locked.' >&2; exit 1")
            << Result::failure(QStringLiteral("cfgutil: error: The device is locked.")) << 1
            << QStringLiteral("cfgutil: error: The device is locked.");
        // Written just before the exit, without a line end: read after it, parsed, kept.
        QTest::newRow("an error written at the very end")
            << QByteArray("printf 'working\\n'; sleep 0.2; printf 'cfgutil: error: No device \\377found'; exit 2")
            << Result::failure(QStringLiteral("cfgutil: error: No device \uFFFDfound")) << 1
            << QStringLiteral("cfgutil: error: No device \uFFFDfound");
        // The script has no exit line and ends with the status of printf, which is 0. The error
        // text still arrives as an event but does not change the result.
        QTest::newRow("exit 0 is a success whatever it printed")
            << QByteArray("printf 'cfgutil: error: ignored' >&2") << Result::success() << 1
            << QStringLiteral("cfgutil: error: ignored");
    }

    void results()
    {
        QFETCH(QByteArray, script);
        QFETCH(Result, expected);
        QFETCH(int, lastEvents);
        QFETCH(QString, lastMessage);

        FakeTool tool(QStringLiteral("cfgutil"));
        QVERIFY(tool.setScript(script));
        Run run = start(tool, {QStringLiteral("pair")});
        QTRY_VERIFY_WITH_TIMEOUT(run.outcome->finished(), 20000);
        QCOMPARE(*run.outcome->value, expected);
        if (lastEvents > 0)
            QCOMPARE(run.events->constLast(), CfgutilEvent::message(lastMessage));
    }

    void cancelBeforeTheStartRunsNothing()
    {
        FakeTool tool(QStringLiteral("cfgutil"));
        Run run =
            start(tool, {QStringLiteral("pair")}, std::nullopt, std::make_shared<Async::ManualClock>(), 5000ms, true);
        QTRY_VERIFY_WITH_TIMEOUT(run.outcome->finished(), 20000);
        QCOMPARE(*run.outcome->value, Result::cancelled());
        QCOMPARE(tool.invocationCount(), 0);
    }

    // A tool that takes the SIGTERM and still exits 0: the user cancelled, and that stands.
    void cancelThenExitZeroIsCancelled()
    {
        FakeTool tool(QStringLiteral("cfgutil"));
        // A shell runs a trap once its current command has ended, so the short sleep lets SIGTERM
        // take effect within about 0.05 s.
        QVERIFY(tool.setScript("while :; do sleep 0.05; done", "trap 'exit 0' TERM\n"));
        Run run = start(tool, {QStringLiteral("backup")});
        QTRY_COMPARE_WITH_TIMEOUT(tool.invocationCount(), 1, 20000);
        QVERIFY(!run.outcome->finished());
        run.runner->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(run.outcome->finished(), 20000);
        QCOMPARE(*run.outcome->value, Result::cancelled());
    }

    // The limit passes; the tool ignores SIGTERM and is killed after the grace.
    void deadlineStopsAToolThatIgnoresSIGTERM()
    {
        FakeTool tool(QStringLiteral("cfgutil"));
        QVERIFY(tool.setScript("while :; do sleep 0.05; done", "trap '' TERM\n"));
        const auto clock = std::make_shared<Async::ManualClock>();
        Run run = start(tool, {QStringLiteral("pair")}, 5s, clock, 100ms);
        QTRY_COMPARE_WITH_TIMEOUT(tool.invocationCount(), 1, 20000);
        // The limit counts from the start, which the event loop reports after the launch.
        QTRY_COMPARE_WITH_TIMEOUT(clock->sleeperCount(), 1, 20000);
        // 4999 ms and then 1 ms make exactly the limit of 5 s. The short wait between them runs
        // the event loop, so that a stop made too early would show up as finished.
        clock->advance(4999ms);
        QTest::qWait(50);
        QVERIFY(!run.outcome->finished());
        clock->advance(1ms);
        QTRY_VERIFY_WITH_TIMEOUT(run.outcome->finished(), 20000);
        // A killed tool has no exit status of its own; the message carries the signal's number
        // instead. The result is a failure and not cancelled, since cancel() was not called.
        QCOMPARE(*run.outcome->value,
                 Result::failure(QStringLiteral("devices.operation.exit_code %1").arg(int(SIGKILL))));
    }

    void aToolThatCannotStartFails_data() { UnstartableTool::addRows(); }

    void aToolThatCannotStartFails()
    {
        QFETCH(QString, unstartable);
        const UnstartableTool tool(unstartable, QStringLiteral("cfgutil"));
        QVERIFY(tool.isValid());
        CfgutilOperationRunner runner;
        const auto outcome = finish(runner.run(tool.path(), {}, std::nullopt, {}));
        // The checks below read through value, so an outcome without one must end the test here.
        QVERIFY(outcome->value);
        QCOMPARE(outcome->value->kind, Result::Kind::failure);
        QVERIFY(!outcome->value->message.isEmpty());
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_CfgutilOperationRunner)
#include "tst_cfgutiloperationrunner.moc"
