/*
 * Turns a destination report into a verdict on a download and at most one activity entry. The
 * checks run from hard to soft: the two refusals return early, so the shortfall text, and the
 * callback that may scan the library, are reached only when the download can go ahead. Nothing is
 * logged here; the caller appends the entry and acts on the check.
 */
#include "Library/StoragePreflight.h"

#include "Model/LockedByteCountFormatter.h"
#include "Support/L10n/L10n.h"

namespace {

QString bytes(qint64 count)
{
    return FirmwareStorage::byteCountFormatter().string(count);
}

} // namespace

StoragePreflight::Decision StoragePreflight::decide(const FirmwareDestinationReport& report,
                                                    const QString& destinationFolder, std::optional<qint64> fileSize,
                                                    const ReclaimableBytes& reclaimableBytes)
{
    Decision decision;
    if (const auto& ceiling = report.filesystemCeiling) {
        decision.entry = Entry{
            ActivityLogKind::error, L10n::tr(QStringLiteral("activity.storage.filesystem_limit.title")),
            L10n::tr(QStringLiteral("activity.storage.filesystem_limit.message %@ %@ %@"), bytes(ceiling->required),
                     bytes(ceiling->available), report.filesystemType.value_or(QString()).toUpper())};
        // The refusal carries the reason for the caller, while the entry carries the text for the
        // log; both must be set together.
        decision.check.refusal = IPSWError::stagingFailure(StagingFailureReason::fileTooLarge);
        return decision;
    }
    if (const auto& blocker = report.blocker) {
        decision.entry = Entry{ActivityLogKind::error, L10n::tr(QStringLiteral("activity.storage.unwritable.title")),
                               L10n::tr(QStringLiteral("activity.storage.unwritable.message %@ %@"),
                                        blocker->message().text(), report.mountPoint.value_or(destinationFolder))};
        decision.check.refusal = IPSWError::stagingFailure(*blocker);
        return decision;
    }
    decision.entry = insufficientStorage(report, fileSize, reclaimableBytes);
    // A shortfall leaves the refusal unset. This flag is what LibraryCleanup::cleansBeforeTransfer
    // later reads to decide on an early cleanup.
    decision.check.reportedShortfall = decision.entry.has_value();
    return decision;
}

std::optional<StoragePreflight::Entry> StoragePreflight::insufficientStorage(const FirmwareDestinationReport& report,
                                                                             std::optional<qint64> fileSize,
                                                                             const ReclaimableBytes& reclaimableBytes)
{
    // When both volumes are short, only the destination is reported. The overhead sentence needs
    // this flag and a known size below the requirement: a file of 8 with 16 required gets it, 8
    // with 8 does not.
    const bool onDestination = report.destinationShortfall.has_value();
    const std::optional<FirmwareDestinationReport::Shortfall> shortfall =
        onDestination ? report.destinationShortfall : report.scratchShortfall;
    if (!shortfall)
        return std::nullopt;
    QString message = L10n::tr(QStringLiteral("activity.storage.insufficient.message %@ %@"),
                               bytes(shortfall->required), bytes(shortfall->available));
    // The destination had to hold the transfer and the file side by side.
    if (onDestination && fileSize && *fileSize < shortfall->required)
        message += QLatin1Char(' ') + L10n::tr(QStringLiteral("activity.storage.staging_overhead"));
    // An absent callback counts as zero. It is called only after a shortfall is certain, so other
    // downloads never pay for the scan behind it.
    if (const qint64 reclaimable = reclaimableBytes ? reclaimableBytes() : 0; reclaimable > 0)
        message +=
            QLatin1Char(' ') + L10n::tr(QStringLiteral("activity.storage.reclaimable.message %@"), bytes(reclaimable));
    return Entry{ActivityLogKind::warning, L10n::tr(QStringLiteral("activity.storage.insufficient.title")), message};
}
