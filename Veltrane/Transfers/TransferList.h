#pragma once

#include "Model/IPSWDevice.h"

#include <QList>
#include <QString>

class DownloadQueue;
class TransfersHost;

// What the transfers page, the transfer strip, the Downloads menu and the status item do to
// many downloads at once, and the lists they offer. Each bulk action is a loop over the
// queue's single operations with its own filter, order and saving: pausing or removing a
// list saves once after the loop, cancelling a list applies the save rule once, the clear
// actions leave the save to the throttle. Walks over "every task" follow the task map's
// order (by task id). Main thread.
class TransferList
{
public:
    TransferList(TransfersHost& model, DownloadQueue& queue);

    // Downloading, queued or paused, by name in plain text order.
    QList<IPSWDevice> devicesWithCancellableTransfers() const;
    // Everything but verifying, by name in the localised order (case folded, numbers by
    // value: "9" before "10").
    QList<IPSWDevice> devicesWithRemovableTransfers() const;
    int failedDownloadCount() const;
    int completedDownloadCount() const;
    // Whether one of the catalogue's selected devices has a failed download.
    bool canRetryFailedDownloads() const;

    void selectTransfers(QList<IPSWDevice> devices);
    void toggleTransferSelection(QString id);

    void pauseAllTransfers();
    void resumeAllTransfers();
    // The failed downloads of the catalogue's selected devices.
    void retryFailedDownloads();
    void retryAllFailedTransfers();
    void pauseTransfers(QList<IPSWDevice> devices);
    void cancelTransfers(QList<IPSWDevice> devices);
    void removeTransfers(QList<IPSWDevice> devices);
    void clearFailedTransfers();
    void clearCompletedTransfers();

private:
    void clearTransfers(bool failed);

    // The application model, seen through the queue's host.
    TransfersHost& m_model;
    DownloadQueue& m_queue;
};
