#pragma once

#include "Downloads/VolumeCapability.h"
#include "Model/StagingFailureReason.h"

#include <QString>

#include <optional>

// What the destination check asks of the system about a folder. The live answers come from
// LiveDestinationCheckProbing; tests hand in fakes to stand for volumes they cannot mount
// (FAT, read-only, full, refusing permission).
class DestinationCheckProbing
{
public:
    virtual ~DestinationCheckProbing() = default;

    // VolumeCapability::probe of the path (a path ending in "/" names a folder).
    virtual std::optional<VolumeCapability> capability(const QString& path) const = 0;
    // DestinationWriteProbe::run of the folder: nothing on success, else the reason.
    virtual std::optional<StagingFailureReason> probeWrite(const QString& folder) const = 0;
    // Free bytes for important use on the volume holding the path (same folder rule);
    // nothing when unknown.
    virtual std::optional<qint64> availableCapacity(const QString& path) const = 0;

    // The process-wide live prober.
    static const DestinationCheckProbing& live();
};
