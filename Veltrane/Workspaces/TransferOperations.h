#pragma once

#include "Model/IPSWDevice.h"

#include <QList>
#include <QString>
#include <QUrl>

// What the transfer views ask of the download queue and of the desktop: the single
// operations of a card, the bulk operations of the transfers page, showing a file and
// copying a text. The live form (ModelTransferOperations) calls the application model's
// download queue; tests hand in a recording fake. Main thread; none of them blocks.
class TransferOperations
{
public:
    virtual ~TransferOperations() = default;

    virtual void pauseDownload(IPSWDevice device) = 0;
    virtual void resumeDownload(IPSWDevice device) = 0;
    // Retry, download, start and redownload: the model keeps the build of a failed, queued
    // or paused task and otherwise takes the newest signed one.
    virtual void enqueueDownload(IPSWDevice device) = 0;
    virtual void cancelDownload(IPSWDevice device) = 0;
    virtual void removeDownload(IPSWDevice device) = 0;
    virtual void toggleTransferSelection(QString identifier) = 0;

    virtual void pauseTransfers(QList<IPSWDevice> devices) = 0;
    virtual void cancelTransfers(QList<IPSWDevice> devices) = 0;
    virtual void removeTransfers(QList<IPSWDevice> devices) = 0;
    virtual void selectTransfers(QList<IPSWDevice> devices) = 0;
    virtual void cancelAllTransfers() = 0;
    virtual void resumeAllTransfers() = 0;
    virtual void pauseAllTransfers() = 0;
    virtual void retryFailedTransfers() = 0;
    virtual void clearFailedTransfers() = 0;
    virtual void clearCompletedTransfers() = 0;

    // Shows the file in the file manager.
    virtual void revealFile(const QUrl& file) = 0;
    // Puts `text` on the clipboard as plain text.
    virtual void copyText(const QString& text) = 0;
};
