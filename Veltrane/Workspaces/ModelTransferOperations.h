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

    void pauseDownload(const IPSWDevice& device) override;
    void resumeDownload(const IPSWDevice& device) override;
    void enqueueDownload(const IPSWDevice& device) override;
    void cancelDownload(const IPSWDevice& device) override;
    void removeDownload(const IPSWDevice& device) override;
    void toggleTransferSelection(const QString& identifier) override;
    void pauseTransfers(const QList<IPSWDevice>& devices) override;
    void cancelTransfers(const QList<IPSWDevice>& devices) override;
    void removeTransfers(const QList<IPSWDevice>& devices) override;
    void selectTransfers(const QList<IPSWDevice>& devices) override;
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
