#pragma once

#include "Downloads/FirmwareDestinationReport.h"
#include "Library/DownloadDestinationCheck.h"
#include "Model/ActivityLogKind.h"

#include <QString>

#include <functional>
#include <optional>

// What the storage preflight of a download makes of its destination report: a file larger
// than the file system allows and an unwritable folder refuse the attempt with an error
// entry; too little free space only warns (with what the superseded cleanup could free)
// and lets it proceed. Pure; byte counts are written by the shared byte-count formatter.
class StoragePreflight
{
public:
    struct Entry
    {
        ActivityLogKind kind = ActivityLogKind::info;
        QString title;
        QString message;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Decision
    {
        DownloadDestinationCheck check;
        std::optional<Entry> entry; // to append to the activity log
    };
    // The bytes the superseded cleanup would free (0 when it is off); asked only for a warning.
    using ReclaimableBytes = std::function<qint64()>;

    // In order: a file-system ceiling refuses with fileTooLarge (even with a blocker too);
    // a blocker refuses with itself, naming the mount point or else `destinationFolder`; a
    // shortfall warns; otherwise nothing.
    static Decision decide(const FirmwareDestinationReport& report, const QString& destinationFolder,
                           std::optional<qint64> fileSize, const ReclaimableBytes& reclaimableBytes);

    // The warning for the report's shortfall (the destination's, else the scratch
    // volume's): required and available; the staging-overhead sentence when the
    // destination had to hold more than the file; the reclaimable sentence when the
    // cleanup could free anything. Nothing without a shortfall.
    static std::optional<Entry> insufficientStorage(const FirmwareDestinationReport& report,
                                                    std::optional<qint64> fileSize,
                                                    const ReclaimableBytes& reclaimableBytes);
};
