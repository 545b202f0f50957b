#pragma once

#include "Downloads/DestinationCheckProbing.h"
#include "Model/StagingFailureReason.h"

#include <QString>

#include <optional>

// Whether a destination folder can take a file of a given size: its volume is writable,
// its file system can hold a file that large, and both the destination volume and the
// volume where transfers land have room.
struct FirmwareDestinationReport
{
    struct Shortfall
    {
        qint64 required = 0;
        qint64 available = 0;
        friend bool operator==(const Shortfall&, const Shortfall&) = default;
    };

    std::optional<StagingFailureReason> blocker;   // nothing can be written; absent when the probe passed
    std::optional<Shortfall> filesystemCeiling;    // required: the size; available: the file-system maximum
    std::optional<Shortfall> destinationShortfall; // required: bytes needed there; available: free bytes
    std::optional<Shortfall> scratchShortfall;     // required: the size; available: free bytes
    std::optional<QString> filesystemType;         // from the destination's capability
    std::optional<QString> mountPoint;

    // Checks the destination folder against the scratch folder (where transfers land) for a
    // file of `requiredBytes`:
    // - blocker: readOnlyVolume when the destination's volume is mounted read-only (no probe
    //   file is made then), otherwise the write probe's reason;
    // - with no size, or one below 1, only the blocker and the type and mount point;
    // - ceiling when the file system's largest file is below the size;
    // - when both folders' volumes are known and share a mount point, the destination needs
    //   twice the size (saturating at the largest 64-bit count) and the scratch volume is not
    //   checked; otherwise each volume needs the size once;
    // - an empty scratch (the transfer writes straight into the destination) checks the
    //   destination for the size once and no scratch volume;
    // - an unknown or negative free capacity gives no shortfall.
    // Both folders are taken as folders whether or not their paths end in "/". Never fails.
    static FirmwareDestinationReport evaluate(const QString& destination, const QString& scratch,
                                              std::optional<qint64> requiredBytes,
                                              const DestinationCheckProbing& probing);

    friend bool operator==(const FirmwareDestinationReport&, const FirmwareDestinationReport&) = default;
};
