#pragma once

#include "Devices/PendingInstallRequest.h"
#include "Model/ActivityLogKind.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What the connected-device hub needs of the application model, and all it may touch of
// it: the catalogue's devices, the install state, the unattended flag, the hook for
// finished downloads, queueing a download, starting an install and the activity log.
// The hub holds its host by QPointer: a host that is gone counts as not installing, names
// no catalogue device and keeps no departed device for a restore. Main thread.
class DeviceHubHost : public QObject
{
    Q_OBJECT

public:
    // Called after every completed download with the device, the build and the file.
    using FirmwareDidDownload = std::function<void(const IPSWDevice&, const IPSWFirmware&, const QUrl&)>;

    using QObject::QObject;
    ~DeviceHubHost() override;

    virtual QList<IPSWDevice> devices() const = 0;
    virtual bool isInstalling() const = 0;
    // The device being restored, by ECID (normalised by the host).
    virtual std::optional<QString> installingECID() const = 0;
    virtual bool isRunningUnattended() const = 0;
    // Replaces the hook; an empty function removes it.
    virtual void setFirmwareDidDownload(FirmwareDidDownload callback) = 0;
    // Queues the download of `firmware` for `device` (the download queue's own operation).
    virtual void enqueueDownload(IPSWDevice device, std::optional<IPSWFirmware> firmware) = 0;
    // Runs the device install of `request`. The host keeps the install's task (the install
    // strip cancels it) and presents the next queued install when it ends; the hub does
    // neither.
    virtual void startInstall(const PendingInstallRequest& request) = 0;
    virtual void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                const QString& title, const QString& message) = 0;
};
