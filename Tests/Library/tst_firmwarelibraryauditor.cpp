/*
 * Drives a FirmwareLibraryAuditor through whole runs and checks what it reads, finds, counts and
 * publishes. Local records are matched by file name against a list of devices and their builds,
 * and matched files with a usable digest go to an injected verifier. One test uses real files and
 * the live check; the timed ones use a verifier that sleeps on a manual clock, so a test can stop
 * a run at a known point. A run begins when the event loop turns after start(), so the tests
 * either spin the loop or advance the clock until a summary appears. Shared helpers make the
 * builds, devices and records, and the paths in the gated tests need not exist.
 */
#include "Downloads/FirmwareFileVerification.h"
#include "Library/FirmwareLibraryAuditor.h"
#include "Library/LiveFirmwareFileVerifier.h"
#include "Model/IPSWError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/TestProgram/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <system_error>

using namespace std::chrono_literals;
using Outcome = LibraryAuditFinding::Outcome;

// QCOMPARE uses this overload to print both values when they differ, by way of the type's QDebug
// operator.
inline char* toString(const LibraryAuditFinding::Outcome& outcome)
{
    QString text;
    // The temporary QDebug flushes into text when it is destroyed at the end of this statement, so
    // text must not be read before then.
    QDebug(&text) << outcome;
    // QtTest frees the returned text with delete[], so it has to be a qstrdup copy and not a
    // pointer into the QByteArray.
    return qstrdup(text.toUtf8().constData());
}

// Names each count in a failure message. A cancelled run adds ", cancelled" at the end, and a
// normal one leaves %6 empty.
inline char* toString(const LibraryAuditSummary& s)
{
    return qstrdup(QStringLiteral("verified %1, problems %2, unverifiable %3, noLongerSigned %4, bytesRead %5%6")
                       .arg(s.verified)
                       .arg(s.problems)
                       .arg(s.unverifiable)
                       .arg(s.noLongerSigned)
                       .arg(s.bytesRead)
                       .arg(s.wasCancelled ? QStringLiteral(", cancelled") : QString())
                       .toUtf8()
                       .constData());
}

namespace {

// The live check, counting the files it is asked to read.
class CountingVerifier final : public FirmwareFileVerifying
{
public:
    // Not a coroutine itself: it notes the name and hands back the live check's task, so calls
    // grows in the order in which the auditor asks.
    QCoro::Task<FirmwareVerificationResult> verify(QUrl file, FirmwareIntegrityExpectation expectation,
                                                   Async::CancellationToken token) const override
    {
        // The name has to be taken before file is moved into the live check on the next line.
        calls.append(file.fileName());
        return FirmwareFileVerification::verifyFirmwareFile(std::move(file), std::move(expectation), std::move(token),
                                                            FirmwareFileOperations::live());
    }
    // Mutable because verify() is const in the interface, yet has to record its calls.
    mutable QStringList calls;
};

// Holds every check for one second of a manual clock (cancellable like a real one), then
// answers with the error scripted for the file's name, or success.
class GatedVerifier final : public FirmwareFileVerifying
{
public:
    // The clock is kept by reference and must outlive the verifier. The tests declare the clock
    // first, so it is destroyed last.
    explicit GatedVerifier(Async::ManualClock& clock) : m_clock(clock) {}

    // A coroutine: the URL and token are taken by value and so live in its frame across the sleep.
    QCoro::Task<FirmwareVerificationResult> verify(QUrl file, FirmwareIntegrityExpectation,
                                                   Async::CancellationToken token) const override
    {
        const QString name = file.fileName();
        // Recorded before the sleep, so calls lists the checks that were started, including those
        // cancelled later.
        calls.append(name);
        // A test sees a check under way as one sleeper on the clock. It goes on when the clock is
        // advanced by a second, or ends early through the token.
        co_await m_clock.sleepFor(1s, token);
        // QHash::value gives a null exception_ptr for a name that was not scripted, which counts
        // as false here, so unlisted files pass.
        if (const std::exception_ptr error = errors.value(name))
            std::rethrow_exception(error);
        // The answer carries 0, yet the tests expect bytesRead to equal the record's size, so that
        // count cannot come from this result.
        co_return FirmwareVerificationResult{0, QString()};
    }

    // Read by the tests after or during a run to see which files were checked and in what order.
    mutable QStringList calls;
    QHash<QString, std::exception_ptr> errors;

private:
    Async::ManualClock& m_clock;
};

// 64 and 40 hex digits are the lengths of a SHA-256 and a SHA-1 digest. Length matters here, since
// a digest of the wrong length is treated as if there were none.
const QString digestA = QString(64, u'a');
const QString digestB = QString(40, u'b');

// Makes a catalogue entry that is signed and has a full-length SHA-256 unless told otherwise.
// Tests that need no digest pass std::nullopt explicitly.
IPSWFirmware build(const QString& identifier, const QString& fileName, std::optional<qint64> size,
                   std::optional<QString> sha256 = digestA, bool isSigned = true)
{
    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = QStringLiteral("17.1");
    firmware.buildid = QStringLiteral("21B80");
    // The address ends in the file name, so an entry whose filename is reset afterwards can still
    // be found by its address.
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/") + fileName;
    firmware.filename = fileName;
    firmware.filesize = size;
    firmware.sha256sum = std::move(sha256);
    firmware.isSigned = isSigned;
    return firmware;
}

// std::nullopt stands for a device with no build list at all, which the index has to skip.
IPSWDevice device(const QString& identifier, std::optional<QList<IPSWFirmware>> firmwares)
{
    IPSWDevice result;
    result.name = identifier + QStringLiteral(" name");
    result.identifier = identifier;
    result.firmwares = std::move(firmwares);
    return result;
}

// Describes a local file without touching the disk. The size given here is what gets compared with
// the catalogue, whatever the file really holds.
LocalFirmwareRecord record(const QString& folder, const QString& fileName, qint64 size,
                           std::optional<QString> deviceName = std::nullopt)
{
    LocalFirmwareRecord result;
    // The full path serves as the id, so equal file names in different folders stay distinct.
    result.id = folder + u'/' + fileName;
    result.fileName = fileName;
    result.location = QUrl::fromLocalFile(result.id);
    result.fileSize = size;
    result.deviceName = std::move(deviceName);
    return result;
}

// Runs the event loop until the auditor has published a summary.
bool awaitSummary(const FirmwareLibraryAuditor& auditor)
{
    // Gives up after 20 seconds. It does not move a manual clock, so with the gated verifier it
    // fits only when no check is still waiting for time to pass.
    return QTest::qWaitFor([&] { return auditor.summary().has_value(); }, 20000);
}

// Advances the clock a second at a time until the auditor has published a summary.
bool driveToSummary(const FirmwareLibraryAuditor& auditor, Async::ManualClock& clock)
{
    // Bounded at 100 steps so that a stuck run fails the test and does not hang it. One step
    // covers one gated check, which lasts a second.
    for (int step = 0; step < 100 && !auditor.summary(); ++step) {
        // The first turn lets the auditor reach its next sleep, for time advanced before that
        // would not count towards it. The turn after the advance delivers what the woken check set
        // off.
        QCoreApplication::processEvents();
        clock.advance(1s);
        QCoreApplication::processEvents();
    }
    return auditor.summary().has_value();
}

// Gives the file names in the order of the findings, so one comparison checks both membership and
// order.
QStringList outcomeIDs(const QList<LibraryAuditFinding>& findings)
{
    QStringList ids;
    for (const LibraryAuditFinding& finding : findings)
        ids.append(finding.fileName);
    return ids;
}

} // namespace

// Tests with a matching _data slot run once per row. Each test builds its own auditor, and the
// temporary folder is the one thing they share.
class FirmwareLibraryAuditorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTemporaryDir reports failure through isValid() and does not throw, so it is checked once
    // before any fixture is written.
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // The five kinds of file on real files and the live check: only the files with a
    // usable digest and a matching catalogue size are read.
    void auditsFiveKindsOfFile()
    {
        const QString folder = m_folder.path();
        // Each fixture comes back with its size and digest, from which the catalogue below is
        // built to agree or disagree on purpose.
        const auto good = IPSWFixture::write(folder + QStringLiteral("/good.ipsw"), 70000, 1);
        const auto damaged = IPSWFixture::write(folder + QStringLiteral("/damaged.ipsw"), 50000, 2);
        const auto resized = IPSWFixture::write(folder + QStringLiteral("/resized.ipsw"), 30000, 3);
        const auto unknown = IPSWFixture::write(folder + QStringLiteral("/unknown.ipsw"), 20000, 4);
        const auto unsignedGood = IPSWFixture::write(folder + QStringLiteral("/unsigned.ipsw"), 90000, 5);
        // Checked before the results are dereferenced below.
        QVERIFY(good && damaged && resized && unknown && unsignedGood);

        // The damaged build has the right size but good.ipsw's digest, so it must be read to be
        // caught. The resized build is one byte too large, so the size alone settles it.
        // unknown.ipsw is left out.
        const QList<IPSWDevice> devices = {
            device(
                QStringLiteral("iPhone15,2"),
                QList<IPSWFirmware>{
                    build(QStringLiteral("iPhone15,2"), QStringLiteral("good.ipsw"), good->size, good->sha256),
                    build(QStringLiteral("iPhone15,2"), QStringLiteral("damaged.ipsw"), damaged->size, good->sha256)}),
            device(QStringLiteral("iPad13,1"),
                   QList<IPSWFirmware>{build(QStringLiteral("iPad13,1"), QStringLiteral("resized.ipsw"),
                                             resized->size + 1, resized->sha256),
                                       build(QStringLiteral("iPad13,1"), QStringLiteral("unsigned.ipsw"),
                                             unsignedGood->size, unsignedGood->sha256, false)}),
        };
        // Two records carry a device name and three do not, to exercise both sources of the name
        // shown in a finding.
        const QList<LocalFirmwareRecord> records = {
            record(folder, QStringLiteral("good.ipsw"), good->size, QStringLiteral("iPhone 14 Pro")),
            record(folder, QStringLiteral("damaged.ipsw"), damaged->size),
            record(folder, QStringLiteral("resized.ipsw"), resized->size),
            record(folder, QStringLiteral("unknown.ipsw"), unknown->size, QStringLiteral("Somebody's")),
            record(folder, QStringLiteral("unsigned.ipsw"), unsignedGood->size),
        };

        const auto verifier = std::make_shared<CountingVerifier>();
        FirmwareLibraryAuditor auditor(verifier);
        auditor.start(records, devices);
        // True as soon as start() returns, before the event loop has turned.
        QVERIFY(auditor.isRunning());
        QCOMPARE(auditor.totalCount(), 5);
        QVERIFY(awaitSummary(auditor));

        // resized.ipsw and unknown.ipsw are missing here because they were settled without a read.
        QCOMPARE(verifier->calls, (QStringList{"good.ipsw", "damaged.ipsw", "unsigned.ipsw"}));
        const QList<LibraryAuditFinding>& findings = auditor.findings();
        QCOMPARE(findings.size(), 5);
        QCOMPARE(findings.at(0).outcome, Outcome::verified());
        QCOMPARE(findings.at(1).outcome, Outcome::contentMismatch());
        // The catalogue's size comes first and the file's own size second.
        QCOMPARE(findings.at(2).outcome, Outcome::sizeMismatch(resized->size + 1, resized->size));
        QCOMPARE(findings.at(3).outcome, Outcome::noMetadata());
        QCOMPARE(findings.at(4).outcome, Outcome::verified());

        // The record's device name, else the build's identifier; nothing of a build that
        // the catalogue does not list.
        LibraryAuditFinding first;
        // The whole finding is compared, so a field filled wrongly shows up even where the outcome
        // is right.
        first.id = records.at(0).id;
        first.fileName = QStringLiteral("good.ipsw");
        first.deviceName = QStringLiteral("iPhone 14 Pro");
        first.version = QStringLiteral("17.1");
        first.buildID = QStringLiteral("21B80");
        first.outcome = Outcome::verified();
        first.isStillSigned = true;
        QCOMPARE(findings.at(0), first);
        // This record has no device name, so the identifier of the matched build is used.
        QCOMPARE(findings.at(2).deviceName, std::optional<QString>(QStringLiteral("iPad13,1")));
        QCOMPARE(findings.at(3).deviceName, std::optional<QString>(QStringLiteral("Somebody's")));
        QVERIFY(!findings.at(3).version);
        QVERIFY(!findings.at(3).isStillSigned);
        // Signing does not affect the outcome: unsigned.ipsw is verified and still reported as no
        // longer signed.
        QCOMPARE(findings.at(4).isStillSigned, std::optional<bool>(false));

        // Verified are good and unsigned, problems are damaged and resized, unverifiable is
        // unknown, and one build is no longer signed. The bytes are those of the three files read,
        // the damaged one included.
        const LibraryAuditSummary expected{2, 2, 1, 1, good->size + damaged->size + unsignedGood->size, false};
        QCOMPARE(*auditor.summary(), expected);
        // This list is wider than the problems count: unsigned.ipsw is verified but listed, giving
        // three names against a count of 2.
        QCOMPARE(outcomeIDs(auditor.problemFindings()), (QStringList{"damaged.ipsw", "resized.ipsw", "unsigned.ipsw"}));
        QVERIFY(!auditor.isRunning());
        QCOMPARE(auditor.completedCount(), 5);
        QCOMPARE(auditor.progress(), 1.0);
        // No file is current once the run is over.
        QVERIFY(!auditor.currentFileName());
        QVERIFY(auditor.finishedAt().has_value());
    }

    // How the catalogue is matched, without reading any file.
    void matchesTheCatalogue_data()
    {
        // fileName and fileSize describe the one local record, devices is the catalogue, and read
        // says whether the verifier must be called.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QList<IPSWDevice>>("devices");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("deviceName"); // "-": none
        QTest::addColumn<bool>("read");

        // A build with a size but no digest. Such an entry can prove a file wrong by its size but
        // cannot prove its content right.
        const QList<IPSWFirmware> sizeOnly = {build("iPhone15,2", "a.ipsw", 100, std::nullopt)};
        QTest::newRow("name matching only when case is ignored")
            << "IPHONE_Restore.IPSW" << qint64(100)
            << QList<IPSWDevice>{device("iPhone15,2",
                                        QList<IPSWFirmware>{build("iPhone15,2", "iphone_restore.ipsw", 100)})}
            << Outcome::verified() << "iPhone15,2" << true;
        // The device without builds is passed over and First1,1 gives size 100, which fits. Had
        // Second1,1 won, its size 7 would have given a size mismatch.
        QTest::newRow("first device wins a shared name")
            << "shared.ipsw" << qint64(100)
            << QList<IPSWDevice>{device("Empty1,1", std::nullopt),
                                 device("First1,1", QList<IPSWFirmware>{build("First1,1", "Shared.ipsw", 100)}),
                                 device("Second1,1", QList<IPSWFirmware>{build("Second1,1", "shared.ipsw", 7)})}
            << Outcome::verified() << "First1,1" << true;
        // Equal sizes say nothing about the content, so the file counts as having no metadata and
        // is not read.
        QTest::newRow("size only, same size")
            << "a.ipsw" << qint64(100) << QList<IPSWDevice>{device("iPhone15,2", sizeOnly)} << Outcome::noMetadata()
            << "iPhone15,2" << false;
        QTest::newRow("size only, other size: not read")
            << "a.ipsw" << qint64(99) << QList<IPSWDevice>{device("iPhone15,2", sizeOnly)}
            << Outcome::sizeMismatch(100, 99) << "iPhone15,2" << false;
        // "abc" is no full digest, so the file is handled like one with no digest: the size fits,
        // but nothing can be verified.
        QTest::newRow("digest of the wrong length")
            << "a.ipsw" << qint64(100)
            << QList<IPSWDevice>{device("iPhone15,2", QList<IPSWFirmware>{build("iPhone15,2", "a.ipsw", 100, "abc")})}
            << Outcome::noMetadata() << "iPhone15,2" << false;
        QTest::newRow("no size and no digest")
            << "a.ipsw" << qint64(100)
            << QList<IPSWDevice>{device("iPhone15,2",
                                        QList<IPSWFirmware>{build("iPhone15,2", "a.ipsw", std::nullopt, std::nullopt)})}
            << Outcome::noMetadata() << "iPhone15,2" << false;
        // With no size in the catalogue there is nothing to compare beforehand, and the 40-digit
        // SHA-1 is enough for the file to be read.
        IPSWFirmware sha1Only = build("iPhone15,2", "a.ipsw", std::nullopt, std::nullopt);
        sha1Only.sha1 = digestB;
        QTest::newRow("SHA-1 alone, no size")
            << "a.ipsw" << qint64(100) << QList<IPSWDevice>{device("iPhone15,2", QList<IPSWFirmware>{sha1Only})}
            << Outcome::verified() << "iPhone15,2" << true;
        // The catalogue service names no file: a file the application downloaded carries
        // the last part of the build's address, percent-encoding undone.
        IPSWFirmware addressed = build("iPhone11,2", "x", 100);
        // With the filename gone, the match has to come from the address. Its %2C must be decoded
        // to a comma to equal the local name in the row below.
        addressed.filename.reset();
        addressed.url = QStringLiteral("https://updates.cdn-apple.com/2023FallFCS/fullrestores/042-86430/"
                                       "iPhone11%2C2,iPhone11,4,iPhone11,6_17.1_21B80_Restore.ipsw");
        QTest::newRow("named only by its address")
            << "iPhone11,2,iPhone11,4,iPhone11,6_17.1_21B80_Restore.ipsw" << qint64(100)
            << QList<IPSWDevice>{device("iPhone11,2", QList<IPSWFirmware>{addressed})} << Outcome::verified()
            << "iPhone11,2" << true;
        // No build matches and the record names no device, so deviceName stays empty, shown as
        // "-".
        QTest::newRow("unknown to the catalogue")
            << "other.ipsw" << qint64(100) << QList<IPSWDevice>{device("iPhone15,2", sizeOnly)} << Outcome::noMetadata()
            << "-" << false;
    }
    void matchesTheCatalogue()
    {
        QFETCH(QString, fileName);
        QFETCH(qint64, fileSize);
        QFETCH(QList<IPSWDevice>, devices);
        QFETCH(Outcome, outcome);
        QFETCH(QString, deviceName);
        QFETCH(bool, read);

        Async::ManualClock clock;
        const auto verifier = std::make_shared<GatedVerifier>(clock);
        FirmwareLibraryAuditor auditor(verifier);
        auditor.start({record(QStringLiteral("/library"), fileName, fileSize)}, devices);
        // Rows that read nothing never sleep on the clock and finish on the event loop turns
        // alone.
        QVERIFY(driveToSummary(auditor, clock));
        QCOMPARE(auditor.findings().size(), 1);
        QCOMPARE(auditor.findings().at(0).outcome, outcome);
        QCOMPARE(auditor.findings().at(0).deviceName.value_or(QStringLiteral("-")), deviceName);
        // A single record can cause at most one check, so the count stands for the read flag.
        QCOMPARE(verifier->calls.size(), read ? 1 : 0);
        // A file that is not read adds no bytes, even when its size was compared.
        QCOMPARE(auditor.summary()->bytesRead, read ? fileSize : 0);
    }

    // Checks the lookup table by itself: lower-case keys, the first entry kept for a repeated
    // name, and entries without a usable name left out.
    void indexesTheCatalogueOnce()
    {
        IPSWFirmware nameless = build("A1,1", "x.ipsw", 1);
        nameless.filename.reset();
        // Copied after the filename was reset, so this entry has neither a name nor an address to
        // take one from.
        IPSWFirmware noAddress = nameless;
        noAddress.url = QStringLiteral("not an address");
        const QList<IPSWDevice> devices = {
            device("A1,1",
                   QList<IPSWFirmware>{nameless, noAddress, build("A1,1", "", 1), build("A1,1", "One.ipsw", 1)}),
            device("B1,1", std::nullopt),
            device("C1,1",
                   QList<IPSWFirmware>{build("C1,1", "ONE.ipsw", 2), build("C1,1", "two.ipsw", 3),
                                       build("C1,1", "X.IPSW", 4)}),
        };
        const FirmwareLibraryAuditor::FirmwareIndex index = FirmwareLibraryAuditor::firmwareByFileName(devices);
        // Seven builds leave three keys: x.ipsw, one.ipsw and two.ipsw. The entry without an
        // address and the one with an empty name are dropped, and ONE.ipsw and X.IPSW repeat
        // earlier names.
        QCOMPARE(index.size(), 3);
        // Size 1 shows that the key came from the nameless build's address. X.IPSW, with size 4,
        // came later and did not replace it.
        QCOMPARE(index.value(QStringLiteral("x.ipsw")).filesize, std::optional<qint64>(1));
        // A1,1 spells it One.ipsw and C1,1 ONE.ipsw; the earlier device keeps the key.
        QCOMPARE(index.value(QStringLiteral("one.ipsw")).identifier, QStringLiteral("A1,1"));
        QCOMPARE(index.value(QStringLiteral("two.ipsw")).identifier, QStringLiteral("C1,1"));
    }

    // The verifier's answers and what each one counts.
    void countsWhatTheVerifierAnswers_data()
    {
        // The rows give noLongerSigned as 0, and the test sets it to 1 for all of them because its
        // build is unsigned.
        QTest::addColumn<std::exception_ptr>("error"); // none: the file passes
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<LibraryAuditSummary>("summary");
        const qint64 size = 1000;
        QTest::newRow("passes") << std::exception_ptr() << Outcome::verified()
                                << LibraryAuditSummary{1, 0, 0, 0, size, false};
        // The bytes counted are the full 1000 although the error speaks of 900 on disk.
        QTest::newRow("size differs on disk")
            << std::make_exception_ptr(IPSWError::fileSizeMismatch(1000, 900)) << Outcome::sizeMismatch(1000, 900)
            << LibraryAuditSummary{0, 1, 0, 0, size, false};
        QTest::newRow("digest differs") << std::make_exception_ptr(IPSWError::checksumMismatch(digestA, digestA))
                                        << Outcome::contentMismatch() << LibraryAuditSummary{0, 1, 0, 0, size, false};
        QTest::newRow("no firmware container")
            << std::make_exception_ptr(IPSWError::invalidFirmwareContainer()) << Outcome::contentMismatch()
            << LibraryAuditSummary{0, 1, 0, 0, size, false};
        // Unreadable like the read error below, but with its bytes counted. The IPSWError rows
        // count the size in full, while the system error and the cancellation count nothing.
        QTest::newRow("cannot be opened") << std::make_exception_ptr(IPSWError::unsafeDestination())
                                          << Outcome::unreadable() << LibraryAuditSummary{0, 1, 0, 0, size, false};
        QTest::newRow("read error") << std::make_exception_ptr(std::system_error(EIO, std::generic_category()))
                                    << Outcome::unreadable() << LibraryAuditSummary{0, 1, 0, 0, 0, false};
        // A cancelled check counts as unverifiable and not as a problem. The cancelled flag stays
        // false, since it belongs to the run and not to one record.
        QTest::newRow("cancelled") << std::make_exception_ptr(Async::CancellationError()) << Outcome::noMetadata()
                                   << LibraryAuditSummary{0, 0, 1, 0, 0, false};
    }
    void countsWhatTheVerifierAnswers()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(Outcome, outcome);
        QFETCH(LibraryAuditSummary, summary);

        Async::ManualClock clock;
        const auto verifier = std::make_shared<GatedVerifier>(clock);
        // For the passing row this stores a null pointer, which the verifier treats like a missing
        // entry.
        verifier->errors.insert(QStringLiteral("a.ipsw"), error);
        // Never started: auditRecord() is called directly, so one record can be judged without a
        // run or its signals.
        const FirmwareLibraryAuditor auditor(verifier);
        const FirmwareLibraryAuditor::FirmwareIndex index = FirmwareLibraryAuditor::firmwareByFileName(
            {device("iPhone15,2", QList<IPSWFirmware>{build("iPhone15,2", "a.ipsw", 1000, digestA, false)})});
        // The counts are added to this object while the task runs, so it has to outlive the task,
        // as does index.
        LibraryAuditSummary counted;
        const auto finding =
            track(auditor.auditRecord(record(QStringLiteral("/library"), "a.ipsw", 1000), index, counted));
        // The check is asleep on the clock here, which shows that the task really waits for the
        // verifier.
        QVERIFY(!finding->finished());
        clock.advance(1s);
        // Finished within advance() itself, with no turn of the event loop.
        QVERIFY(finding->finished());
        QCOMPARE(finding->value->outcome, outcome);
        QCOMPARE(finding->value->isStillSigned, std::optional<bool>(false));
        // Signing is counted whatever the verifier answers, even for the cancelled row.
        summary.noLongerSigned = 1;
        QCOMPARE(counted, summary);
    }

    // No records: the run ends on its first turn with all zeros, not cancelled.
    void auditsNoRecords()
    {
        // The live verifier is given but has nothing to check.
        FirmwareLibraryAuditor auditor(std::make_shared<LiveFirmwareFileVerifier>(FirmwareFileOperations::live()));
        // Set up before start() so that no signal can be missed.
        QSignalSpy summaries(&auditor, &FirmwareLibraryAuditor::summaryChanged);
        auditor.start({}, {});
        QVERIFY(auditor.isRunning());
        // The summary must not be published inside start(), even when there is nothing to do.
        QVERIFY(!auditor.summary());
        // The wait needs a signal that comes after start() has returned.
        QVERIFY(summaries.wait(5000));
        QCOMPARE(*auditor.summary(), LibraryAuditSummary{});
        QVERIFY(!auditor.isRunning());
        // Zero of zero files gives 0.0, not 1.0 and not a division by zero.
        QCOMPARE(auditor.progress(), 0.0);
    }

    // A new start empties the findings at once, and the old run publishes nothing more,
    // not even the check it was in when it was superseded.
    void restartSupersedesTheRun()
    {
        Async::ManualClock clock;
        const auto verifier = std::make_shared<GatedVerifier>(clock);
        FirmwareLibraryAuditor auditor(verifier);
        const QList<IPSWDevice> devices = {
            device("iPhone15,2",
                   QList<IPSWFirmware>{build("iPhone15,2", "old1.ipsw", 1), build("iPhone15,2", "old2.ipsw", 1),
                                       build("iPhone15,2", "new1.ipsw", 1), build("iPhone15,2", "new2.ipsw", 1)})};
        // Each signal appends the whole list of findings, so a finding left over from the old run
        // would show up among the new names.
        QStringList published;
        connect(&auditor, &FirmwareLibraryAuditor::findingsChanged, this, [&] {
            for (const LibraryAuditFinding& finding : auditor.findings())
                published.append(finding.fileName);
        });

        auditor.start({record("/old", "old1.ipsw", 1), record("/old", "old2.ipsw", 1), record("/old", "old3.ipsw", 1)},
                      devices);
        // Turns the event loop until the first check sleeps, so the advance below is sure to reach
        // it.
        QTRY_COMPARE(clock.sleeperCount(), 1);
        clock.advance(1s);                     // old1 passes
        QTRY_COMPARE(clock.sleeperCount(), 1); // old2 is being checked
        QCOMPARE(outcomeIDs(auditor.findings()), QStringList{"old1.ipsw"});

        // Cancelling the old run's check may resume it inside start(): it must publish
        // nothing even then.
        published.clear();
        QSignalSpy summaries(&auditor, &FirmwareLibraryAuditor::summaryChanged);
        auditor.start({record("/new", "new1.ipsw", 1), record("/new", "new2.ipsw", 1)}, devices);
        // The superseded run publishes no summary, not even a cancelled one.
        QCOMPARE(summaries.count(), 0);
        // The old1 finding is gone before the event loop turns again.
        QVERIFY(auditor.findings().isEmpty());
        QCOMPARE(auditor.completedCount(), 0);
        QCOMPARE(auditor.totalCount(), 2);
        QVERIFY(auditor.isRunning());
        QVERIFY(published.isEmpty());

        QVERIFY(driveToSummary(auditor, clock));
        // The first finding publishes new1 and the second publishes new1 and new2, which makes
        // three names. A signal for an empty list would add nothing.
        QCOMPARE(published, (QStringList{"new1.ipsw", "new1.ipsw", "new2.ipsw"}));
        QCOMPARE(outcomeIDs(auditor.findings()), (QStringList{"new1.ipsw", "new2.ipsw"}));
        // Two files of one byte each: nothing of old1 or old2 is carried over into the new counts.
        QCOMPARE(*auditor.summary(), (LibraryAuditSummary{2, 0, 0, 0, 2, false}));
        // old2 is listed because its check had begun before the restart; old3 was not reached.
        QCOMPARE(verifier->calls, (QStringList{"old1.ipsw", "old2.ipsw", "new1.ipsw", "new2.ipsw"}));
    }

    // cancel() stops the run before its next file; the file under way ends as noMetadata,
    // and the summary is marked cancelled also when that was the last file.
    void cancelEndsTheRun_data()
    {
        QTest::addColumn<int>("filesBeforeCancel"); // -1: cancel before the run has begun
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<LibraryAuditSummary>("summary");
        // No file was reached, so the counts are zero and only the flag tells this run from an
        // empty one.
        QTest::newRow("before the run begins") << -1 << QStringList{} << LibraryAuditSummary{0, 0, 0, 0, 0, true};
        QTest::newRow("during the first file")
            << 0 << QStringList{"a.ipsw"} << LibraryAuditSummary{0, 0, 1, 0, 0, true};
        // a and b passed with one byte each, and c was cut off, so it counts as unverifiable and
        // adds no bytes.
        QTest::newRow("during the last file")
            << 2 << QStringList{"a.ipsw", "b.ipsw", "c.ipsw"} << LibraryAuditSummary{2, 0, 1, 0, 2, true};
    }
    void cancelEndsTheRun()
    {
        QFETCH(int, filesBeforeCancel);
        QFETCH(QStringList, read);
        QFETCH(LibraryAuditSummary, summary);

        Async::ManualClock clock;
        const auto verifier = std::make_shared<GatedVerifier>(clock);
        FirmwareLibraryAuditor auditor(verifier);
        const QList<IPSWDevice> devices = {
            device("iPhone15,2",
                   QList<IPSWFirmware>{build("iPhone15,2", "a.ipsw", 1), build("iPhone15,2", "b.ipsw", 1),
                                       build("iPhone15,2", "c.ipsw", 1)})};
        auditor.start({record("/l", "a.ipsw", 1), record("/l", "b.ipsw", 1), record("/l", "c.ipsw", 1)}, devices);
        // Waits for each check to begin and lets it pass, except the last. With 2, a and b pass
        // and c is left asleep; with -1 the loop body is skipped and the run is cancelled before
        // it starts.
        for (int file = 0; file <= filesBeforeCancel; ++file) {
            QTRY_COMPARE(clock.sleeperCount(), 1);
            if (file < filesBeforeCancel)
                clock.advance(1s);
        }
        auditor.cancel();
        // The clock is not advanced, so the sleeping check has to end through its token for the
        // summary to come.
        QVERIFY(awaitSummary(auditor));
        QCOMPARE(*auditor.summary(), summary);
        QCOMPARE(verifier->calls, read);
        // The interrupted file counts as completed, so the number equals that of the checks
        // started.
        QCOMPARE(auditor.completedCount(), int(read.size()));
        QVERIFY(!auditor.isRunning());
        // The row cancelled before the run has no findings, and last() needs a list that is not
        // empty.
        if (!read.isEmpty())
            QCOMPARE(auditor.findings().last().outcome, Outcome::noMetadata());
    }

    // Destroying the auditor mid-run stops the check under way and ends the run quietly.
    void destroyingTheAuditorEndsTheRun()
    {
        Async::ManualClock clock;
        const auto verifier = std::make_shared<GatedVerifier>(clock);
        // Held by pointer so the test can destroy it while the clock and the verifier live on.
        auto auditor = std::make_unique<FirmwareLibraryAuditor>(verifier);
        auditor->start(
            {record("/l", "a.ipsw", 1), record("/l", "b.ipsw", 1)},
            {device("iPhone15,2",
                    QList<IPSWFirmware>{build("iPhone15,2", "a.ipsw", 1), build("iPhone15,2", "b.ipsw", 1)})});
        QTRY_COMPARE(clock.sleeperCount(), 1);
        auditor.reset();
        // Already true when the destructor returns, so no sleeping check is left to wake up later.
        QCOMPARE(clock.sleeperCount(), 0);
        // Gives anything still queued a chance to run. A run that outlived its auditor would go on
        // to b.ipsw here.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(verifier->calls, QStringList{"a.ipsw"});
    }

    // With two files in flight the next file to read is checked beside the current one;
    // findings, counts and publication keep the record order, and a cancellation stops both.
    void overlapsReadingButKeepsTheOrder()
    {
        Async::ManualClock clock;
        const auto verifier = std::make_shared<GatedVerifier>(clock);
        verifier->errors.insert(QStringLiteral("c.ipsw"),
                                std::make_exception_ptr(IPSWError::invalidFirmwareContainer()));
        // The second argument lets two checks run at once.
        FirmwareLibraryAuditor auditor(verifier, 2);
        const QList<IPSWDevice> devices = {
            device("iPhone15,2",
                   QList<IPSWFirmware>{build("iPhone15,2", "a.ipsw", 1), build("iPhone15,2", "c.ipsw", 3),
                                       build("iPhone15,2", "d.ipsw", 4), build("iPhone15,2", "e.ipsw", 5)})};
        QStringList published;
        connect(&auditor, &FirmwareLibraryAuditor::findingsChanged, this,
                [&] { published.append(outcomeIDs(auditor.findings()).join(u',')); });
        auditor.start({record("/l", "a.ipsw", 1), record("/l", "b.ipsw", 2), record("/l", "c.ipsw", 3),
                       record("/l", "d.ipsw", 4)},
                      devices);
        // Both slots are in use before any time has passed.
        QTRY_COMPARE(clock.sleeperCount(), 2);
        // b.ipsw is not in the catalogue and needs no read, so the second slot goes to c.ipsw.
        QCOMPARE(verifier->calls, (QStringList{"a.ipsw", "c.ipsw"}));
        // b.ipsw could be settled at once, but it has to wait behind a.ipsw to keep the order.
        QVERIFY(auditor.findings().isEmpty());
        QVERIFY(driveToSummary(auditor, clock));
        // d.ipsw is checked after the first two, once there is room for it.
        QCOMPARE(verifier->calls, (QStringList{"a.ipsw", "c.ipsw", "d.ipsw"}));
        // The list grows by one name per signal in record order, though a and c were checked side
        // by side.
        QCOMPARE(published,
                 (QStringList{"a.ipsw", "a.ipsw,b.ipsw", "a.ipsw,b.ipsw,c.ipsw", "a.ipsw,b.ipsw,c.ipsw,d.ipsw"}));
        QCOMPARE(auditor.findings().at(2).outcome, Outcome::contentMismatch());
        // a and d are verified, c is a problem and b is unverifiable. The bytes are 1 + 3 + 4 = 8,
        // without b's 2.
        QCOMPARE(*auditor.summary(), (LibraryAuditSummary{2, 1, 1, 0, 8, false}));

        // Cancelled while two files are in flight: neither is counted as read.
        auditor.start({record("/l", "a.ipsw", 1), record("/l", "d.ipsw", 4), record("/l", "e.ipsw", 5)}, devices);
        QTRY_COMPARE(clock.sleeperCount(), 2);
        auditor.cancel();
        QVERIFY(awaitSummary(auditor));
        QCOMPARE(clock.sleeperCount(), 0);
        // Two checks were stopped but one is counted: a.ipsw, the current file, ends as
        // unverifiable, while d.ipsw, checked ahead, leaves no finding.
        QCOMPARE(*auditor.summary(), (LibraryAuditSummary{0, 0, 1, 0, 0, true}));
        QCOMPARE(outcomeIDs(auditor.findings()), QStringList{"a.ipsw"});
    }

    // Progress counts files and not bytes, and files settled without a read move it too.
    void progressFollowsTheCounts()
    {
        Async::ManualClock clock;
        const auto verifier = std::make_shared<GatedVerifier>(clock);
        FirmwareLibraryAuditor auditor(verifier);
        // Connected before start() so that the signal for the total is counted as well.
        QSignalSpy progress(&auditor, &FirmwareLibraryAuditor::progressChanged);
        auditor.start({record("/l", "a.ipsw", 1), record("/l", "b.ipsw", 1), record("/l", "c.ipsw", 1),
                       record("/l", "d.ipsw", 1)},
                      {device("iPhone15,2", QList<IPSWFirmware>{build("iPhone15,2", "a.ipsw", 1)})});
        QCOMPARE(auditor.progress(), 0.0);
        QTRY_COMPARE(clock.sleeperCount(), 1);
        QCOMPARE(auditor.currentFileName(), std::optional<QString>(QStringLiteral("a.ipsw")));
        // One second is enough for all four files, as only a.ipsw is in the catalogue and waits on
        // the clock.
        clock.advance(1s);
        QVERIFY(awaitSummary(auditor));
        QCOMPARE(auditor.progress(), 1.0);
        // One signal for the total and four for the files.
        QCOMPARE(progress.count(), 5); // the total, then one per file
    }

private:
    // Deleted with its contents when the test object is destroyed.
    QTemporaryDir m_folder;
};

// The class is declared in a source file, so the moc output has to be included below for its slots
// to be known.
VELTRANE_GUILESS_TEST_MAIN(FirmwareLibraryAuditorTest)
#include "tst_firmwarelibraryauditor.moc"
