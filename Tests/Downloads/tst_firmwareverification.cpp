/*
 * Tests the checks that FirmwareFileVerification makes on a firmware file: its size, its leading
 * signature, its SHA-1 or SHA-256 digest, and that it stays the same file while it is read.
 * Fixture files go to temporary folders, and hashFirmwareFile is called directly or
 * verifyFirmwareFile as an async task. Where a test has to count reads or step in mid-hash, it
 * passes a ScriptedFileOperations in place of the live file operations. Whatever is thrown,
 * directly or through a task's outcome, is turned into text by outcomeText, so one string
 * comparison covers typed errors, errno values, cancellation and success.
 */
#include "Downloads/FirmwareFileVerification.h"
#include "Downloads/FirmwareIntegrityExpectation.h"
#include "Downloads/ScriptedFileOperations.h"
#include "Model/IPSWError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/TestProgram/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using OptionalText = std::optional<QString>;
using OptionalSize = std::optional<qint64>;
// The data tables pass their cells through Qt's meta-type system, so the optional types are
// declared to it before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalSize)

namespace {

// Sizes below are written as multiples of the chunk size, so the edge cases stay at the edges if
// that size changes.
constexpr qint64 chunk = FirmwareFileVerification::chunkSize;

QString textOf(const IPSWError& error)
{
    return QString::fromUtf8(error.what());
}

// How an operation ended, as comparable text: the IPSWError's key and arguments, the errno
// of a POSIX error, "cancelled", or "none".
QString outcomeText(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so the case without an error has to
    // be answered first.
    if (!error)
        return QStringLiteral("none");
    // The handlers are tried in order. std::system_error derives from std::exception, so the
    // general handler must stay last or errno values would come out as "other: ...".
    try {
        std::rethrow_exception(error);
    } catch (const IPSWError& e) {
        return textOf(e);
    } catch (const std::system_error& e) {
        return QStringLiteral("posix %1").arg(e.code().value());
    } catch (const Async::CancellationError&) {
        return QStringLiteral("cancelled");
    } catch (const std::exception& e) {
        return QStringLiteral("other: %1").arg(QString::fromUtf8(e.what()));
    }
}

// Serves the synchronous calls. The operation's return value is dropped, so this tells only how it
// ended; outcomes of async tasks hand their stored error to outcomeText directly.
template<typename Operation>
QString outcomeOf(Operation operation)
{
    try {
        operation();
    } catch (...) {
        return outcomeText(std::current_exception());
    }
    return QStringLiteral("none");
}

// Hashes the whole content in one call, without chunks, and gives lower-case hex, the form the
// mismatch error is compared in.
QString hexDigest(const QByteArray& content, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, algorithm).toHex());
}

// Sets the file's times far in the past, so any later change shows in them whatever the
// granularity of the file system's clock.
bool ageFile(const QString& path)
{
    // The two entries are the access and the modification time, in that order; a billion seconds
    // after the epoch falls in September 2001. The change time cannot be set this way and becomes
    // the current time.
    const struct timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0) == 0;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure. The file is closed when it goes out of scope, so the bytes
    // are flushed by the time the caller uses the path.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Builds an expectation with no SHA-1. Leaving out the size means that a wrong length cannot be
// the reason for a refusal.
FirmwareIntegrityExpectation sha256Of(const QString& hex, OptionalSize size = std::nullopt)
{
    return FirmwareIntegrityExpectation(hex, std::nullopt, size);
}

} // namespace

class FirmwareVerificationTest : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests that need just one file, each under its own file name. Tests that create
    // links, directories or replacements make a fresh folder for each row instead.
    QTemporaryDir m_folder;

    QString path(const QString& name) const { return m_folder.filePath(name); }

private Q_SLOTS:
    // QtTest runs this before the other tests and skips them if it fails, so they can rely on the
    // folder.
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // Chunk edges are where a streamed digest goes wrong: a lost tail, a doubled buffer.
    void digestsMatchAnIndependentHash_data()
    {
        // A cell's type must match its column exactly. A bare 4 would be an int, hence qint64(4),
        // while arithmetic on chunk already yields qint64.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<bool>("upperCaseExpectation");
        QTest::newRow("signature only, sha256") << qint64(4) << "sha256" << false;
        QTest::newRow("one byte past the signature, sha1") << qint64(5) << "sha1" << false;
        QTest::newRow("just under a chunk") << chunk - 1 << "sha256" << false;
        QTest::newRow("exactly a chunk") << chunk << "sha256" << false;
        QTest::newRow("just over a chunk, sha1") << chunk + 1 << "sha1" << false;
        // Needs a fourth chunk of only five bytes, so a tail that was dropped or padded would
        // change the digest.
        QTest::newRow("several chunks and a tail") << 3 * chunk + 5 << "sha256" << false;
        QTest::newRow("upper-case expectation") << 2 * chunk << "sha256" << true;
        QTest::newRow("upper-case sha1 expectation") << qint64(1000) << "sha1" << true;
    }

    void digestsMatchAnIndependentHash()
    {
        QFETCH(qint64, size);
        QFETCH(QString, algorithm);
        QFETCH(bool, upperCaseExpectation);
        const std::optional<IPSWFixture> fixture = IPSWFixture::write(path("digest.ipsw"), size, quint64(size));
        QVERIFY(fixture);
        const bool sha1 = algorithm == QLatin1String("sha1");
        const QString expected = sha1 ? fixture->sha1 : fixture->sha256;
        const QString given = upperCaseExpectation ? expected.toUpper() : expected;
        // SHA-1 rows give no size and so rest on the digest alone; SHA-256 rows give the matching
        // size as well.
        const FirmwareIntegrityExpectation expectation = sha1
            ? FirmwareIntegrityExpectation(std::nullopt, given, std::nullopt)
            : FirmwareIntegrityExpectation(given, std::nullopt, size);

        const FirmwareVerificationResult result = FirmwareFileVerification::hashFirmwareFile(
            QUrl::fromLocalFile(fixture->path), expectation, nullptr, FirmwareFileOperations::live());
        QCOMPARE(result.fileSize, size);
        QCOMPARE(result.digest, std::optional<QString>(expected)); // always lower case
    }

    void sizeOnlyExpectationReadsJustTheSignature()
    {
        const std::optional<IPSWFixture> fixture = IPSWFixture::write(path("size-only.ipsw"), 3 * chunk);
        QVERIFY(fixture);
        ScriptedFileOperations operations;
        const FirmwareVerificationResult result = FirmwareFileVerification::hashFirmwareFile(
            QUrl::fromLocalFile(fixture->path), FirmwareIntegrityExpectation(std::nullopt, std::nullopt, 3 * chunk),
            nullptr, operations);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(result, (FirmwareVerificationResult{3 * chunk, std::nullopt}));
        QCOMPARE(operations.hashedChunks.load(), 0);
        // With no digest to compare, one read for the signature is enough, however long the file
        // is. Hashing would show up here as further reads.
        QCOMPARE(operations.reads(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind"); // what lies at the path: file, link, directory, fifo, missing, remote
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<OptionalText>("sha256");
        QTest::addColumn<OptionalSize>("size");
        QTest::addColumn<QString>("expected");
        // Whether at least one chunk was hashed before the refusal. It separates the cheap checks,
        // which must come first, from the digest comparison.
        QTest::addColumn<bool>("hashes");

        const QByteArray firmware = IPSWFixture::bytes(2 * chunk + 3);
        const QString digest = hexDigest(firmware, QCryptographicHash::Sha256);
        const QString zeros(64, QLatin1Char('0'));
        // The digest is the right one for this content, so only the length can be at fault: three
        // chunks expected, two chunks and three bytes found. The refusal must come before any
        // hashing.
        QTest::newRow("truncated download") << "file" << firmware << OptionalText(digest) << OptionalSize(3 * chunk)
                                            << textOf(IPSWError::fileSizeMismatch(3 * chunk, 2 * chunk + 3)) << false;
        // One byte short of the four-byte signature. No size is given, so the length check cannot
        // fire first.
        QTest::newRow("three bytes, no size") << "file" << firmware.left(3) << OptionalText(digest) << OptionalSize()
                                              << textOf(IPSWError::invalidFirmwareContainer()) << false;
        QTest::newRow("empty") << "file" << QByteArray() << OptionalText(digest) << OptionalSize()
                               << textOf(IPSWError::invalidFirmwareContainer()) << false;
        // QByteArrayLiteral takes its length from the literal, so the zero byte does not end it:
        // the content has 19 bytes. The row expects that same size, which leaves the signature as
        // the only thing to refuse.
        const QByteArray notZip = QByteArrayLiteral("MZ\x90\x00 not an archive");
        QTest::newRow("no zip signature") << "file" << notZip << OptionalText() << OptionalSize(notZip.size())
                                          << textOf(IPSWError::invalidFirmwareContainer()) << false;
        // Size and signature both pass, so the refusal can come only from the finished digest.
        // This is the one row that expects hashing.
        QTest::newRow("digest differs, expected first")
            << "file" << firmware << OptionalText(zeros) << OptionalSize(firmware.size())
            << textOf(IPSWError::checksumMismatch(zeros, digest)) << true;
        QTest::newRow("missing") << "missing" << QByteArray() << OptionalText(digest) << OptionalSize()
                                 << textOf(IPSWError::unsafeDestination()) << false;
        // The file behind the link matches the digest, so it is the link itself that is refused.
        QTest::newRow("symbolic link to a good file") << "link" << firmware << OptionalText(digest) << OptionalSize()
                                                      << textOf(IPSWError::unsafeDestination()) << false;
        QTest::newRow("directory") << "directory" << QByteArray() << OptionalText(digest) << OptionalSize()
                                   << textOf(IPSWError::unsafeDestination()) << false;
        // Opening a fifo for reading normally blocks until a writer appears, and none ever does
        // here. A plain blocking open would hang the test instead of failing it.
        QTest::newRow("fifo, without hanging") << "fifo" << QByteArray() << OptionalText(digest) << OptionalSize()
                                               << textOf(IPSWError::unsafeDestination()) << false;
        QTest::newRow("not a file URL") << "remote" << QByteArray() << OptionalText(digest) << OptionalSize()
                                        << textOf(IPSWError::unsafeDestination()) << false;
    }

    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(OptionalText, sha256);
        QFETCH(OptionalSize, size);
        QFETCH(QString, expected);
        QFETCH(bool, hashes);

        // A new folder for each row, so nothing from an earlier row lies at the target. The
        // "missing" kind matches no branch below and leaves the path empty.
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("target.ipsw"));
        QUrl url = QUrl::fromLocalFile(target);
        if (kind == QLatin1String("file")) {
            QVERIFY(writeFile(target, content));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(writeFile(folder.filePath(QStringLiteral("real.ipsw")), content));
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("real.ipsw")), target));
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkdir(target));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else if (kind == QLatin1String("remote")) {
            url = QUrl(QStringLiteral("https://updates.cdn-apple.com/a/target.ipsw"));
        }

        ScriptedFileOperations operations;
        QCOMPARE(outcomeOf([&] {
                     FirmwareFileVerification::hashFirmwareFile(
                         url, FirmwareIntegrityExpectation(sha256, std::nullopt, size), nullptr, operations);
                 }),
                 expected);
        QCOMPARE(operations.hashedChunks > 0, hashes);
    }

    // Each action runs between the first and the second hashed chunk. A file rewritten under
    // the hash must read as changed, not as corrupt; a same-content replacement must be seen
    // although its digest would match.
    void changesDuringTheHashAreRefused_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("touched") << "touch";
        QTest::newRow("modified in place, same size") << "modify";
        QTest::newRow("grown") << "grow";
        QTest::newRow("replaced by an identical copy") << "replace";
    }

    void changesDuringTheHashAreRefused()
    {
        QFETCH(QString, action);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("changing.ipsw"));
        const std::optional<IPSWFixture> fixture = IPSWFixture::write(target, 3 * chunk);
        QVERIFY(fixture);
        QVERIFY(ageFile(target));
        const QByteArray encoded = QFile::encodeName(target);

        ScriptedFileOperations operations;
        // Receives the running total of bytes hashed. Only the first chunk brings it to exactly
        // one chunk, so the action runs once, with two chunks still to come.
        operations.onHashChunk = [&](qint64 bytesHashed) {
            if (bytesHashed != chunk)
                return;
            // Passing null times sets both to the current time. The content stays the same, so
            // only the file's metadata can give this change away.
            if (action == QLatin1String("touch")) {
                ::utimensat(AT_FDCWD, encoded.constData(), nullptr, 0);
            } else if (action == QLatin1String("modify")) {
                // Opened without truncation, so the length stays at three chunks. The write lands
                // at the start of the third chunk, which has not been hashed yet; the digest would
                // no longer match, yet the expected error is not a checksum mismatch.
                const int fd = ::open(encoded.constData(), O_WRONLY);
                // Inside the lambda a failed QVERIFY records the failure but returns only from the
                // lambda; the hash then carries on.
                QVERIFY(::pwrite(fd, "XXXX", 4, 2 * chunk) == 4);
                ::close(fd);
            } else if (action == QLatin1String("grow")) {
                // The appended bytes are flushed when the QFile is destroyed at the end of this
                // branch, before hashing continues.
                QFile file(target);
                QVERIFY(file.open(QIODevice::Append));
                file.write("tail");
            } else if (action == QLatin1String("replace")) {
                const QString copy = folder.filePath(QStringLiteral("copy.ipsw"));
                QVERIFY(IPSWFixture::write(copy, 3 * chunk));
                // The rename puts a different file at the same path in one step. The path never
                // goes missing, so only the file's identity or times can reveal the swap.
                QCOMPARE(::rename(QFile::encodeName(copy).constData(), encoded.constData()), 0);
            }
        };
        QCOMPARE(outcomeOf([&] {
                     FirmwareFileVerification::hashFirmwareFile(QUrl::fromLocalFile(target), sha256Of(fixture->sha256),
                                                                nullptr, operations);
                 }),
                 textOf(IPSWError::unsafeDestination()));
        QVERIFY(operations.hashedChunks >= 2); // the change came mid-hash, not before it
    }

    void readErrorPassesUnchanged()
    {
        const std::optional<IPSWFixture> fixture = IPSWFixture::write(path("unreadable.ipsw"), 2 * chunk);
        QVERIFY(fixture);
        ScriptedFileOperations operations;
        // The file holds two chunks, so the third read falls in the middle of the hash. The errno
        // must come out as it is, not wrapped in an IPSWError.
        operations.failRead = {ScriptedFileOperations::Phase::beforeFlush, 3, EIO}; // signature, chunk, then this
        QCOMPARE(outcomeOf([&] {
                     FirmwareFileVerification::hashFirmwareFile(QUrl::fromLocalFile(fixture->path),
                                                                sha256Of(fixture->sha256), nullptr, operations);
                 }),
                 QStringLiteral("posix %1").arg(EIO));
    }

    void verificationRunsOffTheCallingThread()
    {
        const std::optional<IPSWFixture> fixture = IPSWFixture::write(path("async.ipsw"), 2 * chunk + 7);
        QVERIFY(fixture);
        const QUrl url = QUrl::fromLocalFile(fixture->path);
        ScriptedFileOperations operations;

        auto task = FirmwareFileVerification::verifyFirmwareFile(url, sha256Of(fixture->sha256), {}, operations);
        const auto outcome = finish(std::move(task));
        QCOMPARE(outcomeText(outcome->error), QStringLiteral("none"));
        QCOMPARE(outcome->value, (FirmwareVerificationResult{2 * chunk + 7, fixture->sha256}));
        // Guards the next check: the main-thread flag would also stay unset if nothing had been
        // read at all.
        QVERIFY(operations.reads() > 0);
        QVERIFY(!operations.readOnMainThread);

        // The worker's typed errors come back as they were thrown.
        const FirmwareIntegrityExpectation wrongSize(fixture->sha256, std::nullopt, 10);
        // The digest is correct and only the size of 10 is wrong, so the error must be the size
        // mismatch, with both numbers intact after crossing threads.
        auto failing = FirmwareFileVerification::verifyFirmwareFile(url, wrongSize, {}, FirmwareFileOperations::live());
        const auto failed = finish(std::move(failing));
        QCOMPARE(outcomeText(failed->error), textOf(IPSWError::fileSizeMismatch(10, 2 * chunk + 7)));
    }

    void cancellationStopsBeforeTheNextChunk()
    {
        const std::optional<IPSWFixture> fixture = IPSWFixture::write(path("cancelled.ipsw"), 6 * chunk);
        QVERIFY(fixture);
        Async::CancellationToken token;
        ScriptedFileOperations operations;
        // Starts at a value no read count can have, so the comparison below fails if the callback
        // never got as far as cancelling. It is atomic because the callback runs on the worker
        // thread.
        std::atomic<int> readsAtCancel{-1};
        operations.onHashChunk = [&](qint64 bytesHashed) {
            // Cancels after two of the six chunks, leaving four that must never be read. The read
            // count is taken before cancelling, so any later read makes the two differ.
            if (bytesHashed == 2 * chunk) {
                readsAtCancel = operations.reads();
                token.cancel();
            }
        };
        auto task = FirmwareFileVerification::verifyFirmwareFile(QUrl::fromLocalFile(fixture->path),
                                                                 sha256Of(fixture->sha256), token, operations);
        const auto outcome = finish(std::move(task));
        QCOMPARE(outcomeText(outcome->error), QStringLiteral("cancelled"));
        // The await ends only with the job, so no read can still be under way.
        QCOMPARE(operations.reads(), readsAtCancel.load());
        QCOMPARE(operations.hashedChunks.load(), 2);
    }

    // A verification cancelled before its job ran never touches the file, also when the
    // job gets a thread later; the await does not wait for that thread.
    void cancelledBeforeTheJobRunsNeverOpensTheFile_data()
    {
        QTest::addColumn<bool>("cancelBeforeCall");
        QTest::newRow("token cancelled before the call") << true;
        QTest::newRow("cancelled while queued behind other work") << false;
    }

    void cancelledBeforeTheJobRunsNeverOpensTheFile()
    {
        QFETCH(bool, cancelBeforeCall);
        const std::optional<IPSWFixture> fixture = IPSWFixture::write(path("queued.ipsw"), chunk);
        QVERIFY(fixture);
        QThreadPool pool;
        // The pool's single thread is taken by a job that waits on the semaphore, so the
        // verification job can only queue behind it until the release below.
        pool.setMaxThreadCount(1);
        QSemaphore release;
        pool.start([&release] { release.acquire(); });

        Async::CancellationToken token;
        if (cancelBeforeCall)
            token.cancel();
        ScriptedFileOperations operations;
        auto task = FirmwareFileVerification::verifyFirmwareFile(QUrl::fromLocalFile(fixture->path),
                                                                 sha256Of(fixture->sha256), token, operations, &pool);
        // Unlike the tests that use finish, this one has to act while the task is still pending,
        // so it tracks the outcome and polls it.
        const auto outcome = track(std::move(task));
        QCoreApplication::processEvents();
        // With the only thread blocked, the queued row cannot have finished yet. In the other row
        // the token was cancelled beforehand, so the task may already be over.
        QVERIFY(!outcome->finished() || cancelBeforeCall);
        token.cancel();
        // Runs the event loop until the task ends. The pool thread is still blocked at this point,
        // so passing shows that the await did not wait for it.
        QTRY_VERIFY(outcome->finished());
        QCOMPARE(outcomeText(outcome->error), QStringLiteral("cancelled"));

        // Frees the thread only after the task has ended, then drains the pool. A queued job thus
        // gets its late turn before the reads are counted, and the count must still be zero.
        release.release();
        pool.waitForDone();
        QCOMPARE(operations.reads(), 0);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so moc's output has to be included here, after the
// class definition.
VELTRANE_GUILESS_TEST_MAIN(FirmwareVerificationTest)
#include "tst_firmwareverification.moc"
