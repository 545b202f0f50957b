#pragma once

#include "Workspaces/TransferOperations.h"

class IPSWViewModel;
class URLOpening;

// The transfer operations of the running application: the model's download queue and its
// transfer list, the desktop's file manager and the clipboard. With another download family
// than the model's own queue (no queue), the queue's operations do nothing.
class ModelTransferOperations final : public TransferOperations
{
public:
    ModelTransferOperations(IPSWViewModel& model, URLOpening& opener);

    void pauseDownload(IPSWDevice device) override;
    void resumeDownload(IPSWDevice device) override;
    void enqueueDownload(IPSWDevice device) override;
    void cancelDownload(IPSWDevice device) override;
    void removeDownload(IPSWDevice device) override;
    void toggleTransferSelection(QString identifier) override;
    void pauseTransfers(QList<IPSWDevice> devices) override;
    void cancelTransfers(QList<IPSWDevice> devices) override;
    void removeTransfers(QList<IPSWDevice> devices) override;
    void selectTransfers(QList<IPSWDevice> devices) override;
    void cancelAllTransfers() override;
    void resumeAllTransfers() override;
    void pauseAllTransfers() override;
    void retryFailedTransfers() override;
    void clearFailedTransfers() override;
    void clearCompletedTransfers() override;
    void revealFile(const QUrl& file) override;
    void copyText(const QString& text) override;

private:
    IPSWViewModel& m_model;
    URLOpening& m_opener;
};
