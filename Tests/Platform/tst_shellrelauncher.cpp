/*
 * Checks that a relaunch leaves a shell behind which starts the program once a given process has
 * ended, and that a shell that cannot be started leaves the caller running. A long sleep plays the
 * old process, and a script that writes a marker file plays the program.
 */
#include "Platform/ShellRelauncher.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class ShellRelauncherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void relaunchStartsTheProgramAfterTheOldProcessExits()
    {
        QTemporaryDir root;
        // Quotes, a dollar sign and backticks would each change the shell command if the path were
        // not quoted properly.
        const QString folder = root.filePath(QStringLiteral("it's \"quoted\" $HOME `x`"));
        QVERIFY(QDir().mkpath(folder));
        const QString marker = root.filePath(QStringLiteral("started"));
        FakeTool program(folder, QStringLiteral("Vel'trane app"));
        QVERIFY(program.isValid());
        QVERIFY(program.setScript("printf started > " + FakeTool::shellQuote(marker) + "\n"));

        QProcess oldProcess;
        oldProcess.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(oldProcess.waitForStarted());

        bool terminated = false;
        // The last argument is the step that ends the caller; here it only sets a flag, so the
        // test lives on.
        ShellRelauncher relauncher(program.path(), oldProcess.processId(), [&] { terminated = true; });
        QVERIFY(relauncher.relaunch());
        QVERIFY(terminated);

        // While the old process lives, nothing starts.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(marker));

        oldProcess.kill();
        QVERIFY(oldProcess.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
        // Started exactly once, with no arguments.
        QCOMPARE(program.invocations(), QList<QStringList>{QStringList()});
    }

    void relaunchWithoutShellKeepsRunning()
    {
        bool terminated = false;
        ShellRelauncher relauncher(
            QStringLiteral("/bin/true"), QCoreApplication::applicationPid(), [&] { terminated = true; },
            QStringLiteral("/nonexistent/sh"));
        QVERIFY(!relauncher.relaunch());
        QVERIFY(!terminated);
    }
};

VELTRANE_GUILESS_TEST_MAIN(ShellRelauncherTest)
#include "tst_shellrelauncher.moc"
