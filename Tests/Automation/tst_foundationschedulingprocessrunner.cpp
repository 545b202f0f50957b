/*
 * Starts small shell scripts as child processes through the runner and compares the status,
 * output, error and elapsed time it reports. Tests write a script into a FakeTool, call runTool,
 * which turns a thrown error into a value, and then look in /proc for children, descriptors or
 * threads the run left behind. Standard input and the handling of SIGUSR1 are changed for the
 * whole process before the first test and restored after the last, so the rows that read input or
 * raise that signal depend on this setup. The last test leaves processes aside and checks the text
 * of the error kinds.
 */
#include "Automation/FoundationSchedulingProcessRunner.h"
#include "Automation/SchedulingServiceError.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/Fixtures/UnstartableTool.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Appended by the runner after the kept output once the cap is passed. It is 19 characters long,
// so a capped output of 65536 characters has 65555 in total.
const QString marker = QStringLiteral("\n[output truncated]");

// One line of the process table, reduced to what is needed to find children and tell zombies from
// running processes.
struct ProcessEntry
{
    pid_t pid = 0;
    pid_t parent = 0;
    char state = 0;
};

// The processes in /proc with their parent and state ('Z' for a zombie).
QList<ProcessEntry> processTable()
{
    QList<ProcessEntry> table;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        // /proc also holds folders such as "self" and "sys"; a name that is not a number is no
        // process.
        bool numeric = false;
        const pid_t pid = pid_t(name.toInt(&numeric));
        if (!numeric)
            continue;
        // A process may end between the listing and this open, so a failed open skips the entry
        // instead of failing the test.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        // Cuts after the last ')' and the space behind it. For "42 (a b) c) S 7 ..." the rest is
        // "S 7 ...", so field 0 is the state and field 1 the parent, whatever the command
        // contains.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // If the process vanished before the read, the line is empty and splits into one empty
        // field, which must not be indexed further.
        if (fields.size() < 2 || fields[0].isEmpty())
            continue;
        table.append({pid, pid_t(fields[1].toInt()), fields[0].at(0)});
    }
    return table;
}

// This process's children, zombies included.
QList<pid_t> childrenOfThisProcess()
{
    // Zombies keep their parent in /proc until they are reaped, so an empty list proves that
    // children were waited for and not merely killed.
    QList<pid_t> children;
    for (const ProcessEntry& entry : processTable()) {
        if (entry.parent == ::getpid())
            children.append(entry.pid);
    }
    return children;
}

// Whether `pid` has ended: no longer in /proc, or a zombie waiting for a parent that is not
// ours to reap it. Waits up to `boundMs` for it, since a killed process takes a moment.
bool hasEnded(pid_t pid, int boundMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    // The check comes before the time test, so it runs at least once even with a bound of 0, and a
    // process already gone costs no sleep.
    do {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        // The same cut after the last ')' as in processTable, which leaves the state letter in
        // front.
        if (line.mid(line.lastIndexOf(')') + 2).startsWith('Z'))
            return true;
        QThread::msleep(20);
    } while (timer.elapsed() < boundMs);
    return false;
}

// QDir::System is needed for /proc/self/fd, where links to pipes and sockets have no existing
// target and would otherwise be left out. Listing that folder opens a descriptor of its own, so
// compare two counts with each other rather than with a fixed number.
qsizetype entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

// The peak resident size of this process so far, in KiB.
qint64 peakResidentKiB()
{
    // The line reads like "VmHWM:   12345 kB": cutting 6 characters, trimming and taking the first
    // word gives 12345. The mark never falls during the life of the process, so growth is the
    // difference between two calls. The result is -1 if the line cannot be found.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Reads the pid a script wrote with echo; trimming drops the newline. A missing file or other text
// gives 0. Callers must check for a pid above 0 before hasEnded, because /proc has no entry 0 and
// hasEnded(0) would report success.
pid_t readPid(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(file.readAll().trimmed().toInt());
}

// How a run ended: its result or the runner's error.
struct Outcome
{
    std::optional<SchedulingProcessResult> result;
    std::optional<SchedulingServiceError> error;
};

// Exactly one member of the outcome is set on return: when run throws, the assignment to the
// result never happens. Exceptions of another type pass through to the caller.
Outcome runTool(const QString& path, const QStringList& arguments, double timeout,
                qsizetype cap = FoundationSchedulingProcessRunner::defaultMaximumCapturedOutputBytes)
{
    Outcome outcome;
    try {
        outcome.result = FoundationSchedulingProcessRunner(cap).run(path, arguments, timeout);
    } catch (const SchedulingServiceError& error) {
        outcome.error = error;
    }
    return outcome;
}

} // namespace

// Qt Test calls initTestCase first and cleanupTestCase last, and runs a test once for each row of
// the function with the same name and "_data".
class FoundationSchedulingProcessRunnerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // errorDescriptions compares with the bare key "settings.schedule.agent.command_failed",
        // so translation must be out of the way before the tests run.
        L10n::setKeyEchoMode(true);
        // This process's standard input becomes a pipe that never ends: a tool that
        // inherited it instead of reading /dev/null would wait for ever.
        QVERIFY(::pipe2(m_neverEndingInput, O_CLOEXEC) == 0);
        // Keeps a second descriptor for the real standard input, since the dup2 below closes
        // descriptor 0 before reusing it.
        m_savedInput = ::dup(STDIN_FILENO);
        // dup2 does not copy the close-on-exec flag, so descriptor 0 would pass to a tool although
        // both pipe ends were opened with O_CLOEXEC. This is what makes the row with cat
        // meaningful.
        QVERIFY(::dup2(m_neverEndingInput[0], STDIN_FILENO) == STDIN_FILENO);
        // SIGUSR1 is ignored by this process and blocked on this thread: a tool must start
        // with neither, or the row that ends by it would run on.
        m_savedUsr1 = std::signal(SIGUSR1, SIG_IGN);
        // Both an ignored signal and a blocked one stay so across exec, which is why the runner
        // has to undo them for the tool. The former mask is kept for cleanupTestCase.
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        QVERIFY(::pthread_sigmask(SIG_BLOCK, &usr1, &m_savedMask) == 0);
    }

    // Undoes initTestCase. The mask is restored while SIGUSR1 is still ignored, so a pending
    // signal is dropped rather than ending the process with its default action.
    void cleanupTestCase()
    {
        ::pthread_sigmask(SIG_SETMASK, &m_savedMask, nullptr);
        std::signal(SIGUSR1, m_savedUsr1);
        ::dup2(m_savedInput, STDIN_FILENO);
        ::close(m_savedInput);
        ::close(m_neverEndingInput[0]);
        ::close(m_neverEndingInput[1]);
    }

    void returnsWhatTheToolGave_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("standardOutput");
        QTest::addColumn<QString>("standardError");

        // A status other than 0 is a result, not an error: the caller gets 3 together with the
        // text from standard error.
        QTest::newRow("status 3 with standard error")
            << QByteArray("printf 'not loaded\\n' >&2; exit 3") << QStringList() << 5.0 << 3 << QString()
            << QStringLiteral("not loaded\n");
        // Of 200000 bytes the first 65536 are kept and 134464 dropped. Status 0 shows that tr
        // could write to the end, so the runner must keep reading after its cap is reached; a
        // closed pipe would have stopped tr.
        QTest::newRow("output past the cap") << QByteArray("head -c 200000 /dev/zero | tr '\\0' x") << QStringList()
                                             << 5.0 << 0 << QString(65536, QLatin1Char('x')) + marker << QString();
        // cat returns at once on /dev/null. On the inherited pipe it would block until the 30
        // second limit and the row would end in an error.
        QTest::newRow("standard input at its end at once") << QByteArray("cat; echo read-to-end") << QStringList()
                                                           << 30.0 << 0 << QStringLiteral("read-to-end\n") << QString();
        // printf repeats its format for each argument, so the brackets show where one ends and the
        // next begins. The empty argument must survive as "[]", and neither $HOME nor the
        // backquotes may be expanded on the way.
        QTest::newRow("arguments unchanged, no shell")
            << QByteArray("printf '[%s]' \"$@\"")
            << QStringList{QStringLiteral("a b"), QString(), QStringLiteral("$HOME `id`"), QStringLiteral("'q\"")}
            << 5.0 << 0 << QStringLiteral("[a b][][$HOME `id`]['q\"]") << QString();
        // The status is the bare signal number, not the 128 + number a shell would report. If
        // SIGUSR1 were still ignored or blocked, the script would sleep for 5 seconds and end with
        // 0.
        QTest::newRow("ended by a signal: its number")
            << QByteArray("kill -USR1 $$; sleep 5") << QStringList() << 30.0 << int(SIGUSR1) << QString() << QString();
        // A limit of 0 taken literally would expire before the 1.2 second sleep is over and give
        // processTimedOut.
        QTest::newRow("timeout 0 waits without limit") << QByteArray("sleep 1.2; echo slept") << QStringList() << 0.0
                                                       << 0 << QStringLiteral("slept\n") << QString();
        QTest::newRow("negative timeout waits without limit") << QByteArray("sleep 1.2; echo slept") << QStringList()
                                                              << -1.0 << 0 << QStringLiteral("slept\n") << QString();
    }

    void returnsWhatTheToolGave()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, arguments);
        QFETCH(double, timeout);
        QFETCH(int, status);
        QFETCH(QString, standardOutput);
        QFETCH(QString, standardError);

        FakeTool tool(QStringLiteral("launchctl"));
        QVERIFY(tool.setScript(script));

        const Outcome outcome = runTool(tool.path(), arguments, timeout);
        // Checked before the result is used, since the optional is empty after an error; the
        // error's text then becomes the failure message.
        QVERIFY2(outcome.result, outcome.error ? outcome.error->what() : "");
        QCOMPARE(outcome.result->status, status);
        QCOMPARE(outcome.result->standardOutput, standardOutput);
        QCOMPARE(outcome.result->standardError, standardError);
        // Compared at once, without retrying: after a normal end the tool must already be reaped
        // when run returns.
        QCOMPARE(childrenOfThisProcess(), QList<pid_t>());
    }

    // A tool that does not end on SIGTERM: SIGTERM at the limit, SIGKILL after the grace,
    // processTimedOut, and nothing of it left.
    void toolIgnoringTerminationIsKilled()
    {
        QTemporaryDir folder;
        const QString terms = folder.filePath(QStringLiteral("terms"));
        const QString pidFile = folder.filePath(QStringLiteral("pid"));
        FakeTool tool(QStringLiteral("pmset"));
        // The shell runs a trap after its current foreground command ends, so sleeps of 0.1
        // seconds let it note the signal soon. The trap adds one "term" line for each SIGTERM and
        // the loop goes on, which leaves SIGKILL as the way to end it.
        QVERIFY(tool.setScript("echo $$ > " + FakeTool::shellQuote(pidFile) + "\nwhile :; do sleep 0.1; done\n",
                               "trap 'echo term >> " + FakeTool::shellQuote(terms) + "' TERM\n"));

        QElapsedTimer timer;
        timer.start();
        const Outcome outcome = runTool(tool.path(), {}, 1.0);
        // Taken before the checks, because hasEnded and QTRY_COMPARE below may wait and would add
        // to the time.
        const qint64 elapsed = timer.elapsed();

        QVERIFY(!outcome.result);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), SchedulingServiceError::Kind::processTimedOut);
        // The limit is 1 second, so grace period and kill together have less than 2 seconds.
        QVERIFY2(elapsed < 3000, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
        QFile received(terms);
        QVERIFY(received.open(QIODevice::ReadOnly));
        // Exactly one line: SIGTERM was sent, it was sent once, and the tool had time to react
        // before SIGKILL.
        QCOMPARE(received.readAll(), QByteArray("term\n"));
        const pid_t pid = readPid(pidFile);
        QVERIFY(pid > 0);
        QVERIFY(hasEnded(pid));
        QTRY_COMPARE(childrenOfThisProcess(), QList<pid_t>()); // reaped, possibly by a reaper thread
    }

    // Whatever the tool leaves running in its group goes when the tool ends; the run still
    // gives the tool's own result.
    void leftoverInTheToolsGroupIsKilled()
    {
        QTemporaryDir folder;
        const QString pidFile = folder.filePath(QStringLiteral("pid"));
        FakeTool tool(QStringLiteral("launchctl"));
        // The background sleep writes to /dev/null, so it does not hold the tool's output pipes
        // open. $! is its pid, stored before the tool exits.
        QVERIFY(tool.setScript("sleep 60 >/dev/null 2>&1 &\necho $! > " + FakeTool::shellQuote(pidFile)
                               + "\necho bootstrapped\nexit 0\n"));

        const Outcome outcome = runTool(tool.path(), {}, 30.0);
        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->status, 0);
        QCOMPARE(outcome.result->standardOutput, QStringLiteral("bootstrapped\n"));
        const pid_t leftover = readPid(pidFile);
        QVERIFY(leftover > 0);
        // hasEnded waits 5 seconds at most, far less than the 60 second sleep, so success cannot
        // come from the child finishing by itself.
        QVERIFY2(hasEnded(leftover), "the background child is still running");
    }

    // A tool that cannot be started: commandFailed with the system's reason, and no child,
    // zombie, descriptor or thread left.
    void launchFailureLeavesNothing_data()
    {
        // Adds the column fetched below as "unstartable". It has to come first, because row values
        // are matched to columns by order.
        UnstartableTool::addColumn();
        QTest::addColumn<int>("reason");
        QTest::newRow("missing") << QStringLiteral("missing") << ENOENT;
        QTest::newRow("not executable") << QStringLiteral("not executable") << EACCES;
        // Executing a folder fails with EACCES, the same reason as a file without execute
        // permission.
        QTest::newRow("a folder") << QStringLiteral("a folder") << EACCES;
    }

    void launchFailureLeavesNothing()
    {
        QFETCH(QString, unstartable);
        QFETCH(int, reason);
        const UnstartableTool tool(unstartable);
        QVERIFY(tool.isValid());
        const QString path = tool.path();
        // Both counts are taken after the fixture is set up, so a difference can only come from
        // the run.
        const qsizetype descriptors = entriesIn(QStringLiteral("/proc/self/fd"));
        const qsizetype threads = entriesIn(QStringLiteral("/proc/self/task"));

        const Outcome outcome = runTool(path, {}, 5.0);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), SchedulingServiceError::Kind::commandFailed);
        // The path, a colon and the system's text, such as "<path>: No such file or directory" for
        // ENOENT.
        QCOMPARE(outcome.error->message(), path + QStringLiteral(": ") + QString::fromUtf8(std::strerror(reason)));
        QCOMPARE(childrenOfThisProcess(), QList<pid_t>());
        QCOMPARE(entriesIn(QStringLiteral("/proc/self/fd")), descriptors);
        QCOMPARE(entriesIn(QStringLiteral("/proc/self/task")), threads);
    }

    // 200 MB through a 64 KiB cap: the runner's memory does not grow with the output.
    void hugeOutputKeepsMemoryFlat()
    {
        FakeTool tool(QStringLiteral("pmset"));
        QVERIFY(tool.setScript("head -c 200000000 /dev/zero"));
        const qint64 peakBefore = peakResidentKiB();

        const Outcome outcome = runTool(tool.path(), {}, 120.0);
        QVERIFY(outcome.result);
        // A zero byte decodes to one character, so the size is 65536 + 19 = 65555.
        QCOMPARE(outcome.result->standardOutput.size(), 65536 + marker.size());
        QVERIFY(outcome.result->standardOutput.endsWith(marker));
        // The bound is 64 MiB in KiB. Keeping the whole output would take about 195000 KiB and
        // exceed it, while the capped text and buffers stay well below.
        QVERIFY2(peakResidentKiB() - peakBefore < 64 * 1024, "the runner kept far more than its cap");
    }

    // Plain threads without an event loop, several at once on one runner: each gets its
    // own tool's output, and no run holds another's pipe open.
    void runsOnPlainThreadsAtOnce()
    {
        FakeTool tool(QStringLiteral("launchctl"));
        // The 0.2 second sleep makes the four runs overlap; the argument echoed back shows which
        // run an output belongs to.
        QVERIFY(tool.setScript("sleep 0.2; printf '%s' \"$1\""));
        const FoundationSchedulingProcessRunner runner;

        constexpr int count = 4;
        QString outputs[count];
        std::thread workers[count];
        for (int i = 0; i < count; ++i) {
            // i is captured by value because the loop changes it while the threads run. The rest
            // is captured by reference and outlives them, since they are joined below.
            workers[i] = std::thread([&, i] {
                // An exception leaving a thread function would end the whole program, so its text
                // goes into the slot and the comparison shows it. No lock is needed: a thread
                // writes one slot of its own, read after the join.
                try {
                    outputs[i] = runner.run(tool.path(), {QString::number(i)}, 30).standardOutput;
                } catch (const SchedulingServiceError& error) {
                    outputs[i] = QString::fromUtf8(error.what());
                }
            });
        }
        // Joins come before the comparisons, because a failing QCOMPARE returns from the function
        // and destroying an unjoined std::thread ends the program.
        for (std::thread& worker : workers)
            worker.join();
        for (int i = 0; i < count; ++i)
            QCOMPARE(outputs[i], QString::number(i));
    }

    // A message is shown as it stands for commandFailed; without one, and for the other kinds
    // listed, the description is the same generic key.
    void errorDescriptions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        const QString generic = QStringLiteral("settings.schedule.agent.command_failed");
        using Kind = SchedulingServiceError::Kind;
        QTest::newRow("commandFailed with a message")
            << int(Kind::commandFailed) << QStringLiteral("Bootstrap failed: 5: Input/output error")
            << QStringLiteral("Bootstrap failed: 5: Input/output error");
        QTest::newRow("commandFailed without one") << int(Kind::commandFailed) << QString() << generic;
        QTest::newRow("notFound") << int(Kind::notFound) << QString() << generic;
        QTest::newRow("invalidConfiguration") << int(Kind::invalidConfiguration) << QString() << generic;
        QTest::newRow("unsafeFilesystem") << int(Kind::unsafeFilesystem) << QString() << generic;
        QTest::newRow("unexpectedExistingPlist") << int(Kind::unexpectedExistingPlist) << QString() << generic;
        QTest::newRow("processTimedOut") << int(Kind::processTimedOut) << QString() << generic;
        QTest::newRow("transactionLockTimedOut") << int(Kind::transactionLockTimedOut) << QString() << generic;
        QTest::newRow("verificationFailed") << int(Kind::verificationFailed) << QString() << generic;
        QTest::newRow("rollbackFailed") << int(Kind::rollbackFailed) << QString() << generic;
    }

    void errorDescriptions()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, expected);

        using Kind = SchedulingServiceError::Kind;
        // Builds the error through the factory for its kind, so the kind check below also proves
        // that each factory sets the right one.
        const auto make = [&]() {
            switch (Kind(kind)) {
            case Kind::commandFailed: return SchedulingServiceError::commandFailed(message);
            case Kind::notFound: return SchedulingServiceError::notFound();
            case Kind::invalidConfiguration: return SchedulingServiceError::invalidConfiguration();
            case Kind::unsafeFilesystem: return SchedulingServiceError::unsafeFilesystem();
            case Kind::unexpectedExistingPlist: return SchedulingServiceError::unexpectedExistingPlist();
            case Kind::processTimedOut: return SchedulingServiceError::processTimedOut();
            case Kind::transactionLockTimedOut: return SchedulingServiceError::transactionLockTimedOut();
            case Kind::verificationFailed: return SchedulingServiceError::verificationFailed();
            case Kind::rollbackFailed: return SchedulingServiceError::rollbackFailed();
            }
            // Reached when the row's number matches no case above; the comparison of kinds then
            // fails instead of the lambda running off its end.
            return SchedulingServiceError::commandFailed({});
        };
        const SchedulingServiceError error = make();
        QCOMPARE(error.kind(), Kind(kind));
        QCOMPARE(error.errorDescription(), expected);
    }

private:
    // Read end, then write end. The process holds the write end open until cleanup, and that keeps
    // the pipe from ever reporting its end.
    int m_neverEndingInput[2] = {-1, -1};
    int m_savedInput = -1;
    void (*m_savedUsr1)(int) = SIG_DFL;
    sigset_t m_savedMask{};
};

// Supplies the program's main. The include after it brings in the meta-object code, which must
// follow the class because Q_OBJECT is used in a source file.
VELTRANE_GUILESS_TEST_MAIN(FoundationSchedulingProcessRunnerTest)
#include "tst_foundationschedulingprocessrunner.moc"
