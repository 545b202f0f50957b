#pragma once

#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"

#include <QString>

#include <optional>

// What the state-and-catalogue core asks of the download and install family: the queue
// pump, queueing a device and cancelling one. Main thread; none of them blocks.
class DownloadFamilyOperations
{
public:
    virtual ~DownloadFamilyOperations() = default;

    // Starts queued downloads while fewer than `limit` run; ids of the pending queue without
    // a runtime leave the queue.
    virtual void startQueuedDownloads(int limit) = 0;
    // Queues the device; without a firmware the newest signed build is fetched first.
    virtual void enqueueDownload(IPSWDevice device, std::optional<IPSWFirmware> firmware) = 0;
    // Stops the device's download unless it is being verified, logging the cancellation
    // under `title`; saves the state when `persist` is set.
    virtual void cancelDownload(QString title, QString identifier, bool persist) = 0;
};
