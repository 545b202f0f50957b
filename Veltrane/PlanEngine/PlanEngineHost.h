#pragma once

#include "Downloads/FirmwareFolderEnvironment.h"
#include "Model/ActivityLogKind.h"
#include "Model/DeviceDownloadTask.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Model/LocalFirmwareRecord.h"
#include "PlanEngine/PlanTables.h"
#include "Platform/LocalNotifying.h"
#include "Settings/WebhookEvent.h"
#include "Settings/WebhookMessageContext.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// What the plan engine reads and calls of its owner (the application model): the
// catalogue, the library and the download tasks it derives the plan tables from, the
// tables and the catalogue selection it writes, the library's state, and the operations
// a run and a removal set off (the download queue, the library clean-up, rescans, the
// activity log, notifications and webhooks). Main thread.
class PlanEngineHost
{
public:
    // The download tasks by task id (the device identifier), as the model publishes them.
    using TaskMap = QMap<QString, DeviceDownloadTask>;

    virtual ~PlanEngineHost() = default;

    // --- Published values read ------------------------------------------------------------
    virtual const QList<IPSWDevice>& devices() const = 0;
    virtual const FirmwareCatalog& firmwareCatalog() const = 0;
    virtual const QList<LocalFirmwareRecord>& downloadedFirmware() const = 0;
    virtual const TaskMap& downloadTasks() const = 0;
    virtual bool hasCompletedCatalogLoad() const = 0;
    // The last catalogue load ended with an error.
    virtual bool catalogLoadFailed() const = 0;
    virtual bool isCatalogLoading() const = 0;
    virtual bool isScanningLibrary() const = 0;
    virtual bool libraryAccessDenied() const = 0;
    // A scan of the library has completed.
    virtual bool hasScannedLibrary() const = 0;
    // Whether this model runs plans at all.
    virtual bool runsDownloadPlans() const = 0;
    virtual const FirmwareFolderEnvironment& firmwareFolders() const = 0;
    // The managed firmware folder of each device category that can be had.
    virtual QList<QUrl> allManagedFirmwareDirectories() const = 0;

    // --- Published values written -----------------------------------------------------------
    virtual const PlanResolutionMap& planResolutions() const = 0;
    virtual void setPlanResolutions(PlanResolutionMap resolutions) = 0;
    virtual const PlanStatusMap& planStatuses() const = 0;
    virtual void setPlanStatuses(PlanStatusMap statuses) = 0;
    virtual const PlanPreviewMap& templatePreviews() const = 0;
    virtual void setTemplatePreviews(PlanPreviewMap previews) = 0;
    virtual const QSet<QString>& selectedDeviceIDs() const = 0;
    virtual void setSelectedDeviceIDs(QSet<QString> identifiers) = 0;

    // --- Operations -----------------------------------------------------------------------
    virtual void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                const QString& title, const QString& message) = 0;
    // Rescans the library after `delay`, then revalidates the finished downloads.
    virtual void refreshLocalLibrary(std::chrono::milliseconds delay) = 0;
    // The library clean-up's removal of files that left the disk: out of the library list
    // and the proven-file cache, and the completed tasks that pointed at them ready again.
    virtual void applyFirmwareRemoval(QList<LocalFirmwareRecord> removed) = 0;
    // Hands the build's download to the download family; nothing without one.
    virtual void enqueueDownload(IPSWDevice device, IPSWFirmware firmware) = 0;
    // The live download queue's table of device identifier → id (text) of the plan whose
    // run queued the device's download (the queue forgets a device when its download
    // succeeds); null when the model has no live download queue.
    virtual QMap<QString, QString>* queuedPlanDevices() = 0;
    // Posts a local notification; nothing without a notifier.
    virtual void postLocalNotification(const LocalNotificationRequest& request) = 0;
    // The one gate of plan events to the webhook channels.
    virtual void sendWebhookNotification(WebhookEvent event, const WebhookMessageContext& context) = 0;
};
