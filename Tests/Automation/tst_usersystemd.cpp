// The launch agent on a real systemd user manager, through the veltrane-launchctl program of
// the build tree. user-systemd.sh starts the manager in a private mount namespace with a
// temporary HOME and sets VELTRANE_USER_SYSTEMD; without it this test skips.
#include "Automation/FoundationSchedulingProcessRunner.h"
#include "Automation/POSIXSchedulingFileStore.h"
#include "Automation/SchedulingEnvironment.h"
#include "Automation/SchedulingService.h"
#include "Automation/SchedulingServiceError.h"
#include "Support/TestProgram/TestMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The unit names asked of systemctl are built from this label, while the install takes its label
// from the derived identity. The two must agree, or the checks would look at units that nobody
// installed.
const QString label = QStringLiteral("com.brenhold.veltrane");

// A file that can't be opened reads as empty. A log that doesn't exist before the first run
// therefore counts as a log without text.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// systemctl --user with `arguments`: its standard output, or a failure of the test.
QString systemctl(const QStringList& arguments, int* status = nullptr)
{
    QProcess process;
    // `--user` addresses the manager of the current user; without it the question would go to the
    // system manager, which doesn't know these units.
    process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    process.waitForFinished(60000);
    if (status != nullptr)
        *status = process.exitCode();
    // Trimming removes the final line break, so a result can be compared with a bare word such as
    // `enabled`.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Waits (up to a minute: the manager is slow under the sanitizers) until `done` holds.
template<typename Condition>
bool eventually(Condition done)
{
    QDeadlineTimer deadline(60000);
    // The condition is tested before the deadline, so it is tried at least once and a condition
    // that already holds returns without a pause.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

// Install, run and removal form one test because each step needs the state left by the one before.
// The rows share the label and the home folder, so each has to remove its units before the next
// row installs its own.
class TestUserSystemd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void installRunAndRemove_data()
    {
        // QTemporaryDir replaces the six X at the end of the name with random characters, so the
        // special characters stay in the path.
        QTest::addColumn<QString>("bundleFolder");
        QTest::newRow("plain") << QStringLiteral("live-bundle-XXXXXX");
        // Each of these means something to the unit reader; the program must still run.
        QTest::newRow("odd characters, direct") << QStringLiteral("live bundle %h $HOME-XXXXXX");
        // As the path holds it, this adds a double quote, a single quote and a backslash followed
        // by the letter n, not a line break.
        QTest::newRow("odd characters, through the shell") << QStringLiteral("live bundle %h $HOME \" ' \\n-XXXXXX");
    }
    void installRunAndRemove()
    {
        QFETCH(QString, bundleFolder);
        // Without this check the test would install units in the home folder and manager of
        // whoever runs it.
        if (qEnvironmentVariable("VELTRANE_USER_SYSTEMD") != QLatin1String("1"))
            QSKIP("runs only under user-systemd.sh, beside a user manager of its own");
        const QString standIn = qEnvironmentVariable("VELTRANE_BINARY_DIR")
            + QStringLiteral("/Veltrane.app/Contents/MacOS/")
            + QLatin1String(SchedulingEnvironment::launchctlStandInName);
        QVERIFY2(QFileInfo(standIn).isExecutable(), qPrintable(standIn));

        // A bundle-shaped program in the build tree that says what it was given on both streams.
        QTemporaryDir bundleRoot(QCoreApplication::applicationDirPath() + QLatin1Char('/') + bundleFolder);
        QVERIFY(bundleRoot.isValid());
        const QString macOS = bundleRoot.path() + QStringLiteral("/Veltrane.app/Contents/MacOS");
        QVERIFY(QDir().mkpath(macOS));
        // QTemporaryDir makes its folder for the owner only, and the modes of the others depend on
        // the umask. Setting them here gives the executable check the same folders on each
        // machine.
        for (const QString& folder : {bundleRoot.path(), bundleRoot.path() + QStringLiteral("/Veltrane.app"),
                                      bundleRoot.path() + QStringLiteral("/Veltrane.app/Contents"), macOS})
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        const QString executable = macOS + QStringLiteral("/Veltrane");
        {
            // The block closes the file before the program is started. Linux refuses to execute a
            // file that is still open for writing.
            QFile program(executable);
            QVERIFY(program.open(QIODevice::WriteOnly));
            // `$*` joins the arguments, so a start with `--auto-launch` gives "run --auto-launch"
            // on one stream and "errors of --auto-launch" on the other.
            program.write("#!/bin/sh\necho \"run $*\"\necho \"errors of $*\" >&2\n");
        }
        ::chmod(QFile::encodeName(executable).constData(), 0755);

        // Process runner and file store are the real ones; just the launchctl path points to
        // another program.
        SchedulingEnvironment environment;
        environment.ownerUID = ::getuid();
        environment.homeDirectory = QDir::homePath();
        environment.expectedExecutablePath = executable;
        environment.processRunner = std::make_shared<FoundationSchedulingProcessRunner>();
        environment.fileStore = std::make_shared<POSIXSchedulingFileStore>(environment.homeDirectory, ::getuid());
        environment.launchctlPath = standIn;
        // Trying the check on its own separates an unsuitable build location, which skips the
        // test, from a failed install, which must fail it.
        try {
            environment.fileStore->validateExecutable(executable);
        } catch (const SchedulingServiceError&) {
            QSKIP("the folders above the build tree make the program fail the executable check");
        }
        // The configuration takes its paths and names from this identity, so install, status and
        // removal all speak of the same job.
        const ValidatedIdentity identity = SchedulingService::derivedIdentity(environment);
        SchedulingConfiguration configuration;
        configuration.plistPath = identity.plistPath;
        configuration.appPath = executable;
        configuration.label = identity.label;
        configuration.domain = identity.domain;
        configuration.serviceIdentifier = identity.serviceIdentifier;
        configuration.hour = 6;
        configuration.minute = 30;
        configuration.days = {3}; // Tuesday

        try {
            SchedulingService::installConfiguration(configuration, environment);
        } catch (const SchedulingServiceError& error) {
            QFAIL(
                qPrintable(QStringLiteral("the install failed (%1): %2").arg(int(error.kind())).arg(error.message())));
        }
        // The status comes through the launchctl program, and the next check asks systemctl
        // directly, so a wrong answer of the program can't confirm itself.
        const SchedulingStatusSnapshot status =
            SchedulingService::status(identity.plistPath, identity.serviceIdentifier, std::nullopt, environment);
        QVERIFY(status.installed);
        QVERIFY(status.loaded);
        QCOMPARE(systemctl({QStringLiteral("is-enabled"), label + QStringLiteral(".timer")}),
                 QStringLiteral("enabled"));

        // "Tue 2026-12-22 06:30:00 UTC": the configured day and time, in local time.
        const QString next = systemctl({QStringLiteral("show"), QStringLiteral("--property=NextElapseUSecRealtime"),
                                        QStringLiteral("--value"), label + QStringLiteral(".timer")});
        // Just the weekday and the time are compared, since the date depends on when the test
        // runs.
        QVERIFY2(next.startsWith(QLatin1String("Tue ")) && next.contains(QLatin1String(" 06:30:00")), qPrintable(next));

        // A run: the program with --auto-launch, writing to both logs.
        // The logs stay between runs: each run appends.
        const QByteArray outputBefore = readAll(identity.standardOutputPath);
        const QByteArray errorsBefore = readAll(identity.standardErrorPath);
        int started = -1;
        // Starts the service itself rather than waiting for the timer to elapse on a Tuesday.
        systemctl({QStringLiteral("start"), label + QStringLiteral(".service")}, &started);
        QCOMPARE(started, 0);
        // The start can return before the program has written its lines. Comparing the full text,
        // not searching in it, shows that the earlier text was kept and exactly one run was added.
        QVERIFY(eventually([&] {
            return readAll(identity.standardOutputPath) == outputBefore + "run --auto-launch\n"
                && readAll(identity.standardErrorPath) == errorsBefore + "errors of --auto-launch\n";
        }));

        SchedulingService::removeConfiguration(configuration, environment);
        QVERIFY(!QFile::exists(identity.plistPath));
        const QString units = QDir::homePath() + QStringLiteral("/.config/systemd/user");
        // Just files are listed, so a subfolder that stays behind doesn't count, and a folder that
        // no longer exists gives an empty list too.
        QCOMPARE(QDir(units).entryList(QDir::Files), QStringList{});
        int active = -1;
        // systemctl exits with 0 here if the timer is active, so any other code shows that it was
        // stopped as well as deleted.
        systemctl({QStringLiteral("is-active"), label + QStringLiteral(".timer")}, &active);
        QVERIFY(active != 0);
        const SchedulingStatusSnapshot after =
            SchedulingService::status(identity.plistPath, identity.serviceIdentifier, std::nullopt, environment);
        QVERIFY(!after.installed);
        QVERIFY(!after.loaded);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestUserSystemd)
#include "tst_usersystemd.moc"
