/*
 * Checks the shell script that puts a staged application bundle in the place of the installed one.
 * Its text is compared with a full copy, paths that cannot be quoted have to be turned down, and
 * the script is then run by a real bash on bundles in a temporary folder. There the fixture's
 * marker tells the bundles apart, "old" for the installed and "new" for the staged one; it is read
 * from a resource file and from the line that a started program logs. A fake hdiutil records its
 * calls, so nothing is really detached.
 */
#include "Support/Fixtures/FakeTool.h"
#include "Support/TestProgram/TestMain.h"
#include "Update/SwapScript.h"
#include "UpdateBundleFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads a bundle's marker (the resource the fixture writes), or "none".
QByteArray markerOf(const QString& bundle)
{
    QFile file(QDir(bundle).filePath(QStringLiteral("Contents/Resources/WhatsNew.md")));
    // The file holds "# old" and a line feed: trimming drops the line feed and mid(2) the "# ",
    // which leaves "old". A bundle that is gone gives "none" as well.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().mid(2) : QByteArray("none");
}

// The process id of a process that has ended.
qint64 finishedProcessId()
{
    QProcess process;
    process.start(QStringLiteral("/bin/true"), {});
    if (!process.waitForStarted())
        return 0;
    // Read before the wait, because QProcess reports 0 once the process has ended. The wait also
    // collects the process; until then kill -0 would still find it. A result of 0 means that it
    // could not be started.
    const qint64 id = process.processId();
    process.waitForFinished();
    return id;
}

} // namespace

class TestSwapScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textMatchesTheGoldenScript()
    {
        SwapScript script;
        // maxPolls is left at its default, which shows up as 1500 in the text: 1500 sleeps of 0.2
        // seconds make 300 seconds, the five minutes named in the script's comment.
        script.processId = 4242;
        script.staging = QStringLiteral("/Applications/.veltrane-update-UUID");
        script.mountPoint = QStringLiteral("/tmp/ipsw-update-UUID");
        script.installed = QStringLiteral("/Applications/Veltrane.app");
        script.staged = QStringLiteral("/Applications/.veltrane-update-UUID/Veltrane.app");
        script.detachTool = QStringLiteral("/usr/bin/hdiutil");
        script.relaunch = QStringLiteral("/Applications/Veltrane.app/Contents/MacOS/Veltrane");
        QVERIFY(script.isQuotable());

        // A changed quote, comment or line feed fails the comparison, and the text ends without a
        // line feed. With -T, mv takes the target as the name itself and does not move the bundle
        // into a folder of that name. The old bundle is set aside first, which is what makes
        // putting it back possible. The two endings after a failed move do not delete "$0", and
        // the rows of runsInBash expect the script to remain there.
        const QString golden = QStringLiteral(
            "#!/bin/bash\n"
            "# Wait for the app to exit. A process cannot delete the bundle it is running from.\n"
            "#\n"
            "# Bounded, because an unbounded wait is a bash process spinning until the Mac reboots if\n"
            "# the app never quits. Five minutes is far longer than a quit takes and short enough that\n"
            "# a stuck one does not become permanent. On timeout nothing is moved: the installed app is\n"
            "# left exactly as it is, which is the only safe thing to do while it may still be running.\n"
            "waited=0\n"
            "while kill -0 4242 2>/dev/null; do\n"
            "  sleep 0.2\n"
            "  waited=$((waited + 1))\n"
            "  if [ \"$waited\" -ge 1500 ]; then\n"
            "    rm -rf '/Applications/.veltrane-update-UUID'\n"
            "    '/usr/bin/hdiutil' detach '/tmp/ipsw-update-UUID' -force -quiet 2>/dev/null\n"
            "    rm -f \"$0\"\n"
            "    exit 1\n"
            "  fi\n"
            "done\n"
            "\n"
            "rm -rf '/Applications/Veltrane.app.previous'\n"
            "if ! mv -T '/Applications/Veltrane.app' '/Applications/Veltrane.app.previous'; then\n"
            "  # Nothing has changed yet, so there is nothing to undo.\n"
            "  rm -rf '/Applications/.veltrane-update-UUID'\n"
            "  '/usr/bin/hdiutil' detach '/tmp/ipsw-update-UUID' -force -quiet 2>/dev/null\n"
            "  '/Applications/Veltrane.app/Contents/MacOS/Veltrane' >/dev/null 2>&1 &\n"
            "  exit 1\n"
            "fi\n"
            "\n"
            "if ! mv -T '/Applications/.veltrane-update-UUID/Veltrane.app' '/Applications/Veltrane.app'; then\n"
            "  # Put the old one back rather than leaving the user with no app at all.\n"
            "  mv -T '/Applications/Veltrane.app.previous' '/Applications/Veltrane.app'\n"
            "  rm -rf '/Applications/.veltrane-update-UUID'\n"
            "  '/usr/bin/hdiutil' detach '/tmp/ipsw-update-UUID' -force -quiet 2>/dev/null\n"
            "  '/Applications/Veltrane.app/Contents/MacOS/Veltrane' >/dev/null 2>&1 &\n"
            "  exit 1\n"
            "fi\n"
            "\n"
            "rm -rf '/Applications/Veltrane.app.previous'\n"
            "rm -rf '/Applications/.veltrane-update-UUID'\n"
            "'/usr/bin/hdiutil' detach '/tmp/ipsw-update-UUID' -force -quiet 2>/dev/null\n"
            "'/Applications/Veltrane.app/Contents/MacOS/Veltrane' >/dev/null 2>&1 &\n"
            "rm -f \"$0\"");
        QCOMPARE(script.text(), golden);
    }

    void refusesPathsItCannotQuote_data()
    {
        QTest::addColumn<QString>("installed");
        // A single quote would end the quoted word that the script puts around each path.
        QTest::newRow("single quote") << QStringLiteral("/Applications/Tom's Veltrane.app");
        // A relative path would mean another place depending on the directory the script runs in.
        QTest::newRow("relative path") << QStringLiteral("Applications/Veltrane.app");
    }

    void refusesPathsItCannotQuote()
    {
        QFETCH(QString, installed);
        SwapScript script;
        // These paths are absolute and free of quotes, so the installed path alone decides the
        // result.
        script.staging = QStringLiteral("/a/.s");
        script.mountPoint = QStringLiteral("/tmp/m");
        script.staged = QStringLiteral("/a/.s/V.app");
        script.detachTool = QStringLiteral("/usr/bin/hdiutil");
        script.relaunch = QStringLiteral("/a/V.app/Contents/MacOS/Veltrane");
        script.installed = installed;
        QVERIFY(!script.isQuotable());
    }

    void runsInBash_data()
    {
        // The exit code is 0 only after a complete swap. The script file is deleted after a swap
        // and after a timeout, but stays after a failed move.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("installedMarker");
        QTest::addColumn<bool>("stagedRemains");
        QTest::addColumn<bool>("scriptRemains");
        QTest::addColumn<QByteArray>("launched");

        QTest::newRow("finished process: swapped")
            << "swap" << 0 << QByteArray("new") << false << false << QByteArray("new");
        // The old bundle is moved back and started again, hence "old" both as marker and in the
        // log.
        QTest::newRow("second move fails: rolled back")
            << "second move fails" << 1 << QByteArray("old") << false << true << QByteArray("old");
        // There is no installed bundle in this case, so the marker is "none", and the script's
        // attempt to start the program leaves no line in the log.
        QTest::newRow("first move fails: nothing changed")
            << "first move fails" << 1 << QByteArray("none") << false << true << QByteArray();
        // The staging folder is cleared away, but nothing is started, since the application is
        // taken to be still running.
        QTest::newRow("process still running: nothing moved")
            << "still running" << 1 << QByteArray("old") << false << false << QByteArray();
    }

    void runsInBash()
    {
        QFETCH(QString, scenario);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, installedMarker);
        QFETCH(bool, stagedRemains);
        QFETCH(bool, scriptRemains);
        QFETCH(QByteArray, launched);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Characters a shell would act on if a path reached it unquoted.
        const QString folder = root.filePath(QStringLiteral("Apps $(touch pwned) `touch pwned2` ; dir"));
        QVERIFY(QDir().mkpath(folder));
        const QString installed =
            UpdateBundles::writeBundle(folder, QStringLiteral("Veltrane.app"), QStringLiteral("Brenhold.Veltrane"),
                                       QStringLiteral("1.5.0"), "old");
        // Lies beside the installed bundle on the same file system, so each mv is a rename and not
        // a copy.
        const QString staging = QDir(folder).filePath(QStringLiteral(".veltrane-update-1"));
        const QString staged =
            UpdateBundles::writeBundle(staging, QStringLiteral("Veltrane.app"), QStringLiteral("Brenhold.Veltrane"),
                                       QStringLiteral("1.6.0"), "new");
        QVERIFY(!installed.isEmpty() && !staged.isEmpty());
        // The space in the name shows whether the path reaches the detach tool as one argument.
        const QString mountPoint = root.filePath(QStringLiteral("mount point"));
        QVERIFY(QDir().mkpath(mountPoint));
        FakeTool hdiutil(QStringLiteral("hdiutil"));
        QVERIFY(hdiutil.isValid());

        SwapScript script;
        // The test's own process outlives the script, so kill -0 keeps succeeding just as it would
        // for an application that does not quit.
        script.processId =
            scenario == QLatin1String("still running") ? QCoreApplication::applicationPid() : finishedProcessId();
        // With 0, kill -0 would ask about the script's own process group, which is alive, and the
        // script would run into its timeout.
        QVERIFY(script.processId > 0);
        script.staging = staging;
        script.mountPoint = mountPoint;
        script.installed = installed;
        script.staged = staged;
        script.detachTool = hdiutil.path();
        script.relaunch = installed + QStringLiteral("/Contents/MacOS/Veltrane");
        // Gives up after three sleeps of 0.2 seconds, about 0.6 seconds in place of five minutes.
        script.maxPolls = 3;
        QVERIFY(script.isQuotable());

        // Only the bundle goes and the staging folder stays, so the first move succeeds and the
        // second one has no source.
        if (scenario == QLatin1String("second move fails"))
            QVERIFY(QDir(staged).removeRecursively());
        // Without an installed bundle the first move has no source, and the script has to stop
        // before it touches the staged one.
        if (scenario == QLatin1String("first move fails"))
            QVERIFY(QDir(installed).removeRecursively());

        // An unquoted $0 would be split at the space, and the script would fail to delete itself.
        const QString scriptPath = root.filePath(QStringLiteral("swap $x.sh"));
        QVERIFY(UpdateBundles::writeFile(scriptPath, script.text().toUtf8(), true));
        const QString launchLog = root.filePath(QStringLiteral("launched.log"));

        QProcess bash;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The fixture's program logs only when this variable is set. It is inherited through bash
        // by the program that the script starts.
        environment.insert(QStringLiteral("VELTRANE_TEST_LAUNCH_LOG"), launchLog);
        bash.setProcessEnvironment(environment);
        bash.setWorkingDirectory(root.path());
        bash.start(QStringLiteral("/bin/bash"), {scriptPath});
        QVERIFY(bash.waitForFinished(60000));
        // Checked before the exit code, which has a meaning only after a normal exit.
        QCOMPARE(bash.exitStatus(), QProcess::NormalExit);
        QCOMPARE(bash.exitCode(), exitCode);

        QCOMPARE(markerOf(installed), installedMarker);
        // The bundle set aside must not be left over in any row: it is deleted after a swap, moved
        // back after a failed second move and never made in the other two.
        QVERIFY(!QFileInfo::exists(script.previous()));
        QCOMPARE(QFileInfo::exists(staging), stagedRemains);
        QCOMPARE(QFileInfo::exists(scriptPath), scriptRemains);
        // Each ending detaches exactly once, with the mount point as a single argument.
        QCOMPARE(hdiutil.invocations(),
                 QList<QStringList>(
                     {{QStringLiteral("detach"), mountPoint, QStringLiteral("-force"), QStringLiteral("-quiet")}}));
        // The whole log is compared, so "new" with one line feed also rules out a second start
        // that was logged by then.
        if (!launched.isEmpty()) {
            // The application is started in the background: wait for its line.
            QTRY_COMPARE_WITH_TIMEOUT(UpdateBundles::readFile(launchLog), launched + '\n', 30000);
        } else {
            // No waiting is needed: in one row there is no program to start, and the timeout
            // ending starts none.
            QVERIFY(!QFileInfo::exists(launchLog));
        }
        // The script runs in the root folder, so a path that the shell had expanded would have
        // left these files there. The application folder is looked at as well.
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("pwned"))));
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("pwned2"))));
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("pwned"))));
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestSwapScript)
#include "tst_swapscript.moc"
