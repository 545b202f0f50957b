#pragma once

#include "Model/ActivityLogKind.h"
#include "Model/DeviceDownloadTask.h"
#include "Model/IPSWDevice.h"
#include "Model/LocalFirmwareRecord.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// What the library upkeep (LocalLibraryMaintenance) reads and calls of its owner (the
// application model): the download tasks it reconciles with their files, the activity
// log, the catalogue's devices and whether a load runs, the values a scan publishes, and
// the handler of the folder monitor. Main thread.
class LibraryMaintenanceHost
{
public:
    // The download tasks by task id (the device identifier), as the model publishes them.
    using TaskMap = QMap<QString, DeviceDownloadTask>;

    virtual ~LibraryMaintenanceHost() = default;

    // --- Published values ---------------------------------------------------------------
    virtual const TaskMap& downloadTasks() const = 0;
    virtual void modifyDownloadTasks(const std::function<void(TaskMap&)>& change) = 0;
    virtual const QList<IPSWDevice>& devices() const = 0;
    // A catalogue load is running (its progress record is present).
    virtual bool isCatalogLoading() const = 0;
    virtual void setIsScanningLibrary(bool scanning) = 0;
    virtual void setDownloadedFirmware(QList<LocalFirmwareRecord> records) = 0;
    virtual void setLibraryAccessDenied(bool denied) = 0;

    // --- Operations -----------------------------------------------------------------------
    virtual void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                const QString& title, const QString& message) = 0;
    // A managed folder changed on disk (the monitor's handler).
    virtual void libraryDirectoryDidChange() = 0;
};
