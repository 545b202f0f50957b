#pragma once

#include "Downloads/DestinationCheckProbing.h"

// The destination check's questions answered by the system itself.
class LiveDestinationCheckProbing : public DestinationCheckProbing
{
public:
    std::optional<VolumeCapability> capability(const QString& path) const override;
    std::optional<StagingFailureReason> probeWrite(const QString& folder) const override;
    // The model's volumeAvailableCapacity (statvfs: bytes available to unprivileged users).
    std::optional<qint64> availableCapacity(const QString& path) const override;
};
