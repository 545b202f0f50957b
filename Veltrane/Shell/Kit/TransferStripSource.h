#pragma once

#include "Model/DownloadState.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the transfer strip reads of the application model, and the two bulk actions it
// calls. The main window hands in an adapter over the model; tests hand in a fake.
class TransferStripSource
{
public:
    virtual ~TransferStripSource() = default;

    virtual bool hasPausedTransfers() const = 0;
    // The overall fraction of the running transfers, 0 ... 1.
    virtual double overallTransferProgress() const = 0;
    virtual QString overallProgressSummary() const = 0;
    virtual QString transferByteSummary() const = 0;
    // Devices whose download is downloading, queued or paused, in order.
    virtual QStringList devicesWithCancellableTransfers() const = 0;
    // The device's download state; none when it has no task.
    virtual std::optional<DownloadState> downloadState(const QString& deviceId) const = 0;

    virtual void pauseAllTransfers() = 0;
    virtual void resumeAllTransfers() = 0;
};
