/*
 * Lets an unattended run drive the application through the view model: it can load the catalog,
 * follow the downloads and wait for the library and the plans to settle. Most calls pass straight
 * through, but the ones about plans first ask the model for its plan engine, which may be absent.
 * Each of those has its own answer for that case, so the run works with or without an engine. The
 * engine is looked up afresh on each call and never stored here.
 */
#include "ViewModel/ModelUnattendedRunHost.h"

#include "PlanEngine/PlanEngine.h"
#include "ViewModel/IPSWViewModel.h"

// Mutable even though the method is const, so the run can change the model's own settings in
// place. ModelTransfersHost gives out the same settings as const.
AppSettings& ModelUnattendedRunHost::settings() const
{
    return m_model.settings();
}

const QList<IPSWDevice>& ModelUnattendedRunHost::devices() const
{
    return m_model.devices();
}

const QList<IPSWDevice>& ModelUnattendedRunHost::filteredDevices() const
{
    return m_model.filteredDevices();
}

const DownloadTaskMap& ModelUnattendedRunHost::downloadTasks() const
{
    return m_model.downloadTasks();
}

void ModelUnattendedRunHost::modifyDownloadTasks(const std::function<void(DownloadTaskMap&)>& change)
{
    m_model.modifyDownloadTasks(change);
}

bool ModelUnattendedRunHost::isRunningUnattended() const
{
    return m_model.isRunningUnattended();
}

void ModelUnattendedRunHost::setRunningUnattended(bool unattended)
{
    m_model.setRunningUnattended(unattended);
}

const QStringList& ModelUnattendedRunHost::pendingDownloadQueue() const
{
    return m_model.pendingDownloadQueue();
}

const QStringList& ModelUnattendedRunHost::restoredDownloadReplayOrder() const
{
    return m_model.restoredDownloadReplayOrder();
}

const QMap<QString, QByteArray>& ModelUnattendedRunHost::resumeDataStore() const
{
    return m_model.resumeDataStore();
}

bool ModelUnattendedRunHost::hasResumedPersistedDownloads() const
{
    return m_model.hasResumedPersistedDownloads();
}

void ModelUnattendedRunHost::persistStateAtOnce()
{
    m_model.persistStateAtOnce();
}

void ModelUnattendedRunHost::appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                            const QString& title, const QString& message)
{
    m_model.appendActivity(kind, deviceIdentifier, title, message);
}

QCoro::Task<LocalFirmwareCheck> ModelUnattendedRunHost::checkLocalFirmware(IPSWFirmware firmware, QUrl file,
                                                                           bool verifyDigest,
                                                                           Async::CancellationToken token)
{
    return m_model.checkLocalFirmware(std::move(firmware), std::move(file), verifyDigest, std::move(token));
}

QCoro::Task<void> ModelUnattendedRunHost::loadCatalog()
{
    return m_model.loadCatalog();
}

// The queue is passed on as a pointer and may be null, so test it before use, as
// ModelPlanEngineHost::queuedPlanDevices does.
DownloadQueue* ModelUnattendedRunHost::downloadQueue() const
{
    return m_model.downloadQueue();
}

PostDownloadCoordinator& ModelUnattendedRunHost::postDownloads() const
{
    return m_model.postDownloads();
}

// Tells two cases apart: an empty optional means there is no plan engine, while a list without
// entries means the engine has nothing queued. With an engine, the keys of its queue map become
// the list, so the mapped values are left out.
std::optional<QStringList> ModelUnattendedRunHost::planQueuedDeviceIdentifiers() const
{
    if (PlanEngine* plans = m_model.planEngine())
        return plans->planQueuedDevices().keys();
    return std::nullopt;
}

// Without an engine no plan can be starting a download, so the answer is false.
bool ModelUnattendedRunHost::hasPlanStartsInFlight() const
{
    const PlanEngine* plans = m_model.planEngine();
    // The null test must come first, as the short-circuit keeps the second half from using a
    // missing engine.
    return plans && !plans->planStartsInFlight().isEmpty();
}

// Picks one of two tasks and returns it unawaited; the work counts as settled when the caller has
// awaited that task.
QCoro::Task<void> ModelUnattendedRunHost::settleLibraryAndPlans(Async::CancellationToken token)
{
    if (PlanEngine* plans = m_model.planEngine())
        return plans->settleLibraryAndPlans(std::move(token));
    // With no plans to settle, a rescan of the local library is the whole job.
    return m_model.rescanLocalLibrary(true);
}

const FirmwareFolderEnvironment& ModelUnattendedRunHost::firmwareFolders() const
{
    return m_model.firmwareFolders();
}

std::shared_ptr<IPSWAPIService> ModelUnattendedRunHost::catalogService() const
{
    return m_model.dependencies().apiClient;
}
