/*
 * Judges a destination folder by asking the probing object for volume facts, a write test and free
 * space, and gathers the answers in one report. Blocker, file system type and mount point are
 * settled first, so they are filled in even when no usable size is given. The size checks run
 * whether or not a blocker was found, so one report can carry a blocker and several shortfalls
 * together.
 */
#include "Downloads/FirmwareDestinationReport.h"

#include "Support/Numeric/SaturatingAdd.h"

namespace {

// An empty path stays empty, since adding the slash would turn it into "/", the root folder.
QString asFolder(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

std::optional<qint64> knownCapacity(const DestinationCheckProbing& probing, const QString& folder)
{
    const std::optional<qint64> capacity = probing.availableCapacity(folder);
    if (!capacity || *capacity < 0)
        return std::nullopt;
    return capacity;
}

qint64 doubled(qint64 size)
{
    return saturatingAdd(size, size);
}

} // namespace

FirmwareDestinationReport FirmwareDestinationReport::evaluate(const QString& destination, const QString& scratch,
                                                              std::optional<qint64> requiredBytes,
                                                              const DestinationCheckProbing& probing)
{
    const QString destinationFolder = asFolder(destination);
    const QString scratchFolder = asFolder(scratch);

    FirmwareDestinationReport report;
    const std::optional<VolumeCapability> capability = probing.capability(destinationFolder);
    if (capability) {
        report.filesystemType = capability->filesystemType;
        report.mountPoint = capability->mountPoint;
    }
    if (capability && capability->isReadOnly)
        report.blocker = StagingFailureReason::readOnlyVolume;
    else
        report.blocker = probing.probeWrite(destinationFolder);

    if (!requiredBytes || *requiredBytes < 1)
        return report;
    const qint64 size = *requiredBytes;

    if (capability && capability->maximumFileSize && *capability->maximumFileSize < size)
        report.filesystemCeiling = Shortfall{size, *capability->maximumFileSize};

    // No scratch folder: the transfer writes into the destination itself, once.
    const bool hasScratch = !scratch.isEmpty();
    const std::optional<VolumeCapability> scratchCapability =
        hasScratch ? probing.capability(scratchFolder) : std::nullopt;
    // Two empty mount points would compare equal, so an empty one counts as unknown and the
    // volumes are then checked separately.
    const bool sameVolume = capability && scratchCapability && !capability->mountPoint.isEmpty()
        && capability->mountPoint == scratchCapability->mountPoint;
    // With a size of 6 on a shared volume, 12 is needed, so 10 free gives Shortfall{12, 10}; on
    // separate volumes 10 is enough.
    const qint64 needed = sameVolume ? doubled(size) : size;

    if (const std::optional<qint64> free = knownCapacity(probing, destinationFolder); free && *free < needed)
        report.destinationShortfall = Shortfall{needed, *free};

    if (hasScratch && !sameVolume) {
        if (const std::optional<qint64> free = knownCapacity(probing, scratchFolder); free && *free < size)
            report.scratchShortfall = Shortfall{size, *free};
    }
    return report;
}
