/*
 * Checks what the storage check decides from a report on the download destination: whether the
 * download is refused, whether a shortfall is noted, and which entry goes to the activity log. The
 * table covers a filesystem size limit, blocked folders, lack of space on either volume and the
 * case with nothing to report. Every row is decided for the same 6 GB file and folder, so only the
 * report and the reclaimable amount vary. Messages are compared as localisation keys followed by
 * their arguments.
 */
#include "Library/StoragePreflight.h"
#include "Model/LockedByteCountFormatter.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QtTest>

namespace {

// Decimal gigabytes, and 64-bit from the first factor on, since 5 GB and more would overflow a
// 32-bit int.
constexpr qint64 GB = 1000LL * 1000 * 1000;

// Uses the program's own formatter, so the expected texts do not depend on how it rounds or names
// units.
QString bytes(qint64 count)
{
    return FirmwareStorage::byteCountFormatter().string(count);
}

using Shortfall = FirmwareDestinationReport::Shortfall;
using Entry = StoragePreflight::Entry;

} // namespace

// The table columns carry these types through Qt's metatype system. The macro specialises a Qt
// template, so it has to stay outside any namespace.
Q_DECLARE_METATYPE(FirmwareDestinationReport)
Q_DECLARE_METATYPE(std::optional<Entry>)
Q_DECLARE_METATYPE(std::optional<StagingFailureReason>)

class TestStoragePreflight : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Must run before the tests: without the echo mode the messages would not be keys with their
    // arguments, as the rows expect.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void decide_data()
    {
        QTest::addColumn<FirmwareDestinationReport>("report");
        QTest::addColumn<qint64>("reclaimable");
        QTest::addColumn<std::optional<StagingFailureReason>>("refusal");
        QTest::addColumn<bool>("shortfall");
        QTest::addColumn<std::optional<Entry>>("entry");
        // This is 2^32 - 1 bytes, the largest file FAT32 can hold, so the 5 GB in the report is
        // over it.
        const qint64 fatMax = 4294967295LL;
        const QString limitTitle = QStringLiteral("activity.storage.filesystem_limit.title");
        const QString limit =
            QStringLiteral("activity.storage.filesystem_limit.message %1 %2 MSDOS").arg(bytes(5 * GB), bytes(fatMax));

        FirmwareDestinationReport fat;
        fat.filesystemCeiling = Shortfall{5 * GB, fatMax};
        // Lower case here but MSDOS in the expected message, so the type is put into capitals for
        // the log.
        fat.filesystemType = QStringLiteral("msdos");
        fat.mountPoint = QStringLiteral("/media/stick");
        QTest::newRow("5 GB on msdos") << fat << qint64(0)
                                       << std::optional(StagingFailureReason(StagingFailureReason::fileTooLarge))
                                       << false << std::optional(Entry{ActivityLogKind::error, limitTitle, limit});
        // Has both a ceiling and a read-only volume. The expected refusal and entry are those of
        // the ceiling alone, which fixes the order in which the two are examined.
        FirmwareDestinationReport fatBlocked = fat;
        fatBlocked.blocker = StagingFailureReason::readOnlyVolume;
        QTest::newRow("the ceiling wins over a blocker")
            << fatBlocked << qint64(0) << std::optional(StagingFailureReason(StagingFailureReason::fileTooLarge))
            << false << std::optional(Entry{ActivityLogKind::error, limitTitle, limit});

        // The mount point is left empty, so the message has to name the folder passed to decide(),
        // /library/iPhone.
        FirmwareDestinationReport readOnly;
        readOnly.blocker = StagingFailureReason::readOnlyVolume;
        const QString readOnlyText = StagingFailureReason(StagingFailureReason::readOnlyVolume).message().text();
        QTest::newRow("read-only, no mount point: the folder")
            << readOnly << qint64(0) << std::optional(StagingFailureReason(StagingFailureReason::readOnlyVolume))
            << false
            << std::optional(
                   Entry{ActivityLogKind::error, QStringLiteral("activity.storage.unwritable.title"),
                         QStringLiteral("activity.storage.unwritable.message %1 /library/iPhone").arg(readOnlyText)});
        FirmwareDestinationReport denied;
        denied.blocker = StagingFailureReason::permissionDenied;
        // With a mount point known, the message names it instead of the folder.
        denied.mountPoint = QStringLiteral("/srv");
        QTest::newRow("unwritable with a mount point")
            << denied << qint64(0) << std::optional(StagingFailureReason(StagingFailureReason::permissionDenied))
            << false
            << std::optional(
                   Entry{ActivityLogKind::error, QStringLiteral("activity.storage.unwritable.title"),
                         QStringLiteral("activity.storage.unwritable.message %1 /srv")
                             .arg(StagingFailureReason(StagingFailureReason::permissionDenied).message().text())});

        const QString low = QStringLiteral("activity.storage.insufficient.title");
        const QString overhead = QStringLiteral(" activity.storage.staging_overhead");
        FirmwareDestinationReport sameVolume;
        // The 12 GB needed are twice the 6 GB file, and this row expects the extra sentence about
        // staging overhead. Lack of space is a warning only: no refusal, but the shortfall flag is
        // set.
        sameVolume.destinationShortfall = Shortfall{12 * GB, 10 * GB};
        QTest::newRow("same volume, 6 GB with 10 GB free")
            << sameVolume << qint64(0) << std::optional<StagingFailureReason>() << true
            << std::optional(Entry{
                   ActivityLogKind::warning, low,
                   QStringLiteral("activity.storage.insufficient.message %1 %2").arg(bytes(12 * GB), bytes(10 * GB))
                       + overhead});
        // Reclaimable space adds a last sentence but leaves the rest alone: even 10 GB that could
        // be freed, which would cover the missing 2 GB, do not lift the warning.
        QTest::newRow("with 10 GB to reclaim")
            << sameVolume << qint64(10 * GB) << std::optional<StagingFailureReason>() << true
            << std::optional(Entry{
                   ActivityLogKind::warning, low,
                   QStringLiteral("activity.storage.insufficient.message %1 %2").arg(bytes(12 * GB), bytes(10 * GB))
                       + overhead + QStringLiteral(" activity.storage.reclaimable.message %1").arg(bytes(10 * GB))});
        FirmwareDestinationReport scratch;
        // The destination has no shortfall here, so the figures in the message must come from the
        // scratch volume.
        scratch.scratchShortfall = Shortfall{6 * GB, 1 * GB};
        QTest::newRow("only the scratch volume is short: no overhead sentence")
            << scratch << qint64(0) << std::optional<StagingFailureReason>() << true
            << std::optional(Entry{
                   ActivityLogKind::warning, low,
                   QStringLiteral("activity.storage.insufficient.message %1 %2").arg(bytes(6 * GB), bytes(1 * GB))});
        FirmwareDestinationReport both;
        // Both volumes need 6 GB and differ only in free space, so the 2 GB in the message shows
        // that the destination's figures were taken. The need equals the file size, so no overhead
        // sentence follows.
        both.destinationShortfall = Shortfall{6 * GB, 2 * GB};
        both.scratchShortfall = Shortfall{6 * GB, 1 * GB};
        QTest::newRow("both short: the destination's")
            << both << qint64(0) << std::optional<StagingFailureReason>() << true
            << std::optional(Entry{
                   ActivityLogKind::warning, low,
                   QStringLiteral("activity.storage.insufficient.message %1 %2").arg(bytes(6 * GB), bytes(2 * GB))});
        // Reclaimable space alone is no reason for an entry; without a shortfall it goes
        // unmentioned.
        QTest::newRow("enough space") << FirmwareDestinationReport() << qint64(10 * GB)
                                      << std::optional<StagingFailureReason>() << false << std::optional<Entry>();
    }
    void decide()
    {
        QFETCH(FirmwareDestinationReport, report);
        QFETCH(qint64, reclaimable);
        QFETCH(std::optional<StagingFailureReason>, refusal);
        QFETCH(bool, shortfall);
        QFETCH(std::optional<Entry>, entry);
        // Counts how often decide() calls the function for the reclaimable amount, which it
        // receives as a callback so that it can leave it uncalled.
        int asked = 0;
        const StoragePreflight::Decision decision =
            StoragePreflight::decide(report, QStringLiteral("/library/iPhone"), 6 * GB, [&] {
                ++asked;
                return reclaimable;
            });
        // Presence is compared first, so the refusal is read below only when both sides have one.
        QCOMPARE(decision.check.refusal.has_value(), refusal.has_value());
        if (refusal) {
            // The kind is checked before the details, as stagingFailure() is read through a
            // pointer-like result that is meaningful for this kind of error.
            QCOMPARE(decision.check.refusal->kind(), IPSWError::Kind::stagingFailure);
            QCOMPARE(decision.check.refusal->stagingFailure()->reason, *refusal);
        }
        QCOMPARE(decision.check.reportedShortfall, shortfall);
        QCOMPARE(decision.entry.has_value(), entry.has_value());
        if (entry) {
            QCOMPARE(decision.entry->kind, entry->kind);
            QCOMPARE(decision.entry->title, entry->title);
            QCOMPARE(decision.entry->message, entry->message);
        }
        QCOMPARE(asked, shortfall ? 1 : 0); // the cleanup is consulted only for a warning
    }

    void aFileWithoutSizeGetsNoOverheadSentence()
    {
        FirmwareDestinationReport report;
        // The need is twice the free space, but with no file size given there is nothing to
        // measure overhead against, so the warning must come without that sentence.
        report.destinationShortfall = Shortfall{2, 1};
        const auto entry = StoragePreflight::insufficientStorage(report, std::nullopt, {});
        QVERIFY(entry);
        QVERIFY(!entry->message.contains(QStringLiteral("staging_overhead")));
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestStoragePreflight)
#include "tst_storagepreflight.moc"
