/*
 * Passes the transfer commands of the interface on to the model's download queue, the queue's
 * transfer list, the model itself, the URL opener or the clipboard. The class keeps no state of
 * its own beyond two references. The queue is asked for again on each command, and a null queue
 * turns that command into a no-op. Single downloads go to the queue directly, while selections,
 * batches and most of the commands on all transfers go through queue->transfers(). Commands run at
 * once, except enqueueDownload(), which is posted to the event loop.
 */
#include "Workspaces/ModelTransferOperations.h"

#include "Platform/URLOpening.h"
#include "Transfers/DownloadQueue.h"
#include "Transfers/TransferList.h"
#include "ViewModel/IPSWViewModel.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

// Both arguments are kept as references, so the model and the opener must outlive this object.
ModelTransferOperations::ModelTransferOperations(IPSWViewModel& model, URLOpening& opener)
    : m_model(model), m_opener(opener)
{
}

void ModelTransferOperations::pauseDownload(IPSWDevice device)
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->pauseDownload(device);
}

void ModelTransferOperations::resumeDownload(IPSWDevice device)
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->resumeDownload(device);
}

void ModelTransferOperations::enqueueDownload(IPSWDevice device)
{
    // The button returns at once; the queue takes the device on the next turn of the loop.
    QPointer<IPSWViewModel> model(&m_model);
    // The model is the context object, so Qt drops the pending call if the model is destroyed
    // first. The device is captured by copy, as the parameter is gone by the time the lambda runs.
    // The queue is looked up inside the lambda, so what counts is the queue present then, not the
    // one at the click.
    QMetaObject::invokeMethod(
        &m_model,
        [model, device] {
            if (model && model->downloadQueue())
                model->downloadQueue()->enqueueDownload(device, std::nullopt);
        },
        Qt::QueuedConnection);
}

// Unlike pausing and resuming, cancelling and removing name the download by the device's name and
// identifier instead of passing the whole device.
void ModelTransferOperations::cancelDownload(IPSWDevice device)
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->cancelDownload(device.name, device.identifier, true);
}

void ModelTransferOperations::removeDownload(IPSWDevice device)
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->removeDownload(device.name, device.identifier, true);
}

void ModelTransferOperations::toggleTransferSelection(QString identifier)
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().toggleTransferSelection(identifier);
}

void ModelTransferOperations::pauseTransfers(QList<IPSWDevice> devices)
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().pauseTransfers(devices);
}

void ModelTransferOperations::cancelTransfers(QList<IPSWDevice> devices)
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().cancelTransfers(devices);
}

void ModelTransferOperations::removeTransfers(QList<IPSWDevice> devices)
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().removeTransfers(devices);
}

void ModelTransferOperations::selectTransfers(QList<IPSWDevice> devices)
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().selectTransfers(devices);
}

// This one goes to the model rather than the transfer list, so it is called with or without a
// download queue.
void ModelTransferOperations::cancelAllTransfers()
{
    m_model.cancelAllTransfers();
}

void ModelTransferOperations::resumeAllTransfers()
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().resumeAllTransfers();
}

void ModelTransferOperations::pauseAllTransfers()
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().pauseAllTransfers();
}

void ModelTransferOperations::retryFailedTransfers()
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().retryAllFailedTransfers();
}

void ModelTransferOperations::clearFailedTransfers()
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().clearFailedTransfers();
}

void ModelTransferOperations::clearCompletedTransfers()
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().clearCompletedTransfers();
}

void ModelTransferOperations::revealFile(const QUrl& file)
{
    // The desktop has no portable way to select a file: its folder is opened instead.
    if (!file.isLocalFile())
        return;
    // A file at /data/images/a.ipsw opens /data/images. The path is made absolute first, and the
    // file itself is not checked for existence.
    m_opener.open(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
}

void ModelTransferOperations::copyText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}
