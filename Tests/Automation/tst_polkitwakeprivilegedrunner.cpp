/*
 * Checks how a wake schedule becomes a systemd service and timer, and how failures on the way come
 * back as wake schedule errors. Some tests use a scripted process runner and look at the command
 * that would be started; the others run the real script through FakeSystem, with fake tools and a
 * temporary unit folder, and look at the files and systemctl calls it leaves. Both usually go
 * through setFor(), which turns a launch time into a wake time, and setSchedule(), which turns a
 * thrown error into a value to compare.
 */
#include "Automation/FoundationSchedulingProcessRunner.h"
#include "Automation/PolkitWakePrivilegedRunner.h"
#include "Automation/SystemWakeTimer.h"
#include "Automation/WakeScheduler.h"
#include "Automation/WakeSchedulerError.h"
#include "Support/Doubles/ScriptedSchedulingProcessRunner.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Both units begin with this line. The unit in foreignUnitIsLeftAlone lacks it and is neither
// replaced nor removed.
const QString marker = QString::fromLatin1(SystemWakeTimer::unitMarker);

// Compared byte for byte with the file the script writes, so a change to the script's text has to
// be made here too.
QByteArray serviceUnit()
{
    return (marker
            + QStringLiteral("\n[Unit]\nDescription=Wake the computer before a scheduled Veltrane run\n\n"
                             "[Service]\nType=oneshot\nExecStart=/bin/true\n"))
        .toUtf8();
}

// WakeSystem lets the timer resume a suspended computer. AccuracySec narrows systemd's default
// window of one minute, which would take up a good part of the two minutes before the launch.
QByteArray timerUnit(const QString& calendar)
{
    // arg() applies to the literal alone, so the marker is never searched for a placeholder.
    return (marker
            + QStringLiteral("\n[Unit]\nDescription=Wake the computer before a scheduled Veltrane run\n\n"
                             "[Timer]\nOnCalendar=%1\nWakeSystem=true\nAccuracySec=1s\n\n"
                             "[Install]\nWantedBy=timers.target\n")
                  .arg(calendar))
        .toUtf8();
}

// An unreadable file gives a text of its own, so it cannot be mistaken for an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// How a privileged call ended: nothing (it succeeded) or the error it threw.
std::optional<WakeSchedulerError> setSchedule(const WakePrivilegedOperationRunning& runner,
                                              const std::optional<QList<WakeDayCode>>& days, int hour, int minute)
{
    // Catches the wake schedule's own error type alone; another exception leaves the helper and
    // fails the test.
    try {
        runner.setRepeatSchedule(days, hour, minute);
    } catch (const WakeSchedulerError& error) {
        return error;
    }
    return std::nullopt;
}

std::optional<WakeSchedulerError> setFor(const WakePrivilegedOperationRunning& runner, int hour, int minute,
                                         const QSet<int>& weekdays)
{
    // Takes the launch time and passes on the wake time: 06:30 becomes 06:28 on the same days,
    // while 00:00 on day 1, Sunday, becomes 23:58 on Saturday. An empty set means every day.
    const WakeScheduler::WakeTimes times = WakeScheduler::dayCodes(hour, minute, weekdays);
    return setSchedule(runner, times.days, times.hour, times.minute);
}

// A fake system: pkexec runs what it is given (dropping its option), a shell of the user's
// own that runs /bin/sh, a recording systemctl and a temporary unit folder. Every program
// belongs to the user running the test, who stands in for root.
struct FakeSystem
{
    FakeSystem()
    {
        // exec replaces the fake with the command it was given, so the script's exit status and
        // messages reach the runner as if they were pkexec's.
        pkexec.setScript("[ \"$1\" = --disable-internal-agent ] && shift\nexec \"$@\"\n");
        shell.setScript("exec /bin/sh \"$@\"\n");
    }

    PolkitWakePrivilegedRunner::System system(bool runsAsRoot = false) const
    {
        PolkitWakePrivilegedRunner::System system;
        system.pkexec = pkexec.path();
        system.shell = shell.path();
        system.systemctl = systemctl.path();
        system.unitDirectory = units.path();
        // The fake tools are files of the test's user, so that user has to be the accepted owner.
        system.trustedOwner = ::getuid();
        // When true, the runner starts the shell directly and leaves pkexec out.
        system.runsAsRoot = runsAsRoot;
        return system;
    }

    // Starts real processes, with the limit in seconds. The runner knows the tools by their paths,
    // so the FakeSystem has to outlive its use.
    PolkitWakePrivilegedRunner runner(double timeout = 30, bool runsAsRoot = false) const
    {
        return PolkitWakePrivilegedRunner(std::make_shared<FoundationSchedulingProcessRunner>(), timeout,
                                          system(runsAsRoot));
    }

    QStringList unitFolder() const
    {
        // Hidden and special files are listed too, so a temporary file left behind by the script
        // would show up. Sorting by name makes the result comparable with ourUnits.
        return QDir(units.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QString unitPath(const char* name) const { return units.filePath(QString::fromLatin1(name)); }

    FakeTool pkexec{QStringLiteral("pkexec")};
    FakeTool shell{QStringLiteral("sh")};
    FakeTool systemctl{QStringLiteral("systemctl")};
    // Deleted together with its contents when the FakeSystem ends.
    QTemporaryDir units;
};

// In the order of unitFolder(), by name, so the service comes before the timer.
const QStringList ourUnits{QStringLiteral("veltrane-wake.service"), QStringLiteral("veltrane-wake.timer")};

} // namespace

class PolkitWakePrivilegedRunnerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // The launch schedule becomes a systemd calendar two minutes earlier, day names in the
    // order of the day codes; systemd itself reads it as the same days and time.
    void calendarOfTheSchedule_data()
    {
        // The first three columns are the launch schedule, with Sunday as day 1; the last two are
        // what systemd should make of the calendar text.
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QList<int>>("weekdays");
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QStringList>("elapseDays");
        QTest::addColumn<QString>("elapseTime");

        const QStringList weekdays{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                   QStringLiteral("Thu"), QStringLiteral("Fri")};
        const QStringList week = weekdays + QStringList{QStringLiteral("Sat"), QStringLiteral("Sun")};
        QTest::newRow("weekdays at 06:30")
            << 6 << 30 << QList<int>{2, 3, 4, 5, 6} << QStringLiteral("Mon,Tue,Wed,Thu,Fri *-*-* 06:28:00") << weekdays
            << QStringLiteral("06:28:00");
        // Two minutes before midnight falls on the day before, so the day has to move along with
        // the time.
        QTest::newRow("Sunday at 00:00 wakes on Saturday")
            << 0 << 0 << QList<int>{1} << QStringLiteral("Sat *-*-* 23:58:00") << QStringList{QStringLiteral("Sat")}
            << QStringLiteral("23:58:00");
        // Without named days the list starts with Monday. The time crosses an hour: 06:01 becomes
        // 05:59.
        QTest::newRow("every day at 06:01")
            << 6 << 1 << QList<int>() << QStringLiteral("Mon,Tue,Wed,Thu,Fri,Sat,Sun *-*-* 05:59:00") << week
            << QStringLiteral("05:59:00");
        // The same week as in the row above, but named days are written in the order of their
        // numbers, which starts with Sunday.
        QTest::newRow("all seven named, Sunday first")
            << 12 << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7}
            << QStringLiteral("Sun,Mon,Tue,Wed,Thu,Fri,Sat *-*-* 11:58:00") << week << QStringLiteral("11:58:00");
        // Both days move back by one, Sunday to Saturday and Monday to Sunday. The result is
        // written in number order again, Sunday as 1 before Saturday as 7.
        QTest::newRow("Sunday and Monday at 00:01")
            << 0 << 1 << QList<int>{1, 2} << QStringLiteral("Sun,Sat *-*-* 23:59:00")
            << QStringList{QStringLiteral("Sat"), QStringLiteral("Sun")} << QStringLiteral("23:59:00");
    }

    void calendarOfTheSchedule()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QList<int>, weekdays);
        QFETCH(QString, calendar);
        QFETCH(QStringList, elapseDays);
        QFETCH(QString, elapseTime);

        // Records the command without starting it, so the script does not run in this test.
        const auto processes = std::make_shared<ScriptedSchedulingProcessRunner>();
        FakeSystem fake;
        const PolkitWakePrivilegedRunner runner(processes, 120, fake.system());
        QCOMPARE(setFor(runner, hour, minute, QSet<int>(weekdays.begin(), weekdays.end())), std::nullopt);
        QCOMPARE(processes->calls().size(), 1);
        const ScriptedSchedulingProcessRunner::Call call = processes->calls().constFirst();
        QCOMPARE(call.executablePath, fake.pkexec.path());
        // The shell and systemctl are passed by their canonical paths. After "-c" and the script,
        // a shell takes the next argument as $0, so "veltrane-wake" is the name the script's
        // messages begin with; the calendar, the unit folder and systemctl follow as $1, $2 and
        // $3.
        const QStringList expected{QStringLiteral("--disable-internal-agent"),
                                   QFileInfo(fake.shell.path()).canonicalFilePath(),
                                   QStringLiteral("-c"),
                                   PolkitWakePrivilegedRunner::script(),
                                   QStringLiteral("veltrane-wake"),
                                   calendar,
                                   fake.units.path(),
                                   QFileInfo(fake.systemctl.path()).canonicalFilePath()};
        QCOMPARE(call.arguments, expected);
        QCOMPARE(call.timeoutSeconds, 120.0);
        // The values are arguments; the script is one text whatever the schedule.
        QVERIFY(!PolkitWakePrivilegedRunner::script().contains(calendar));

        // From here on systemd itself is asked. A skip at this point comes after the checks of the
        // command, which have already passed.
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty())
            QSKIP("systemd-analyze is not installed: the calendar is not checked by systemd");
        QProcess process;
        // Seven elapses are enough to meet every day of a daily calendar; a calendar with Saturday
        // alone gives seven Saturdays.
        process.start(analyze, {QStringLiteral("calendar"), QStringLiteral("--iterations=7"), calendar});
        QVERIFY(process.waitForFinished(30000));
        const QString said = QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(process.exitCode(), 0);
        // The first elapse is printed as "Next elapse", later ones as "Iter. #2" and so on. The
        // weekday and the time are captured, and lines with another label are passed over.
        static const QRegularExpression elapse(
            QStringLiteral("(?:Next elapse|Iter\\. #\\d+): (\\w{3}) \\d{4}-\\d\\d-\\d\\d (\\d\\d:\\d\\d:\\d\\d)"));
        QSet<QString> days;
        for (auto it = elapse.globalMatch(said); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            QCOMPARE(match.captured(2), elapseTime);
            days.insert(match.captured(1));
        }
        // Compared as sets, since the first day printed depends on when the test runs. If no line
        // matched, the set is empty and the comparison fails.
        QCOMPARE(days, QSet<QString>(elapseDays.begin(), elapseDays.end()));
    }

    // The schedule lands as exactly two units, renamed into place, and the timer is
    // reloaded, enabled and restarted in that order.
    void setWritesTheUnitsAndStartsTheTimer_data()
    {
        QTest::addColumn<bool>("runsAsRoot");
        QTest::newRow("through pkexec") << false;
        QTest::newRow("already root") << true;
    }

    void setWritesTheUnitsAndStartsTheTimer()
    {
        QFETCH(bool, runsAsRoot);
        FakeSystem fake;
        const PolkitWakePrivilegedRunner runner = fake.runner(30, runsAsRoot);

        QCOMPARE(setFor(runner, 6, 30, {2, 3, 4, 5, 6}), std::nullopt);
        // Exactly these two files: nothing that was written before the renaming is left.
        QCOMPARE(fake.unitFolder(), ourUnits);
        QCOMPARE(contents(fake.unitPath(SystemWakeTimer::serviceName)), serviceUnit());
        QCOMPARE(contents(fake.unitPath(SystemWakeTimer::timerName)),
                 timerUnit(QStringLiteral("Mon,Tue,Wed,Thu,Fri *-*-* 06:28:00")));
        // This is mode 0644. Qt reports the owner's rights a second time as those of the current
        // user, who owns the file here; the mask keeps just the permission bits.
        QCOMPARE(QFile::permissions(fake.unitPath(SystemWakeTimer::timerName)) & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
                     | QFile::ReadOther);
        // systemd has to read the new files before it can enable the timer, and the restart makes
        // a timer that is already running take up the new time.
        const QList<QStringList> calls{{QStringLiteral("daemon-reload")},
                                       {QStringLiteral("enable"), QStringLiteral("veltrane-wake.timer")},
                                       {QStringLiteral("restart"), QStringLiteral("veltrane-wake.timer")}};
        QCOMPARE(fake.systemctl.invocations(), calls);
        QCOMPARE(fake.pkexec.invocationCount(), runsAsRoot ? 0 : 1);

        // A new time replaces both units in place.
        fake.systemctl.clearInvocations();
        // The units from the first call are recognised as ours and may be replaced. Sunday at
        // 00:00 gives a calendar that differs in both day and time.
        QCOMPARE(setFor(runner, 0, 0, {1}), std::nullopt);
        QCOMPARE(fake.unitFolder(), ourUnits);
        QCOMPARE(contents(fake.unitPath(SystemWakeTimer::timerName)), timerUnit(QStringLiteral("Sat *-*-* 23:58:00")));
        QCOMPARE(fake.systemctl.invocations(), calls);
    }

    // Cancelling removes our two units and nothing else, however the folder is filled.
    void cancelRemovesOnlyOurUnits()
    {
        FakeSystem fake;
        const PolkitWakePrivilegedRunner runner = fake.runner();
        QCOMPARE(setFor(runner, 6, 30, {}), std::nullopt);
        // A timer of another program, which has to survive with its contents unchanged.
        QFile other(fake.units.filePath(QStringLiteral("backup.timer")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[Timer]\nOnCalendar=daily\n");
        other.close();
        fake.systemctl.clearInvocations();

        // The query runner is null: cancelling gets by with the privileged runner alone.
        const WakeSchedulerEnvironment environment{nullptr, std::make_shared<PolkitWakePrivilegedRunner>(runner), {}};
        QCOMPARE(WakeScheduler::cancelRepeatSchedule(environment), std::nullopt);
        QCOMPARE(fake.unitFolder(), QStringList{QStringLiteral("backup.timer")});
        QCOMPARE(contents(other.fileName()), QByteArray("[Timer]\nOnCalendar=daily\n"));
        // The timer is stopped and disabled in one call; the reload afterwards makes systemd
        // forget the removed units.
        const QList<QStringList> calls{
            {QStringLiteral("disable"), QStringLiteral("--now"), QStringLiteral("veltrane-wake.timer")},
            {QStringLiteral("daemon-reload")}};
        QCOMPARE(fake.systemctl.invocations(), calls);

        // Nothing left to cancel: only the reload.
        fake.systemctl.clearInvocations();
        // Cancelling twice is not an error, and a timer that is gone is not disabled again.
        QCOMPARE(WakeScheduler::cancelRepeatSchedule(environment), std::nullopt);
        QCOMPARE(fake.systemctl.invocations(), QList<QStringList>{{QStringLiteral("daemon-reload")}});
    }

    // A unit of that name that someone else wrote is neither replaced nor removed.
    void foreignUnitIsLeftAlone_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("set") << false;
        QTest::newRow("cancel") << true;
    }

    void foreignUnitIsLeftAlone()
    {
        QFETCH(bool, cancel);
        FakeSystem fake;
        // Only the timer's name is taken; no service unit exists, so the last checks show whether
        // one was written.
        const QString path = fake.unitPath(SystemWakeTimer::timerName);
        QFile foreign(path);
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("[Timer]\nOnCalendar=hourly\n");
        foreign.close();

        const PolkitWakePrivilegedRunner runner = fake.runner();
        // No days means cancel, and the hour and minute are then just fillers.
        const std::optional<WakeSchedulerError> error =
            cancel ? setSchedule(runner, std::nullopt, 0, 0) : setFor(runner, 6, 30, {});
        QCOMPARE(error,
                 WakeSchedulerError::commandFailed(
                     QStringLiteral("veltrane-wake: %1 was not written by Veltrane; it is left alone").arg(path)));
        QCOMPARE(contents(path), QByteArray("[Timer]\nOnCalendar=hourly\n"));
        // The service is missing as well, so the refusal came before either unit was put in place.
        QCOMPARE(fake.unitFolder(), QStringList{QStringLiteral("veltrane-wake.timer")});
        // Not even a reload, since nothing has changed.
        QCOMPARE(fake.systemctl.invocationCount(), 0);
    }

    // pkexec's answers and the script's failures, read into the wake schedule's errors.
    void failuresAreRead_data()
    {
        QTest::addColumn<QByteArray>("pkexecScript");
        // Empty keeps the fake systemctl's default behaviour.
        QTest::addColumn<QByteArray>("systemctlScript");
        QTest::addColumn<WakeSchedulerError>("expected");

        // Drops pkexec's option and runs the script as usual, for the rows in which the failure
        // comes later.
        const QByteArray runs = "shift\nexec \"$@\"\n";
        // pkexec exits with 126 when the user dismisses the dialog, which counts as a
        // cancellation, not as a failed command.
        QTest::newRow("dialog dismissed")
            << QByteArray("exit 126\n") << QByteArray() << WakeSchedulerError::cancelled();
        // With 127, what pkexec wrote to its error output becomes the message, without the line
        // break at its end.
        QTest::newRow("no authentication agent")
            << QByteArray(
                   "echo 'Error executing command as another user: No authentication agent found.' >&2\nexit 127\n")
            << QByteArray()
            << WakeSchedulerError::commandFailed(
                   QStringLiteral("Error executing command as another user: No authentication agent found."));
        // The same status without a message falls back to a general text, so the error is never
        // shown empty.
        QTest::newRow("not authorized, nothing said")
            << QByteArray("exit 127\n") << QByteArray()
            << WakeSchedulerError::commandFailed(QStringLiteral("wake.error.unknown"));
        // The tool's own message comes first, then the script's line naming the step that failed.
        QTest::newRow("systemd not reachable")
            << runs << QByteArray("echo 'Failed to connect to bus: No such file or directory' >&2\nexit 1\n")
            << WakeSchedulerError::commandFailed(
                   QStringLiteral("Failed to connect to bus: No such file or directory\nveltrane-wake: systemctl "
                                  "daemon-reload failed"));
        // The script's own failures never look like pkexec's 126.
        QTest::newRow("systemctl exits 126")
            << runs << QByteArray("exit 126\n")
            << WakeSchedulerError::commandFailed(QStringLiteral("veltrane-wake: systemctl daemon-reload failed"));
        // A timer that does not start is not left enabled, where the query would list it.
        QTest::newRow("timer does not start")
            << runs
            << QByteArray("[ \"$1\" = restart ] || exit 0\necho 'Job for veltrane-wake.timer failed.' >&2\nexit 1\n")
            << WakeSchedulerError::commandFailed(
                   QStringLiteral("Job for veltrane-wake.timer failed.\nveltrane-wake: systemctl restart "
                                  "veltrane-wake.timer failed"));
        // Pads an empty text to 2000 blanks and turns them into letters, of which the first 1024
        // are kept.
        QTest::newRow("long message cut to 1024")
            << QByteArray("printf '%2000s' '' | tr ' ' E >&2\nexit 1\n") << QByteArray()
            << WakeSchedulerError::commandFailed(QString(1024, QLatin1Char('E')));
    }

    void failuresAreRead()
    {
        QFETCH(QByteArray, pkexecScript);
        QFETCH(QByteArray, systemctlScript);
        QFETCH(WakeSchedulerError, expected);

        FakeSystem fake;
        QVERIFY(fake.pkexec.setScript(pkexecScript));
        // An empty script must not be installed, as it would replace the default behaviour.
        if (!systemctlScript.isEmpty())
            QVERIFY(fake.systemctl.setScript(systemctlScript));
        QCOMPARE(setFor(fake.runner(), 6, 30, {}), expected);
        const QList<QStringList> calls = fake.systemctl.invocations();
        // A last call other than daemon-reload means that the script got as far as enabling the
        // timer. In the row where the restart fails the calls are daemon-reload, enable, restart
        // and finally disable, which undoes the enabling.
        if (!calls.isEmpty() && calls.last().first() != QLatin1String("daemon-reload"))
            QCOMPARE(calls.last(), (QStringList{QStringLiteral("disable"), QStringLiteral("veltrane-wake.timer")}));
    }

    // A pkexec that never returns (a prompt nobody answers) is killed at the limit.
    void hangIsKilledAtTheLimit()
    {
        FakeSystem fake;
        QVERIFY(fake.pkexec.respond({}, {}, 0, 60000));
        // A limit of half a second spares the test the default 30. The error is the general one
        // for a failed command, as pkexec has said nothing.
        QCOMPARE(setFor(fake.runner(0.5), 6, 30, {}),
                 WakeSchedulerError::commandFailed(QStringLiteral("settings.schedule.agent.command_failed")));
        // The fake hung before it passed the command on, so the script never ran.
        QCOMPARE(fake.systemctl.invocationCount(), 0);
    }

    // Out-of-range values fail before any tool starts.
    void invalidValuesStartNoTool_data()
    {
        QTest::addColumn<std::optional<QList<WakeDayCode>>>("days");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");

        const QList<WakeDayCode> monday{WakeDayCode::monday};
        // Hours end at 23 and minutes at 59, so this row and the next are one past the end.
        QTest::newRow("hour 24") << std::optional(monday) << 24 << 0;
        QTest::newRow("minute 60") << std::optional(monday) << 6 << 60;
        QTest::newRow("negative hour") << std::optional(monday) << -1 << 0;
        // An empty list is not the same as no list: the latter cancels the schedule, so an empty
        // one has to be refused instead of being taken for a cancellation.
        QTest::newRow("no days") << std::optional(QList<WakeDayCode>()) << 6 << 30;
    }

    void invalidValuesStartNoTool()
    {
        QFETCH(std::optional<QList<WakeDayCode>>, days);
        QFETCH(int, hour);
        QFETCH(int, minute);

        const auto processes = std::make_shared<ScriptedSchedulingProcessRunner>();
        FakeSystem fake;
        const PolkitWakePrivilegedRunner runner(processes, 120, fake.system());
        // Calls setSchedule() directly, because setFor() would first work out new times and days
        // from these values.
        QCOMPARE(setSchedule(runner, days, hour, minute), WakeSchedulerError::invalidConfiguration());
        QCOMPARE(processes->calls().size(), 0);
    }

    // The shell and systemctl run as root: one that others may change is never started.
    void untrustedProgramIsNotRunAsRoot_data()
    {
        QTest::addColumn<bool>("shell");
        // When true, the program's folder is made writable and the program itself stays as it was.
        QTest::addColumn<bool>("folder");
        QTest::newRow("systemctl writable by others") << false << false;
        QTest::newRow("shell writable by others") << true << false;
        // Whoever can write to the folder can put another program in its place, so checking the
        // file's own mode is not enough.
        QTest::newRow("systemctl in a folder writable by others") << false << true;
    }

    void untrustedProgramIsNotRunAsRoot()
    {
        QFETCH(bool, shell);
        QFETCH(bool, folder);

        FakeSystem fake;
        const QString program = shell ? fake.shell.path() : fake.systemctl.path();
        const QString target = folder ? QFileInfo(program).absolutePath() : program;
        // Adds the one permission to those already there, so the program stays executable and
        // nothing else can cause the refusal.
        QVERIFY(QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOther));
        const std::optional<WakeSchedulerError> error = setFor(fake.runner(), 6, 30, {});
        QVERIFY(error);
        QCOMPARE(error->kind(), WakeSchedulerError::Kind::commandFailed);
        // The message begins with the program's path even if its folder is at fault, so the user
        // learns which tool was refused.
        QVERIFY2(error->message().startsWith(program), qPrintable(error->message()));
        // The refusal comes before pkexec starts, so the user is not asked for a password first.
        QCOMPARE(fake.pkexec.invocationCount(), 0);
        QCOMPARE(fake.unitFolder(), QStringList());
    }
};

// As in the other test program, the class is defined in a source file, so its moc output has to be
// included here.
VELTRANE_GUILESS_TEST_MAIN(PolkitWakePrivilegedRunnerTest)
#include "tst_polkitwakeprivilegedrunner.moc"
