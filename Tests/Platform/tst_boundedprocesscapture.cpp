#include "Platform/BoundedProcessCapture.h"
#include "Platform/ChildOutputRouting.h"
#include "Support/Async/AwaitProcess.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

enum class Stream { standardOutput, standardError };

// Runs `/bin/sh -c script` with one stream going into `capture`, as a process runner does.
QCoro::Task<void> runInto(BoundedProcessCapture* capture, QString script, Stream stream)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), script});
    process.setStandardInputFile(QProcess::nullDevice());
    if (stream == Stream::standardOutput)
        routeChildOutput(process, capture->writingDescriptor(), -1);
    else
        routeChildOutput(process, -1, capture->writingDescriptor());
    process.start();
    capture->closeWritingEnd();
    co_await Async::await(&process, {});
}

QCoro::Task<QString> capturedText(QString script, qsizetype maximumBytes, Stream stream = Stream::standardOutput)
{
    BoundedProcessCapture capture(maximumBytes);
    co_await runInto(&capture, script, stream);
    co_return co_await capture.finish();
}

qsizetype entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

qsizetype openDescriptors()
{
    return entriesIn(QStringLiteral("/proc/self/fd"));
}

qsizetype runningThreads()
{
    return entriesIn(QStringLiteral("/proc/self/task"));
}

// The peak resident size of this process so far, in KiB.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

const QString marker = QStringLiteral("\n[output truncated]");

} // namespace

class BoundedProcessCaptureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsAtMostTheCap_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qsizetype>("cap");
        QTest::addColumn<int>("stream");
        QTest::addColumn<QString>("expected");

        const int out = int(Stream::standardOutput);
        QTest::newRow("nothing written") << "exit 0" << qsizetype(16) << out << QString();
        QTest::newRow("exactly the cap") << "printf 0123456789abcdef" << qsizetype(16) << out
                                         << QStringLiteral("0123456789abcdef");
        QTest::newRow("one byte more") << "printf 0123456789abcdefX" << qsizetype(16) << out
                                       << QStringLiteral("0123456789abcdef") + marker;
        QTest::newRow("standard error") << "printf 'zip error: oops\\n' >&2; printf ignored" << qsizetype(16)
                                        << int(Stream::standardError) << QStringLiteral("zip error: oops\n");
        QTest::newRow("invalid UTF-8") << "printf 'a\\377b\\300'" << qsizetype(16) << out
                                       << QStringLiteral("a\uFFFDb\uFFFD");
        // "é" is two bytes; the cap splits it and the half is dropped, not shown as U+FFFD.
        QTest::newRow("sequence cut by the cap")
            << "printf 'abc\\303\\251'" << qsizetype(4) << out << QStringLiteral("abc") + marker;
        // The stream is still read to its end after the cap (the child would block on a
        // full pipe otherwise) and the status line after it is lost.
        QTest::newRow("far beyond the cap") << "head -c 300000 /dev/zero | tr '\\0' x; echo tail" << qsizetype(3) << out
                                            << QStringLiteral("xxx") + marker;
    }

    void keepsAtMostTheCap()
    {
        QFETCH(QString, script);
        QFETCH(qsizetype, cap);
        QFETCH(int, stream);
        QFETCH(QString, expected);

        const auto outcome = finish(capturedText(script, cap, Stream(stream)));
        QVERIFY(outcome->finished());
        QCOMPARE(*outcome->value, expected);
    }

    // A process the child leaves behind holds the write end: the text ends with what came
    // before the timeout, marked as cut.
    void backgroundProcessHoldingThePipe()
    {
        QTemporaryDir folder;
        const QString pidFile = folder.filePath(QStringLiteral("pid"));
        const QString script = QStringLiteral("sleep 60 & echo $! > %1; echo started")
                                   .arg(QString::fromUtf8(FakeTool::shellQuote(pidFile)));

        const auto outcome = finish(capturedText(script, 1024));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ::kill(pid_t(file.readAll().trimmed().toLongLong()), SIGKILL);
        QVERIFY(outcome->finished());
        QCOMPARE(*outcome->value, QStringLiteral("started\n") + marker);
    }

    // A gibibyte through a 64 KiB capture: the child is never held up, the capture's memory
    // stays flat and every descriptor and thread it made is gone afterwards.
    void gibibyteOfOutput()
    {
        const qsizetype descriptors = openDescriptors();
        const qsizetype threads = runningThreads();
        const qint64 peakBefore = peakResidentKiB();

        const auto outcome = finish(capturedText(QStringLiteral("head -c 1073741824 /dev/zero"), 65536), 300000);
        QVERIFY(outcome->finished());
        QCOMPARE(outcome->value->size(), 65536 + marker.size());
        QVERIFY(outcome->value->endsWith(marker));
        QVERIFY2(peakResidentKiB() - peakBefore < 256 * 1024, "the capture kept far more than its cap");
        QCOMPARE(openDescriptors(), descriptors);
        QCOMPARE(runningThreads(), threads);
    }

    // The blocking finish on a plain thread without an event loop, as a blocking process
    // runner uses it: the end of the stream ends the wait, a writer that never closes makes
    // it stop at its timeout with the text marked as cut.
    void finishBlockingWithoutEventLoop_data()
    {
        QTest::addColumn<bool>("closeBeforeFinish");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("expected");

        // The first wait ends with the stream, long before its bound.
        QTest::newRow("end of stream") << true << 10000 << QStringLiteral("abc");
        QTest::newRow("writer still open") << false << 1000 << QStringLiteral("abc") + marker;
    }

    void finishBlockingWithoutEventLoop()
    {
        QFETCH(bool, closeBeforeFinish);
        QFETCH(int, timeoutMs);
        QFETCH(QString, expected);

        BoundedProcessCapture capture(1024);
        // A second write end stands in for a child's copy, as the pipe's own is closed at once.
        const int childEnd = ::dup(capture.writingDescriptor());
        QVERIFY(childEnd >= 0);
        capture.closeWritingEnd();
        QCOMPARE(::write(childEnd, "abc", 3), ssize_t(3));
        if (closeBeforeFinish)
            ::close(childEnd);

        QString text;
        std::thread worker([&] { text = capture.finishBlocking(std::chrono::milliseconds(timeoutMs)); });
        worker.join();
        if (!closeBeforeFinish)
            ::close(childEnd);
        QCOMPARE(text, expected);
    }

    // The launch fails; the caller closes the write end and stops the capture, as the zip
    // job does, and nothing of the capture stays open or running. (QProcess of Qt 6.4 keeps
    // a descriptor of every failed start itself: the same launch without a capture is the
    // baseline.)
    void launchFailureLeavesNothingOpen()
    {
        const auto failedLaunch = [](bool withCapture) {
            std::optional<BoundedProcessCapture> capture;
            if (withCapture)
                capture.emplace();
            QProcess process;
            process.setProgram(QStringLiteral("/nonexistent/tool"));
            routeChildOutput(process, -1, capture ? capture->writingDescriptor() : -1);
            process.start();
            if (capture)
                capture->closeWritingEnd();
            const bool started = process.waitForStarted();
            if (capture)
                capture->stop();
            return !started;
        };
        const qsizetype threads = runningThreads();
        qsizetype descriptors = openDescriptors();
        QVERIFY(failedLaunch(false));
        const qsizetype keptByQProcess = openDescriptors() - descriptors;
        descriptors = openDescriptors();
        QVERIFY(failedLaunch(true));
        QCOMPARE(openDescriptors() - descriptors, keptByQProcess);
        QCOMPARE(runningThreads(), threads);
    }
};

VELTRANE_GUILESS_TEST_MAIN(BoundedProcessCaptureTest)
#include "tst_boundedprocesscapture.moc"
