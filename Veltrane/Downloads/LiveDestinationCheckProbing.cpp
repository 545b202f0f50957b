/*
 * Stateless forwarding: each query hands its path unchanged to a static probe and returns the
 * optional result as is, so one shared instance is enough.
 */
#include "Downloads/LiveDestinationCheckProbing.h"

#include "Downloads/DestinationWriteProbe.h"

#include "Model/VolumeCapacity.h"

std::optional<VolumeCapability> LiveDestinationCheckProbing::capability(const QString& path) const
{
    return VolumeCapability::probe(path);
}

std::optional<StagingFailureReason> LiveDestinationCheckProbing::probeWrite(const QString& folder) const
{
    return DestinationWriteProbe::run(folder);
}

std::optional<qint64> LiveDestinationCheckProbing::availableCapacity(const QString& path) const
{
    return VolumeCapacity::volumeAvailableCapacity(path);
}

const DestinationCheckProbing& DestinationCheckProbing::live()
{
    // Built once on the first call, even when threads race; callers borrow the reference, which
    // lasts until static destruction.
    static const LiveDestinationCheckProbing prober;
    return prober;
}
