/*
 * Serves two interfaces at once, one for the transfers and one for the device installs, from a
 * single view model. Both sides therefore work on the same state: a change made through one is
 * what the other reads next. Plain values go through getters and setters, while the download task
 * map and the firmware catalog are changed by callbacks that the model runs. Some calls are routed
 * to a part of the model instead, such as its catalog presenter, library cleanup, library
 * operations or dependencies.
 */
#include "ViewModel/ModelTransfersHost.h"

#include "LibraryUpkeep/LocalLibraryOperations.h"
#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/IPSWViewModel.h"

// Read-only here: the transfers and installs can consult the settings but cannot change them
// through this host.
const AppSettings& ModelTransfersHost::settings() const
{
    return m_model.settings();
}

void ModelTransfersHost::appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                        const QString& title, const QString& message)
{
    m_model.appendActivity(kind, deviceIdentifier, title, message);
}

// --- TransfersHost ----------------------------------------------------------------------------

const QList<IPSWDevice>& ModelTransfersHost::devices() const
{
    return m_model.devices();
}

const DownloadTaskMap& ModelTransfersHost::downloadTasks() const
{
    return m_model.downloadTasks();
}

// The map is handed out for changes inside a callback and otherwise as const. This leaves the
// model in charge of when the change runs and of what happens around it, so do not replace it with
// a getter that returns a mutable reference.
void ModelTransfersHost::modifyDownloadTasks(const std::function<void(DownloadTaskMap&)>& change)
{
    m_model.modifyDownloadTasks(change);
}

const FirmwareCatalog& ModelTransfersHost::firmwareCatalog() const
{
    return m_model.firmwareCatalog();
}

// Follows the same pattern as modifyDownloadTasks: the catalog reference belongs to the callback
// and should not be stored for use after it.
void ModelTransfersHost::modifyFirmwareCatalog(const std::function<void(FirmwareCatalog&)>& change)
{
    m_model.modifyFirmwareCatalog(change);
}

const QSet<QString>& ModelTransfersHost::selectedDeviceIDs() const
{
    return m_model.selectedDeviceIDs();
}

void ModelTransfersHost::setSelectedDeviceIDs(QSet<QString> identifiers)
{
    m_model.setSelectedDeviceIDs(std::move(identifiers));
}

const QSet<QString>& ModelTransfersHost::selectedManagedDownloadIDs() const
{
    return m_model.selectedManagedDownloadIDs();
}

void ModelTransfersHost::setSelectedManagedDownloadIDs(QSet<QString> identifiers)
{
    m_model.setSelectedManagedDownloadIDs(std::move(identifiers));
}

// The devices come from the catalog presenter, whereas selectedDeviceIDs returns the model's set
// of identifiers. The list is returned by value, so it is a snapshot of the selection at the time
// of the call.
QList<IPSWDevice> ModelTransfersHost::selectedCatalogDevices() const
{
    return m_model.catalog().selectedDevices();
}

bool ModelTransfersHost::isRunningUnattended() const
{
    return m_model.isRunningUnattended();
}

const QStringList& ModelTransfersHost::pendingDownloadQueue() const
{
    return m_model.pendingDownloadQueue();
}

// The argument stands for the whole queue, not an addition to it. To add C to a queue of A and B,
// pass A, B and C; passing just C would leave out the two that were waiting.
void ModelTransfersHost::setPendingDownloadQueue(QStringList queue)
{
    m_model.setPendingDownloadQueue(std::move(queue));
}

const QMap<QString, QByteArray>& ModelTransfersHost::resumeDataStore() const
{
    return m_model.resumeDataStore();
}

// Takes the complete store, as setPendingDownloadQueue does. A caller that changes one entry must
// start from a copy of resumeDataStore, or the other downloads' resume data is left out.
void ModelTransfersHost::setResumeDataStore(QMap<QString, QByteArray> store)
{
    m_model.setResumeDataStore(std::move(store));
}

bool ModelTransfersHost::isPersistenceWriteDisabled() const
{
    return m_model.isPersistenceWriteDisabled();
}

void ModelTransfersHost::markPersistedStateDirty()
{
    m_model.markPersistedStateDirty();
}

// Kept apart from markPersistedStateDirty and flushPersistedState: the three reach different
// operations of the model, so one cannot simply stand in for another.
void ModelTransfersHost::persistStateAtOnce()
{
    m_model.persistStateAtOnce();
}

void ModelTransfersHost::flushPersistedState()
{
    m_model.flushPersistedState();
}

// The operations may call back into this host, so state they change is reached through the same
// model that runs the batch.
void ModelTransfersHost::runPersistenceBatch(const std::function<void()>& operations)
{
    m_model.runPersistenceBatch(operations);
}

// Returns the model's task without awaiting it. The firmware, file and token are moved on because
// the parameters here are gone once the call returns, possibly before the check has ended.
QCoro::Task<LocalFirmwareCheck> ModelTransfersHost::checkLocalFirmware(IPSWFirmware firmware, QUrl file,
                                                                       bool verifyDigest,
                                                                       Async::CancellationToken token)
{
    return m_model.checkLocalFirmware(std::move(firmware), std::move(file), verifyDigest, std::move(token));
}

// Handled by the model's library cleanup. A problem comes back as the task's value, and an empty
// optional means that no error was reported, so callers must await the task and look at the result
// before they start writing.
QCoro::Task<std::optional<IPSWError>>
ModelTransfersHost::prepareDownloadDestination(IPSWDevice device, IPSWFirmware firmware,
                                               std::optional<FirmwareDownloadPlan> plan, bool resuming)
{
    return m_model.libraryCleanup().prepareDownloadDestination(std::move(device), std::move(firmware), std::move(plan),
                                                               resuming);
}

void ModelTransfersHost::removeSupersededFirmware(QString deviceIdentifier, IPSWFirmware firmware, QUrl fileURL)
{
    m_model.removeSupersededFirmware(deviceIdentifier, firmware, fileURL);
}

void ModelTransfersHost::schedulePlanRefresh()
{
    m_model.schedulePlanRefresh();
}

void ModelTransfersHost::sendWebhookNotification(WebhookEvent event, const WebhookMessageContext& context)
{
    m_model.sendWebhookNotification(event, context);
}

void ModelTransfersHost::queueInstallRequest(const PendingInstallRequest& request)
{
    m_model.queueInstallRequest(request);
}

// Returns a handle to the install it starts, while queueInstallRequest returns nothing to follow
// the request by.
InstallTaskHandle ModelTransfersHost::startInstall(const PendingInstallRequest& request)
{
    return m_model.startInstall(request);
}

// A const method can return a mutable coordinator because const covers this host and its reference
// member, not the model that the reference leads to.
PostDownloadCoordinator& ModelTransfersHost::postDownloads() const
{
    return m_model.postDownloads();
}

const FirmwareFolderEnvironment& ModelTransfersHost::firmwareFolders() const
{
    return m_model.firmwareFolders();
}

// Returned as a shared pointer, so the caller shares ownership and can keep the service in use
// after this call, for example across a suspended coroutine.
std::shared_ptr<IPSWAPIService> ModelTransfersHost::catalogService() const
{
    return m_model.dependencies().apiClient;
}

// A reference into the model's dependencies, not a copy, so it must not be kept longer than they
// live.
const PostDownloadServices& ModelTransfersHost::postDownloadServices() const
{
    return m_model.dependencies().postDownload;
}

// --- InstallHost ------------------------------------------------------------------------------

const std::optional<PendingInstallRequest>& ModelTransfersHost::pendingInstall() const
{
    return m_model.pendingInstall();
}

// An empty optional stands for no waiting request, so clearing and setting share this one call.
void ModelTransfersHost::setPendingInstall(std::optional<PendingInstallRequest> request)
{
    m_model.setPendingInstall(std::move(request));
}

bool ModelTransfersHost::isInstalling() const
{
    return m_model.isInstalling();
}

void ModelTransfersHost::setIsInstalling(bool installing)
{
    m_model.setIsInstalling(installing);
}

const std::optional<InstallProgress>& ModelTransfersHost::installProgress() const
{
    return m_model.installProgress();
}

// An empty optional stands for no progress to show. It is separate from setIsInstalling, and this
// host does not keep the two in step: the caller has to update both.
void ModelTransfersHost::setInstallProgress(std::optional<InstallProgress> progress)
{
    m_model.setInstallProgress(std::move(progress));
}

void ModelTransfersHost::setInstallingDeviceName(std::optional<QString> name)
{
    m_model.setInstallingDeviceName(std::move(name));
}

void ModelTransfersHost::setInstallingECID(std::optional<QString> ecid)
{
    m_model.setInstallingECID(std::move(ecid));
}

const QList<LocalFirmwareRecord>& ModelTransfersHost::downloadedFirmware() const
{
    return m_model.downloadedFirmware();
}

// The record is taken by value on purpose of lifetime: a reference into the list from
// downloadedFirmware could dangle if the deletion changes that list while it runs.
void ModelTransfersHost::deleteLocalFirmware(LocalFirmwareRecord record)
{
    m_model.deleteLocalFirmware(record);
}

QList<QUrl> ModelTransfersHost::allManagedFirmwareDirectories() const
{
    return m_model.allManagedFirmwareDirectories();
}

// Goes to the model's library operations, with the file named by its path and not by a URL as in
// checkLocalFirmware.
void ModelTransfersHost::forgetVerifiedFile(const QString& path)
{
    m_model.library().forgetVerifiedFile(path);
}

void ModelTransfersHost::requestLibraryRefresh()
{
    m_model.requestLibraryRefresh();
}
