/*
 * Runs runCfgutil against real child processes made from small shell scripts and checks the
 * status, the captured output and the way a run is stopped or fails to start. Its deadline is
 * measured on a manual clock that moves only when a test advances it, while the processes
 * themselves need real time, hence the waits with generous limits. The smaller parts are tested on
 * their own as well: the box that launches and stops a process, the buffer that caps output, and
 * the texts of InstallError.
 */
#include "Devices/BoundedOutputBuffer.h"
#include "Devices/InstallError.h"
#include "Devices/ProcessLaunchError.h"
#include "Devices/RunCfgutil.h"
#include "Devices/RunningProcessBox.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/UnstartableTool.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QTest>

#include <csignal>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

const QStringList listArguments{"--format", "JSON", "--timeout", "2", "list"};

QString repeated(char c, qsizetype count)
{
    return QString(count, QLatin1Char(c));
}

} // namespace

namespace QTest {
template<>
char* toString(const CfgutilRunResult& result)
{
    const auto head = [](const QString& text) {
        // Captured output can be 65536 characters long, so a failure message shows the first 40
        // and the full length, as in "…(65536)".
        return text.size() > 40 ? text.left(40) + QStringLiteral("…(%1)").arg(text.size()) : text;
    };
    // Both texts go in through one arg call. With two calls, a "%3" inside the tool's standard
    // output would itself be replaced by the error text.
    return qstrdup(QStringLiteral("status %1, out \"%2\", err \"%3\"")
                       .arg(result.status)
                       .arg(head(result.standardOutput), head(result.standardError))
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class RunCfgutilTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Runs that end by themselves; the deadline (on a clock that never moves) plays no part.
    void completedRuns_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<CfgutilRunResult>("expected");

        // A nonzero exit is an ordinary result that carries the status, not an error.
        QTest::newRow("status and both streams") << QByteArray("printf '{\"Output\":{}}'; printf 'warning' >&2; exit 3")
                                                 << CfgutilRunResult{3, "{\"Output\":{}}", "warning"};
        // The surplus 34464 bytes are dropped from the result, yet the tool still ends with status
        // 0.
        QTest::newRow("100,000 bytes keep exactly the first 65536")
            << QByteArray("head -c 100000 /dev/zero | tr '\\0' a") << CfgutilRunResult{0, repeated('a', 65536), {}};
        // Each stream is drained while the other fills: neither pipe may block the tool.
        QTest::newRow("8 MiB on each pipe at once")
            << QByteArray("head -c 8388608 /dev/zero | tr '\\0' o & head -c 8388608 /dev/zero | tr '\\0' e >&2; wait")
            << CfgutilRunResult{0, repeated('o', 65536), repeated('e', 65536)};
        // The pause splits the output into two writes, and the last has no line end and comes
        // right before the exit. Reporting the result on exit without first emptying the pipe
        // could lose it.
        QTest::newRow("output just before the exit is kept")
            << QByteArray("printf 'first\\n'; sleep 0.2; printf 'last words'; exit 1")
            << CfgutilRunResult{1, "first\nlast words", {}};
        // With an input left open and silent, cat would wait forever and the run would not end.
        QTest::newRow("standard input is empty, so cat ends at once")
            << QByteArray("exec cat") << CfgutilRunResult{0, {}, {}};
        // Octal 377 is the byte 0xFF, which cannot occur in valid UTF-8. It costs one replacement
        // character and the letters around it survive.
        QTest::newRow("an invalid byte reads as U+FFFD")
            << QByteArray("printf 'a\\377b'") << CfgutilRunResult{0, QStringLiteral("a\uFFFDb"), {}};
        // The cap splits "é": the half is dropped, the text before it stays.
        QTest::newRow("a character cut by the cap")
            << QByteArray("head -c 65535 /dev/zero | tr '\\0' a; printf '\\303\\251 more'")
            << CfgutilRunResult{0, repeated('a', 65535), {}};
    }

    void completedRuns()
    {
        QFETCH(QByteArray, script);
        QFETCH(CfgutilRunResult, expected);

        FakeTool tool(QStringLiteral("cfgutil"));
        QVERIFY(tool.setScript(script));
        const auto clock = std::make_shared<Async::ManualClock>();
        // A space, an empty string and "$HOME" would each be changed if the arguments passed
        // through a shell unquoted. The comparison with the recorded invocations shows they arrive
        // as given, in a single run.
        const QStringList arguments{"--ecid", "0x1A", "a b", "", "$HOME"};

        const auto outcome = finish(runCfgutil(tool.path(), arguments, 30s, {}, clock), 60000);

        // QVERIFY leaves the test when it fails, so these two checks must come before the value is
        // dereferenced below.
        QVERIFY(outcome->finished());
        QVERIFY(!outcome->error);
        QCOMPARE(*outcome->value, expected);
        QCOMPARE(tool.invocations(), QList<QStringList>{arguments});
    }

    // How the run is stopped ("deadline" at 0.2 s, "cancel" while it runs, "cancelled" before
    // the start), the tool's prologue and body, the grace, and the status it ends with.
    void stoppedRuns_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QByteArray>("prologue");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("graceMs");
        QTest::addColumn<CfgutilRunResult>("expected");

        // A run ended by a signal has the signal number as its status and keeps what was printed
        // before. The exec matters: sleep takes the place of the shell, so the signal reaches it,
        // and no child is left holding the pipes open.
        QTest::newRow("deadline") << "deadline" << QByteArray() << QByteArray("printf before; exec sleep 5") << 5000
                                  << CfgutilRunResult{SIGTERM, "before", {}};
        QTest::newRow("cancel") << "cancel" << QByteArray() << QByteArray("printf before; exec sleep 5") << 5000
                                << CfgutilRunResult{SIGTERM, "before", {}};
        // Even here the outcome is a result with status SIGTERM and empty output, not an error,
        // the same form as a run stopped midway.
        QTest::newRow("cancelled before the start")
            << "cancelled" << QByteArray() << QByteArray("exec sleep 5") << 5000 << CfgutilRunResult{SIGTERM, {}, {}};
        // An ignored signal stays ignored across exec, so sleep does not react to SIGTERM either.
        // Its 30 seconds exceed the 20 second wait in the test, so a missing kill cannot be hidden
        // by a natural end. Nothing moves the manual clock beyond the deadline, so the 100 ms
        // grace has to pass in real time.
        QTest::newRow("SIGTERM ignored: killed after the grace")
            << "deadline" << QByteArray("trap '' TERM\n") << QByteArray("printf before; exec sleep 30") << 100
            << CfgutilRunResult{SIGKILL, "before", {}};
    }

    void stoppedRuns()
    {
        QFETCH(QString, stop);
        QFETCH(QByteArray, prologue);
        QFETCH(QByteArray, script);
        QFETCH(int, graceMs);
        QFETCH(CfgutilRunResult, expected);

        FakeTool tool(QStringLiteral("cfgutil"));
        QVERIFY(tool.setScript(script, prologue));
        const auto clock = std::make_shared<Async::ManualClock>();
        Async::CancellationToken token;
        if (stop == QLatin1String("cancelled"))
            token.cancel();

        // The run is only tracked here, not waited for, because the test has to advance the clock
        // or cancel the token while the tool is still running.
        const auto outcome =
            track(runCfgutil(tool.path(), listArguments, 200ms, token, clock, std::chrono::milliseconds(graceMs)));
        if (stop != QLatin1String("cancelled")) {
            // Running, its trap set and its first words out.
            QVERIFY(QTest::qWaitFor([&] { return tool.invocationCount() == 1; }, 10000));
            // The count shows that the tool was invoked, not that its output has arrived. Without
            // this pause the stop could come before "before" is printed.
            QTest::qWait(50);
            QVERIFY(!outcome->finished());
            if (stop == QLatin1String("deadline")) {
                // Checks both sides of the limit: at 199 ms the run must still be going, and the
                // next millisecond reaches the 200 ms deadline.
                clock->advance(199ms);
                QVERIFY(!outcome->finished());
                clock->advance(1ms);
            } else {
                token.cancel();
            }
        }
        QVERIFY(QTest::qWaitFor([&] { return outcome->finished(); }, 20000));

        QVERIFY(!outcome->error);
        QCOMPARE(*outcome->value, expected);
    }

    void launchFailures_data() { UnstartableTool::addRows(); }

    void launchFailures()
    {
        QFETCH(QString, unstartable);
        const UnstartableTool tool(unstartable, QStringLiteral("cfgutil"));
        QVERIFY(tool.isValid());

        const auto outcome = finish(runCfgutil(tool.path(), listArguments, 30s));

        // A tool that cannot be started gives an InstallError, unlike a tool that starts and
        // fails, which gives a result with its status.
        const auto error = outcome->errorAs<InstallError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), InstallError::Kind::processLaunchFailed);
        const L10n::LocalizedString description = error->description();
        QCOMPARE(description.key, QStringLiteral("installer.error.launch_failed %@"));
        // The reason comes from the system and differs from row to row, so the test asks only that
        // there is one.
        QVERIFY(!description.arguments.value(0).toString().isEmpty());
    }

    // A box stopped before its launch starts nothing; one stopped after stops its process.
    void boxStoppedBeforeOrAfterLaunch()
    {
        FakeTool tool(QStringLiteral("cfgutil"));
        QVERIFY(tool.setScript("exec sleep 5"));

        QProcess early;
        early.setProgram(tool.path());
        RunningProcessBox stoppedFirst;
        // The stop is remembered although there is no process yet, and a second call changes
        // nothing. The launch that follows is refused with a CancellationError and leaves the
        // QProcess not running.
        stoppedFirst.terminate();
        stoppedFirst.terminate();
        const auto refused = finish(stoppedFirst.launch(&early));
        QVERIFY(refused->errorAs<Async::CancellationError>());
        QCOMPARE(early.state(), QProcess::NotRunning);

        QProcess late;
        late.setProgram(tool.path());
        // Declared after the process it is given a pointer to, so the box is destroyed first.
        RunningProcessBox box;
        const auto launched = finish(box.launch(&late));
        QVERIFY(!launched->error);
        QCOMPARE(late.state(), QProcess::Running);
        QVERIFY(QTest::qWaitFor([&] { return tool.invocationCount() == 1; }, 10000));
        box.terminate();
        QVERIFY(late.waitForFinished(10000));
        // On Unix, QProcess reports death by a signal as CrashExit, with the signal number as the
        // exit code.
        QCOMPARE(late.exitStatus(), QProcess::CrashExit);
        QCOMPARE(late.exitCode(), SIGTERM);
    }

    // Chunks appended to a buffer of 4 bytes ("|" separates them) and its text.
    void buffer_data()
    {
        QTest::addColumn<QByteArray>("chunks");
        QTest::addColumn<QString>("text");

        QTest::newRow("fits") << QByteArray("ab|c") << QStringLiteral("abc");
        // Two bytes are in the buffer, so two more fit: "cd" is taken from the chunk and "ef" is
        // dropped.
        QTest::newRow("head of the chunk that crosses the cap") << QByteArray("ab|cdef") << QStringLiteral("abcd");
        QTest::newRow("full buffer drops later chunks") << QByteArray("abcd|ef|g") << QStringLiteral("abcd");
        // Neither 0xFF nor 0xC0 can begin a valid character, so each becomes U+FFFD, even the one
        // at the very end.
        QTest::newRow("invalid bytes") << QByteArray("a\xff|\xc0") << QStringLiteral("a\uFFFD\uFFFD");
        // 0xC3 begins a two-byte character and takes the fourth and last place, so its second byte
        // is dropped. The lone half is then left out of the text instead of showing as U+FFFD.
        QTest::newRow("character cut at the end") << QByteArray("abc\xc3|\xa9") << QStringLiteral("abc");
    }

    void buffer()
    {
        QFETCH(QByteArray, chunks);
        QFETCH(QString, text);
        BoundedOutputBuffer buffer(4);
        // The bar is the separator, so no chunk in the rows can contain one.
        for (const QByteArray& chunk : chunks.split('|'))
            buffer.append(chunk);
        QVERIFY(buffer.bytes().size() <= 4);
        QCOMPARE(buffer.text(), text);
    }

    void errorTexts_data()
    {
        QTest::addColumn<InstallError>("error");
        QTest::addColumn<QString>("text"); // key-echo mode: the key with its arguments

        const auto launch = std::make_exception_ptr(ProcessLaunchError(QStringLiteral("execve: No such file")));
        // The list of devices is one argument joined with a comma and a space; the commas inside
        // the model names are part of the names.
        QTest::newRow("device mismatch") << InstallError::deviceMismatch(QStringLiteral("iPhone15,2"),
                                                                         {"iPad8,1", "iPhone14,7"})
                                         << "installer.error.device_mismatch iPhone15,2 iPad8,1, iPhone14,7";
        // The key's argument is the message of the wrapped ProcessLaunchError, so the cause of the
        // failure reaches the text.
        QTest::newRow("launch failed") << InstallError::processLaunchFailed(launch)
                                       << "installer.error.launch_failed execve: No such file";
        QTest::newRow("restoration failed") << InstallError::restorationFailed(-2, QStringLiteral("no device"))
                                            << "installer.error.restoration_failed -2 no device";
        QTest::newRow("restore interrupted") << InstallError::restoreInterrupted(15, QStringLiteral("erasing"))
                                             << "installer.error.restore_interrupted 15 erasing";
        QTest::newRow("no cfgutil") << InstallError::cfgutilNotFound() << "installer.error.cfgutil_not_found";
        QTest::newRow("no device") << InstallError::noDeviceConnected() << "installer.error.no_device";
        QTest::newRow("no file") << InstallError::ipswNotFound() << "installer.error.ipsw_not_found";
        QTest::newRow("file changed") << InstallError::firmwareChanged() << "installer.error.firmware_changed";
        QTest::newRow("unreadable list") << InstallError::parseError() << "installer.error.parse_error";
    }

    void errorTexts()
    {
        QFETCH(InstallError, error);
        QFETCH(QString, text);
        QCOMPARE(error.errorDescription(), text);
        QCOMPARE(error.problemCode(), std::nullopt);
    }
};

VELTRANE_GUILESS_TEST_MAIN(RunCfgutilTest)
#include "tst_runcfgutil.moc"
