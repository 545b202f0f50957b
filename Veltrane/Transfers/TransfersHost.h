#pragma once

#include "Devices/PendingInstallRequest.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Library/LocalFirmwareCheck.h"
#include "Model/ActivityLogKind.h"
#include "Model/DeviceDownloadTask.h"
#include "Model/DownloadTaskMap.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWError.h"
#include "Model/IPSWFirmware.h"
#include "Settings/WebhookEvent.h"
#include "Settings/WebhookMessageContext.h"
#include "Support/Async/CancellationToken.h"
#include "Transfers/InstallTaskHandle.h"
#include "Transfers/PostDownloadServices.h"
#include "Transfers/TransferSummary.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class IPSWAPIService;
class PostDownloadCoordinator;

// What the download queue, its transfer list and the post-download pipeline read and call
// of their owner (the application model): the download tasks and selections they change,
// the saved queue and resume data with the saving rules, the activity log, the library's
// checks and clean-up, the plan refresh, the webhook gate and the installs a finished
// download may start. Main thread.
class TransfersHost
{
public:
    virtual ~TransfersHost() = default;

    // --- Published values ---------------------------------------------------------------
    virtual const AppSettings& settings() const = 0;
    virtual const QList<IPSWDevice>& devices() const = 0;
    virtual const DownloadTaskMap& downloadTasks() const = 0;
    virtual void modifyDownloadTasks(const std::function<void(DownloadTaskMap&)>& change) = 0;
    virtual const FirmwareCatalog& firmwareCatalog() const = 0;
    virtual void modifyFirmwareCatalog(const std::function<void(FirmwareCatalog&)>& change) = 0;
    virtual const QSet<QString>& selectedDeviceIDs() const = 0;
    virtual void setSelectedDeviceIDs(QSet<QString> identifiers) = 0;
    virtual const QSet<QString>& selectedManagedDownloadIDs() const = 0;
    virtual void setSelectedManagedDownloadIDs(QSet<QString> identifiers) = 0;
    // The devices selected in the catalogue's list, in the list's order.
    virtual QList<IPSWDevice> selectedCatalogDevices() const = 0;
    // Whether an unattended run is going on (a finished download then installs nothing).
    virtual bool isRunningUnattended() const = 0;

    // --- Saved state and its saving -------------------------------------------------------
    virtual const QStringList& pendingDownloadQueue() const = 0;
    virtual void setPendingDownloadQueue(QStringList queue) = 0;
    virtual const QMap<QString, QByteArray>& resumeDataStore() const = 0;
    virtual void setResumeDataStore(QMap<QString, QByteArray> store) = 0;
    virtual bool isPersistenceWriteDisabled() const = 0;
    // Asks for a throttled save.
    virtual void markPersistedStateDirty() = 0;
    // Saves now (or at the end of the running batch; nothing while writes are off).
    virtual void persistStateAtOnce() = 0;
    // Makes sure the state is on disk (or puts the save off to the end of the running batch).
    virtual void flushPersistedState() = 0;
    // Runs `operations` as one batch of saves.
    virtual void runPersistenceBatch(const std::function<void()>& operations) = 0;

    // --- Operations -----------------------------------------------------------------------
    virtual void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                const QString& title, const QString& message) = 0;
    // Whether `file` is a complete copy of `firmware` (the library upkeep's check).
    virtual QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                               Async::CancellationToken token) = 0;
    // The storage preflight of an attempt and the cleanup before a fresh transfer, from the
    // attempt's own plan (LibraryCleanup::prepareDownloadDestination); its refusal, or nothing.
    virtual QCoro::Task<std::optional<IPSWError>> prepareDownloadDestination(IPSWDevice device, IPSWFirmware firmware,
                                                                             std::optional<FirmwareDownloadPlan> plan,
                                                                             bool resuming) = 0;
    // After a verified download: the cleanup of the builds it supersedes.
    virtual void removeSupersededFirmware(QString deviceIdentifier, IPSWFirmware firmware, QUrl fileURL) = 0;
    // A download a plan queued has ended: the plans' tables are refreshed.
    virtual void schedulePlanRefresh() = 0;
    // The one gate of download events to the webhook channels.
    virtual void sendWebhookNotification(WebhookEvent event, const WebhookMessageContext& context) = 0;
    // The installs a finished download asks for (InstallController).
    virtual void queueInstallRequest(const PendingInstallRequest& request) = 0;
    virtual InstallTaskHandle startInstall(const PendingInstallRequest& request) = 0;
    // The registry of the work that follows a verified download.
    virtual PostDownloadCoordinator& postDownloads() const = 0;

    // --- Fixed services -------------------------------------------------------------------
    virtual const FirmwareFolderEnvironment& firmwareFolders() const = 0;
    // The catalogue service that names a device's builds; none: every such request fails.
    virtual std::shared_ptr<IPSWAPIService> catalogService() const = 0;
    // The download-complete notice and the post-download steps.
    virtual const PostDownloadServices& postDownloadServices() const = 0;

    // The counts, progress and status lines of the current download tasks.
    TransferSummary transferSummary() const { return TransferSummary(downloadTasks()); }
};
