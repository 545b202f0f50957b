#pragma once

#include "Devices/InstallProgress.h"
#include "Devices/PendingInstallRequest.h"
#include "Library/FirmwareRemover.h"
#include "Model/ActivityLogKind.h"
#include "Model/LocalFirmwareRecord.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class AppSettings;

// What the device installs read and call of their owner (the application model): the
// published values of the confirmation dialog and the progress strip, the activity log,
// and the library's delete, list and rescan for a file removed after its install. Main thread.
class InstallHost
{
public:
    virtual ~InstallHost() = default;

    // --- Published values ---------------------------------------------------------------
    virtual const AppSettings& settings() const = 0;
    virtual const std::optional<PendingInstallRequest>& pendingInstall() const = 0;
    virtual void setPendingInstall(std::optional<PendingInstallRequest> request) = 0;
    virtual bool isInstalling() const = 0;
    virtual void setIsInstalling(bool installing) = 0;
    virtual const std::optional<InstallProgress>& installProgress() const = 0;
    virtual void setInstallProgress(std::optional<InstallProgress> progress) = 0;
    virtual void setInstallingDeviceName(std::optional<QString> name) = 0;
    virtual void setInstallingECID(std::optional<QString> ecid) = 0;
    virtual const QList<LocalFirmwareRecord>& downloadedFirmware() const = 0;

    // --- Operations -----------------------------------------------------------------------
    virtual void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                const QString& title, const QString& message) = 0;
    // The library's own delete of a listed file (LibraryCleanup::deleteLocalFirmware).
    virtual void deleteLocalFirmware(LocalFirmwareRecord record) = 0;
    // The managed firmware folder of each device category that can be had.
    virtual QList<QUrl> allManagedFirmwareDirectories() const = 0;
    // Drops the file from the library upkeep's cache of proven files.
    virtual void forgetVerifiedFile(const QString& path) = 0;
    // Asks the library upkeep for a rescan.
    virtual void requestLibraryRefresh() = 0;
};
