/*
 * Runs the local firmware checker on real files in a temporary folder and observes two things: its
 * verdict, and how often it has a file read to prove the digest. init() gives each test row its
 * own library folder, counting verifier, committed-file store and checker, so the cache starts
 * empty. check() drives the asynchronous call to its end, after which the tests compare the
 * verdict, the verifier's count and the cache of verified fingerprints. The commit test also goes
 * through FirmwareStaging, which shares the store with the checker.
 */
#include "Downloads/FirmwareFileVerification.h"
#include "Downloads/FirmwareStaging.h"
#include "Library/LocalFirmwareChecker.h"
#include "Model/IPSWError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Kind = LocalFirmwareCheck::Kind;

// QCOMPARE picks this overload by argument type to print both values when they differ. Qt Test
// releases the text with delete[], which is why it has to come from qstrdup().
inline char* toString(const LocalFirmwareCheck& check)
{
    QString text;
    // The temporary QDebug is destroyed at the end of this statement, so the text is complete when
    // the next line reads it.
    QDebug(&text) << check;
    return qstrdup(text.toUtf8().constData());
}

namespace {

// The live check, counting the files it is asked to read.
class CountingVerifier final : public FirmwareFileVerifying
{
public:
    // This is a plain function that returns the inner task, not a coroutine. The count therefore
    // goes up as soon as verify() is called, even if the task is then cancelled before reading
    // anything.
    QCoro::Task<FirmwareVerificationResult> verify(QUrl file, FirmwareIntegrityExpectation expectation,
                                                   Async::CancellationToken token) const override
    {
        ++calls;
        return FirmwareFileVerification::verifyFirmwareFile(std::move(file), std::move(expectation), std::move(token),
                                                            FirmwareFileOperations::live());
    }
    // Mutable because verify() is const in the interface.
    mutable int calls = 0;
};

// A catalogue entry that fits the fixture exactly in digest and size. Tests start from it and
// spoil one field, so a changed verdict can be traced to that field.
IPSWFirmware firmwareFor(const IPSWFixture& file)
{
    IPSWFirmware firmware;
    firmware.identifier = QStringLiteral("iPhone15,2");
    firmware.sha256sum = file.sha256;
    firmware.filesize = file.size;
    return firmware;
}

// Moves the file's modification time one minute ahead, as `touch` would with a later clock.
bool touch(const QString& path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    // The new time is built from the file's old one and not from the clock, so it differs even if
    // the file was written a moment ago. The access time is passed back unchanged.
    const struct timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec + 60, status.st_mtim.tv_nsec}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

class TestLocalFirmwareChecker : public QObject
{
    Q_OBJECT

private:
    // Declared before the other members and so destroyed after them: the folder is still there
    // while the checker is being torn down.
    QTemporaryDir m_root;
    QString m_library;
    // Shared with the checker, so a test can read the count while the checker goes on using the
    // same object.
    std::shared_ptr<CountingVerifier> m_verifier;
    // The link between download and check: the commit test hands this object to
    // commitWrittenFile(), and the checker was built with it.
    std::shared_ptr<CommittedFirmwareFiles> m_committed;
    std::unique_ptr<LocalFirmwareChecker> m_checker;

    QString libraryPath(const QString& name) const { return m_library + u'/' + name; }
    // Another seed gives other content at the same size, which is how a test makes a file that
    // only its digest can tell apart. Failure ends the program, because the QVERIFY macros return
    // without a value and cannot be used in a function that returns one.
    IPSWFixture writeFirmware(const QString& name, qint64 size = 4096, quint64 seed = 1)
    {
        auto file = IPSWFixture::write(libraryPath(name), size, seed);
        if (!file)
            qFatal("cannot write the firmware fixture");
        return *file;
    }
    // A check that throws or does not finish ends the program here, so the tests only have to deal
    // with real verdicts. The default token is one that nobody cancels.
    LocalFirmwareCheck check(const IPSWFirmware& firmware, const QString& path, bool verifyDigest,
                             Async::CancellationToken token = {})
    {
        auto outcome =
            finish(m_checker->checkLocalFirmware(firmware, QUrl::fromLocalFile(path), verifyDigest, std::move(token)));
        if (!outcome->value)
            qFatal("the check threw or did not finish");
        return *outcome->value;
    }

private Q_SLOTS:
    void initTestCase()
    {
        L10n::setKeyEchoMode(true);
        QVERIFY(m_root.isValid());
    }

    void init()
    {
        // The folder name joins the row's tag and the function name, so files from one row cannot
        // leak into another: the row "byte flipped" gives "library-byte-flipped" followed by the
        // function name. Spaces in the tag become dashes.
        m_library = m_root.filePath(QStringLiteral("library-%1").arg(QTest::currentDataTag()).replace(u' ', u'-')
                                    + QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(m_library));
        m_verifier = std::make_shared<CountingVerifier>();
        const QList<QUrl> managed{QUrl::fromLocalFile(m_library)};
        m_committed = std::make_shared<CommittedFirmwareFiles>();
        // The managed folders are passed as a function that holds its own copy of the list, so it
        // stays valid after init() returns.
        m_checker = std::make_unique<LocalFirmwareChecker>([managed] { return managed; }, m_verifier, m_committed);
    }

    void noRegularFileIsMissing_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("missing") << QStringLiteral("gone.ipsw");
        QTest::newRow("folder") << QStringLiteral("folder.ipsw");
        QTest::newRow("link") << QStringLiteral("link.ipsw");
    }
    void noRegularFileIsMissing()
    {
        QFETCH(QString, entry);
        const IPSWFixture target = writeFirmware(QStringLiteral("target.ipsw"));
        QVERIFY(QDir().mkpath(libraryPath(QStringLiteral("folder.ipsw"))));
        // The link leads to a complete firmware file, so a check that followed links would not
        // report it as missing.
        QVERIFY(QFile::link(target.path, libraryPath(QStringLiteral("link.ipsw"))));

        // Even a firmware without integrity data: nothing but the file's presence is looked at.
        const LocalFirmwareCheck answer = check(IPSWFirmware{}, libraryPath(entry), true);
        QCOMPARE(answer, LocalFirmwareCheck::incomplete(QStringLiteral("download.local_file_missing")));
        QCOMPARE(m_verifier->calls, 0);
    }

    // A download commits its file with the digest proven while it was written: the next
    // check (the library upkeep's, after the folder changed) takes it without reading it,
    // and any later change of the file brings the read back.
    void committedFileIsNotReadAgainUntilItChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("plannedDigest");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("reads");
        QTest::newRow("unchanged") << QString() << true << int(Kind::complete) << 0;
        // The size stays the same, so only reading the file can reveal the damage.
        QTest::newRow("byte flipped") << QStringLiteral("flip") << true << int(Kind::incomplete) << 1;
        QTest::newRow("touched") << QStringLiteral("touch") << true << int(Kind::complete) << 1;
        // The content is identical, but the file put in its place is a different one on disk, so
        // the earlier proof no longer covers it.
        QTest::newRow("replaced by a copy") << QStringLiteral("replace") << true << int(Kind::complete) << 1;
        // A commit without a digest to prove (size and container only) proves nothing.
        QTest::newRow("no digest planned") << QString() << false << int(Kind::complete) << 1;
    }
    void committedFileIsNotReadAgainUntilItChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, plannedDigest);
        QFETCH(int, kind);
        QFETCH(int, reads);

        // The transfer's file, written into the library folder a minute ago, hashed as written.
        const QString staged = libraryPath(
            QStringLiteral(".veltrane-%1.partial").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()));
        const std::optional<IPSWFixture> file = IPSWFixture::write(staged, 8192, 3);
        QVERIFY(file);
        struct stat status{};
        QVERIFY(::stat(QFile::encodeName(staged).constData(), &status) == 0);
        // Moving the time back makes a later write certain to show. Without it, the flipped byte
        // could be written within the same clock tick as the file and leave the modification time
        // unchanged.
        const struct timespec earlier[2] = {status.st_atim, {status.st_mtim.tv_sec - 60, status.st_mtim.tv_nsec}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(staged).constData(), earlier, 0) == 0);
        // Read a second time because the description below must carry the time just set and not
        // the one from before.
        QVERIFY(::stat(QFile::encodeName(staged).constData(), &status) == 0);
        WrittenFile written{staged,
                            file->size,
                            quint64(status.st_dev),
                            quint64(status.st_ino),
                            qint64(status.st_mtim.tv_sec),
                            qint64(status.st_mtim.tv_nsec),
                            FirmwareIntegrityExpectation::Digest::Algorithm::sha256,
                            file->sha256};
        // Without a planned digest the commit is given the size alone, although the written file's
        // own digest is known either way.
        const FirmwareIntegrityExpectation expectation = plannedDigest
            ? FirmwareIntegrityExpectation(file->sha256, std::nullopt, file->size)
            : FirmwareIntegrityExpectation(std::nullopt, std::nullopt, file->size);
        RecordingProblemReporting problems;
        // The path is taken from the returned URL and not assumed from the requested one. The
        // store is only lent as a raw pointer; m_committed keeps it alive.
        const QUrl committed = FirmwareStaging::commitWrittenFile(
            written, QUrl::fromLocalFile(libraryPath(QStringLiteral("iPhone_Restore.ipsw"))), expectation, problems,
            m_committed.get(), FirmwareFileOperations::live());
        const QString path = committed.toLocalFile();

        // Reading one byte moves the position to 4001, hence the second seek before writing. The
        // exclusive or changes exactly one bit, so the new byte is sure to differ. The file object
        // closes at the end of this block, which flushes the write before the check runs.
        if (change == QLatin1String("flip")) {
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            QVERIFY(damaged.seek(4000));
            const char byte = damaged.read(1).at(0);
            QVERIFY(damaged.seek(4000));
            QCOMPARE(damaged.write(QByteArray(1, char(byte ^ 0x20))), 1);
        } else if (change == QLatin1String("touch")) {
            QVERIFY(touch(path));
        } else if (change == QLatin1String("replace")) {
            // Copy and original exist side by side, so the copy must have an inode of its own;
            // renaming it over the original then puts that inode at the path.
            const QString copy = libraryPath(QStringLiteral("copy.tmp"));
            QVERIFY(QFile::copy(path, copy));
            QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0);
        }

        // The digest is present here in every row, including the one committed without it, so the
        // checker has something to prove where the commit did not.
        IPSWFirmware firmware;
        firmware.identifier = QStringLiteral("iPhone15,2");
        firmware.sha256sum = file->sha256;
        firmware.filesize = file->size;
        QCOMPARE(int(check(firmware, path, true).kind()), kind);
        QCOMPARE(m_verifier->calls, reads);
        // Once settled, the file is the checker's own: no read while it stays as it is.
        check(firmware, path, true);
        // A failed check leaves nothing to rely on, so the flipped file is read again and its
        // count goes from 1 to 2. The complete rows stay at 0 or 1.
        QCOMPARE(m_verifier->calls, reads + (kind == int(Kind::incomplete) ? 1 : 0));
    }

    // The file itself is intact and matches its catalogue entry; its place alone decides. The
    // answer comes before any reading, with or without the digest asked for, and leaves no trace
    // in the cache.
    void fileOutsideTheManagedFoldersIsInconclusive()
    {
        auto outside = IPSWFixture::write(m_root.filePath(QStringLiteral("outside.ipsw")), 4096);
        QVERIFY(outside);
        QCOMPARE(check(firmwareFor(*outside), outside->path, true), LocalFirmwareCheck::inconclusive());
        QCOMPARE(check(firmwareFor(*outside), outside->path, false), LocalFirmwareCheck::inconclusive());
        QCOMPARE(m_verifier->calls, 0);
        QVERIFY(m_checker->verifiedFirmwareFiles().isEmpty());
    }

    void provenFileIsNotHashedAgainUntilItChanges()
    {
        const IPSWFixture file = writeFirmware(QStringLiteral("a.ipsw"));
        const LocalFirmwareCheck complete = LocalFirmwareCheck::complete(QUrl::fromLocalFile(file.path));

        QCOMPARE(check(firmwareFor(file), file.path, true), complete);
        QCOMPARE(m_verifier->calls, 1);
        // The cache maps a path to the fingerprint the file had when it was proven. A later check
        // can compare fingerprints instead of reading the content.
        QCOMPARE(m_checker->verifiedFirmwareFiles().value(file.path), *FirmwareFileFingerprint::ofFile(file.path));

        QCOMPARE(check(firmwareFor(file), file.path, true), complete);
        // With a proof in the cache the answer is complete even when no digest check is asked for;
        // without one it would be unverified, as withoutDigest() shows.
        QCOMPARE(check(firmwareFor(file), file.path, false), complete);
        QCOMPARE(m_verifier->calls, 1);

        // The cache is consulted before the catalogue's integrity data are read.
        IPSWFirmware malformed = firmwareFor(file);
        // On a file that is not in the cache, an unusable digest makes the check inconclusive, so
        // a complete verdict here can only come from the cache.
        malformed.sha256sum = QStringLiteral("not hex");
        QCOMPARE(check(malformed, file.path, true), complete);
        QCOMPARE(m_verifier->calls, 1);

        // The content is the same but the fingerprint is not, so the file is read once more, found
        // intact and accepted again.
        QVERIFY(touch(file.path));
        QCOMPARE(check(firmwareFor(file), file.path, true), complete);
        QCOMPARE(m_verifier->calls, 2);
    }

    void replacedFileIsHashedAgain()
    {
        const IPSWFixture file = writeFirmware(QStringLiteral("a.ipsw"));
        QCOMPARE(check(firmwareFor(file), file.path, true).kind(), Kind::complete);
        // Same size, new inode: written beside and renamed over the proven file.
        const IPSWFixture other = writeFirmware(QStringLiteral("b.ipsw"), file.size, 2);
        // The path and size remain as they were, so a cache that looked only at those would
        // wrongly keep the old proof.
        QVERIFY(::rename(QFile::encodeName(other.path).constData(), QFile::encodeName(file.path).constData()) == 0);

        const LocalFirmwareCheck answer = check(firmwareFor(file), file.path, true);
        QCOMPARE(answer.kind(), Kind::incomplete);
        QCOMPARE(m_verifier->calls, 2);
        // The failed check also removes the entry left by the first one, so the outdated proof
        // does not stay behind.
        QVERIFY(m_checker->verifiedFirmwareFiles().isEmpty());
    }

    void wrongDigestIsNeverCached()
    {
        const IPSWFixture file = writeFirmware(QStringLiteral("a.ipsw"));
        IPSWFirmware firmware = firmwareFor(file);
        // A digest of the right length and alphabet is usable, so the check goes on to read the
        // file and fails on the comparison, not on the format.
        firmware.sha256sum = QString(64, u'0');
        const QString reason = IPSWError::checksumMismatch(QString(64, u'0'), file.sha256).errorDescription();

        QCOMPARE(check(firmware, file.path, true), LocalFirmwareCheck::incomplete(reason));
        QCOMPARE(check(firmware, file.path, true), LocalFirmwareCheck::incomplete(reason));
        // Two checks cost two reads: a mismatch is worked out afresh, so a corrected catalogue
        // entry or file can take effect.
        QCOMPARE(m_verifier->calls, 2);
        QVERIFY(m_checker->verifiedFirmwareFiles().isEmpty());
    }

    // Without a digest check only the size can speak against the file. A missing published size is
    // no objection, and a passing file is merely unverified, not complete.
    void withoutDigest_data()
    {
        QTest::addColumn<std::optional<qint64>>("publishedSize");
        QTest::addColumn<bool>("sizeMatches");
        QTest::newRow("published size") << std::optional<qint64>(4096) << true;
        QTest::newRow("no size published") << std::optional<qint64>() << true;
        QTest::newRow("other size") << std::optional<qint64>(5000) << false;
    }
    void withoutDigest()
    {
        QFETCH(std::optional<qint64>, publishedSize);
        QFETCH(bool, sizeMatches);
        const IPSWFixture file = writeFirmware(QStringLiteral("a.ipsw"), 4096);
        IPSWFirmware firmware = firmwareFor(file);
        firmware.filesize = publishedSize;
        // A stale entry of the path (another fingerprint) that a wrong size must drop.
        m_checker->rememberVerifiedFile(file.path, FirmwareFileFingerprint{1, 2, 3, 4, 5});

        const LocalFirmwareCheck answer = check(firmware, file.path, false);
        // An unverified answer proves nothing and disproves nothing, so the stale entry is left in
        // place: its fingerprint does not fit the file and so cannot make it complete. A wrong
        // size, 5000 published against 4096 on disk, does disprove the file and clears the entry.
        if (sizeMatches) {
            QCOMPARE(answer, LocalFirmwareCheck::unverified(QUrl::fromLocalFile(file.path)));
            QCOMPARE(m_checker->verifiedFirmwareFiles().size(), 1);
        } else {
            QCOMPARE(
                answer,
                LocalFirmwareCheck::incomplete(IPSWError::fileSizeMismatch(*publishedSize, 4096).errorDescription()));
            QVERIFY(m_checker->verifiedFirmwareFiles().isEmpty());
        }
        QCOMPARE(m_verifier->calls, 0);
    }

    void unusableIntegrityDataIsInconclusive()
    {
        const IPSWFixture file = writeFirmware(QStringLiteral("a.ipsw"));
        IPSWFirmware firmware = firmwareFor(file);
        firmware.sha256sum = QStringLiteral("xyz");
        // Data that cannot be used says nothing about the file, so the verdict is inconclusive and
        // not incomplete, and the file is not read.
        QCOMPARE(check(firmware, file.path, true), LocalFirmwareCheck::inconclusive());
        // The empty catalogue entry offers neither digest nor size, so there is nothing to compare
        // even without a digest check.
        QCOMPARE(check(IPSWFirmware{}, file.path, false), LocalFirmwareCheck::inconclusive());
        QCOMPARE(m_verifier->calls, 0);
    }

    void cancelledHashIsInconclusive()
    {
        const IPSWFixture proven = writeFirmware(QStringLiteral("proven.ipsw"));
        const IPSWFixture file = writeFirmware(QStringLiteral("a.ipsw"), 4096, 3);
        QCOMPARE(check(firmwareFor(proven), proven.path, true).kind(), Kind::complete);
        // Plain auto takes a copy, which is needed here: a reference would follow the checker's
        // cache and the comparison at the end could not fail.
        const auto cacheBefore = m_checker->verifiedFirmwareFiles();

        Async::CancellationToken token;
        token.cancel();
        QCOMPARE(check(firmwareFor(file), file.path, true, token), LocalFirmwareCheck::inconclusive());
        // One call is for the proven file and one for the cancelled check, which does reach the
        // verifier and is stopped there. It neither adds an entry nor removes the one already
        // held.
        QCOMPARE(m_verifier->calls, 2);
        QCOMPARE(m_checker->verifiedFirmwareFiles(), cacheBefore);
    }

    void pruning_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("vanished");
        QTest::addColumn<int>("expected");
        // 3000 + 1096 fills the cache to its limit of 4096, and one more entry exceeds it.
        // Dropping the 1096 vanished paths leaves 3001, which is low enough for pruning to stop.
        QTest::newRow("vanished paths go first") << 3000 << 1096 << 3001;
        // Dropping the 96 vanished paths leaves 4001, still too many, so present entries go as
        // well until 3072 are left, three quarters of the limit. The slack means the next
        // insertion does not prune again.
        QTest::newRow("then arbitrary entries") << 4000 << 96 << 3072;
        // 3000 + 1095 + 1 is exactly 4096. Pruning starts above the limit and not at it, so even
        // the vanished paths stay.
        QTest::newRow("at the limit nothing goes") << 3000 << 1095 << 4096;
    }
    void pruning()
    {
        QFETCH(int, present);
        QFETCH(int, vanished);
        QFETCH(int, expected);
        // None of the files has this fingerprint, yet their entries survive in the first row:
        // pruning asks whether the path exists, not whether the proof still fits.
        const FirmwareFileFingerprint any{1, 2, 3, 4, 5};
        for (int i = 0; i < present; ++i) {
            const QString path = libraryPath(QStringLiteral("f%1.ipsw").arg(i));
            // Opening the file for writing creates it empty, which is enough for the path to count
            // as present; it closes at the end of the loop body.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            m_checker->rememberVerifiedFile(path, any);
        }
        for (int i = 0; i < vanished; ++i)
            m_checker->rememberVerifiedFile(libraryPath(QStringLiteral("gone%1.ipsw").arg(i)), any);
        // Filling the cache up to the limit must not have dropped anything yet, otherwise the
        // numbers of the rows would not hold.
        QCOMPARE(m_checker->verifiedFirmwareFiles().size(), present + vanished);

        // The 4,097th insertion (or the 4,096th for the last row).
        const IPSWFixture last = writeFirmware(QStringLiteral("last.ipsw"));
        m_checker->rememberVerifiedFile(last.path, *FirmwareFileFingerprint::ofFile(last.path));

        const auto& cache = m_checker->verifiedFirmwareFiles();
        QCOMPARE(cache.size(), expected);
        QVERIFY(cache.size() <= LocalFirmwareChecker::cacheLimit);
        // In the row at the limit the vanished entries are meant to remain, so the search for them
        // is skipped. Which present entries were dropped in the second row is left open, as that
        // choice is arbitrary.
        if (expected < LocalFirmwareChecker::cacheLimit) {
            for (auto it = cache.cbegin(); it != cache.cend(); ++it)
                QVERIFY2(!QFileInfo(it.key()).fileName().startsWith(u"gone"), qPrintable(it.key()));
        }
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestLocalFirmwareChecker)
#include "tst_localfirmwarechecker.moc"
