/*
 * Checks how a start-up decides between running a scheduled check, handing over to a copy that
 * already runs, and quitting, without touching real processes. FakeStart supplies the two sets of
 * callbacks that ScheduledRunStart takes, and the callbacks that act append a word to one log, so
 * a comparison of the log checks both which calls happened and their order. Tests build the
 * start-up from hooks(), attach model() through setModel(), and drive the start() task to its end
 * with QCoro::waitFor. The fake keeps the handlers it is given, so a test delivers a request by
 * calling them. The static helpers are tested from plain data tables without the fake.
 */
#include "App/ScheduledRunStart.h"
#include "Support/Fixtures/ScopedEnvironmentVariable.h"
#include "Support/TestProgram/TestMain.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <vector>

// Data columns of QTest hold their values in QVariant, which has to know these types. The macro
// specialises a Qt template, so it stands at global scope, outside the namespace below.
Q_DECLARE_METATYPE(FullDiskAccessStatus)
Q_DECLARE_METATYPE(ScheduledRunStart::Route)

namespace {

using Route = ScheduledRunStart::Route;

// Fakes for both sides of the start-up that write every call into one log.
struct FakeStart
{
    // The tests fill these fields with designated initialisers, which C++ accepts only in
    // declaration order, so reordering them breaks the build. The defaults describe a scheduled
    // start that finds itself alone and has access, and therefore runs.
    bool anotherInstanceRunning = false;
    // Answers both postScheduledRunRequest and postOpenRequest; false plays a running copy that
    // cannot be reached.
    bool postSucceeds = true;
    FullDiskAccessStatus access = FullDiskAccessStatus::granted;
    bool hasCustomFolder = false;
    // Called from inside the scheduled check (a request that arrives during the run).
    std::function<void()> duringRun = {};

    QStringList log = {};
    // Both handlers stay empty until the start-up registers through the matching hook, and calling
    // an empty std::function throws.
    std::function<void()> requestHandler = {};
    std::function<void(std::optional<QUrl>)> openHandler = {};

    // The lambdas capture this fake by address, so it must outlive the start-up and must not be
    // moved once hooks() has been called. The tests declare the fake first, so it is destroyed
    // last.
    ScheduledRunStart::Hooks hooks()
    {
        ScheduledRunStart::Hooks hooks;
        hooks.isAnotherInstanceRunning = [this] {
            log << QStringLiteral("probe");
            return anotherInstanceRunning;
        };
        hooks.postScheduledRunRequest = [this] {
            log << QStringLiteral("post");
            return postSucceeds;
        };
        hooks.observeScheduledRunRequests = [this](std::function<void()> handler) {
            log << QStringLiteral("observe");
            requestHandler = std::move(handler);
            // A non-null handle for the observation; the number inside it means nothing.
            return std::make_shared<int>(0);
        };
        // Registers without a log entry, so the expected logs show "observe" for scheduled run
        // requests alone.
        hooks.observeOpenRequests = [this](const std::shared_ptr<void>&,
                                           std::function<void(std::optional<QUrl>)> handler) {
            openHandler = std::move(handler);
        };
        hooks.postOpenRequest = [this](const std::optional<QUrl>& url) {
            log << QStringLiteral("post open %1").arg(url ? url->toString() : QStringLiteral("-"));
            return postSucceeds;
        };
        // Unlike a real exit, this returns to the caller. Whatever the start-up still did
        // afterwards would show up in the log behind the exit entry.
        hooks.exitNow = [this](int status) { log << QStringLiteral("exit(%1)").arg(status); };
        hooks.terminate = [this] { log << QStringLiteral("terminate"); };
        return hooks;
    }

    ScheduledRunStart::ModelHooks model()
    {
        ScheduledRunStart::ModelHooks model;
        model.disablePersistenceWrites = [this] { log << QStringLiteral("writesOff"); };
        model.syncDefaults = [this] { log << QStringLiteral("sync"); };
        // The two queries answer without logging, so the expected logs say nothing about when or
        // how often they are asked.
        model.fullDiskAccessStatus = [this] { return access; };
        model.hasCustomDownloadDirectory = [this] { return hasCustomFolder; };
        model.setRunningUnattended = [this](bool unattended) {
            log << QStringLiteral("unattended(%1)").arg(unattended ? "true" : "false");
        };
        // The co_return is what makes this lambda a coroutine. It awaits nothing, so the body,
        // including duringRun, finishes within the call.
        model.runScheduledCheck = [this](bool terminates) -> QCoro::Task<void> {
            log << QStringLiteral("run(%1)").arg(terminates ? "true" : "false");
            // Called after the "run" entry and before the task ends, so the start-up still counts
            // its own run as in progress.
            if (duringRun)
                duringRun();
            co_return;
        };
        model.handleScheduledRunRequest = [this]() -> QCoro::Task<void> {
            log << QStringLiteral("handOver");
            co_return;
        };
        return model;
    }
};

} // namespace

class ScheduledRunStartTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the order of precedence: an interactive start ignores the rest, then another
    // running copy decides, and access and the custom folder count only for a scheduled start that
    // is alone.
    void route_data()
    {
        QTest::addColumn<bool>("autoLaunch");
        QTest::addColumn<bool>("another");
        QTest::addColumn<FullDiskAccessStatus>("access");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<Route>("expected");
        const auto denied = FullDiskAccessStatus::denied;
        const auto granted = FullDiskAccessStatus::granted;
        const auto undetermined = FullDiskAccessStatus::undetermined;
        QTest::newRow("interactive") << false << false << granted << false << Route::interactive;
        QTest::newRow("interactive beside another") << false << true << denied << false << Route::interactive;
        QTest::newRow("another copy runs") << true << true << granted << false << Route::handOver;
        // Missing access does not stop a hand-over, since the other copy does the work.
        QTest::newRow("another copy runs, no access") << true << true << denied << false << Route::handOver;
        QTest::newRow("denied, no custom folder") << true << false << denied << false << Route::terminateForAccess;
        QTest::newRow("denied, custom folder") << true << false << denied << true << Route::runUnattended;
        // Only a definite denial makes the start quit; an undetermined status runs even without a
        // custom folder.
        QTest::newRow("undetermined, no custom folder")
            << true << false << undetermined << false << Route::runUnattended;
        QTest::newRow("granted") << true << false << granted << false << Route::runUnattended;
    }

    void route()
    {
        QFETCH(bool, autoLaunch);
        QFETCH(bool, another);
        QFETCH(FullDiskAccessStatus, access);
        QFETCH(bool, custom);
        QFETCH(Route, expected);
        QCOMPARE(ScheduledRunStart::route(autoLaunch, another, access, custom), expected);
    }

    // Covers the same choices as route(), but through start(), so that the side effects and their
    // order are checked as well. The extra column says whether the post reaches the other copy.
    void startUp_data()
    {
        QTest::addColumn<bool>("autoLaunch");
        QTest::addColumn<bool>("another");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<FullDiskAccessStatus>("access");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("expected");
        const auto denied = FullDiskAccessStatus::denied;
        const auto granted = FullDiskAccessStatus::granted;
        const auto undetermined = FullDiskAccessStatus::undetermined;
        // The common tail of the rows that run here. Observing comes before the run, so a request
        // that arrives meanwhile reaches a handler and can be dropped deliberately. The value in
        // run(true) is the argument that lets the check terminate the app.
        const QString run = QStringLiteral("observe,unattended(true),run(true)");
        QTest::newRow("interactive: listens, never probes")
            << false << true << true << denied << false << QStringLiteral("observe");
        QTest::newRow("hand-over: post, writes off, sync, exit 0")
            << true << true << true << granted << false << QStringLiteral("probe,post,writesOff,sync,exit(0)");
        QTest::newRow("hand-over without access still hands over")
            << true << true << true << denied << false << QStringLiteral("probe,post,writesOff,sync,exit(0)");
        // After a failed post the start goes on as if it were alone: neither writesOff nor exit
        // appears, and granted access leads to the run.
        QTest::newRow("the running copy went away: run here")
            << true << true << false << granted << false << QStringLiteral("probe,post,") + run;
        QTest::newRow("denied, no custom folder: quit")
            << true << false << true << denied << false << QStringLiteral("probe,terminate");
        QTest::newRow("denied, custom folder: run")
            << true << false << true << denied << true << QStringLiteral("probe,") + run;
        QTest::newRow("undetermined: run")
            << true << false << true << undetermined << false << QStringLiteral("probe,") + run;
        QTest::newRow("granted: run") << true << false << true << granted << false << QStringLiteral("probe,") + run;
    }

    void startUp()
    {
        QFETCH(bool, autoLaunch);
        QFETCH(bool, another);
        QFETCH(bool, posted);
        QFETCH(FullDiskAccessStatus, access);
        QFETCH(bool, custom);
        QFETCH(QString, expected);
        FakeStart fake{
            .anotherInstanceRunning = another, .postSucceeds = posted, .access = access, .hasCustomFolder = custom};
        ScheduledRunStart start(autoLaunch, fake.hooks());
        start.setModel(fake.model());
        // waitFor spins an event loop until the task has finished, so the log is complete when it
        // is compared. The model has to be set before this.
        QCoro::waitFor(start.start());
        QCOMPARE(fake.log.join(u','), expected);
    }

    // With no model set there are no writes to turn off and no defaults to sync, so the log lacks
    // the writesOff and sync entries that a hand-over from start() shows.
    void theHandOverRunsBeforeTheModelExists()
    {
        FakeStart fake{.anotherInstanceRunning = true};
        ScheduledRunStart start(true, fake.hooks());
        QVERIFY(start.handOverIfAnotherInstanceRuns());
        QCOMPARE(fake.log.join(u','), QStringLiteral("probe,post,exit(0)"));
        // The later start does not probe or post again.
        start.setModel(fake.model());
        // The faked exit let the process live on, which makes it possible to check that start()
        // does nothing after a completed hand-over.
        QCoro::waitFor(start.start());
        QCOMPARE(fake.log.join(u','), QStringLiteral("probe,post,exit(0)"));
    }

    // The early probe's negative answer is remembered: "probe" appears once, and start() goes
    // straight on to observing and running.
    void anEarlyCheckThatFindsNobodyIsNotRepeated()
    {
        FakeStart fake;
        ScheduledRunStart start(true, fake.hooks());
        QVERIFY(!start.handOverIfAnotherInstanceRuns());
        start.setModel(fake.model());
        QCoro::waitFor(start.start());
        QCOMPARE(fake.log.join(u','), QStringLiteral("probe,observe,unattended(true),run(true)"));
    }

    void anInteractiveInstanceHandsEveryRequestToTheModelInATask()
    {
        FakeStart fake;
        ScheduledRunStart start(false, fake.hooks());
        start.setModel(fake.model());
        QCoro::waitFor(start.start());
        QCoro::waitFor(start.start());
        QCOMPARE(fake.log, QStringList{QStringLiteral("observe")}); // installed once
        QVERIFY(start.takesRequests());

        fake.requestHandler();
        fake.requestHandler();
        // The log still holds just "observe" here, although two requests were delivered.
        // QTRY_COMPARE then spins the event loop until both hand-overs have run, which also shows
        // that requests are not merged into one.
        QCOMPARE(fake.log.size(), 1); // started on a later turn, not inside the delivery
        QTRY_COMPARE(fake.log.count(QStringLiteral("handOver")), 2);
    }

    void anUnattendedInstanceDropsRequestsDuringItsRunAndTakesThemAfter()
    {
        FakeStart fake;
        ScheduledRunStart start(true, fake.hooks());
        fake.duringRun = [&] {
            // A failing QVERIFY leaves only this lambda, not the test function, but it still marks
            // the test as failed.
            QVERIFY(!start.takesRequests());
            // Has to be registered before the request is delivered. The text must match exactly,
            // and the test fails if the message never arrives, so this also proves that the
            // request was seen and dropped.
            QTest::ignoreMessage(QtInfoMsg, "Scheduled run: ignoring a request while this instance runs its own");
            fake.requestHandler();
        };
        start.setModel(fake.model());
        QCoro::waitFor(start.start());
        QVERIFY(start.takesRequests());
        // Gives a wrongly queued hand-over the chance to run; without it the count of 0 could
        // merely mean that it had not started yet.
        QCoreApplication::processEvents();
        QCOMPARE(fake.log.count(QStringLiteral("handOver")), 0);

        // The run ended without quitting: the instance stays open like an interactive one.
        fake.requestHandler();
        QTRY_COMPARE(fake.log.count(QStringLiteral("handOver")), 1);
    }

    void aRequestAfterTheStartUpIsGoneIsDropped()
    {
        FakeStart fake;
        {
            // The inner scope destroys the start-up while the fake keeps its handler, so the call
            // below reaches a handler whose owner is gone. It must notice this and neither touch
            // the object nor start a hand-over.
            ScheduledRunStart start(false, fake.hooks());
            start.setModel(fake.model());
            QCoro::waitFor(start.start());
        }
        fake.requestHandler();
        QCoreApplication::processEvents();
        QCOMPARE(fake.log, QStringList{QStringLiteral("observe")});
    }

    // The flag counts only as a whole argument in exactly this spelling; a value, other capitals
    // or a prefix make it a different argument.
    void isAutoLaunch_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<bool>("expected");
        QTest::newRow("none") << QList<QByteArray>{"Veltrane"} << false;
        QTest::newRow("the flag") << QList<QByteArray>{"Veltrane", "--auto-launch"} << true;
        QTest::newRow("after others") << QList<QByteArray>{"Veltrane", "-x", "--auto-launch"} << true;
        QTest::newRow("with a value") << QList<QByteArray>{"Veltrane", "--auto-launch=1"} << false;
        QTest::newRow("in capitals") << QList<QByteArray>{"Veltrane", "--AUTO-LAUNCH"} << false;
        QTest::newRow("inside a longer one") << QList<QByteArray>{"Veltrane", "x--auto-launch"} << false;
        // The program's own path is one of the arguments too.
        QTest::newRow("the program's own name") << QList<QByteArray>{"--auto-launch"} << true;
    }

    // A later interactive launch hands its link to the running copy and leaves; a scheduled
    // one never takes this way, and an unreachable copy leaves it to start on its own.
    void aLaterLaunchHandsItsLinkOver_data()
    {
        QTest::addColumn<bool>("autoLaunch");
        QTest::addColumn<bool>("another");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<QStringList>("log");
        // Must equal what the fake's postOpenRequest logs for the link passed in the test below.
        const QString post = QStringLiteral("post open veltrane://firmware?model=iPhone15,2");
        QTest::newRow("running copy") << false << true << true << QStringList{"probe", post, "exit(0)"};
        QTest::newRow("alone") << false << false << true << QStringList{"probe"};
        QTest::newRow("copy unreachable") << false << true << false << QStringList{"probe", post};
        // The empty log means that a scheduled start does not even probe here, although another
        // copy runs.
        QTest::newRow("scheduled start") << true << true << true << QStringList{};
    }

    void aLaterLaunchHandsItsLinkOver()
    {
        QFETCH(bool, autoLaunch);
        QFETCH(bool, another);
        QFETCH(bool, posted);
        QFETCH(QStringList, log);
        FakeStart fake;
        fake.anotherInstanceRunning = another;
        fake.postSucceeds = posted;
        ScheduledRunStart start(autoLaunch, fake.hooks());
        // No model is set and start() is not called: this step works on the first set of hooks
        // alone.
        start.handOverOpenRequest(QUrl("veltrane://firmware?model=iPhone15,2"));
        QCOMPARE(fake.log, log);
    }

    void anOpenRequestReachesTheInstancesHandler()
    {
        FakeStart fake;
        ScheduledRunStart start(false, fake.hooks());
        start.setModel(fake.model());
        QList<std::optional<QUrl>> opened;
        // Installed before start(), which is where the start-up registers with the fake's
        // observeOpenRequests.
        start.setOpenRequestHandler([&](std::optional<QUrl> url) { opened << url; });
        QCoro::waitFor(start.start());
        // Stops the test with a plain failure if nothing was registered, instead of an exception
        // from an empty function.
        QVERIFY(fake.openHandler);
        fake.openHandler(QUrl("veltrane://firmware?model=Mac14,7"));
        // A request without a link must arrive as nullopt, not be dropped or turned into an empty
        // URL.
        fake.openHandler(std::nullopt);
        // The outer parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        QCOMPARE(opened, (QList<std::optional<QUrl>>{QUrl("veltrane://firmware?model=Mac14,7"), std::nullopt}));
    }

    void isAutoLaunch()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(bool, expected);
        // Holds pointers into the byte arrays of arguments, which outlive the call. No null
        // pointer ends the list, unlike the argv that main receives, so the count is the only
        // bound.
        std::vector<const char*> argv;
        for (const QByteArray& argument : arguments)
            argv.push_back(argument.constData());
        QCOMPARE(ScheduledRunStart::isAutoLaunch(int(argv.size()), argv.data()), expected);
    }

    void chooseHeadlessPlatform_data()
    {
        QTest::addColumn<bool>("autoLaunch");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("expected");
        // A null QByteArray stands for a variable that is not set, which differs from one set to
        // an empty text.
        const QByteArray unset;
        QTest::newRow("unattended, no display") << true << unset << unset << unset << QByteArray("offscreen");
        // A display variable that is set but empty counts as no display.
        QTest::newRow("unattended, empty display")
            << true << QByteArray("") << unset << unset << QByteArray("offscreen");
        QTest::newRow("unattended, X display") << true << QByteArray(":0") << unset << unset << unset;
        QTest::newRow("unattended, Wayland") << true << unset << QByteArray("wayland-0") << unset << unset;
        // A platform that was already chosen stays, even without a display.
        QTest::newRow("unattended, platform chosen")
            << true << unset << unset << QByteArray("xcb") << QByteArray("xcb");
        QTest::newRow("interactive, no display") << false << unset << unset << unset << unset;
    }

    void chooseHeadlessPlatform()
    {
        QFETCH(bool, autoLaunch);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, expected);
        // The three guards live until the end of the function, so the checks below still see the
        // environment that the call left behind.
        const ScopedEnvironmentVariable displayVariable("DISPLAY", display);
        const ScopedEnvironmentVariable waylandVariable("WAYLAND_DISPLAY", wayland);
        const ScopedEnvironmentVariable platformVariable("QT_QPA_PLATFORM", platform);
        ScheduledRunStart::chooseHeadlessPlatform(autoLaunch);
        // QByteArray compares null and empty as equal, so the value check alone could not tell an
        // unset variable from an empty one.
        QCOMPARE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), !expected.isNull());
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), expected);
    }
};

VELTRANE_GUILESS_TEST_MAIN(ScheduledRunStartTest)
#include "tst_scheduledrunstart.moc"
