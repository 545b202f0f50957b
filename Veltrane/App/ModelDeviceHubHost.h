#pragma once

#include "Devices/DeviceHubHost.h"

class IPSWViewModel;

// The application model as the connected-device hub sees it: the catalogue's devices, the
// install state, the unattended flag, the download queue (its finished-download hook and
// its enqueue) and the model's install and activity log. Main thread; made and kept by the
// composition root for as long as the hub.
class ModelDeviceHubHost final : public DeviceHubHost
{
    Q_OBJECT

public:
    explicit ModelDeviceHubHost(IPSWViewModel& model, QObject* parent = nullptr);

    QList<IPSWDevice> devices() const override;
    bool isInstalling() const override;
    std::optional<QString> installingECID() const override;
    bool isRunningUnattended() const override;
    void setFirmwareDidDownload(FirmwareDidDownload callback) override;
    void enqueueDownload(IPSWDevice device, std::optional<IPSWFirmware> firmware) override;
    void startInstall(const PendingInstallRequest& request) override;
    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message) override;

private:
    IPSWViewModel& m_model;
};
