/*
 * Checks the text that SystemdPmset gives for `pmset -g sched` when the wake schedule lives in a
 * systemd timer. The answer rests on two inputs, what systemctl says of the timer and the calendar
 * in the unit file, so a test sets up the script and the file before it calls `run`. The answer
 * then goes through PmsetScheduleText or WakeScheduler, which read it as they would read pmset's
 * own. One test lets PolkitWakePrivilegedRunner write the unit first, which ties the writing side
 * to the reading side.
 */
#include "Automation/FoundationSchedulingProcessRunner.h"
#include "Automation/PmsetScheduleText.h"
#include "Automation/PolkitWakePrivilegedRunner.h"
#include "Automation/SystemWakeTimer.h"
#include "Automation/SystemdPmset.h"
#include "Automation/WakeScheduler.h"
#include "Support/Doubles/ScriptedSchedulingProcessRunner.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/TestProgram/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// A runner that answers pmset from the stand-in, as veltrane-pmset would.
std::shared_ptr<ScriptedSchedulingProcessRunner> pmsetAnswering(const SystemdPmset& pmset)
{
    // The lambda keeps a reference to `pmset`, so the SystemdPmset must outlive the runner and the
    // environment that holds it. Only the arguments are passed on; the program path of the call
    // plays no part in the answer.
    auto runner = std::make_shared<ScriptedSchedulingProcessRunner>();
    runner->respond = [&pmset](const ScriptedSchedulingProcessRunner::Call& call) { return pmset.run(call.arguments); };
    return runner;
}

// Uses the unit name that SystemWakeTimer defines. The result is false if the file can't be opened
// or not all bytes were taken. The QFile closes on return, so the text is on disk before the
// caller goes on.
bool writeTimer(const QTemporaryDir& units, const QByteArray& text)
{
    QFile file(units.filePath(QString::fromLatin1(SystemWakeTimer::timerName)));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The calendar is inserted as it is. A value with a line break can therefore bring a second
// OnCalendar line into the [Timer] section, which the "two calendars" row makes use of.
QByteArray timerWith(const QByteArray& calendar)
{
    return QByteArray(SystemWakeTimer::unitMarker) + "\n[Timer]\nOnCalendar=" + calendar
        + "\nWakeSystem=true\n\n[Install]\nWantedBy=timers.target\n";
}

} // namespace

// Fake tools and unit folders are local to each test, so no test depends on what another left
// behind.
class SystemdPmsetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // `pmset -g sched` in pmset's own words, from what systemctl says of the timer and the
    // calendar in its unit.
    void schedule_data()
    {
        // `systemctl` is the shell script that the fake tool runs. An empty `timer` means that no
        // unit file is written, and `scheduled` says whether the output must list a repeating
        // wake.
        QTest::addColumn<QByteArray>("systemctl");
        QTest::addColumn<QByteArray>("timer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("scheduled");

        const QByteArray enabled = "echo enabled\n";
        const auto repeating = [](const char* line) {
            return QStringLiteral("Repeating power events:\n  %1\n").arg(QLatin1String(line));
        };
        const QString none = QStringLiteral("No scheduled events.\n");
        QTest::newRow("weekdays") << enabled << timerWith("Mon,Tue,Wed,Thu,Fri *-*-* 06:28:00") << 0
                                  << repeating("wakepoweron at 6:28AM weekdays only") << true;
        // 23:58 becomes 11:58PM, and the two days are named as a group although Sunday comes first
        // in the calendar.
        QTest::newRow("weekends, late") << enabled << timerWith("Sun,Sat *-*-* 23:58:00") << 0
                                        << repeating("wakepoweron at 11:58PM weekends only") << true;
        QTest::newRow("every day") << enabled << timerWith("Mon,Tue,Wed,Thu,Fri,Sat,Sun *-*-* 05:59:00") << 0
                                   << repeating("wakepoweron at 5:59AM every day") << true;
        // Noon keeps its 12 and turns to PM, while hour 0 in the next row is written as 12 with
        // AM: 00:05 gives 12:05AM.
        QTest::newRow("one day at noon") << enabled << timerWith("Sat *-*-* 12:00:00") << 0
                                         << repeating("wakepoweron at 12:00PM Saturday") << true;
        QTest::newRow("some days after midnight") << enabled << timerWith("Mon,Wed *-*-* 00:05:00") << 0
                                                  << repeating("wakepoweron at 12:05AM Some days") << true;
        // The tool exits with 1 here, yet the expected status is 0: a disabled timer is a valid
        // answer, not a failed query.
        QTest::newRow("disabled") << QByteArray("echo disabled\nexit 1\n") << timerWith("Sat *-*-* 12:00:00") << 0
                                  << none << false;
        QTest::newRow("no unit") << QByteArray("echo not-found\nexit 1\n") << QByteArray() << 0 << none << false;
        // Exit code and empty standard output are the same as in the row below, but this row means
        // "nothing scheduled" and that one a failure. They differ in the message and in the
        // presence of a unit file.
        QTest::newRow("no unit, older systemctl")
            << QByteArray("echo 'Failed to get unit file state for veltrane-wake.timer: No such file or directory' "
                          ">&2\nexit 1\n")
            << QByteArray() << 0 << none << false;
        QTest::newRow("systemctl failing")
            << QByteArray("echo 'System has not been booted with systemd as init system (PID 1).' >&2\nexit 1\n")
            << timerWith("Sat *-*-* 12:00:00") << 1 << QString() << false;
        // With the timer enabled but no calendar to read, "No scheduled events." would be a false
        // answer, so the query has to fail.
        QTest::newRow("enabled without a unit file") << enabled << QByteArray() << 1 << QString() << false;
        // systemd accepts `daily`, but it isn't the form with a day list and a time that the other
        // rows use, so it is reported as a failure rather than translated.
        QTest::newRow("enabled with a calendar of someone else")
            << enabled << timerWith("daily") << 1 << QString() << false;
        QTest::newRow("two calendars") << enabled << timerWith("Sat *-*-* 12:00:00\nOnCalendar=Sun *-*-* 12:00:00") << 1
                                       << QString() << false;
    }

    void schedule()
    {
        QFETCH(QByteArray, systemctl);
        QFETCH(QByteArray, timer);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(bool, scheduled);

        FakeTool tool(QStringLiteral("systemctl"));
        QVERIFY(tool.setScript(systemctl));
        QTemporaryDir units;
        // An absent file and an empty file are different states, so an empty column leaves the
        // folder empty.
        if (!timer.isEmpty())
            QVERIFY(writeTimer(units, timer));
        const SystemdPmset pmset(tool.path(), units.path());

        const SchedulingProcessResult result = pmset.run({QStringLiteral("-g"), QStringLiteral("sched")});
        QCOMPARE(result.status, status);
        QCOMPARE(result.standardOutput, output);
        QCOMPARE(result.standardError.isEmpty(), status == 0);
        // The whole list of calls is compared, so a second question to systemctl or another unit
        // name fails the test.
        const QList<QStringList> asked{{QStringLiteral("is-enabled"), QStringLiteral("veltrane-wake.timer")}};
        QCOMPARE(tool.invocations(), asked);

        // The wake query reads the answer as it reads pmset's: the timer's own days and time
        // are the wake it lists.
        QCOMPARE(PmsetScheduleText::listsRepeatingWake(result.standardOutput), scheduled);
        // The expected days and time come from the unit text itself. `onCalendar` is dereferenced
        // without a check, which holds because the scheduled rows each carry a calendar line.
        if (scheduled) {
            const std::optional<WakeScheduler::WakeTimes> times =
                SystemWakeTimer::parseCalendar(*SystemWakeTimer::onCalendar(timer));
            QVERIFY(times);
            QVERIFY(PmsetScheduleText::listsRepeatingWakeAt(result.standardOutput, times->days, times->hour,
                                                            times->minute));
            // A time two minutes off must not match. The remainder keeps the minute in range: 28
            // gives 30, and 58 gives 0 with the hour left as it was.
            QVERIFY(!PmsetScheduleText::listsRepeatingWakeAt(result.standardOutput, times->days, times->hour,
                                                             (times->minute + 2) % 60));
        }
    }

    // The wake query over the stand-in: the timer written for a 06:30 weekday launch is
    // that launch's wake, and no other launch's.
    void wakeQueryReadsTheStandIn()
    {
        FakeTool tool(QStringLiteral("systemctl"));
        QVERIFY(tool.setScript("echo enabled\n"));
        QTemporaryDir units;
        QVERIFY(writeTimer(units, timerWith("Mon,Tue,Wed,Thu,Fri *-*-* 06:28:00")));
        const SystemdPmset pmset(tool.path(), units.path());
        ToolPaths tools;
        tools.pmset = QStringLiteral("/opt/Veltrane/veltrane-pmset");
        // The query sets nothing, so the privileged runner can be null. The pmset path is never
        // started either, because the scripted runner answers in its place.
        const WakeSchedulerEnvironment environment{pmsetAnswering(pmset), nullptr, tools};
        // Days count from Sunday as 1, so 2 to 6 are Monday to Friday. A 06:30 launch wakes two
        // minutes earlier, at the 06:28 of the timer.
        QVERIFY(WakeScheduler::isScheduled(environment, 6, 30, {2, 3, 4, 5, 6}));
        QCOMPARE(WakeScheduler::listedWake(environment, 7, 30, {2, 3, 4, 5, 6}), WakeScheduler::ListedWake::another);
        // An empty day set means every day. The time fits, but the timer covers five days, so the
        // wake belongs to another schedule.
        QCOMPARE(WakeScheduler::listedWake(environment, 6, 30, {}), WakeScheduler::ListedWake::another);
    }

    void otherCommandsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-g repeat") << QStringList{QStringLiteral("-g"), QStringLiteral("repeat")};
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("repeat cancel") << QStringList{QStringLiteral("repeat"), QStringLiteral("cancel")};
    }

    void otherCommandsAreRefused()
    {
        QFETCH(QStringList, arguments);
        FakeTool tool(QStringLiteral("systemctl"));
        // Neither a script nor a unit folder is prepared: the arguments must be refused before
        // systemctl or the timer file is consulted.
        const SystemdPmset pmset(tool.path(), QStringLiteral("/nonexistent"));
        const SchedulingProcessResult result = pmset.run(arguments);
        QCOMPARE(result.status, SystemdPmset::failureStatus);
        QCOMPARE(result.standardError, QStringLiteral("pmset: unhandled argument\n"));
        QCOMPARE(tool.invocationCount(), 0);
    }

    // What the privileged runner writes, the stand-in reads back as the same schedule.
    void readsWhatTheRunnerWrote()
    {
        FakeTool pkexec(QStringLiteral("pkexec"));
        FakeTool shell(QStringLiteral("sh"));
        FakeTool systemctl(QStringLiteral("systemctl"));
        // Hands its arguments to the real shell, so the commands of the runner are carried out and
        // the unit file is really written.
        QVERIFY(shell.setScript("exec /bin/sh \"$@\"\n"));
        // Prints `enabled` only for is-enabled and exits with 0 for every subcommand, so the
        // runner's other calls succeed without reaching a real manager.
        QVERIFY(systemctl.setScript("[ \"$1\" = is-enabled ] && echo enabled\nexit 0\n"));
        QTemporaryDir units;
        PolkitWakePrivilegedRunner::System system;
        system.pkexec = pkexec.path();
        system.shell = shell.path();
        system.systemctl = systemctl.path();
        system.unitDirectory = units.path();
        // The temporary folders belong to the user who runs the test, so that user is named as
        // owner and no root account is needed.
        system.trustedOwner = ::getuid();
        system.runsAsRoot = true;
        const PolkitWakePrivilegedRunner runner(std::make_shared<FoundationSchedulingProcessRunner>(), 30, system);
        const WakeScheduler::WakeTimes times = WakeScheduler::dayCodes(6, 30, {2, 3, 4, 5, 6});
        runner.setRepeatSchedule(times.days, times.hour, times.minute);

        const SystemdPmset pmset(systemctl.path(), units.path());
        QCOMPARE(pmset.run({QStringLiteral("-g"), QStringLiteral("sched")}).standardOutput,
                 QStringLiteral("Repeating power events:\n  wakepoweron at 6:28AM weekdays only\n"));
    }

    // The Linux wake schedule is found where the live environment looks for it.
    void liveEnvironmentUsesTheStandIn()
    {
        const WakeSchedulerEnvironment environment = WakeSchedulerEnvironment::live();
        QVERIFY(environment.processRunner);
        // The cast works on the raw pointer, so a null runner or one of another type gives null
        // and fails the check instead of throwing.
        QVERIFY(dynamic_cast<const PolkitWakePrivilegedRunner*>(environment.privilegedRunner.get()));
        QCOMPARE(environment.tools.pmset, QCoreApplication::applicationDirPath() + QStringLiteral("/veltrane-pmset"));
    }
};

VELTRANE_GUILESS_TEST_MAIN(SystemdPmsetTest)
#include "tst_systemdpmset.moc"
