/*
 * Runs the firmware compressor on files in a temporary home and judges the results with the xz and
 * unzip programs. The helpers start a job and return a Run, which ties the task's outcome to the
 * progress records collected on the way. Tests then compare three things: how the job ended, what
 * it reported and which files remain in the folder. Scripted zip programs produce failures and a
 * process that hangs until it is stopped. The folders are made anew before each test, so a listing
 * of the managed folder shows what that test alone left there.
 */
#include "Downloads/CompressorError.h"
#include "Downloads/FirmwareCompressor.h"
#include "Downloads/FirmwareFilePolicyError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/Fixtures/UnstartableTool.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <cerrno>
#include <csignal>

// Lets QTest keep the enum in a data column and QFETCH read it back. The macro has to stand
// outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(CompressionAlgorithm)

namespace {

using Records = QList<CompressionProgress>;

// What a job gave: how it ended and every progress record, in order.
struct Run
{
    std::shared_ptr<TaskOutcome<void>> outcome;
    // Shared with the progress callback, so a report has a list to go to even when the Run is
    // already gone.
    std::shared_ptr<Records> records;
};

// Returns without waiting, which lets a test cancel the job while it runs. Without a token
// argument the job gets a fresh one that nobody cancels.
Run start(const FirmwareCompressor& compressor, const QString& input, CompressionAlgorithm algorithm,
          Async::CancellationToken token = {})
{
    auto records = std::make_shared<Records>();
    auto task = compressor.compress(
        QUrl::fromLocalFile(input), algorithm,
        [records](const CompressionProgress& progress) { records->append(progress); }, token);
    return {track(std::move(task)), records};
}

// Runs the event loop until the job ends, for at most two minutes. A timeout only prints a warning
// and still returns the Run, so the caller has to check the outcome itself.
Run compress(const FirmwareCompressor& compressor, const QString& input, CompressionAlgorithm algorithm)
{
    Run run = start(compressor, input, algorithm);
    if (!QTest::qWaitFor([&] { return run.outcome->finished(); }, 120000))
        qWarning("compression did not finish");
    return run;
}

struct ToolResult
{
    int exitCode = -1;
    QByteArray output;
};

ToolResult runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    // A crash has no exit code of its own. It becomes -1, which lies outside the 0 to 255 a Unix
    // program can return.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

// Replaces existing content. A short write counts as failure, so true means that the file took all
// the bytes.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty one both give an empty array; where that matters, the
// caller has to check existence separately.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Firmware-like bytes: random (already compressed) stretches between readable ones.
QByteArray firmwareLike(qsizetype size)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(42);
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        // Left uninitialized because both branches below fill the whole 64 KiB block.
        QByteArray block(64 * 1024, Qt::Uninitialized);
        // bounded(4) gives 0 to 3, so about one block in four is text. The text line has 49 bytes;
        // 1400 of them make 68600, enough to cut a full block of 65536 from.
        if (generator.bounded(4) == 0)
            block = QByteArray("<key>BuildIdentities</key><string>iBoot</string>\n").repeated(1400).left(block.size());
        else
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        bytes += block;
    }
    // The loop adds whole blocks and overshoots: for a size of 1000 it makes 65536 bytes, cut back
    // here. For size 0 the loop does not run and the result is empty.
    bytes.truncate(size);
    return bytes;
}

// Files the application or a sync client may leave in a folder while writing.
QStringList leftovers(const QString& folder)
{
    // Hidden is needed because the first pattern begins with a dot. The second matches the
    // temporary files zip makes when it writes an archive by name. The inputs of these tests match
    // neither.
    return QDir(folder).entryList({QStringLiteral(".veltrane-*"), QStringLiteral("zi*")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

// Every record before the last is a sample: a fraction of at most 0.99 and no negative rate.
bool samplesAreSane(const Records& records)
{
    // Stops before the last record, since that one reports 1.0 when a job succeeds. With no record
    // or just one there is nothing to check and the answer is true.
    for (qsizetype i = 0; i + 1 < records.size(); ++i) {
        const CompressionProgress& record = records[i];
        if (record.fractionCompleted < 0 || record.fractionCompleted > 0.99 || record.bytesPerSecond < 0
            || record.bytesWritten < 0)
            return false;
    }
    return true;
}

} // namespace

class FirmwareCompressorTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> m_home;
    QString m_managed; // a managed firmware folder
    QString m_outside; // a folder the policy does not manage

    // Makes "Firmware" in the temporary home the download folder, so m_managed lies inside it and
    // m_outside beside it. The callbacks hold copies of the paths and do not reach back into
    // m_home.
    FirmwareFolderEnvironment folders() const
    {
        FirmwareFolderEnvironment environment;
        environment.customDownloadDirectory = [root = m_home->filePath(QStringLiteral("Firmware"))] {
            return std::optional(root);
        };
        environment.hasFullDiskAccess = [] { return false; };
        environment.home = [path = m_home->path()] { return path; };
        return environment;
    }

    // Each call gives a new compressor. A test passes another zip path to try a program that is
    // missing, cannot start or is scripted.
    FirmwareCompressor compressor(const QString& zip = QStringLiteral("/usr/bin/zip")) const
    {
        ToolPaths tools;
        tools.zip = zip;
        return FirmwareCompressor(tools, folders());
    }

    QString input(const QByteArray& bytes, const QString& folder = {},
                  const QString& name = QStringLiteral("Restore.ipsw"))
    {
        const QString path = QDir(folder.isEmpty() ? m_managed : folder).filePath(name);
        if (!writeFile(path, bytes))
            qWarning("could not write the input");
        // Sets 0644 whatever the umask is, so the comparison of permissions in xzRoundTrip starts
        // from a known value.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        return path;
    }

private Q_SLOTS:
    // Messages come back as their keys followed by the arguments, so the tests can compare them
    // without depending on a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        m_managed = m_home->filePath(QStringLiteral("Firmware/iPhone Software Updates"));
        m_outside = m_home->filePath(QStringLiteral("Elsewhere"));
        QVERIFY(QDir().mkpath(m_managed));
        QVERIFY(QDir().mkpath(m_outside));
    }

    void cleanup() { m_home.reset(); }

    void compressedFileURL_data()
    {
        QTest::addColumn<CompressionAlgorithm>("algorithm");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << CompressionAlgorithm::none << QString();
        // QTest stores a plain string literal as a QString, which is why it fits the column. The
        // space in the folder name must come back as a space and not as %20.
        QTest::newRow("stored zip") << CompressionAlgorithm::zipStore << "/a b/Restore.ipsw.zip";
        QTest::newRow("deflated zip") << CompressionAlgorithm::zipDeflate << "/a b/Restore.ipsw.zip";
        QTest::newRow("xz") << CompressionAlgorithm::xz << "/a b/Restore.ipsw.xz";
    }

    void compressedFileURL()
    {
        QFETCH(CompressionAlgorithm, algorithm);
        QFETCH(QString, expected);
        const auto url =
            FirmwareCompressor::compressedFileURL(QUrl::fromLocalFile(QStringLiteral("/a b/Restore.ipsw")), algorithm);
        // No URL and an empty expected text count as equal here, which is how the row for no
        // compression passes.
        QCOMPARE(url ? url->toLocalFile() : QString(), expected);
    }

    // Judged by the xz tool itself: a complete, valid stream holding exactly the input.
    void xzRoundTrip_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("empty") << qsizetype(0);
        QTest::newRow("small") << qsizetype(1000);
        // 9437201 bytes. The number is odd, so with chunks of a power of two the last one is only
        // partly filled.
        QTest::newRow("several chunks") << qsizetype(9 * 1024 * 1024 + 17);
    }

    void xzRoundTrip()
    {
        QFETCH(qsizetype, size);
        const QString source = input(firmwareLike(size));
        const QString output = source + QStringLiteral(".xz");

        const Run run = compress(compressor(), source, CompressionAlgorithm::xz);
        QVERIFY(run.outcome->finished());
        QVERIFY(!run.outcome->error);
        // The -t run checks the stream without writing anything; the -dc run below unpacks to
        // standard output and leaves the .xz file in place.
        QCOMPARE(runTool(QStringLiteral("xz"), {QStringLiteral("-t"), output}).exitCode, 0);
        const ToolResult decoded = runTool(QStringLiteral("xz"), {QStringLiteral("-dc"), output});
        QCOMPARE(decoded.exitCode, 0);
        QVERIFY(decoded.output == readFile(source));

        QVERIFY(run.records->size() >= 2); // at least the last chunk's report, then the final one
        // The final record carries the size of the input, not of the compressed file: for the row
        // of 1000 bytes it is 1.0, 1000 and a rate of 0.
        QCOMPARE(run.records->last(), (CompressionProgress{1.0, qint64(size), 0}));
        QVERIFY(samplesAreSane(*run.records));
        // Dividing bytes done by the total would be 0/0 here, which is NaN and equals nothing. The
        // first report has to be a real 0.
        if (size == 0)
            QCOMPARE(run.records->first().fractionCompleted, 0.0);
        // The output takes over the permissions of its source, the 0644 that input() has set.
        QCOMPARE(QFileInfo(output).permissions(), QFileInfo(source).permissions());
        QCOMPARE(leftovers(m_managed), QStringList());
    }

    // Judged by unzip: a valid archive whose one entry is the file under its own name,
    // without any folder of this computer.
    void zipRoundTrip_data()
    {
        QTest::addColumn<CompressionAlgorithm>("algorithm");
        QTest::newRow("stored") << CompressionAlgorithm::zipStore;
        QTest::newRow("deflated") << CompressionAlgorithm::zipDeflate;
    }

    void zipRoundTrip()
    {
        QFETCH(CompressionAlgorithm, algorithm);
        const QByteArray bytes = firmwareLike(300 * 1024);
        // The leading dash makes the name look like an option. It works only if zip gets it in a
        // form that cannot be read as one, such as with "./" in front.
        const QString source = input(bytes, {}, QStringLiteral("-iPhone_17.1_Restore.ipsw"));
        const QString output = source + QStringLiteral(".zip");

        const Run run = compress(compressor(), source, algorithm);
        QVERIFY(run.outcome->finished());
        QVERIFY(!run.outcome->error);
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), output}).exitCode, 0);
        // -Z1 prints bare entry names, one to a line. The exact match therefore proves both that
        // there is a single entry and that it has neither a folder nor the "./" in its name.
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), output}).output,
                 QByteArray("-iPhone_17.1_Restore.ipsw\n"));
        QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), output}).output == bytes);

        // zip ends well within the first interval; one sample is still taken.
        QVERIFY(run.records->size() >= 2);
        QCOMPARE(run.records->last(), (CompressionProgress{1.0, qint64(bytes.size()), 0}));
        QVERIFY(samplesAreSane(*run.records));
        QCOMPARE(leftovers(m_managed), QStringList());
    }

    void refusedBeforeStarting_data()
    {
        QTest::addColumn<CompressionAlgorithm>("algorithm");
        QTest::addColumn<bool>("inputExists");
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("key");
        const QString zip = QStringLiteral("/usr/bin/zip");
        QTest::newRow("method none") << CompressionAlgorithm::none << true << zip << "compression.error.none_selected";
        QTest::newRow("input missing, xz")
            << CompressionAlgorithm::xz << false << zip << "compression.error.input_not_found";
        QTest::newRow("input missing, zip")
            << CompressionAlgorithm::zipStore << false << zip << "compression.error.input_not_found";
        QTest::newRow("zip missing") << CompressionAlgorithm::zipDeflate << true << "/nonexistent/zip"
                                     << "compression.error.zip_not_found";
    }

    void refusedBeforeStarting()
    {
        QFETCH(CompressionAlgorithm, algorithm);
        QFETCH(bool, inputExists);
        QFETCH(QString, zip);
        QFETCH(QString, key);
        // The missing input is just a path; nothing is written, so the folder stays empty in those
        // rows.
        const QString source = inputExists ? input("firmware") : QDir(m_managed).filePath(QStringLiteral("Gone.ipsw"));

        const Run run = compress(compressor(zip), source, algorithm);
        // The refusal arrives through the task like a later failure would, so callers have one
        // place to handle errors.
        const auto error = run.outcome->errorAs<CompressorError>();
        QVERIFY(error);
        QCOMPARE(error->description().key, key);
        QVERIFY(run.records->isEmpty());
        // Lists hidden files as well, so a partial file under a dotted name would show up.
        QCOMPARE(QDir(m_managed).entryList(QDir::Files | QDir::Hidden),
                 inputExists ? QStringList{QStringLiteral("Restore.ipsw")} : QStringList());
    }

    // A zip the system cannot start fails the job and leaves no partial archive.
    void zipThatCannotStartFails_data() { UnstartableTool::addRows(); }

    void zipThatCannotStartFails()
    {
        QFETCH(QString, unstartable);
        const UnstartableTool zip(unstartable, QStringLiteral("zip"));
        QVERIFY(zip.isValid());
        const QString source = input("firmware");

        const Run run = compress(compressor(zip.path()), source, CompressionAlgorithm::zipDeflate);
        const auto error = run.outcome->errorAs<CompressorError>();
        QVERIFY(error);
        // A zip that is absent has a message of its own. One that exists but cannot be run ends in
        // the general failure, whose key includes the placeholder.
        QCOMPARE(error->description().key,
                 unstartable == QLatin1String("missing") ? QStringLiteral("compression.error.zip_not_found")
                                                         : QStringLiteral("compression.error.failed %@"));
        QCOMPARE(QDir(m_managed).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Restore.ipsw")});
    }

    // zip's status and error output reach the caller; its partial archive does not stay.
    void zipFailure()
    {
        FakeTool zip(QStringLiteral("zip"));
        // Output comes before the failure, so the job already has archive bytes in hand when
        // status 12 arrives and has to throw them away.
        QVERIFY(zip.respond("PK\3\4 half an archive", "zip I/O error: No space left on device\n", 12));
        const QString source = input("firmware");

        const Run run = compress(compressor(zip.path()), source, CompressionAlgorithm::zipStore);
        const auto error = run.outcome->errorAs<CompressorError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), CompressorError::Kind::subprocessFailed);
        QCOMPARE(error->exitCode(), 12);
        QCOMPARE(error->standardError(), QStringLiteral("zip I/O error: No space left on device\n"));
        QCOMPARE(error->errorDescription(),
                 QStringLiteral("compression.error.subprocess_failed 12 "
                                "zip I/O error: No space left on device\n"));
        // -0 stores without compressing, and "-" sends the archive to standard output, so it is
        // the application that writes the file. The "./" keeps a name with a leading dash from
        // being taken as an option.
        QCOMPARE(zip.invocations(), (QList<QStringList>{{"-q", "-0", "-", "./Restore.ipsw"}}));
        QCOMPARE(QDir(m_managed).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Restore.ipsw")});
    }

    // Cancelling stops zip (it is gone once the job has ended) and removes the partial file.
    void zipCancelled()
    {
        QTemporaryDir scratch;
        const QString pidFile = scratch.filePath(QStringLiteral("pid"));
        FakeTool zip(QStringLiteral("zip"));
        // The shell notes its own process id first. A shell handles a trap only after its
        // foreground command ends, so sleep runs in the background and wait is interrupted at once
        // by TERM. The trap then ends sleep too and exits with 143, which is 128 + 15.
        QVERIFY(zip.setScript("echo $$ > " + FakeTool::shellQuote(pidFile)
                              + "\n"
                                "printf 'PK partial'\n"
                                "trap 'kill $! 2>/dev/null; exit 143' TERM\n"
                                "sleep 60 & wait $!\n"));
        const QString source = input(firmwareLike(4096));
        Async::CancellationToken token;
        auto records = std::make_shared<Records>();
        // The job is cancelled from inside its first progress report. The callback holds a copy of
        // the token, and copies share one state, so this reaches the job. The compressor is a
        // temporary that is gone after this statement, and the job has to go on without it.
        auto task = compressor(zip.path())
                        .compress(
                            QUrl::fromLocalFile(source), CompressionAlgorithm::zipDeflate,
                            [records, token](const CompressionProgress& progress) {
                                records->append(progress);
                                token.cancel();
                            },
                            token);
        const auto outcome = track(std::move(task));
        QVERIFY(QTest::qWaitFor([&] { return outcome->finished(); }, 60000));

        QVERIFY(outcome->errorAs<Async::CancellationError>());
        // Nothing is reported after the cancellation, not even a final record.
        QCOMPARE(records->size(), 1);
        QVERIFY(QFile::exists(pidFile));
        const pid_t pid = pid_t(readFile(pidFile).trimmed().toLongLong());
        QVERIFY(pid > 0);
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH also rules out a
        // zombie, so zip has ended and has been waited for.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
        QCOMPARE(QDir(m_managed).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Restore.ipsw")});
    }

    void xzCancelled()
    {
        const QString source = input(firmwareLike(16 * 1024 * 1024));
        Async::CancellationToken token;
        const Run run = start(compressor(), source, CompressionAlgorithm::xz, token);
        // Comes straight after the start, without running the event loop in between. However far
        // the job has come by then, it must end as cancelled and leave only the input.
        token.cancel();
        QVERIFY(QTest::qWaitFor([&] { return run.outcome->finished(); }, 60000));

        QVERIFY(run.outcome->errorAs<Async::CancellationError>());
        QCOMPARE(QDir(m_managed).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Restore.ipsw")});
    }

    // A file already at the output's name is replaced only where the policy manages files;
    // elsewhere (or when it is a link) the job fails and the file stays as it was.
    void existingOutput_data()
    {
        QTest::addColumn<bool>("managed");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("policyError");
        QTest::newRow("managed folder") << true << false << QString();
        QTest::newRow("outside the managed folders") << false << false << "outsideManagedDirectory";
        QTest::newRow("link in a managed folder") << true << true << "symbolicLink";
    }

    void existingOutput()
    {
        QFETCH(bool, managed);
        QFETCH(bool, link);
        QFETCH(QString, policyError);
        const QString folder = managed ? m_managed : m_outside;
        const QByteArray bytes = firmwareLike(200 * 1024);
        const QString source = input(bytes, folder);
        const QString output = source + QStringLiteral(".xz");
        const QString linkTarget = m_home->filePath(QStringLiteral("precious"));
        // In the link row the old bytes go into a file outside the managed folder and the output
        // name is a link to it. Writing through the link would destroy that file.
        QVERIFY(writeFile(link ? linkTarget : output, "an older copy"));
        if (link)
            QVERIFY(QFile::link(linkTarget, output));

        const Run run = compress(compressor(), source, CompressionAlgorithm::xz);
        QVERIFY(run.outcome->finished());
        if (policyError.isEmpty()) {
            QVERIFY(!run.outcome->error);
            QVERIFY(runTool(QStringLiteral("xz"), {QStringLiteral("-dc"), output}).output == bytes);
        } else {
            const auto error = run.outcome->errorAs<CompressorError>();
            QVERIFY(error);
            // The compressor wraps the policy's refusal in its own error. The cause is an
            // exception pointer, so it has to be thrown again for its type and kind to be seen.
            QCOMPARE(error->kind(), CompressorError::Kind::compressionFailed);
            try {
                std::rethrow_exception(error->underlying());
            } catch (const FirmwareFilePolicyError& policy) {
                QCOMPARE(RawValues::text(policy.kind()), policyError);
            } catch (...) {
                QFAIL("the underlying error is not the policy's");
            }
            QCOMPARE(QFileInfo(output).isSymLink(), link);
            // Reading follows the link, so in that row this shows the target untouched, while the
            // line above shows that the link itself was not replaced.
            QCOMPARE(readFile(output), QByteArray("an older copy"));
            // The policy refuses before the first progress report.
            QVERIFY(run.records->isEmpty());
        }
        QCOMPARE(leftovers(folder), QStringList());
    }
};

VELTRANE_GUILESS_TEST_MAIN(FirmwareCompressorTest)
#include "tst_firmwarecompressor.moc"
