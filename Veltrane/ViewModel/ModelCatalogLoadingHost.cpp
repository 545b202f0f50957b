/*
 * Passes the catalogue loading's reads, assignments and follow-up calls on to the model. Nothing
 * is cached here, so a getter asks the model again on each call, and any effect of an assignment,
 * such as a change notice, is the model's affair. Most methods are one plain call;
 * refreshPlansAfterCatalogLoad and deviceHistoryDidChange also test a condition first and may do
 * nothing. The two library tasks are started by the model and handed back to the loader to await.
 */
#include "ViewModel/ModelCatalogLoadingHost.h"

#include "LibraryUpkeep/LocalLibraryOperations.h"
#include "PlanEngine/PlanFamilyOperations.h"
#include "Settings/AppSettings.h"
#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/IPSWViewModel.h"

// --- Published values -------------------------------------------------------------------------

const QList<IPSWDevice>& ModelCatalogLoadingHost::devices() const
{
    return m_model.devices();
}

// Takes the list by value and moves it on, so a loader that moves its result in pays for no copy
// of the list; the other setters of large values here work the same way.
void ModelCatalogLoadingHost::setDevices(QList<IPSWDevice> devices)
{
    m_model.setDevices(std::move(devices));
}

const FirmwareCatalog& ModelCatalogLoadingHost::firmwareCatalog() const
{
    return m_model.firmwareCatalog();
}

void ModelCatalogLoadingHost::setFirmwareCatalog(FirmwareCatalog catalog)
{
    m_model.setFirmwareCatalog(std::move(catalog));
}

// Hands the callback itself to the model, which applies it to its own catalogue. A change to one
// entry therefore needs no copy of the whole catalogue out through the getter and back through the
// setter.
void ModelCatalogLoadingHost::modifyFirmwareCatalog(const std::function<void(FirmwareCatalog&)>& change)
{
    m_model.modifyFirmwareCatalog(change);
}

void ModelCatalogLoadingHost::setDeviceSortMetadata(DeviceSortMetadataMap metadata)
{
    m_model.setDeviceSortMetadata(std::move(metadata));
}

const CatalogLoadingHost::BetaFirmwareMap& ModelCatalogLoadingHost::betaFirmwares() const
{
    return m_model.betaFirmwares();
}

void ModelCatalogLoadingHost::setBetaFirmwares(BetaFirmwareMap betas)
{
    m_model.setBetaFirmwares(std::move(betas));
}

// The same route as modifyFirmwareCatalog, for the beta map.
void ModelCatalogLoadingHost::modifyBetaFirmwares(const std::function<void(BetaFirmwareMap&)>& change)
{
    m_model.modifyBetaFirmwares(change);
}

const CatalogLoadingHost::AppleDBBuildMap& ModelCatalogLoadingHost::appleDBBuilds() const
{
    return m_model.appleDBBuilds();
}

void ModelCatalogLoadingHost::setAppleDBBuilds(AppleDBBuildMap builds)
{
    m_model.setAppleDBBuilds(std::move(builds));
}

// A flag of its own, separate from catalogLoadProgress: the library hosts judge whether a load is
// running by the progress value, not by this flag.
bool ModelCatalogLoadingHost::isLoadingDevices() const
{
    return m_model.isLoadingDevices();
}

void ModelCatalogLoadingHost::setIsLoadingDevices(bool loading)
{
    m_model.setIsLoadingDevices(loading);
}

bool ModelCatalogLoadingHost::hasCompletedCatalogLoad() const
{
    return m_model.hasCompletedCatalogLoad();
}

void ModelCatalogLoadingHost::setHasCompletedCatalogLoad(bool completed)
{
    m_model.setHasCompletedCatalogLoad(completed);
}

const std::optional<QString>& ModelCatalogLoadingHost::deviceLoadError() const
{
    return m_model.deviceLoadError();
}

// An empty optional leaves the model with no error, so the same call both reports and clears one.
void ModelCatalogLoadingHost::setDeviceLoadError(std::optional<QString> error)
{
    m_model.setDeviceLoadError(std::move(error));
}

const std::optional<QString>& ModelCatalogLoadingHost::catalogLoadWarning() const
{
    return m_model.catalogLoadWarning();
}

void ModelCatalogLoadingHost::setCatalogLoadWarning(std::optional<QString> warning)
{
    m_model.setCatalogLoadWarning(std::move(warning));
}

const std::optional<CatalogLoadProgress>& ModelCatalogLoadingHost::catalogLoadProgress() const
{
    return m_model.catalogLoadProgress();
}

// Whether the optional holds a value matters beyond display: the library maintenance and library
// outputs hosts answer isCatalogLoading from it. Passing nullopt makes both report that no load is
// running, so a load has to keep a value here until it is done.
void ModelCatalogLoadingHost::setCatalogLoadProgress(std::optional<CatalogLoadProgress> progress)
{
    m_model.setCatalogLoadProgress(std::move(progress));
}

// The callback gets the optional itself, not the progress inside it, so it must test for a value
// before changing a field, and it can also set or clear the whole value.
void ModelCatalogLoadingHost::modifyCatalogLoadProgress(
    const std::function<void(std::optional<CatalogLoadProgress>&)>& change)
{
    m_model.modifyCatalogLoadProgress(change);
}

const std::optional<CatalogLoadingHost::ClockInstant>& ModelCatalogLoadingHost::catalogLoadStartedAt() const
{
    return m_model.catalogLoadStartedAt();
}

void ModelCatalogLoadingHost::setCatalogLoadStartedAt(std::optional<ClockInstant> instant)
{
    m_model.setCatalogLoadStartedAt(instant);
}

CatalogStallReportState ModelCatalogLoadingHost::catalogStallReport() const
{
    return m_model.catalogStallReport();
}

void ModelCatalogLoadingHost::setCatalogStallReport(CatalogStallReportState state)
{
    m_model.setCatalogStallReport(state);
}

// Read from the settings at each call, so a caller that needs one answer for a whole load has to
// keep the first one.
bool ModelCatalogLoadingHost::showsBetaFirmware() const
{
    return m_model.settings().showBetaFirmware();
}

// --- Operations -------------------------------------------------------------------------------

void ModelCatalogLoadingHost::appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                             const QString& title, const QString& message)
{
    m_model.appendActivity(kind, deviceIdentifier, title, message);
}

// Returns the model's task directly and is no coroutine itself, so this host is not used again
// after the call. The caller owns the task and awaits it.
QCoro::Task<void> ModelCatalogLoadingHost::rescanLocalLibrary(bool revalidating)
{
    return m_model.rescanLocalLibrary(revalidating);
}

QCoro::Task<void> ModelCatalogLoadingHost::checkFirmwareUpdates(bool verifyDigests)
{
    return m_model.checkFirmwareUpdates(verifyDigests);
}

void ModelCatalogLoadingHost::refreshFilteredDevices()
{
    m_model.refreshFilteredDevices();
}

void ModelCatalogLoadingHost::watchLibraryFolders()
{
    m_model.library().watchLibraryFolders();
}

void ModelCatalogLoadingHost::replayRestoredDownloads()
{
    m_model.replayRestoredDownloads();
}

void ModelCatalogLoadingHost::scheduleCompletedDownloadRevalidation(std::chrono::milliseconds delay)
{
    m_model.scheduleCompletedDownloadRevalidation(delay);
}

// The plan operations are an optional dependency of the model. Without them the trigger is
// dropped, and the load goes on as usual.
void ModelCatalogLoadingHost::refreshPlansAfterCatalogLoad(PlanTrigger trigger)
{
    if (const auto& plans = m_model.dependencies().plans)
        plans->refreshPlansAfterCatalogLoad(trigger);
}

// The catalogue list decides whether new history for this device affects what it shows. If not, no
// refresh is scheduled; if so, the coalesced refresh is used, so that a run of device histories
// arriving together need not refilter once for each.
void ModelCatalogLoadingHost::deviceHistoryDidChange(const QString& identifier)
{
    if (m_model.catalog().needsRefilter(identifier))
        m_model.scheduleCoalescedRefresh();
}
