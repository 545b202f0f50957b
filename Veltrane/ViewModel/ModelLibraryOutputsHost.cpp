/*
 * Serves the work that follows a change of the library or catalogue: it reads both from the model,
 * stores the updates and the versions by device, and asks for refreshes. Beyond plain forwarding
 * it does two things: it queues a download for a later turn, and it builds the update check with
 * its presence checker.
 */
#include "ViewModel/ModelLibraryOutputsHost.h"

#include "Support/Async/Spawn.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "ViewModel/IPSWViewModel.h"
#include "ViewModel/PlannedFirmwarePresenceChecker.h"

#include <QPointer>

const AppSettings& ModelLibraryOutputsHost::settings() const
{
    return m_model.settings();
}

const QList<LocalFirmwareRecord>& ModelLibraryOutputsHost::downloadedFirmware() const
{
    return m_model.downloadedFirmware();
}

const QList<IPSWDevice>& ModelLibraryOutputsHost::devices() const
{
    return m_model.devices();
}

const FirmwareCatalog& ModelLibraryOutputsHost::firmwareCatalog() const
{
    return m_model.firmwareCatalog();
}

const QList<FirmwareUpdateAvailability>& ModelLibraryOutputsHost::firmwareUpdatesAvailable() const
{
    return m_model.firmwareUpdatesAvailable();
}

void ModelLibraryOutputsHost::setFirmwareUpdatesAvailable(QList<FirmwareUpdateAvailability> updates)
{
    m_model.setFirmwareUpdatesAvailable(std::move(updates));
}

bool ModelLibraryOutputsHost::hasCompletedCatalogLoad() const
{
    return m_model.hasCompletedCatalogLoad();
}

// Independent of hasCompletedCatalogLoad: during a reload after an earlier completed load, both
// can be true.
bool ModelLibraryOutputsHost::isCatalogLoading() const
{
    return m_model.catalogLoadProgress().has_value();
}

// Comes from the model's dependencies, not its published values; an empty optional means there is
// no path to write the index to.
const std::optional<QString>& ModelLibraryOutputsHost::companionIndexPath() const
{
    return m_model.dependencies().companionIndexPath;
}

void ModelLibraryOutputsHost::setLocalVersionsByIdentifier(QHash<QString, QStringList> versions)
{
    m_model.setLocalVersionsByIdentifier(std::move(versions));
}

void ModelLibraryOutputsHost::appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                             const QString& title, const QString& message)
{
    m_model.appendActivity(kind, deviceIdentifier, title, message);
}

void ModelLibraryOutputsHost::scheduleCoalescedRefresh()
{
    m_model.scheduleCoalescedRefresh();
}

void ModelLibraryOutputsHost::schedulePlanRefresh()
{
    m_model.schedulePlanRefresh();
}

// Puts the download off through Async::spawn, so it does not start inside the caller's own work.
// The device is copied into the task, because the caller's reference may be gone by then.
void ModelLibraryOutputsHost::enqueueDownloadSoon(const IPSWDevice& device)
{
    // A QPointer and not this or m_model: it turns null when the model is destroyed, and the task
    // then ends without touching it.
    Async::spawn([model = QPointer<IPSWViewModel>(&m_model), device] {
        if (!model)
            return;
        // Looked up when the task runs; without download operations the request is dropped.
        if (const auto& downloads = model->dependencies().downloads)
            downloads->enqueueDownload(device, std::nullopt);
    });
}

// The check keeps a reference to m_updateCheckHost, which must therefore outlive the returned
// object.
std::unique_ptr<LibraryUpdateCheck>
ModelLibraryOutputsHost::makeUpdateCheck(std::shared_ptr<FirmwarePresenceChecking> presence, std::function<Date()> now,
                                         LibraryUpdateCheck::Announce announce)
{
    // Left empty, the check would find every presence check inconclusive, so a caller that passes
    // none gets the standard checker, working on the same host as the check.
    if (!presence)
        presence = std::make_shared<PlannedFirmwarePresenceChecker>(m_updateCheckHost);
    // An empty now is passed on as it is; the check itself falls back to Date::now().
    return std::make_unique<LibraryUpdateCheck>(m_updateCheckHost, std::move(presence), std::move(now),
                                                std::move(announce));
}
