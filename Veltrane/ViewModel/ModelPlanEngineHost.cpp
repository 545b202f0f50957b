/*
 * Connects the plan engine to the view model: reads return the model's values, and new
 * resolutions, statuses, previews and selections are moved into it. A few calls go one step
 * further, to the model's library cleanup, its download queue or a service in its dependencies.
 * The download service, the notifier and the queue may be absent, and those calls then do nothing
 * or return null. No result is cached here, so two successive reads can differ if the model
 * changed in between.
 */
#include "ViewModel/ModelPlanEngineHost.h"

#include "Transfers/DownloadFamilyOperations.h"
#include "Transfers/DownloadQueue.h"
#include "ViewModel/IPSWViewModel.h"

const QList<IPSWDevice>& ModelPlanEngineHost::devices() const
{
    return m_model.devices();
}

const FirmwareCatalog& ModelPlanEngineHost::firmwareCatalog() const
{
    return m_model.firmwareCatalog();
}

const QList<LocalFirmwareRecord>& ModelPlanEngineHost::downloadedFirmware() const
{
    return m_model.downloadedFirmware();
}

const PlanEngineHost::TaskMap& ModelPlanEngineHost::downloadTasks() const
{
    return m_model.downloadTasks();
}

bool ModelPlanEngineHost::hasCompletedCatalogLoad() const
{
    return m_model.hasCompletedCatalogLoad();
}

// Failure is derived from the presence of a load error. False alone does not mean the catalog is
// ready, as no error is also what a model that has not loaded yet can report;
// hasCompletedCatalogLoad answers that question.
bool ModelPlanEngineHost::catalogLoadFailed() const
{
    return m_model.deviceLoadError().has_value();
}

// Loading is derived from the presence of a progress value, whatever that value is, so progress at
// its very start still counts as loading.
bool ModelPlanEngineHost::isCatalogLoading() const
{
    return m_model.catalogLoadProgress().has_value();
}

bool ModelPlanEngineHost::isScanningLibrary() const
{
    return m_model.isScanningLibrary();
}

bool ModelPlanEngineHost::libraryAccessDenied() const
{
    return m_model.libraryAccessDenied();
}

bool ModelPlanEngineHost::hasScannedLibrary() const
{
    return m_model.hasScannedLibrary();
}

bool ModelPlanEngineHost::runsDownloadPlans() const
{
    return m_model.runsDownloadPlans();
}

const FirmwareFolderEnvironment& ModelPlanEngineHost::firmwareFolders() const
{
    return m_model.firmwareFolders();
}

// Returns a list by value, unlike the reference getters around it, so the caller's copy does not
// follow later changes.
QList<QUrl> ModelPlanEngineHost::allManagedFirmwareDirectories() const
{
    return m_model.allManagedFirmwareDirectories();
}

const PlanResolutionMap& ModelPlanEngineHost::planResolutions() const
{
    return m_model.planResolutions();
}

void ModelPlanEngineHost::setPlanResolutions(PlanResolutionMap resolutions)
{
    m_model.setPlanResolutions(std::move(resolutions));
}

const PlanStatusMap& ModelPlanEngineHost::planStatuses() const
{
    return m_model.planStatuses();
}

void ModelPlanEngineHost::setPlanStatuses(PlanStatusMap statuses)
{
    m_model.setPlanStatuses(std::move(statuses));
}

const PlanPreviewMap& ModelPlanEngineHost::templatePreviews() const
{
    return m_model.templatePreviews();
}

void ModelPlanEngineHost::setTemplatePreviews(PlanPreviewMap previews)
{
    m_model.setTemplatePreviews(std::move(previews));
}

const QSet<QString>& ModelPlanEngineHost::selectedDeviceIDs() const
{
    return m_model.selectedDeviceIDs();
}

void ModelPlanEngineHost::setSelectedDeviceIDs(QSet<QString> identifiers)
{
    m_model.setSelectedDeviceIDs(std::move(identifiers));
}

void ModelPlanEngineHost::appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                         const QString& title, const QString& message)
{
    m_model.appendActivity(kind, deviceIdentifier, title, message);
}

void ModelPlanEngineHost::refreshLocalLibrary(std::chrono::milliseconds delay)
{
    m_model.refreshLocalLibrary(delay);
}

// Goes to the model's library cleanup, not to the model itself, with the records the caller
// reports as removed.
void ModelPlanEngineHost::applyFirmwareRemoval(QList<LocalFirmwareRecord> removed)
{
    m_model.libraryCleanup().applyFirmwareRemoval(removed);
}

// The download service is optional. Without one the request is dropped and the caller gets no sign
// of it, so a return from here does not prove that a download was queued.
void ModelPlanEngineHost::enqueueDownload(IPSWDevice device, IPSWFirmware firmware)
{
    if (const auto& downloads = m_model.dependencies().downloads)
        downloads->enqueueDownload(device, firmware);
}

// Gives the engine direct access to the queue's own map, so entries it adds or removes change the
// queue at once.
QMap<QString, QString>* ModelPlanEngineHost::queuedPlanDevices()
{
    DownloadQueue* queue = m_model.downloadQueue();
    // Null means there is no queue, which differs from a pointer to an empty map. Callers must
    // test the pointer before using it.
    return queue ? &queue->planQueuedDevices() : nullptr;
}

// Does nothing when the dependencies hold no notifier, so callers need no check of their own
// before posting.
void ModelPlanEngineHost::postLocalNotification(const LocalNotificationRequest& request)
{
    if (const auto& notifier = m_model.dependencies().libraryOutputs.notifier)
        notifier->add(request);
}

void ModelPlanEngineHost::sendWebhookNotification(WebhookEvent event, const WebhookMessageContext& context)
{
    m_model.sendWebhookNotification(event, context);
}
