/*
 * Tests whether a firmware file of a given size can go to a destination folder, and the parts that
 * decide it. Most report tests describe volumes in a FakeProbing, call
 * FirmwareDestinationReport::evaluate and compare the ceiling, the shortfalls and the blocker; one
 * runs against the live probing. The rest cover the write probe, the mapping of errors to reasons,
 * the raw values and JSON of a reason, file system names and the mount table. init() resets the
 * fake before each test or data row, and cleanup() checks that no probe file stayed in the
 * destination.
 */
#include "Downloads/DestinationCheckProbing.h"
#include "Downloads/DestinationWriteProbe.h"
#include "Downloads/FirmwareDestinationReport.h"
#include "Downloads/MountTable.h"
#include "Downloads/VolumeCapability.h"
#include "Model/StagingFailureReason.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Json/JsonReader.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <system_error>

using OptionalSize = std::optional<qint64>;
using OptionalReason = std::optional<StagingFailureReason>;
// Lets the optional types travel through QTest::addColumn and QFETCH, which store values as meta
// types.
Q_DECLARE_METATYPE(OptionalSize)
Q_DECLARE_METATYPE(OptionalReason)

namespace {

// Decimal, not 2^30: 5 * GB is 5,000,000,000 and so lies above the FAT limit of 4,294,967,295,
// while 4 * GB would not.
constexpr qint64 GB = 1'000'000'000LL;

// Volumes a test describes: a capability and free space per folder (matched by path
// prefix), and a write probe that records its calls and, unless told otherwise, runs the
// real probe.
class FakeProbing : public DestinationCheckProbing
{
public:
    // The two answers are independent: a test can leave the capability unknown and still give free
    // space, or the reverse.
    struct Volume
    {
        std::optional<VolumeCapability> capability;
        std::optional<qint64> available;
    };

    QHash<QString, Volume> volumes;                                 // folder (with trailing "/") -> volume
    // Two levels of optional: outer empty runs the real probe, outer set with an empty inner value
    // answers that writing works, and a set inner value is the failure to report.
    std::optional<std::optional<StagingFailureReason>> writeResult; // set: answer this instead of probing
    // Mutable because probeWrite() is const in the interface but has to record its calls.
    mutable QStringList probedFolders;

    std::optional<VolumeCapability> capability(const QString& path) const override
    {
        // The path is looked up as a whole key, trailing slash included. A path not in the table
        // yields a default Volume, which means that nothing is known about it.
        return volumes.value(path).capability;
    }
    std::optional<StagingFailureReason> probeWrite(const QString& folder) const override
    {
        // Recorded before the injected answer is considered, so the list shows the call in either
        // case.
        probedFolders.append(folder);
        if (writeResult)
            return *writeResult;
        return DestinationWriteProbe::run(folder);
    }
    std::optional<qint64> availableCapacity(const QString& path) const override
    {
        return volumes.value(path).available;
    }
};

// The size limit is derived from the type, as a test that changes the type expects: "msdos" brings
// the FAT ceiling with it, "ext4" brings none.
VolumeCapability volume(const QString& type, const QString& mountPoint, bool readOnly = false)
{
    return {type, readOnly, mountPoint, VolumeCapability::maximumFileSizeFor(type)};
}

QStringList probeLeftovers(const QString& folder)
{
    // The probe's names start with a dot, so Hidden is needed to see them at all.
    return QDir(folder).entryList({QStringLiteral(".veltrane-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class DestinationCheckTest : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole test object: Qt Test uses the same instance for all functions and
    // rows, so files left by one test would be visible to the next.
    QTemporaryDir m_root;
    QString m_destination;
    QString m_scratch;
    FakeProbing m_probing;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_root.isValid());
        // The trailing slash marks the path as a folder and is part of the key in the fake's
        // table. QDir::cleanPath removes it where a plain name is needed.
        m_destination = m_root.filePath(QStringLiteral("dest")) + QLatin1Char('/');
        m_scratch = m_root.filePath(QStringLiteral("scratch")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(m_destination));
        QVERIFY(QDir().mkpath(m_scratch));
        // A fresh object also drops an injected write result and the folders recorded by the
        // previous test.
        m_probing = FakeProbing();
        // By default two different ext4 volumes with plenty of room.
        m_probing.volumes[m_destination] = {volume("ext4", "/dest"), 1000 * GB};
        // The mount point differs from "/dest", which makes the two folders count as separate
        // volumes. Tests of the shared case change just this value.
        m_probing.volumes[m_scratch] = {volume("ext4", "/scratch"), 1000 * GB};
    }

    void cleanup()
    {
        // Qt Test calls this after each test function and each data row, so the check also covers
        // tests that do not look for leftovers themselves.
        QVERIFY2(probeLeftovers(m_destination).isEmpty(), qPrintable(probeLeftovers(m_destination).join(", ")));
    }

    void filesystemCeiling_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("ceiling");
        QTest::newRow("FAT, 5 GB") << "msdos" << 5 * GB << true;
        // The limit is the largest size that still fits, 4,294,967,295 bytes; the comparison must
        // be "greater than", so this row has no ceiling and the next one, a byte more, does.
        QTest::newRow("FAT, exactly the maximum") << "msdos" << VolumeCapability::fatMaximumFileSize << false;
        QTest::newRow("FAT, one byte more") << "msdos" << VolumeCapability::fatMaximumFileSize + 1 << true;
        QTest::newRow("exFAT, 5 GB") << "exfat" << 5 * GB << false;
    }

    void filesystemCeiling()
    {
        QFETCH(QString, type);
        QFETCH(qint64, size);
        QFETCH(bool, ceiling);
        // Replaces the capability alone: the free space stays at 1000 GB, so room cannot influence
        // the result.
        m_probing.volumes[m_destination].capability = volume(type, "/media/stick");
        const FirmwareDestinationReport report =
            FirmwareDestinationReport::evaluate(m_destination, m_scratch, size, m_probing);
        QCOMPARE(report.filesystemCeiling.has_value(), ceiling);
        // A Shortfall holds the needed amount first and the permitted or free amount second, here
        // the file's size and the FAT limit.
        if (ceiling)
            QCOMPARE(*report.filesystemCeiling, (FirmwareDestinationReport::Shortfall{size, 4294967295LL}));
        QCOMPARE(report.filesystemType, std::optional<QString>(type));
        QCOMPARE(report.mountPoint, std::optional<QString>(QStringLiteral("/media/stick")));
        // Too large a file is reported through the ceiling alone; the blocker stays free for
        // reasons why nothing can be written.
        QCOMPARE(report.blocker, std::nullopt);
    }

    void sameVolumeNeedsTwiceTheSize()
    {
        // Both capabilities now name the mount point "/dest", and so count as one volume.
        m_probing.volumes[m_scratch].capability = volume("ext4", "/dest");
        m_probing.volumes[m_destination].available = 19 * GB;
        m_probing.volumes[m_scratch].available = 1; // never consulted: same volume
        FirmwareDestinationReport report =
            FirmwareDestinationReport::evaluate(m_destination, m_scratch, 10 * GB, m_probing);
        // The partial file and the final copy share the volume: 2 * 10 GB = 20 GB against 19 GB
        // free. The whole need is charged to the destination, so the scratch side stays empty.
        QCOMPARE(report.destinationShortfall, (FirmwareDestinationReport::Shortfall{20 * GB, 19 * GB}));
        QCOMPARE(report.scratchShortfall, std::nullopt);

        // Exactly the needed 20 GB is enough; the boundary belongs to the good side.
        m_probing.volumes[m_destination].available = 20 * GB;
        report = FirmwareDestinationReport::evaluate(m_destination, m_scratch, 10 * GB, m_probing);
        QCOMPARE(report.destinationShortfall, std::nullopt);
    }

    // A transfer that writes straight into the destination (no scratch folder): the size
    // once there, nothing asked of any other volume.
    void withoutScratchTheDestinationNeedsTheSizeOnce()
    {
        // With a scratch folder on the same volume 10 GB would fall short of 20 GB. Without one
        // the single size is needed, and an exact fit passes.
        m_probing.volumes[m_destination].available = 10 * GB;
        FirmwareDestinationReport report =
            FirmwareDestinationReport::evaluate(m_destination, QString(), 10 * GB, m_probing);
        QCOMPARE(report.destinationShortfall, std::nullopt);
        QCOMPARE(report.scratchShortfall, std::nullopt);

        m_probing.volumes[m_destination].available = 9 * GB;
        report = FirmwareDestinationReport::evaluate(m_destination, QString(), 10 * GB, m_probing);
        QCOMPARE(report.destinationShortfall, (FirmwareDestinationReport::Shortfall{10 * GB, 9 * GB}));
    }

    void differentVolumesNeedTheSizeOnEach()
    {
        // Each volume needs 10 GB once and lacks a different amount, 9 GB and 8 GB free, so
        // exchanged results would show.
        m_probing.volumes[m_destination].available = 9 * GB;
        m_probing.volumes[m_scratch].available = 8 * GB;
        const FirmwareDestinationReport report =
            FirmwareDestinationReport::evaluate(m_destination, m_scratch, 10 * GB, m_probing);
        QCOMPARE(report.destinationShortfall, (FirmwareDestinationReport::Shortfall{10 * GB, 9 * GB}));
        QCOMPARE(report.scratchShortfall, (FirmwareDestinationReport::Shortfall{10 * GB, 8 * GB}));
    }

    void unknownScratchVolumeCountsAsDifferent()
    {
        m_probing.volumes[m_scratch].capability.reset();
        m_probing.volumes[m_scratch].available = 5 * GB;
        // 15 GB tells the two rules apart: enough for the 10 GB of separate volumes, too little
        // for the 20 GB of a shared one. No shortfall here means the unknown volume was not taken
        // for the same.
        m_probing.volumes[m_destination].available = 15 * GB;
        const FirmwareDestinationReport report =
            FirmwareDestinationReport::evaluate(m_destination, m_scratch, 10 * GB, m_probing);
        QCOMPARE(report.destinationShortfall, std::nullopt);
        QCOMPARE(report.scratchShortfall, (FirmwareDestinationReport::Shortfall{10 * GB, 5 * GB}));
    }

    void hugeSizeSaturatesInsteadOfOverflowing()
    {
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        m_probing.volumes[m_scratch].capability = volume("ext4", "/dest");
        m_probing.volumes[m_destination].available = largest - 1;
        // Twice 2^62 is 2^63, one more than a qint64 can hold. The need is capped at 2^63 - 1, and
        // with one byte less free the shortfall is still reported instead of vanishing in a
        // negative number.
        const qint64 size = qint64(1) << 62;
        const FirmwareDestinationReport report =
            FirmwareDestinationReport::evaluate(m_destination, m_scratch, size, m_probing);
        QCOMPARE(report.destinationShortfall, (FirmwareDestinationReport::Shortfall{largest, largest - 1}));

        // Just below the limit the doubling is exact.
        const qint64 below = (qint64(1) << 62) - 1;
        // Here the need is 2 * (2^62 - 1) = 2^63 - 2, which fits. One byte less is free, so a cap
        // applied too early would show up in the first number of the Shortfall.
        m_probing.volumes[m_destination].available = 2 * below - 1;
        const FirmwareDestinationReport exact =
            FirmwareDestinationReport::evaluate(m_destination, m_scratch, below, m_probing);
        QCOMPARE(exact.destinationShortfall, (FirmwareDestinationReport::Shortfall{2 * below, 2 * below - 1}));
    }

    void unknownOrNegativeCapacityGivesNoShortfall_data()
    {
        QTest::addColumn<std::optional<qint64>>("available");
        QTest::newRow("unknown") << std::optional<qint64>();
        // A negative number cannot be an amount of free space and is treated like an unknown one,
        // not as a full disk.
        QTest::newRow("negative") << std::optional<qint64>(-1);
    }

    void unknownOrNegativeCapacityGivesNoShortfall()
    {
        QFETCH(std::optional<qint64>, available);
        m_probing.volumes[m_destination].available = available;
        m_probing.volumes[m_scratch].available = available;
        const FirmwareDestinationReport report =
            FirmwareDestinationReport::evaluate(m_destination, m_scratch, 10 * GB, m_probing);
        // Without a usable capacity nothing is claimed: a 10 GB file passes, since a failed query
        // must not stop a download.
        QCOMPARE(report.destinationShortfall, std::nullopt);
        QCOMPARE(report.scratchShortfall, std::nullopt);
    }

    void withoutSizeOnlyTheBlocker_data()
    {
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::newRow("no size") << std::optional<qint64>();
        QTest::newRow("zero") << std::optional<qint64>(0);
        QTest::newRow("negative") << std::optional<qint64>(-5);
    }

    void withoutSizeOnlyTheBlocker()
    {
        QFETCH(std::optional<qint64>, size);
        // A FAT volume with no free space would bring a shortfall for a positive size, and a
        // ceiling for a large one; neither may appear when the size is not known.
        m_probing.volumes[m_destination] = {volume("msdos", "/media/stick"), 0};
        m_probing.writeResult = std::optional<StagingFailureReason>(StagingFailureReason::permissionDenied);
        const FirmwareDestinationReport report =
            FirmwareDestinationReport::evaluate(m_destination, m_scratch, size, m_probing);
        // Comparing the whole report makes the fields left at their defaults part of the check: a
        // ceiling or shortfall that slips in fails the test.
        FirmwareDestinationReport expected;
        expected.blocker = StagingFailureReason::permissionDenied;
        expected.filesystemType = QStringLiteral("msdos");
        expected.mountPoint = QStringLiteral("/media/stick");
        QCOMPARE(report, expected);
    }

    void readOnlyVolumeMakesNoProbe()
    {
        // The last argument sets the read-only flag, which decides the blocker before the write
        // probe gets its turn.
        m_probing.volumes[m_destination].capability = volume("ext4", "/dest", true);
        const FirmwareDestinationReport report =
            FirmwareDestinationReport::evaluate(m_destination, m_scratch, GB, m_probing);
        QCOMPARE(report.blocker, std::optional<StagingFailureReason>(StagingFailureReason::readOnlyVolume));
        // The fake records each call to the probe, so an empty list proves that none was made;
        // looking for files alone could not, since the probe cleans up after itself.
        QVERIFY(m_probing.probedFolders.isEmpty());
        QVERIFY(probeLeftovers(m_destination).isEmpty());
    }

    void blockerOfTheWriteProbe()
    {
        // Permission errors cannot be produced for root with chmod: the probe's answer is injected.
        m_probing.writeResult = std::optional<StagingFailureReason>(StagingFailureReason::permissionDenied);
        FirmwareDestinationReport report = FirmwareDestinationReport::evaluate(m_destination, m_scratch, GB, m_probing);
        QCOMPARE(report.blocker, std::optional<StagingFailureReason>(StagingFailureReason::permissionDenied));
        // One entry: the destination is probed once, and the scratch folder not at all.
        QCOMPARE(m_probing.probedFolders, QStringList{m_destination});

        // An unreadable capability still makes the write probe run (for real here).
        m_probing.writeResult.reset();
        m_probing.volumes[m_destination].capability.reset();
        report = FirmwareDestinationReport::evaluate(m_destination, m_scratch, GB, m_probing);
        // The real probe can write to the temporary folder, so an unknown file system is no
        // blocker in itself.
        QCOMPARE(report.blocker, std::nullopt);
        QCOMPARE(report.filesystemType, std::nullopt);
        QCOMPARE(report.mountPoint, std::nullopt);
    }

    void liveReportOnARealFolder()
    {
        // Without a trailing separator the destination is still taken as the folder itself.
        const QString folder = QDir::cleanPath(m_destination);
        // One byte is needed per volume, so the shortfall checks below hold unless the disk is
        // completely full.
        const FirmwareDestinationReport report =
            FirmwareDestinationReport::evaluate(folder, m_scratch, 1, DestinationCheckProbing::live());
        QCOMPARE(report.blocker, std::nullopt);
        QVERIFY(report.filesystemType && !report.filesystemType->isEmpty());
        QVERIFY(report.mountPoint && report.mountPoint->startsWith(QLatin1Char('/')));
        QCOMPARE(report.destinationShortfall, std::nullopt);
        QCOMPARE(report.scratchShortfall, std::nullopt);

        // The parent folder exists, but the report must not fall back to it: the missing
        // destination itself is the blocker.
        const FirmwareDestinationReport missing = FirmwareDestinationReport::evaluate(
            m_root.filePath(QStringLiteral("missing")), m_scratch, 1, DestinationCheckProbing::live());
        // ENOENT is not in the table.
        QCOMPARE(missing.blocker, std::optional<StagingFailureReason>(StagingFailureReason::unknown));
        QCOMPARE(missing.filesystemType, std::nullopt);
    }

    void writeProbeLeavesNoFileOnAnyOutcome_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<std::optional<StagingFailureReason>>("expected");
        // The number is what the step hands back to the probe: 0 lets it succeed, an errno value
        // stands for a failed write and must come out as its reason.
        QTest::newRow("success") << 0 << std::optional<StagingFailureReason>();
        QTest::newRow("disk full") << ENOSPC << std::optional<StagingFailureReason>(StagingFailureReason::diskFull);
        QTest::newRow("i/o error") << EIO << std::optional<StagingFailureReason>(StagingFailureReason::inputOutput);
        QTest::newRow("quota") << EDQUOT << std::optional<StagingFailureReason>(StagingFailureReason::diskFull);
    }

    void writeProbeLeavesNoFileOnAnyOutcome()
    {
        QFETCH(int, error);
        QFETCH(std::optional<StagingFailureReason>, expected);
        QString seenName;
        mode_t mode = 0;
        // Runs inside the probe while its file is open. The name is read through /proc/self/fd
        // because the probe does not hand it out, and afterwards the file is gone.
        const auto step = [&](int fd) {
            seenName = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
            struct stat st{};
            // Masks out the file type and keeps the permission bits: a regular file's 0100600
            // becomes 0600.
            if (::fstat(fd, &st) == 0)
                mode = st.st_mode & 07777;
            return error;
        };
        QCOMPARE(DestinationWriteProbe::run(m_destination, step), expected);
        const QString name = QFileInfo(seenName).fileName();
        // Linux appends " (deleted)" to the link target of an unlinked file, so the ending also
        // shows that the file still had its name during the step.
        QVERIFY2(name.startsWith(QLatin1String(".veltrane-")) && name.endsWith(QLatin1String(".probe")),
                 qPrintable(name));
        QCOMPARE(QFileInfo(seenName).absolutePath(), QDir::cleanPath(m_destination));
        QCOMPARE(mode, mode_t(0600));
        // Holds for the failing rows as well: the probe must remove its file whatever the step
        // returns.
        QVERIFY(!QFile::exists(seenName));
    }

    void writeProbeRefusesALinkedFolderNameAfterResolving()
    {
        // The folder is resolved first, so a link to a real folder probes that folder.
        const QString link = m_root.filePath(QStringLiteral("link"));
        // The first argument is the existing folder, the second the link to create. cleanPath
        // takes off the trailing slash.
        QVERIFY(QFile::link(QDir::cleanPath(m_destination), link));
        QCOMPARE(probeDestinationWrite(link), std::nullopt);
        QCOMPARE(probeDestinationWrite(m_root.filePath(QStringLiteral("missing"))),
                 std::optional<StagingFailureReason>(StagingFailureReason::unknown));
    }

    void reasonOfErrorNumbers_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        // Several errno values share a reason; a full disk and an exhausted quota both come out as
        // diskFull. Values outside the table, 0 included, map to unknown and not to success.
        QTest::newRow("ENOSPC") << ENOSPC << "diskFull";
        QTest::newRow("EDQUOT") << EDQUOT << "diskFull";
        QTest::newRow("EROFS") << EROFS << "readOnlyVolume";
        QTest::newRow("EPERM") << EPERM << "permissionDenied";
        QTest::newRow("EACCES") << EACCES << "permissionDenied";
        QTest::newRow("EFBIG") << EFBIG << "fileTooLarge";
        QTest::newRow("EOVERFLOW") << EOVERFLOW << "fileTooLarge";
        QTest::newRow("EIO") << EIO << "inputOutput";
        QTest::newRow("ENXIO") << ENXIO << "inputOutput";
        QTest::newRow("EINVAL") << EINVAL << "unsupportedFilesystem";
        QTest::newRow("ENOTSUP") << ENOTSUP << "unsupportedFilesystem";
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << "unsupportedFilesystem";
        QTest::newRow("ENOENT") << ENOENT << "unknown";
        QTest::newRow("83 is no device error here") << 83 << "unknown";
        QTest::newRow("0") << 0 << "unknown";
    }

    void reasonOfErrorNumbers()
    {
        QFETCH(int, error);
        QFETCH(QString, reason);
        // Compared as text, so that a failure prints the names of the reasons and not bare
        // numbers.
        QCOMPARE(RawValues::text(StagingFailureReason::fromPosixErrorCode(error).value()), reason);
    }

    void reasonOfErrors()
    {
        QCOMPARE(StagingFailureReason::fromError(std::system_error(ENOSPC, std::generic_category())),
                 StagingFailureReason::diskFull);
        // The generic and the system category both carry errno values on Linux, so either must be
        // read as one.
        QCOMPARE(StagingFailureReason::fromError(std::system_error(EROFS, std::system_category())),
                 StagingFailureReason::readOnlyVolume);
        // filesystem_error derives from system_error, so its code is found the same way.
        QCOMPARE(StagingFailureReason::fromError(
                     std::filesystem::filesystem_error("mkdir", std::make_error_code(std::errc::permission_denied))),
                 StagingFailureReason::permissionDenied);
        // The code belongs to the future category, whose numbers are no errno values and must not
        // be looked up as such.
        QCOMPARE(StagingFailureReason::fromError(std::system_error(std::make_error_code(std::future_errc::no_state))),
                 StagingFailureReason::unknown);
        QCOMPARE(StagingFailureReason::fromError(std::runtime_error("other")), StagingFailureReason::unknown);
        // An exception_ptr can hold something that is no std::exception, such as this int; it must
        // end as unknown and not escape.
        QCOMPARE(StagingFailureReason::fromError(std::make_exception_ptr(42)), StagingFailureReason::unknown);
    }

    void rawValuesRoundTrip()
    {
        using Case = StagingFailureReason::Case;
        // A new case has to be counted here; the loop then checks its text and parsing without
        // further changes.
        QCOMPARE(RawValues::allCases<Case>().size(), 8);
        for (Case reason : RawValues::allCases<Case>())
            QCOMPARE(RawValues::parse<Case>(RawValues::text(reason)), std::optional(reason));
        QCOMPARE(RawValues::text(StagingFailureReason::volumeChanged), QStringLiteral("volumeChanged"));
        // Parsing respects upper and lower case: "diskFull" is a value, "DiskFull" is none.
        QCOMPARE(RawValues::parse<Case>(QStringLiteral("DiskFull")), std::nullopt);
        QCOMPARE(RawValues::parse<Case>(QString()), std::nullopt);

        // JSON: the raw value as a string; a name of no case, or another type, fails to decode.
        const StagingFailureReason full = StagingFailureReason::diskFull;
        QCOMPARE(full.toJson(), QJsonValue(QStringLiteral("diskFull")));
        QCOMPARE(StagingFailureReason::fromJson(Json::JsonReader(full.toJson())), full);
        // Written as try and catch because the kind of the error matters: a string of no case is
        // corrupted data. The macro used below for the number checks the exception's type alone.
        try {
            StagingFailureReason::fromJson(Json::JsonReader(QJsonValue(QStringLiteral("full"))));
            QFAIL("an unknown raw value decoded");
        } catch (const Json::DecodingError& error) {
            QCOMPARE(error.kind(), Json::DecodingError::Kind::dataCorrupted);
        }
        QVERIFY_THROWS_EXCEPTION(Json::DecodingError, StagingFailureReason::fromJson(Json::JsonReader(QJsonValue(3))));
        // The key is compared, not a translated text, so the test does not depend on a language.
        QCOMPARE(StagingFailureReason(StagingFailureReason::readOnlyVolume).message().key,
                 QStringLiteral("error.staging.read_only"));
        QCOMPARE(StagingFailureReason(StagingFailureReason::readOnlyVolume).recoverySuggestion().key,
                 QStringLiteral("error.recovery.read_only"));
    }

    void filesystemTypeNames_data()
    {
        QTest::addColumn<qint64>("magic");
        QTest::addColumn<QString>("mountTableType");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("ceiling");
        QTest::newRow("FAT by magic") << qint64(0x4d44) << "" << "msdos" << true;
        // The magic number 0 matches no file system here, so the name from the mount table
        // decides. "vfat" and "MSDOS" both become "msdos", the one name the size limit is tied to.
        QTest::newRow("vfat by name") << qint64(0) << "vfat" << "msdos" << true;
        QTest::newRow("msdos by name") << qint64(0) << "MSDOS" << "msdos" << true;
        QTest::newRow("exfat") << qint64(0x2011BAB0) << "exfat" << "exfat" << false;
        QTest::newRow("ext4 by magic only") << qint64(0xEF53) << "" << "ext4" << false;
        QTest::newRow("name lower-cased") << qint64(0) << "Btrfs" << "btrfs" << false;
    }

    void filesystemTypeNames()
    {
        QFETCH(qint64, magic);
        QFETCH(QString, mountTableType);
        QFETCH(QString, type);
        QFETCH(bool, ceiling);
        const QString name = VolumeCapability::filesystemTypeName(magic, mountTableType);
        QCOMPARE(name, type);
        // The normalized name is fed on, so the row also shows that the name and the size limit
        // fit together.
        QCOMPARE(VolumeCapability::maximumFileSizeFor(name).has_value(), ceiling);
    }

    void mountTableFindsTheDeepestMountOfTheDevice()
    {
        // Lines in the form of /proc/self/mountinfo: device numbers in the third field, the mount
        // point in the fifth, the type after the lone dash. The doubled backslash leaves \040 in
        // the data, the octal escape for a space, which the parser must decode.
        const QByteArray mountinfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                     "30 22 0:40 / /tmp rw - tmpfs tmpfs rw\n"
                                     "31 22 8:17 / /media/My\\040Stick rw,nosuid master:2 - vfat /dev/sdb1 rw\n"
                                     "32 22 8:1 /srv /mnt/bind rw - ext4 /dev/sda1 rw\n"
                                     "garbage line\n"
                                     "33 22 8:1 / /media/My rw - ext4 /dev/sda1 rw\n";
        const MountTable table = MountTable::parse(mountinfo);
        // Six lines go in; the garbage line is skipped without losing the valid one after it.
        QCOMPARE(table.entries().size(), 5);

        // The path lies below the mount point and device 8:17 occurs once, so the decoded name and
        // the type must come from that line.
        std::optional<MountTable::Entry> entry = table.entryFor(8, 17, QStringLiteral("/media/My Stick/Firmware"));
        QVERIFY(entry);
        QCOMPARE(entry->mountPoint, QStringLiteral("/media/My Stick"));
        QCOMPARE(entry->filesystemType, QStringLiteral("vfat"));

        // "/media/My" is no parent of "/media/My Stick".
        entry = table.entryFor(8, 1, QStringLiteral("/media/My Stickers"));
        // A plain text prefix would choose "/media/My" here. The character after it is a space and
        // not a slash, so the match fails and the root mount of device 8:1 is left.
        QCOMPARE(entry->mountPoint, QStringLiteral("/"));
        // Both "/" and "/mnt/bind" belong to device 8:1 and hold the path; the deeper one wins.
        entry = table.entryFor(8, 1, QStringLiteral("/mnt/bind/x"));
        QCOMPARE(entry->mountPoint, QStringLiteral("/mnt/bind"));
        // The mount point itself counts as lying inside its mount.
        entry = table.entryFor(0, 40, QStringLiteral("/tmp"));
        QCOMPARE(entry->mountPoint, QStringLiteral("/tmp"));
        // A device the table does not know: the deepest mount holding the path.
        entry = table.entryFor(9, 9, QStringLiteral("/tmp/a"));
        // No entry has device 9:9, so the path decides alone: "/" and "/tmp" hold it, and "/tmp"
        // is deeper.
        QCOMPARE(entry->mountPoint, QStringLiteral("/tmp"));
    }

    void liveCapabilityOfATemporaryFolder()
    {
        const std::optional<VolumeCapability> capability = VolumeCapability::probe(m_destination);
        QVERIFY(capability);
        QVERIFY(!capability->filesystemType.isEmpty());
        // Lower case is part of the contract, since types are compared as text.
        QCOMPARE(capability->filesystemType, capability->filesystemType.toLower());
        QVERIFY(!capability->isReadOnly);
        QVERIFY(QDir::cleanPath(m_destination).startsWith(capability->mountPoint));
        // A path without a trailing separator names a file: its parent folder is probed.
        QCOMPARE(VolumeCapability::probe(m_destination + QStringLiteral("not-there.ipsw")), capability);
        // With a trailing slash the path names the folder itself, so a missing one gives no result
        // instead of the capability of its parent.
        QCOMPARE(VolumeCapability::probe(m_root.filePath(QStringLiteral("missing/"))), std::nullopt);
        // An empty path names no folder (it would otherwise stand for the working folder).
        QCOMPARE(VolumeCapability::probe(QString()), std::nullopt);
    }
};

VELTRANE_GUILESS_TEST_MAIN(DestinationCheckTest)
#include "tst_destinationcheck.moc"
