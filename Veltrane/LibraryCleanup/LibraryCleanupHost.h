#pragma once

#include "Downloads/FirmwareFolderEnvironment.h"
#include "Model/ActivityLogKind.h"
#include "Model/DeviceDownloadTask.h"
#include "Model/LocalFirmwareRecord.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What the library clean-up reads and calls of its owner (the application model): the
// library list and the download tasks it changes, the activity log, the rescan and the
// proven-file cache of the library upkeep, and where the managed folders are. Main thread.
class LibraryCleanupHost
{
public:
    // The download tasks by task id (the device identifier), as the model publishes them.
    using TaskMap = QMap<QString, DeviceDownloadTask>;

    virtual ~LibraryCleanupHost() = default;

    // --- Published values ---------------------------------------------------------------
    virtual const QList<LocalFirmwareRecord>& downloadedFirmware() const = 0;
    virtual void modifyDownloadedFirmware(const std::function<void(QList<LocalFirmwareRecord>&)>& change) = 0;
    virtual const TaskMap& downloadTasks() const = 0;
    virtual void modifyDownloadTasks(const std::function<void(TaskMap&)>& change) = 0;

    // --- Operations -----------------------------------------------------------------------
    virtual void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                const QString& title, const QString& message) = 0;
    // Asks the library upkeep for a rescan.
    virtual void requestLibraryRefresh() = 0;
    // Drops the file from the library upkeep's cache of proven files.
    virtual void forgetVerifiedFile(const QString& path) = 0;
    // The managed firmware folder of each device category that can be had.
    virtual QList<QUrl> allManagedFirmwareDirectories() const = 0;
    virtual const FirmwareFolderEnvironment& firmwareFolders() const = 0;
};
