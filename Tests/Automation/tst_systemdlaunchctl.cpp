#include "Automation/LaunchAgentPropertyList.h"
#include "Automation/POSIXSchedulingFileStore.h"
#include "Automation/SchedulingEnvironment.h"
#include "Automation/SchedulingService.h"
#include "Automation/SchedulingServiceError.h"
#include "Automation/SystemdLaunchctl.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString label = QStringLiteral("com.brenhold.veltrane");

// A file that can't be opened gives an empty array, just like an empty file, so tests that depend
// on a file being absent ask QFile::exists() instead.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders, replaces any earlier content and sets the mode with chmod(), so the
// umask has no say in it. The result is true only if the open, the complete write and the chmod()
// all succeeded; a failed mkpath() shows up as a failed open.
bool writeFile(const QString& path, const QByteArray& bytes, int mode = 0644)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    file.close();
    return written && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The lines of `text` that start with `prefix`, in order.
QStringList linesStartingWith(const QByteArray& text, const QString& prefix)
{
    QStringList found;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            found.append(line);
    return found;
}

// A temporary unit and state folder and a fake systemctl that keeps whether the timer is
// active in a flag file: `enable --now` sets it, `disable --now` clears it.
struct Fixture
{
    // Members are initialised in the order of declaration and the paths below are built from this
    // folder, so it has to stay ahead of them. Its destructor deletes the folder with everything
    // the test wrote.
    QTemporaryDir root;
    FakeTool systemctl{QStringLiteral("systemctl")};
    QString unitDirectory = root.path() + QStringLiteral("/config/systemd/user");
    QString stateDirectory = root.path() + QStringLiteral("/state/veltrane");
    QString activeFlag = root.path() + QStringLiteral("/timer-active");
    // A fixed number, so that rows with a literal `gui/501/` name this fixture's own domain
    // whoever runs the tests. launchctl() reads it at each call, which lets a test assign another
    // value before its first command.
    uid_t uid = 501;

    Fixture() { managerRuns(); }

    // In the script `$2` is the verb, because `$1` is --user, and `$3` is either --now or the unit
    // name. `enable --now x.timer` therefore creates the flag file, while `enable x.timer` leaves
    // it alone. is-active answers from that file, with exit status 3 when it is absent. Verbs
    // without a branch, such as daemon-reload, just succeed.
    void managerRuns()
    {
        const QByteArray flag = FakeTool::shellQuote(activeFlag);
        systemctl.setScript("case \"$2\" in\n"
                            "is-active) if [ -e "
                            + flag
                            + " ]; then echo active; exit 0; fi; echo inactive; exit 3;;\n"
                              "enable) if [ \"$3\" = --now ]; then : > "
                            + flag
                            + "; fi;;\n"
                              "disable) if [ \"$3\" = --now ]; then rm -f "
                            + flag
                            + "; fi;;\n"
                              "esac\nexit 0\n");
    }
    // From here on systemctl fails with this text whatever it is asked. The flag file stays as it
    // was, and managerRuns() puts the working script back.
    void managerUnreachable() { systemctl.respond({}, "Failed to connect to bus: No medium found\n", 1); }

    // Builds a new object for each command, as if each were a separate launchctl process. What one
    // command leaves for the next has to be in the unit folder, the state folder or the fake
    // systemctl's flag file.
    SystemdLaunchctl launchctl() const
    {
        return SystemdLaunchctl(systemctl.path(), unitDirectory, stateDirectory, uid);
    }
    SchedulingProcessResult run(const QStringList& arguments) const { return launchctl().run(arguments); }

    QString servicePath() const { return unitDirectory + QLatin1Char('/') + label + QStringLiteral(".service"); }
    QString timerPath() const { return unitDirectory + QLatin1Char('/') + label + QStringLiteral(".timer"); }
    // print, bootout, enable and disable take this form, here `gui/501/com.brenhold.veltrane`;
    // bootstrap and print-disabled take the bare domain below.
    QString target() const { return QStringLiteral("gui/%1/%2").arg(uid).arg(label); }
    QString domain() const { return QStringLiteral("gui/%1").arg(uid); }

    // The property list the application writes for `program`, placed in the fixture.
    QString plistFor(const QString& program, const QSet<int>& days = {1, 3, 7}, int hour = 6, int minute = 30) const
    {
        SchedulingEnvironment environment;
        environment.ownerUID = uid;
        // The log paths in the property list derive from this home folder, so
        // bootstrapWritesUnitsAndStartsTimer() expects them below `home` in the fixture's root.
        environment.homeDirectory = root.path() + QStringLiteral("/home");
        ValidatedConfiguration configuration;
        configuration.identity = SchedulingService::derivedIdentity(environment);
        configuration.executablePath = program;
        configuration.hour = hour;
        configuration.minute = minute;
        configuration.days = days;
        // The same path is used each time, so a later call replaces the earlier property list.
        const QString path = root.path() + QStringLiteral("/agent.plist");
        writeFile(path, LaunchAgentPropertyList::propertyListData(configuration));
        return path;
    }

    SchedulingProcessResult
    bootstrap(const QString& program = QStringLiteral("/opt/Veltrane.app/Contents/MacOS/Veltrane"),
              const QSet<int>& days = {1, 3, 7}) const
    {
        return run({QStringLiteral("bootstrap"), domain(), plistFor(program, days)});
    }

    // The systemctl calls made so far, each without the leading --user.
    QList<QStringList> calls() const
    {
        // Filters the recorded calls so that tests can compare them without repeating --user. A
        // call that lacks the option gets a marker word in front and can't equal an expected call,
        // so forgetting --user fails the comparison. value(0) gives an empty string for a call
        // without arguments, where at(0) would be out of range.
        QList<QStringList> found;
        for (QStringList call : systemctl.invocations()) {
            if (call.value(0) == QLatin1String("--user"))
                call.removeFirst();
            else
                call.prepend(QStringLiteral("<no --user>"));
            found.append(call);
        }
        return found;
    }
};

using Calls = QList<QStringList>;

// Runs the launch-agent transactions against the stand-in in this process.
class StandInRunner final : public SchedulingProcessRunning
{
public:
    // Keeps only a reference, so the fixture must outlive the runner and everything that shares
    // it. In return the runner sees later changes, such as managerUnreachable().
    explicit StandInRunner(const Fixture& fixture) : m_fixture(fixture) {}
    SchedulingProcessResult run(const QString&, const QStringList& arguments, double) const override
    {
        return m_fixture.run(arguments);
    }

private:
    const Fixture& m_fixture;
};

} // namespace

// Fixtures are local to a slot call, so each test and each data row starts with empty folders and
// no recorded calls, and the slots don't depend on their order.
class TestSystemdLaunchctl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void calendarLines_data()
    {
        QTest::addColumn<QSet<int>>("days");
        QTest::addColumn<QStringList>("expected");
        // The application counts days from 1 for Sunday, so 1, 3 and 7 are Sunday, Tuesday and
        // Saturday. A QSet has no order of its own, yet the lines are expected in weekday order,
        // one for each day.
        QTest::newRow("Sunday, Tuesday, Saturday") << QSet<int>{1, 3, 7}
                                                   << QStringList{QStringLiteral("OnCalendar=Sun *-*-* 06:30:00"),
                                                                  QStringLiteral("OnCalendar=Tue *-*-* 06:30:00"),
                                                                  QStringLiteral("OnCalendar=Sat *-*-* 06:30:00")};
        // An empty set doesn't mean "no day": it gives a single line without a weekday, which
        // systemd matches daily.
        QTest::newRow("every day") << QSet<int>{} << QStringList{QStringLiteral("OnCalendar=*-*-* 06:30:00")};
    }
    void calendarLines()
    {
        QFETCH(QSet<int>, days);
        QFETCH(QStringList, expected);
        Fixture fixture;
        const SchedulingProcessResult result = fixture.bootstrap(QStringLiteral("/opt/V.app/Contents/MacOS/V"), days);
        QCOMPARE(result.standardError, QString());
        QCOMPARE(result.status, 0);
        const QByteArray timer = readAll(fixture.timerPath());
        QCOMPARE(linesStartingWith(timer, QStringLiteral("OnCalendar=")), expected);
        // Left to its defaults, systemd may delay a timer by up to a minute, hence AccuracySec.
        // Persistent=false means that a time missed while the timer was inactive isn't made up
        // later. The added line end keeps a longer value, such as `1s` followed by more text, from
        // matching.
        for (const QString& line :
             {QStringLiteral("AccuracySec=1s"), QStringLiteral("Persistent=false"),
              QStringLiteral("WantedBy=timers.target"), QStringLiteral("Unit=") + label + QStringLiteral(".service")})
            QVERIFY2(timer.contains((line + QLatin1Char('\n')).toUtf8()), qPrintable(line));
        // The marker has to be the whole first line. foreignUnitsAreLeftAlone() covers what
        // happens to a file that lacks it.
        QVERIFY(timer.startsWith(QByteArray(SystemdLaunchctl::unitMarker) + '\n'));

        // The text checks above come first because QSKIP leaves the function, so they count even
        // on a machine without systemd.
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty())
            QSKIP("systemd-analyze is not installed; the calendar lines were checked as text only");
        for (const QString& line : expected) {
            QProcess process;
            // mid() cuts off the key, so systemd gets only the expression, for example `Sun *-*-*
            // 06:30:00`. It exits with an error if it can't parse it.
            process.start(analyze, {QStringLiteral("calendar"), line.mid(int(qstrlen("OnCalendar=")))});
            // The exit code has a meaning only once the process has ended, so the wait must come
            // first.
            QVERIFY(process.waitForFinished(30000));
            QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        }
    }

    // calendarLine() counts differently from the day sets in the fixture: Sunday is 0 or 7 here,
    // as in launchd's Weekday key, while in a day set 1 is Sunday and 7 is Saturday. Passing a day
    // of the set straight on would move each timer by a day. Without a weekday the expression
    // starts at the date part, and hour and minute are padded to two digits.
    void weekdaySevenIsSunday()
    {
        QCOMPARE(SystemdLaunchctl::calendarLine(7, 23, 5), QStringLiteral("Sun *-*-* 23:05:00"));
        QCOMPARE(SystemdLaunchctl::calendarLine(0, 0, 0), QStringLiteral("Sun *-*-* 00:00:00"));
        QCOMPARE(SystemdLaunchctl::calendarLine(std::nullopt, 9, 7), QStringLiteral("*-*-* 09:07:00"));
    }

    void logPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("/home/ada/out.log") << QStringLiteral("/home/ada/out.log");
        QTest::newRow("space, quote, dollar")
            << QStringLiteral("/home/a d\"a/$x.log") << QStringLiteral("/home/a d\"a/$x.log");
        // systemd would replace `%h` with the home folder, so the percent sign is doubled to keep
        // it literal. The quote and the dollar in the row above need no such change in this
        // setting.
        QTest::newRow("specifier") << QStringLiteral("/home/%h/out.log") << QStringLiteral("/home/%%h/out.log");
        QTest::newRow("relative") << QStringLiteral("out.log") << QString();
        // These last three can't be written as they are: a line end would start a new line in the
        // unit, systemd strips trailing blanks, and a backslash at the end of a line joins it to
        // the next one.
        QTest::newRow("newline") << QStringLiteral("/home/a\nb.log") << QString();
        QTest::newRow("trailing space") << QStringLiteral("/home/out.log ") << QString();
        QTest::newRow("trailing backslash") << QStringLiteral("/home/out.log\\") << QString();
    }
    void logPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, written);
        // A refused path comes back as nullopt and is mapped to an empty string, which is why the
        // refusal rows expect an empty QString.
        QCOMPARE(SystemdLaunchctl::appendPath(path).value_or(QString()), written);
    }

    void liveEnvironmentCallsStandIn()
    {
        QCOMPARE(SchedulingEnvironment::live().launchctlPath,
                 QCoreApplication::applicationDirPath() + QStringLiteral("/veltrane-launchctl"));
    }

    void bootstrapWritesUnitsAndStartsTimer()
    {
        Fixture fixture;
        QCOMPARE(fixture.run({QStringLiteral("print"), fixture.target()}).status, SystemdLaunchctl::notFoundStatus);
        // The print above may have asked systemctl too, and those calls would otherwise appear in
        // the list compared below.
        fixture.systemctl.clearInvocations();

        const SchedulingProcessResult result = fixture.bootstrap();
        QCOMPARE(result.status, 0);
        // The order matters. is-active comes first, so a loaded service can be refused before its
        // files change. daemon-reload makes the manager read the new files, and only then can
        // `enable --now` link and start the timer they describe.
        QCOMPARE(fixture.calls(),
                 (Calls{{QStringLiteral("is-active"), label + QStringLiteral(".timer")},
                        {QStringLiteral("daemon-reload")},
                        {QStringLiteral("enable"), QStringLiteral("--now"), label + QStringLiteral(".timer")}}));
        const QByteArray service = readAll(fixture.servicePath());
        QVERIFY(service.startsWith(QByteArray(SystemdLaunchctl::unitMarker) + '\n'));
        const QString logs = fixture.root.path() + QStringLiteral("/home/Library/Logs/Veltrane/");
        QCOMPARE(linesStartingWith(service, QStringLiteral("ExecStart=")),
                 QStringList{QStringLiteral("ExecStart=\"/opt/Veltrane.app/Contents/MacOS/Veltrane\" --auto-launch")});
        QCOMPARE(
            linesStartingWith(service, QStringLiteral("StandardOutput=")),
            QStringList{QStringLiteral("StandardOutput=append:") + logs + QStringLiteral("launch-agent.stdout.log")});
        QCOMPARE(
            linesStartingWith(service, QStringLiteral("StandardError=")),
            QStringList{QStringLiteral("StandardError=append:") + logs + QStringLiteral("launch-agent.stderr.log")});
        // Hidden files are listed too, so a temporary file left behind under a dot name would fail
        // this. entryList() sorts by name, which puts .service before .timer.
        QCOMPARE(QDir(fixture.unitDirectory).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{label + QStringLiteral(".service"), label + QStringLiteral(".timer")}));

        // Status 0 now, because `enable --now` created the flag file that is-active looks for.
        const SchedulingProcessResult printed = fixture.run({QStringLiteral("print"), fixture.target()});
        QCOMPARE(printed.status, 0);
        // A second bootstrap of a loaded service is refused and changes nothing.
        const QByteArray timer = readAll(fixture.timerPath());
        fixture.systemctl.clearInvocations();
        const SchedulingProcessResult again = fixture.bootstrap();
        QCOMPARE(again.status, SystemdLaunchctl::failureStatus);
        QVERIFY(again.standardError.contains(QLatin1String("already loaded")));
        // Only the question whether the timer is active was asked: no reload and no start followed
        // the refusal.
        QCOMPARE(fixture.calls(), (Calls{{QStringLiteral("is-active"), label + QStringLiteral(".timer")}}));
        QCOMPARE(readAll(fixture.timerPath()), timer);
    }

    void bootoutStopsTimerAndRemovesUnits()
    {
        Fixture fixture;
        QCOMPARE(fixture.bootstrap().status, 0);
        fixture.systemctl.clearInvocations();
        const SchedulingProcessResult result = fixture.run({QStringLiteral("bootout"), fixture.target()});
        QCOMPARE(result.status, 0);
        // `disable --now` stops and unlinks the timer in one call. The reload follows it, so the
        // manager drops the removed units from memory.
        QCOMPARE(fixture.calls(),
                 (Calls{{QStringLiteral("disable"), QStringLiteral("--now"), label + QStringLiteral(".timer")},
                        {QStringLiteral("daemon-reload")}}));
        QVERIFY(!QFile::exists(fixture.servicePath()));
        QVERIFY(!QFile::exists(fixture.timerPath()));
        // Nothing left: not found, as print says too.
        const SchedulingProcessResult again = fixture.run({QStringLiteral("bootout"), fixture.target()});
        QCOMPARE(again.status, SystemdLaunchctl::notFoundStatus);
        QVERIFY(again.standardError.contains(QLatin1String("Could not find service")));
        QCOMPARE(fixture.run({QStringLiteral("print"), fixture.target()}).status, SystemdLaunchctl::notFoundStatus);
    }

    void failedStartLeavesNoUnits()
    {
        Fixture fixture;
        // is-active reports an inactive timer so that bootstrap gets as far as writing its files,
        // and enable then fails. daemon-reload matches no branch, and a `case` without a match
        // ends with status 0.
        fixture.systemctl.setScript(
            "case \"$2\" in is-active) echo inactive; exit 3;; enable) echo 'Unit is masked.' >&2; exit 1;; esac\n");
        const SchedulingProcessResult result = fixture.bootstrap();
        QCOMPARE(result.status, SystemdLaunchctl::failureStatus);
        // The text of systemctl is passed on as it came, line end included.
        QCOMPARE(result.standardError, QStringLiteral("Unit is masked.\n"));
        QVERIFY(!QFile::exists(fixture.servicePath()));
        QVERIFY(!QFile::exists(fixture.timerPath()));
        // The failed start is followed by another reload, since the manager had already been told
        // about the units that are now gone.
        QCOMPARE(fixture.calls().constLast(), QStringList{QStringLiteral("daemon-reload")});
    }

    void foreignUnitsAreLeftAlone_data()
    {
        QTest::addColumn<QString>("suffix");
        // Only one file of the pair is foreign in each row, so a check of the other one alone
        // wouldn't be enough.
        QTest::newRow("service") << QStringLiteral(".service");
        QTest::newRow("timer") << QStringLiteral(".timer");
    }
    void foreignUnitsAreLeftAlone()
    {
        QFETCH(QString, suffix);
        Fixture fixture;
        const QString path = fixture.unitDirectory + QLatin1Char('/') + label + suffix;
        const QByteArray foreign = "[Unit]\nDescription=someone else's\n";
        QVERIFY(writeFile(path, foreign));

        const SchedulingProcessResult bootstrap = fixture.bootstrap();
        QCOMPARE(bootstrap.status, SystemdLaunchctl::failureStatus);
        // The message names the file in the way, so the user can tell which unit blocks the
        // command.
        QVERIFY(bootstrap.standardError.contains(path));
        const SchedulingProcessResult bootout = fixture.run({QStringLiteral("bootout"), fixture.target()});
        QCOMPARE(bootout.status, SystemdLaunchctl::failureStatus);
        // Neither command reached systemctl, so a timer of that name belonging to someone else is
        // neither stopped nor reloaded.
        QCOMPARE(fixture.calls(), Calls{});
        QCOMPARE(readAll(path), foreign);
        // The missing half of the pair must not appear either, or bootstrap would have left a
        // partly written agent.
        QCOMPARE(QDir(fixture.unitDirectory).entryList(QDir::Files | QDir::Hidden), QStringList{label + suffix});
    }

    void programPathsRunVerbatim_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("execStart");
        const QString bundle = QStringLiteral("/opt/%1/Veltrane.app/Contents/MacOS/Veltrane");
        // In the direct form the path is the first word of the command, in quotes so that a space
        // doesn't split it.
        const QString direct = QStringLiteral("\"/opt/%1/Veltrane.app/Contents/MacOS/Veltrane\" --auto-launch");
        // systemd refuses an executable name with a quote or a backslash: /bin/sh starts those.
        const QString viaShell = QStringLiteral(
            "/bin/sh -c \"exec \\\"$$0\\\" --auto-launch\" \"/opt/%1/Veltrane.app/Contents/MacOS/Veltrane\"");
        QTest::newRow("space") << bundle.arg(QStringLiteral("my apps")) << direct.arg(QStringLiteral("my apps"));
        QTest::newRow("specifier") << bundle.arg(QStringLiteral("%h")) << direct.arg(QStringLiteral("%%h"));
        // The executable word is not searched for variables.
        QTest::newRow("variable") << bundle.arg(QStringLiteral("$HOME")) << direct.arg(QStringLiteral("$HOME"));
        // systemd first undoes its own quoting: `$$0` becomes `$0` and each `\"` a plain quote.
        // The shell then gets the script `exec "$0" --auto-launch` and the path as the argument
        // that fills `$0`. The path is thus never parsed as shell text, and exec leaves no shell
        // waiting around the program.
        QTest::newRow("quote") << bundle.arg(QStringLiteral("a\"b")) << viaShell.arg(QStringLiteral("a\\\"b"));
        QTest::newRow("single quote") << bundle.arg(QStringLiteral("a'b")) << viaShell.arg(QStringLiteral("a'b"));
        // The path holds a backslash followed by the letter n, not a line end. It is written with
        // two backslashes, as systemd would otherwise turn `\n` into a line end.
        QTest::newRow("backslash") << bundle.arg(QStringLiteral("a\\nb")) << viaShell.arg(QStringLiteral("a\\\\nb"));
        // The dollar is doubled here but not in the "variable" row: behind /bin/sh the path is an
        // argument, and systemd does replace variables in arguments. So `%h $HOME '"\` is written
        // as `%%h $$HOME '\"\\`.
        QTest::newRow("all of them") << bundle.arg(QStringLiteral("%h $HOME '\"\\"))
                                     << viaShell.arg(QStringLiteral("%%h $$HOME '\\\"\\\\"));
    }
    void programPathsRunVerbatim()
    {
        QFETCH(QString, program);
        QFETCH(QString, execStart);
        Fixture fixture;
        QCOMPARE(fixture.bootstrap(program).status, 0);
        QCOMPARE(linesStartingWith(readAll(fixture.servicePath()), QStringLiteral("ExecStart=")),
                 QStringList{QStringLiteral("ExecStart=") + execStart});
    }

    void refusedAgentsWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("plist");
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        const QByteArray rest = "<key>Label</key><string>com.brenhold.veltrane</string>"
                                "<key>RunAtLoad</key><false/>"
                                "<key>StandardOutPath</key><string>/tmp/o.log</string>"
                                "<key>StandardErrorPath</key><string>/tmp/e.log</string>"
                                "<key>StartCalendarInterval</key><array><dict><key>Hour</key><integer>6</integer>"
                                "<key>Minute</key><integer>30</integer></dict></array>";
        // Puts the same property list around a given program, so that each row using it departs
        // from the common text in one place.
        const auto withProgram = [&](const QByteArray& program) {
            return head + "<key>ProgramArguments</key><array><string>" + program
                + "</string><string>--auto-launch</string></array>" + rest + "</dict></plist>";
        };
        // `&#10;` is a line end in XML. Copied into ExecStart it would break the line in two.
        QTest::newRow("newline in program") << withProgram("/opt/a&#10;b/V.app/Contents/MacOS/V");
        QTest::newRow("relative program") << withProgram("V.app/Contents/MacOS/V");
        QTest::newRow("another key") << QByteArray(
            withProgram("/opt/V").replace("</dict></plist>", "<key>KeepAlive</key><true/></dict></plist>"));
        QTest::newRow("RunAtLoad true") << QByteArray(withProgram("/opt/V").replace("<false/>", "<true/>"));
        // Hours run from 0 to 23, so 24 is the first value past the range.
        QTest::newRow("hour 24") << QByteArray(
            withProgram("/opt/V").replace("<integer>6</integer>", "<integer>24</integer>"));
        // The label becomes part of the unit's file name, so `../veltrane` would point outside the
        // unit folder.
        QTest::newRow("label with a slash")
            << QByteArray(withProgram("/opt/V").replace("com.brenhold.veltrane", "../veltrane"));
        QTest::newRow("not a property list") << QByteArray("garbage");
    }
    void refusedAgentsWriteNothing()
    {
        QFETCH(QByteArray, plist);
        Fixture fixture;
        const QString path = fixture.root.path() + QStringLiteral("/agent.plist");
        QVERIFY(writeFile(path, plist));
        const SchedulingProcessResult result = fixture.run({QStringLiteral("bootstrap"), fixture.domain(), path});
        QCOMPARE(result.status, SystemdLaunchctl::failureStatus);
        QVERIFY(result.standardError.startsWith(QLatin1String("Bootstrap failed")));
        QCOMPARE(fixture.calls(), Calls{});
        // The fixture only names this folder and doesn't create it, so its absence shows that the
        // refusal came before any preparation for writing.
        QVERIFY(!QFileInfo::exists(fixture.unitDirectory));
    }

    void otherDomainsAndBadCommandsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        // The fixture's user is 501, so `gui/0` belongs to somebody else. Status 1 stands for a
        // known verb with a target that is turned down; an unknown verb or an empty argument list
        // gives 64.
        QTest::newRow("another user's service")
            << QStringList{QStringLiteral("print"), QStringLiteral("gui/0/") + label} << 1;
        QTest::newRow("system domain") << QStringList{QStringLiteral("print-disabled"), QStringLiteral("system")} << 1;
        // Everything after the second slash would be the label, here `a/b`, which can't serve as a
        // file name.
        QTest::newRow("label with a slash")
            << QStringList{QStringLiteral("bootout"), QStringLiteral("gui/501/a/b")} << 1;
        QTest::newRow("unknown verb") << QStringList{QStringLiteral("kickstart"), QStringLiteral("gui/501/") + label}
                                      << 64;
        QTest::newRow("no arguments") << QStringList{} << 64;
    }
    void otherDomainsAndBadCommandsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        Fixture fixture;
        const SchedulingProcessResult result = fixture.run(arguments);
        QCOMPARE(result.status, status);
        QVERIFY(!result.standardError.isEmpty());
        QCOMPARE(fixture.calls(), Calls{});
    }

    void disabledServiceIsNotBootstrapped()
    {
        Fixture fixture;
        // No record has been written yet, and that counts as an empty list, not as an error.
        QCOMPARE(fixture.run({QStringLiteral("print-disabled"), fixture.domain()}).standardOutput,
                 QStringLiteral("disabled agents = {\n}\n"));
        QCOMPARE(fixture.run({QStringLiteral("disable"), fixture.target()}).status, 0);
        QCOMPARE(fixture.run({QStringLiteral("print-disabled"), fixture.domain()}).standardOutput,
                 QStringLiteral("disabled agents = {\n\t\"%1\" => disabled\n}\n").arg(label));
        const SchedulingProcessResult refused = fixture.bootstrap();
        QCOMPARE(refused.status, SystemdLaunchctl::failureStatus);
        QVERIFY(refused.standardError.contains(QLatin1String("disabled")));
        QVERIFY(!QFileInfo::exists(fixture.unitDirectory));
        // This also covers the disable command above: without a timer file there is nothing to
        // unlink, so only the record changes. The refused bootstrap didn't even ask whether the
        // timer is active.
        QCOMPARE(fixture.calls(), Calls{});

        QCOMPARE(fixture.run({QStringLiteral("enable"), fixture.target()}).status, 0);
        // Enabling keeps the label in the record with the other value; the entry isn't deleted.
        QCOMPARE(fixture.run({QStringLiteral("print-disabled"), fixture.domain()}).standardOutput,
                 QStringLiteral("disabled agents = {\n\t\"%1\" => enabled\n}\n").arg(label));
        QCOMPARE(fixture.bootstrap().status, 0);
    }

    void disableUnlinksExistingTimer()
    {
        Fixture fixture;
        QCOMPARE(fixture.bootstrap().status, 0);
        fixture.systemctl.clearInvocations();
        QCOMPARE(fixture.run({QStringLiteral("disable"), fixture.target()}).status, 0);
        QCOMPARE(fixture.run({QStringLiteral("enable"), fixture.target()}).status, 0);
        // Neither call has --now. With it, disable would stop the running timer and enable would
        // start a stopped one, while here only the link for the next login changes.
        QCOMPARE(fixture.calls(),
                 (Calls{{QStringLiteral("disable"), label + QStringLiteral(".timer")},
                        {QStringLiteral("enable"), label + QStringLiteral(".timer")}}));
        // The timer still runs: disabling only keeps it from starting at the next login.
        QCOMPARE(fixture.run({QStringLiteral("print"), fixture.target()}).status, 0);
    }

    void damagedRecordIsAnError()
    {
        Fixture fixture;
        const QString record =
            fixture.stateDirectory + QLatin1Char('/') + QLatin1String(SystemdLaunchctl::disabledRecordName);
        QVERIFY(writeFile(record, "{\"com.brenhold.veltrane\": \"yes\"}"));
        QCOMPARE(fixture.run({QStringLiteral("print-disabled"), fixture.domain()}).status,
                 SystemdLaunchctl::failureStatus);
        QCOMPARE(fixture.bootstrap().status, SystemdLaunchctl::failureStatus);
        // enable would have to rewrite the record, so it must fail too; the comparison below shows
        // that the damaged bytes were kept.
        QCOMPARE(fixture.run({QStringLiteral("enable"), fixture.target()}).status, SystemdLaunchctl::failureStatus);
        QCOMPARE(readAll(record), QByteArray("{\"com.brenhold.veltrane\": \"yes\"}"));
        QVERIFY(!QFileInfo::exists(fixture.unitDirectory));
    }

    void unreachableManagerIsReported()
    {
        Fixture fixture;
        fixture.managerUnreachable();
        // With no answer from the manager it is unknown whether the service is loaded. Both
        // commands must therefore report a failure and not notFoundStatus, which a caller could
        // take as proof that nothing is running.
        for (const QStringList& arguments : {QStringList{QStringLiteral("print"), fixture.target()},
                                             QStringList{QStringLiteral("bootout"), fixture.target()}}) {
            const SchedulingProcessResult result = fixture.run(arguments);
            QCOMPARE(result.status, SystemdLaunchctl::failureStatus);
            QCOMPARE(result.standardError, QStringLiteral("Failed to connect to bus: No medium found\n"));
        }
        // bootstrap asks for the timer's state before it writes, so the same failure stops it
        // while the unit folder doesn't exist yet.
        QCOMPARE(fixture.bootstrap().status, SystemdLaunchctl::failureStatus);
        QVERIFY(!QFileInfo::exists(fixture.unitDirectory));
    }

    void missingSystemctlIsReported()
    {
        Fixture fixture;
        // Built by hand because Fixture::launchctl() passes the fake systemctl, and here the path
        // must lead to no file.
        const SystemdLaunchctl launchctl(fixture.root.path() + QStringLiteral("/no-systemctl"), fixture.unitDirectory,
                                         fixture.stateDirectory, fixture.uid);
        const SchedulingProcessResult result = launchctl.run({QStringLiteral("print"), fixture.target()});
        QCOMPARE(result.status, SystemdLaunchctl::failureStatus);
        // Any text will do: the status alone wouldn't tell the user what went wrong.
        QVERIFY(!result.standardError.trimmed().isEmpty());
    }

    // The launch-agent transactions over the stand-in: an install loads the timer, a
    // removal leaves no unit; without a user manager the install stops before writing.
    void schedulingServiceOverStandIn()
    {
        Fixture fixture;
        fixture.uid = ::getuid();
        QTemporaryDir bundleRoot(QCoreApplication::applicationDirPath() + QStringLiteral("/stand-in-bundle-XXXXXX"));
        const QString macOS = bundleRoot.path() + QStringLiteral("/Veltrane.app/Contents/MacOS");
        QVERIFY(QDir().mkpath(macOS));
        // QTemporaryDir opens its folder to the owner alone and mkpath() depends on the umask.
        // Setting all four modes gives the executable check below the same folders on each
        // machine.
        for (const QString& folder : {bundleRoot.path(), bundleRoot.path() + QStringLiteral("/Veltrane.app"),
                                      bundleRoot.path() + QStringLiteral("/Veltrane.app/Contents"), macOS})
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        const QString executable = macOS + QStringLiteral("/Veltrane");
        QVERIFY(writeFile(executable, "#!/bin/sh\n", 0755));

        QTemporaryDir home;
        SchedulingEnvironment environment;
        environment.ownerUID = ::getuid();
        environment.homeDirectory = home.path();
        environment.expectedExecutablePath = executable;
        // The runner refers to `fixture`, which is declared earlier in this function and so is
        // destroyed after the environment.
        environment.processRunner = std::make_shared<StandInRunner>(fixture);
        environment.fileStore = std::make_shared<POSIXSchedulingFileStore>(home.path(), ::getuid());
        // Tries the executable check on its own first. If the location of the build tree makes it
        // fail, the test is skipped here and doesn't look like a fault in the install.
        try {
            environment.fileStore->validateExecutable(executable);
        } catch (const SchedulingServiceError&) {
            QSKIP("the folders above the build tree make the executable fail the store's checks");
        }
        const ValidatedIdentity identity = SchedulingService::derivedIdentity(environment);
        SchedulingConfiguration configuration;
        // Path, label, domain and service identifier are copied from the derived identity, so the
        // request agrees with what the service works out from the same environment.
        configuration.plistPath = identity.plistPath;
        configuration.appPath = executable;
        configuration.label = identity.label;
        configuration.domain = identity.domain;
        configuration.serviceIdentifier = identity.serviceIdentifier;
        configuration.hour = 6;
        configuration.minute = 30;
        configuration.days = {1, 3, 7};

        fixture.managerUnreachable();
        try {
            SchedulingService::installConfiguration(configuration, environment);
            QFAIL("the install succeeded without a user manager");
        } catch (const SchedulingServiceError& error) {
            QCOMPARE(error.kind(), SchedulingServiceError::Kind::commandFailed);
            QCOMPARE(error.message(), QStringLiteral("Failed to connect to bus: No medium found"));
        }
        // A property list left behind would make the agent look installed although it was never
        // loaded.
        QVERIFY(!QFile::exists(identity.plistPath));
        QVERIFY(!QFileInfo::exists(fixture.unitDirectory));

        fixture.managerRuns();
        SchedulingService::installConfiguration(configuration, environment);
        QVERIFY(QFile::exists(identity.plistPath));
        // One OnCalendar line for each of the three days.
        QCOMPARE(linesStartingWith(readAll(fixture.timerPath()), QStringLiteral("OnCalendar=")).size(), 3);
        const SchedulingStatusSnapshot status =
            SchedulingService::status(identity.plistPath, identity.serviceIdentifier, std::nullopt, environment);
        QVERIFY(status.installed);
        QVERIFY(status.loaded);

        // A second install replaces the agent: boot-out and bootstrap again.
        configuration.days = {2};
        // bootstrap refuses a loaded service, so this install can succeed only if the old timer is
        // booted out first. Day 2 is Monday, and the single line expected below shows that none of
        // the three earlier days survived.
        SchedulingService::installConfiguration(configuration, environment);
        QCOMPARE(linesStartingWith(readAll(fixture.timerPath()), QStringLiteral("OnCalendar=")),
                 QStringList{QStringLiteral("OnCalendar=Mon *-*-* 06:30:00")});

        SchedulingService::removeConfiguration(configuration, environment);
        QVERIFY(!QFile::exists(identity.plistPath));
        QCOMPARE(QDir(fixture.unitDirectory).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
};

// The Q_OBJECT class is declared in this .cpp file, so the output of moc has to be included after
// it.
VELTRANE_GUILESS_TEST_MAIN(TestSystemdLaunchctl)
#include "tst_systemdlaunchctl.moc"
