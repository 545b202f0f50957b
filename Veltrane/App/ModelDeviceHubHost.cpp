/*
 * Forwards the hub's questions and commands to the model, held by reference and so required to
 * outlive this object. No state is kept here, so each answer is the model's current one. The two
 * download calls go through the model's queue, which may be null.
 */
#include "App/ModelDeviceHubHost.h"

#include "Transfers/DownloadQueue.h"
#include "ViewModel/IPSWViewModel.h"

ModelDeviceHubHost::ModelDeviceHubHost(IPSWViewModel& model, QObject* parent) : DeviceHubHost(parent), m_model(model) {}

QList<IPSWDevice> ModelDeviceHubHost::devices() const
{
    return m_model.devices();
}

bool ModelDeviceHubHost::isInstalling() const
{
    return m_model.isInstalling();
}

std::optional<QString> ModelDeviceHubHost::installingECID() const
{
    return m_model.installingECID();
}

bool ModelDeviceHubHost::isRunningUnattended() const
{
    return m_model.isRunningUnattended();
}

void ModelDeviceHubHost::setFirmwareDidDownload(FirmwareDidDownload callback)
{
    // Assigned to the queue's hook, not stored here: without a queue the callback is dropped, and
    // a later queue will not receive it.
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->firmwareDidDownload = std::move(callback);
}

void ModelDeviceHubHost::enqueueDownload(IPSWDevice device, std::optional<IPSWFirmware> firmware)
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->enqueueDownload(device, firmware);
}

void ModelDeviceHubHost::startInstall(const PendingInstallRequest& request)
{
    // The model keeps the install's task; the strip cancels it through the model.
    m_model.startInstall(request);
}

void ModelDeviceHubHost::appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                        const QString& title, const QString& message)
{
    m_model.appendActivity(kind, deviceIdentifier, title, message);
}
