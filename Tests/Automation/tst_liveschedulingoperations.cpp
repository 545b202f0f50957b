/*
 * Runs the real settings object over the live scheduling operations and checks what the user would
 * see and what launchd and the privileged wake runner were told. SchedulingFixture holds the state
 * shared by a test: saved defaults, a temporary home, a fake launchctl and a fake wake system.
 * Defaults, a listed wake and scripted failures have to be in place before settings() is called,
 * because building the settings starts a refresh that reads them. Actions return before their work
 * is done, so a test waits for isSchedulingOperationInProgress() to turn false before it reads the
 * final state.
 */
#include "Automation/LaunchAgentPropertyList.h"
#include "Automation/LiveSchedulingOperations.h"
#include "Automation/NormalizedFilePath.h"
#include "Automation/POSIXSchedulingFileStore.h"
#include "Automation/PmsetScheduleText.h"
#include "Automation/PropertyListReader.h"
#include "Automation/PropertyListWriter.h"
#include "Automation/SchedulingService.h"
#include "Automation/WakeSchedulerError.h"
#include "FakeLaunchctl.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Support/Doubles/InMemorySecretStore.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/Doubles/ScriptedSchedulingProcessRunner.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The computer's power management as the wake schedule sees it: `pmset -g sched` lists the
// repeating wake last set (or one placed by the test, another program's), and the privileged
// runner sets or cancels it (or fails with the error it is given). With `hold` on, every
// query waits for the test's release.
class FakeWakeSystem final : public WakePrivilegedOperationRunning
{
public:
    // Atomic because the test thread switches it while a query on another thread may be reading
    // it.
    std::atomic<bool> hold = false;
    // Handed to the wake environment as its query runner. It also records its calls, which
    // queries() counts.
    std::shared_ptr<ScriptedSchedulingProcessRunner> pmset = std::make_shared<ScriptedSchedulingProcessRunner>();

    FakeWakeSystem()
    {
        // The answer is computed from this object at call time, so the runner must not be used
        // once the FakeWakeSystem is gone. The environment built in operations() holds shared
        // pointers to both.
        pmset->respond = [this](const ScriptedSchedulingProcessRunner::Call&) {
            // Waits before the list is read and without holding m_lock. A held query therefore
            // answers with the wake listed at its release, and the test can still call list() or
            // calls() meanwhile.
            if (hold)
                m_gate.acquire();
            // Exit status 0 even when no wake is listed: an empty schedule is an answer, not a
            // failure.
            return SchedulingProcessResult{0, PmsetScheduleText::answer(listed()), {}};
        };
    }

    // Days mean "set", no days mean "cancel". The call is first recorded as text, then it either
    // fails with the queued error or changes the listed wake, which the next query reports. The
    // interface makes this const, hence the mutable members.
    void setRepeatSchedule(const std::optional<QList<WakeDayCode>>& days, int hour, int minute) const override
    {
        std::optional<WakeSchedulerError> error;
        {
            const std::lock_guard lock(m_lock);
            QString call = QStringLiteral("cancel");
            if (days) {
                QString letters;
                for (const WakeDayCode day : *days)
                    letters += RawValues::text(day);
                // Both numbers are padded to two digits, so 2 and 58 on all seven days give "set
                // MTWRFSU 02:58".
                call = QStringLiteral("set %1 %2:%3")
                           .arg(letters)
                           .arg(hour, 2, 10, QLatin1Char('0'))
                           .arg(minute, 2, 10, QLatin1Char('0'));
            }
            // Recorded before the outcome is decided, so a failing call shows up in calls() as
            // well; the row with the dismissed prompt expects that.
            m_calls.append(call);
            // Taking the error also clears it, so one failNext() fails exactly one call. On
            // failure the listed wake stays as it was, which is why a failed removal still reads
            // as active.
            error = std::exchange(m_nextError, std::nullopt);
            if (!error)
                m_listed = days ? PmsetScheduleText::repeatingWakeLine(*days, hour, minute) : QString();
        }
        // Thrown after the lock's scope has ended, from a copy that belongs to this call.
        if (error)
            throw *error;
    }

    // The repeating wake line pmset lists; empty: none.
    void list(const QString& line)
    {
        const std::lock_guard lock(m_lock);
        m_listed = line;
    }
    QString listed() const
    {
        const std::lock_guard lock(m_lock);
        return m_listed;
    }
    // Holds a single error: a second call before the error is used replaces the first one.
    void failNext(const WakeSchedulerError& error)
    {
        const std::lock_guard lock(m_lock);
        m_nextError = error;
    }
    QStringList calls() const
    {
        const std::lock_guard lock(m_lock);
        return m_calls;
    }
    // A held query has to count already while it waits; twoQuickChangesEndWithTheSecond finds out
    // that way how far an operation has got.
    qsizetype queries() const { return pmset->calls().size(); }
    // Lets one held query go on. The semaphore keeps the permit, so a release that comes before
    // its query is not lost.
    void releaseOne() { m_gate.release(); }

private:
    // Guards the three members below, which the test and a running operation may use from
    // different threads.
    mutable std::mutex m_lock;
    mutable QString m_listed;
    mutable QStringList m_calls;
    mutable std::optional<WakeSchedulerError> m_nextError;
    // Starts without permits, so a held query blocks until releaseOne().
    QSemaphore m_gate;
};

// The settings over the live operations, with a temporary home, launchd faked in process,
// the live file store and a fake power management. The application is this test program.
struct SchedulingFixture
{
    TemporaryHome home;
    std::shared_ptr<FakeLaunchctl> launchctl = std::make_shared<FakeLaunchctl>();
    std::shared_ptr<FakeWakeSystem> wake = std::make_shared<FakeWakeSystem>();
    InMemoryUserDefaults defaults;
    ScriptedModalPanelRunner panels;
    // Built from panels, so it has to stay declared after it.
    WorkspaceLoadGate gate{panels};

    // Builds a new environment and file store at each call. What must last from one operation to
    // the next lives in the shared launchctl and on disk in the temporary home.
    SchedulingEnvironment launchAgentEnvironment() const
    {
        SchedulingEnvironment environment;
        environment.ownerUID = ::getuid();
        environment.homeDirectory = normalizedFilePath(home.path());
        // The installed agent would start this test program, so the file store's executable checks
        // apply to it; executableIsAccepted() asks them beforehand.
        environment.expectedExecutablePath = normalizedFilePath(QCoreApplication::applicationFilePath());
        environment.processRunner = launchctl;
        environment.fileStore = std::make_shared<POSIXSchedulingFileStore>(environment.homeDirectory, ::getuid());
        return environment;
    }

    std::shared_ptr<LiveSchedulingOperations> operations() const
    {
        LiveSchedulingOperations::Environments environments;
        // Captures the fixture itself, so the fixture must neither move nor end while the
        // operations can still run. In the tests it is declared before the settings and is
        // therefore destroyed after them.
        environments.launchAgent = [this] { return launchAgentEnvironment(); };
        // The first member answers the schedule queries, the second carries out the privileged
        // changes.
        environments.wake = [wake = wake] { return WakeSchedulerEnvironment{wake->pmset, wake, {}}; };
        return std::make_shared<LiveSchedulingOperations>(environments);
    }

    // Returns the settings once their start-up refresh has ended, so that calls and queries made
    // afterwards belong to the test's own actions. Calling it twice on one fixture acts like a
    // restart of the program with the same defaults, home and fakes.
    std::unique_ptr<AppSettings> settings(bool autoLaunchInstance = false)
    {
        auto settings = std::make_unique<AppSettings>(AppSettings::Dependencies{
            defaults, std::make_shared<InMemorySecretStore>(), gate, operations(), 4, autoLaunchInstance,
            DestinationCheckProbing::live(), [] { return QDateTime::currentDateTime(); }});
        // QTRY_VERIFY returns without a value when it fails, which this function cannot do, so it
        // sits in a lambda of its own. A timeout is recorded as a test failure, but the settings
        // are still returned.
        [&] { QTRY_VERIFY(!settings->isSchedulingOperationInProgress()); }();
        return settings;
    }

    // Whether the store accepts this program as the agent's executable; the folders above
    // the build tree decide that.
    bool executableIsAccepted() const
    {
        // Validation reports a refusal by throwing, and whatever it throws counts as not accepted.
        try {
            launchAgentEnvironment().fileStore->validateExecutable(
                normalizedFilePath(QCoreApplication::applicationFilePath()));
            return true;
        } catch (...) {
            return false;
        }
    }

    // Our property list as an older version wrote it: "Weekday" carries the day value
    // itself, which the start-up repair rewrites.
    bool placeDayValueAgent(int day, int hour, int minute) const
    {
        const SchedulingEnvironment environment = launchAgentEnvironment();
        ValidatedConfiguration configuration;
        configuration.identity = SchedulingService::derivedIdentity(environment);
        configuration.executablePath = *environment.expectedExecutablePath;
        configuration.hour = hour;
        configuration.minute = minute;
        configuration.days = {day};
        // Starts from the list the current code writes and replaces just the calendar, so the
        // weekday numbering is what sets this agent apart from a current one.
        auto root = PropertyListReader::read(LaunchAgentPropertyList::propertyListData(configuration))->toDictionary();
        // The program counts Sunday as 1, so day 2 is Monday. launchd counts Sunday as 0 or 7, so
        // the same 2 written unchanged means Tuesday there.
        root[QStringLiteral("StartCalendarInterval")] = PropertyListValue::array(
            {PropertyListValue::dictionary({{QStringLiteral("Hour"), PropertyListValue::integer(hour)},
                                            {QStringLiteral("Minute"), PropertyListValue::integer(minute)},
                                            {QStringLiteral("Weekday"), PropertyListValue::integer(day)}})});
        const QString folder = configuration.identity.launchAgentsDirectory;
        QFile file(configuration.identity.plistPath);
        const QByteArray bytes = *PropertyListWriter::xml(PropertyListValue::dictionary(root));
        // The modes are set explicitly because those mkpath() gives depend on the umask. The chain
        // stops at the first step that fails and the caller checks the result; the file is closed
        // on return, before the settings look at it.
        return QDir().mkpath(folder) && ::chmod(QFile::encodeName(home.filePath("Library")).constData(), 0700) == 0
            && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0 && file.open(QIODevice::WriteOnly)
            && file.write(bytes) == bytes.size();
    }
};

// Hour and minute of each calendar entry of the property list launchd was given last.
QStringList calendarOf(const QByteArray& plist)
{
    // An unreadable property list gives no times at all, which then fails the comparison in the
    // test.
    QStringList times;
    const auto parsed = PropertyListReader::read(plist);
    if (!parsed)
        return times;
    const PropertyListValue intervals = parsed->toDictionary().value(QStringLiteral("StartCalendarInterval"));
    for (const PropertyListValue& entry : intervals.toArray()) {
        const auto fields = entry.toDictionary();
        // The numbers are not padded: 05:00 reads "5:0".
        times.append(QStringLiteral("%1:%2")
                         .arg(fields.value(QStringLiteral("Hour")).toInteger())
                         .arg(fields.value(QStringLiteral("Minute")).toInteger()));
    }
    return times;
}

} // namespace

// Has to stand in the test function itself, since QSKIP leaves just the function it is written in.
#define REQUIRE_ACCEPTED_EXECUTABLE(fixture)                                                                           \
    if (!(fixture).executableIsAccepted())                                                                             \
    QSKIP("A folder above the build tree fails the executable checks, so this program cannot be the agent's.")

class LiveSchedulingOperationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Texts come back as their keys, followed by their arguments, so the expected strings below do
    // not depend on a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // How the wake schedule follows the launch schedule, through the settings' actions. The
    // schedule is the default 03:00 every day, so our wake is at 2:58AM every day.
    void wakeFollowsTheSchedule_data()
    {
        // Takes one of "on", "off" and "setUp"; another value runs disableWakeSchedule().
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<QString>("listedBefore"); // the repeating wake pmset lists; empty: none
        // What the settings report right after start-up, before the action.
        QTest::addColumn<bool>("activeBefore");
        QTest::addColumn<std::optional<WakeSchedulerError>>("wakeFailure");
        QTest::addColumn<bool>("wakeActive");
        QTest::addColumn<std::optional<QString>>("wakeError");
        // Expected for both the loaded and the installed state, which agree in these rows.
        QTest::addColumn<bool>("agentLoaded");
        QTest::addColumn<QStringList>("privilegedCalls");

        // A row's value must have exactly its column's type, so the empty cases need typed
        // constants instead of a bare std::nullopt.
        const std::optional<WakeSchedulerError> none;
        const std::optional<QString> noText;
        const auto text = [](const char* key) { return std::optional(QString::fromLatin1(key)); };
        const QString ours = QStringLiteral("wakepoweron at 2:58AM every day");
        const QString another = QStringLiteral("wakepoweron at 7:45PM Monday");
        // The wake that belongs to a 06:00 launch; measured against 03:00 it is no more ours than
        // the Monday one.
        const QString outdated = QStringLiteral("wakepoweron at 5:58AM every day");
        // Switching on installs the agent but makes no privileged call, so a wake that does not
        // fit is reported and left as it is.
        QTest::newRow("switched on while another wake exists")
            << "on" << false << another << false << none << false << text("settings.schedule.wake.needs_update") << true
            << QStringList();
        QTest::newRow("switched on while an outdated wake exists")
            << "on" << false << outdated << false << none << false << text("settings.schedule.wake.needs_update")
            << true << QStringList();
        QTest::newRow("switched on while our wake exists")
            << "on" << false << ours << true << none << true << noText << true << QStringList();
        // Having no wake is a normal state and shows no message.
        QTest::newRow("switched on without a wake")
            << "on" << false << QString() << false << none << false << noText << true << QStringList();
        // Switching off removes the agent but not the wake, which would need the privileged
        // runner; the user is told to disable it separately.
        QTest::newRow("switched off while our wake exists")
            << "off" << true << ours << true << none << true << text("settings.schedule.wake.disable_separately")
            << false << QStringList();
        QTest::newRow("switched off while another wake exists")
            << "off" << true << another << false << none << false << noText << false << QStringList();
        // Refused at the outset: neither the privileged runner nor launchctl is called.
        QTest::newRow("set up while off") << "setUp" << false << QString() << false << none << false
                                          << text("settings.schedule.wake.enable_first") << false << QStringList();
        // Start-up alone installs no agent, so the loaded agent expected here comes from setting
        // up the wake.
        QTest::newRow("set up") << "setUp" << true << QString() << false << none << true << noText << true
                                << QStringList{QStringLiteral("set MTWRFSU 02:58")};
        // The new wake takes the place of the listed one without a cancel before it.
        QTest::newRow("set up over another wake") << "setUp" << true << another << false << none << true << noText
                                                  << true << QStringList{QStringLiteral("set MTWRFSU 02:58")};
        // The agent is installed even though the wake was refused, so the two results are reported
        // independently.
        QTest::newRow("set up, prompt dismissed")
            << "setUp" << true << QString() << false << std::optional(WakeSchedulerError::cancelled()) << false
            << text("wake.error.cancelled") << true << QStringList{QStringLiteral("set MTWRFSU 02:58")};
        // No agent was installed in this fixture, so none is loaded after the removal either.
        QTest::newRow("removed") << "remove" << true << ours << true << none << false << noText << false
                                 << QStringList{QStringLiteral("cancel")};
        // The wake is still listed after the failure, so it reads as active while the error is
        // shown.
        QTest::newRow("removal failed") << "remove" << true << ours << true
                                        << std::optional(WakeSchedulerError::commandFailed(
                                               QStringLiteral("No authentication agent found.")))
                                        << true << text("No authentication agent found.") << false
                                        << QStringList{QStringLiteral("cancel")};
        // Here the wake left behind is not ours, so it reads as inactive, yet the error of the
        // failed removal must not be lost.
        QTest::newRow("removal failed, another wake left")
            << "remove" << true << another << false
            << std::optional(WakeSchedulerError::commandFailed(QStringLiteral("No authentication agent found.")))
            << false << text("No authentication agent found.") << false << QStringList{QStringLiteral("cancel")};
    }

    void wakeFollowsTheSchedule()
    {
        QFETCH(QString, action);
        QFETCH(bool, enabledBefore);
        QFETCH(QString, listedBefore);
        QFETCH(bool, activeBefore);
        QFETCH(std::optional<WakeSchedulerError>, wakeFailure);
        QFETCH(bool, wakeActive);
        QFETCH(std::optional<QString>, wakeError);
        QFETCH(bool, agentLoaded);
        QFETCH(QStringList, privilegedCalls);

        SchedulingFixture fixture;
        REQUIRE_ACCEPTED_EXECUTABLE(fixture);
        fixture.defaults.setValue(QStringLiteral("autoLaunchEnabled"), enabledBefore);
        fixture.wake->list(listedBefore);
        // Queued before start-up, yet meant for the action: this works because start-up makes no
        // privileged call that would use the error up.
        if (wakeFailure)
            fixture.wake->failNext(*wakeFailure);
        const auto settings = fixture.settings();
        QCOMPARE(settings->wakeScheduleActive(), activeBefore);
        // Drops the calls of the start-up refresh, so that the check of verbs() at the end sees
        // the action alone.
        fixture.launchctl->clearCalls();

        if (action == QLatin1String("on"))
            settings->setAutoLaunchEnabled(true);
        else if (action == QLatin1String("off"))
            settings->setAutoLaunchEnabled(false);
        else if (action == QLatin1String("setUp"))
            settings->enableWakeSchedule();
        else
            settings->disableWakeSchedule();
        // Also runs the event loop while it waits, so that the result can be delivered to the
        // settings on this thread.
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());

        QCOMPARE(settings->launchAgentError(), std::nullopt);
        QCOMPARE(settings->wakeScheduleActive(), wakeActive);
        QCOMPARE(settings->wakeScheduleError(), wakeError);
        QCOMPARE(settings->launchAgentLoaded(), agentLoaded);
        QCOMPARE(settings->launchAgentInstalled(), agentLoaded);
        QCOMPARE(settings->launchAgentError(), std::nullopt);
        // Covers the whole life of the fixture, so a privileged call made by the start-up refresh
        // would fail here too.
        QCOMPARE(fixture.wake->calls(), privilegedCalls);
        if (action == QLatin1String("setUp") && !enabledBefore)
            QCOMPARE(fixture.launchctl->verbs(), QStringList());
    }

    // Our wake is for one schedule: once the launch time changes, the wake set for the old
    // time is outdated and reads as inactive until it is set up again.
    void changedScheduleOutdatesTheWake()
    {
        SchedulingFixture fixture;
        REQUIRE_ACCEPTED_EXECUTABLE(fixture);
        fixture.defaults.setValue(QStringLiteral("autoLaunchEnabled"), true);
        const auto settings = fixture.settings();
        settings->enableWakeSchedule();
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());
        QVERIFY(settings->wakeScheduleActive());

        // A 06:00 launch wants a wake at 05:58, but the one still listed is for 02:58.
        settings->setAutoLaunchHour(6);
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());
        QVERIFY(!settings->wakeScheduleActive());
        QCOMPARE(settings->wakeScheduleError(), std::optional(QStringLiteral("settings.schedule.wake.needs_update")));
        // A new start finds it outdated as well.
        const auto restarted = fixture.settings();
        // The second settings object knows the hour 6 from the saved defaults alone, and judges
        // the same listed wake by it.
        QVERIFY(!restarted->wakeScheduleActive());

        settings->enableWakeSchedule();
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());
        QVERIFY(settings->wakeScheduleActive());
        // Setting up again replaced the wake for 02:58 with the one two minutes before 06:00.
        QCOMPARE(fixture.wake->listed(), QStringLiteral("wakepoweron at 5:58AM every day"));
    }

    // Two changes in quick succession: both run, one after the other; the first result is
    // stale and dropped, and launchd ends with the second configuration.
    void twoQuickChangesEndWithTheSecond()
    {
        SchedulingFixture fixture;
        REQUIRE_ACCEPTED_EXECUTABLE(fixture);
        fixture.defaults.setValue(QStringLiteral("autoLaunchEnabled"), true);
        const auto settings = fixture.settings();
        QVERIFY(!settings->launchAgentInstalled());
        // Start-up has made queries of its own, so the counts below are relative to this one.
        const qsizetype queriesBefore = fixture.wake->queries();
        // Switched on after settings() has returned; earlier it would hold up the start-up
        // refresh, which nobody releases.
        fixture.wake->hold = true;

        settings->setAutoLaunchHour(5);
        settings->setAutoLaunchMinute(10);
        QVERIFY(settings->isSchedulingOperationInProgress());

        // The first has installed 05:00 and waits in its wake query; the second has not begun.
        QTRY_COMPARE(fixture.wake->queries(), queriesBefore + 1);
        // The agent is installed before the wake is queried, so its property list can be read
        // while the operation stands still.
        QCOMPARE(calendarOf(fixture.launchctl->bootstrappedPlist), QStringList{QStringLiteral("5:0")});
        fixture.wake->releaseOne();
        // The second operation reaching its query shows that the first has ended.
        QTRY_COMPARE(fixture.wake->queries(), queriesBefore + 2);
        // Delivers results already posted to this thread. If the first were not dropped, the
        // settings would now show an installed agent, since 05:00 really was installed.
        QCoreApplication::sendPostedEvents();
        QVERIFY(settings->isSchedulingOperationInProgress());
        QVERIFY(!settings->launchAgentInstalled());

        // Holding is still on, so a third query would block here and the wait below would time
        // out.
        fixture.wake->releaseOne();
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());
        QVERIFY(settings->launchAgentLoaded());
        QCOMPARE(calendarOf(fixture.launchctl->bootstrappedPlist), QStringList{QStringLiteral("5:10")});
    }

    // A change whose bootstrap fails is rolled back, so launchd has the previous agent
    // loaded again: the failure is shown all the same.
    void failedChangeShowsItsErrorWithTheOldAgentLoaded()
    {
        SchedulingFixture fixture;
        REQUIRE_ACCEPTED_EXECUTABLE(fixture);
        fixture.defaults.setValue(QStringLiteral("autoLaunchEnabled"), true);
        const auto settings = fixture.settings();
        // Installs a working 06:00 agent, the state that the failed change has to come back to.
        settings->setAutoLaunchHour(6);
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());
        QVERIFY(settings->launchAgentLoaded());
        QCOMPARE(settings->launchAgentStatusText(), QStringLiteral("settings.schedule.agent.loaded"));

        // Fails the next bootstrap alone, so the one that restores the old agent goes through.
        fixture.launchctl->scriptNext(QStringLiteral("bootstrap"),
                                      {5, {}, QStringLiteral("Bootstrap failed: 5: Input/output error\n")});
        settings->setAutoLaunchHour(7);
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());

        // The line break at the end of launchctl's message is gone.
        QCOMPARE(settings->launchAgentError(),
                 std::optional(QStringLiteral("Bootstrap failed: 5: Input/output error")));
        QVERIFY(settings->launchAgentInstalled());
        QVERIFY(settings->launchAgentLoaded());
        // The last list launchd accepted is the restored one for 06:00, not the 07:00 one it
        // refused.
        QCOMPARE(calendarOf(fixture.launchctl->bootstrappedPlist), QStringList{QStringLiteral("6:0")});
        // The error takes precedence over the loaded state, which without it would read as
        // settings.schedule.agent.loaded.
        QCOMPARE(settings->launchAgentStatusText(),
                 QStringLiteral("settings.schedule.agent.error Bootstrap failed: 5: Input/output error"));
    }

    // The start-up refresh repairs an agent of an older version only in an interactive
    // instance with automatic launch on; it always reports the agent and the wake.
    void startUpRefresh_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("autoLaunchInstance");
        QTest::addColumn<bool>("repairs");
        QTest::newRow("unattended run") << true << true << false;
        QTest::newRow("automatic launch off") << false << false << false;
        QTest::newRow("interactive, on") << true << false << true;
    }

    void startUpRefresh()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, autoLaunchInstance);
        QFETCH(bool, repairs);

        SchedulingFixture fixture;
        REQUIRE_ACCEPTED_EXECUTABLE(fixture);
        fixture.defaults.setValue(QStringLiteral("autoLaunchEnabled"), enabled);
        // The saved schedule is the placed agent's own, 06:30 on day 2, so a repair cannot come
        // from a changed time or day.
        fixture.defaults.setValue(QStringLiteral("autoLaunchHour"), 6);
        fixture.defaults.setValue(QStringLiteral("autoLaunchMinute"), 30);
        fixture.defaults.setValue(QStringLiteral("autoLaunchDays"), QVariantList{2});
        QVERIFY(fixture.placeDayValueAgent(2, 6, 30));
        // The agent's file was written directly, without a bootstrap, so the fake has to be told
        // that it is loaded.
        fixture.launchctl->loaded = true;
        // Two minutes before 06:30 on Monday, so it counts as ours.
        fixture.wake->list(QStringLiteral("wakepoweron at 6:28AM Monday"));

        const auto settings = fixture.settings(autoLaunchInstance);

        QVERIFY(settings->launchAgentInstalled());
        QVERIFY(settings->launchAgentLoaded());
        QCOMPARE(settings->launchAgentError(), std::nullopt);
        QVERIFY(settings->wakeScheduleActive());
        // Holds with automatic launch off as well: the advice to disable the wake separately
        // belongs to the act of switching off, not to start-up.
        QCOMPARE(settings->wakeScheduleError(), std::nullopt);
        const QStringList verbs = fixture.launchctl->verbs();
        // A repair has to load the rewritten agent again. Without one, launchd may just be asked
        // for its state; the set leaves open how often.
        if (repairs)
            QVERIFY2(verbs.contains(QStringLiteral("bootstrap")), qPrintable(verbs.join(QLatin1Char(' '))));
        else
            QCOMPARE(QSet<QString>(verbs.begin(), verbs.end()), QSet<QString>{QStringLiteral("print")});
    }

    // Schedule changes made in an unattended instance still run: on Linux none of them can
    // stop the run in progress.
    void changesRunInAnUnattendedInstance()
    {
        SchedulingFixture fixture;
        REQUIRE_ACCEPTED_EXECUTABLE(fixture);
        fixture.defaults.setValue(QStringLiteral("autoLaunchEnabled"), true);
        const auto settings = fixture.settings(true);
        settings->setAutoLaunchMinute(45);
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());
        QVERIFY(settings->launchAgentLoaded());
        // The hour was never saved, so the default 3 stays and only the minute changes.
        QCOMPARE(calendarOf(fixture.launchctl->bootstrappedPlist), QStringList{QStringLiteral("3:45")});
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file.
VELTRANE_GUILESS_TEST_MAIN(LiveSchedulingOperationsTest)
#include "tst_liveschedulingoperations.moc"
