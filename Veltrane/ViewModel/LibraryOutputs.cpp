/*
 * Passes on what the library, the catalogue and the transfers amount to: versions per device,
 * queued updates, the badge, the widget snapshot and the companion index. Only the version index
 * is kept; the other figures are read afresh from the host and the services at each call. A
 * library change rebuilds that index and hands it to the host before any refresh that reads it is
 * scheduled.
 */
#include "ViewModel/LibraryOutputs.h"

#include "Diagnostics/AppVersion.h"
#include "Platform/DockTileBadging.h"
#include "Settings/AppSettings.h"
#include "Support/Async/Spawn.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "ViewModel/CompanionIndexExporting.h"
#include "ViewModel/DockBadgeCount.h"
#include "ViewModel/LocalVersionIndex.h"
#include "ViewModel/TransferSummaryReading.h"
#include "ViewModel/WidgetSnapshotPublishing.h"

#include <QSet>

// The order of the members matters: the announcer and the update check are built from m_host and
// m_services, as the parameters have been moved from by then. The callback may capture this
// because the update check is owned here and destroyed before the announcer it calls.
LibraryOutputs::LibraryOutputs(std::unique_ptr<LibraryOutputsHost> host, LibraryOutputServices services)
    : m_host(std::move(host)),
      m_services(std::move(services)),
      m_announcer(*m_host, m_services.defaults ? *m_services.defaults : m_ownDefaults, m_services.notifier,
                  m_services.webhooks),
      m_updateCheck(m_host->makeUpdateCheck(
          m_services.presence, m_services.now,
          [this](const QList<UnsignedLocalFirmware>& files) { announceNewlyUnsignedFirmware(files); }))
{
}

void LibraryOutputs::libraryDidChange()
{
    m_localVersionsByIdentifier = LocalVersionIndex::build(m_host->downloadedFirmware());
    // The catalogue's refilter reads the versions from the model.
    m_host->setLocalVersionsByIdentifier(m_localVersionsByIdentifier);
    m_host->scheduleCoalescedRefresh();
    m_host->schedulePlanRefresh();
}

void LibraryOutputs::announceNewlyUnsignedFirmware(const QList<UnsignedLocalFirmware>& files)
{
    m_announcer.announceNewlyUnsignedFirmware(files);
}

void LibraryOutputs::downloadAllUpdates()
{
    // The devices are copied out first, because the host returns a reference to the very list that
    // is emptied before the queueing starts.
    QList<IPSWDevice> devices;
    for (const FirmwareUpdateAvailability& update : m_host->firmwareUpdatesAvailable())
        devices.append(update.device);
    m_host->setFirmwareUpdatesAvailable({});
    for (const IPSWDevice& device : devices)
        m_host->enqueueDownloadSoon(device);
}

int LibraryOutputs::dockBadgeCount() const
{
    const auto& transfers = m_services.transfers;
    return DockBadgeCount::count(m_host->settings().dockBadgeMode(), transfers ? transfers->activeTransferCount() : 0,
                                 transfers ? transfers->failedDownloadBadgeCount() : 0,
                                 int(m_host->firmwareUpdatesAvailable().size()));
}

void LibraryOutputs::refreshDockBadge()
{
    if (m_services.badge)
        m_services.badge->setBadgeLabel(DockBadgeCount::label(dockBadgeCount()));
}

int LibraryOutputs::distinctModelCount() const
{
    // Devices with different identifiers may share a name: the names A, A and B count as 2.
    QSet<QString> names;
    for (const IPSWDevice& device : m_host->devices())
        names.insert(device.name);
    return int(names.size());
}

WidgetSnapshot LibraryOutputs::makeWidgetSnapshot() const
{
    const auto& transfers = m_services.transfers;
    WidgetSnapshot snapshot;
    snapshot.deviceCount = distinctModelCount();
    snapshot.libraryCount = m_host->downloadedFirmware().size();
    snapshot.activeCount = transfers ? transfers->activeTransferCount() : 0;
    snapshot.failedCount = transfers ? transfers->failedDownloadBadgeCount() : 0;
    snapshot.updatesAvailable = m_host->firmwareUpdatesAvailable().size();
    // mid() stops at the end of the list, so two titles are passed on as they are and five are cut
    // to the first three.
    if (transfers)
        snapshot.activeTitles = transfers->activeTransferTitles().mid(0, widgetTitleLimit);
    snapshot.updatedAt = m_services.now ? m_services.now() : Date::now();
    return snapshot;
}

void LibraryOutputs::refreshWidgetSnapshot()
{
    if (m_services.widgetSnapshots)
        m_services.widgetSnapshots->publish(makeWidgetSnapshot());
}

void LibraryOutputs::exportCompanionIndex()
{
    const std::optional<QString>& path = m_host->companionIndexPath();
    // Outside a settled catalogue the call is dropped and not postponed, so a later call has to
    // write the index.
    if (!path || !m_services.companionIndex || !m_host->hasCompletedCatalogLoad() || m_host->isCatalogLoading())
        return;
    const Date now = m_services.now ? m_services.now() : Date::now();
    m_services.companionIndex->scheduleWrite(
        m_host->downloadedFirmware(), m_host->firmwareCatalog(),
        m_services.appVersion ? m_services.appVersion() : AppVersion::currentVersion(), now.toDateTime(), *path);
}
