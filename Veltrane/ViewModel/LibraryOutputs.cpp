#include "ViewModel/LibraryOutputs.h"

#include "Diagnostics/AppVersion.h"
#include "Platform/DockTileBadging.h"
#include "Settings/AppSettings.h"
#include "Support/Async/Spawn.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "ViewModel/CompanionIndexExporting.h"
#include "ViewModel/DockBadgeCount.h"
#include "ViewModel/IPSWViewModel.h"
#include "ViewModel/LiveCompanionIndexExporter.h"
#include "ViewModel/LocalVersionIndex.h"
#include "ViewModel/PlannedFirmwarePresenceChecker.h"
#include "ViewModel/TransferSummaryReading.h"
#include "ViewModel/WidgetSnapshotPublishing.h"

#include <QPointer>
#include <QSet>

LibraryOutputs::LibraryOutputs(IPSWViewModel& model, LibraryOutputServices services)
    : m_model(model),
      m_services(std::move(services)),
      m_announcer(model, m_services.defaults ? *m_services.defaults : m_ownDefaults, m_services.notifier,
                  m_services.webhooks),
      m_updateCheck(
          model, m_services.presence ? m_services.presence : std::make_shared<PlannedFirmwarePresenceChecker>(model),
          m_services.now, [this](const QList<UnsignedLocalFirmware>& files) { announceNewlyUnsignedFirmware(files); })
{
    if (!m_services.companionIndex)
        m_services.companionIndex = std::make_shared<LiveCompanionIndexExporter>();
}

void LibraryOutputs::libraryDidChange()
{
    m_localVersionsByIdentifier = LocalVersionIndex::build(m_model.downloadedFirmware());
    // The catalogue's refilter reads the versions from the model.
    m_model.setLocalVersionsByIdentifier(m_localVersionsByIdentifier);
    m_model.scheduleCoalescedRefresh();
    m_model.schedulePlanRefresh();
}

void LibraryOutputs::announceNewlyUnsignedFirmware(const QList<UnsignedLocalFirmware>& files)
{
    m_announcer.announceNewlyUnsignedFirmware(files);
}

void LibraryOutputs::downloadAllUpdates()
{
    QList<IPSWDevice> devices;
    for (const FirmwareUpdateAvailability& update : m_model.firmwareUpdatesAvailable())
        devices.append(update.device);
    m_model.setFirmwareUpdatesAvailable({});
    for (const IPSWDevice& device : devices)
        Async::spawn([model = QPointer<IPSWViewModel>(&m_model), device] {
            if (!model)
                return;
            if (const auto& downloads = model->dependencies().downloads)
                downloads->enqueueDownload(device, std::nullopt);
        });
}

int LibraryOutputs::dockBadgeCount() const
{
    const auto& transfers = m_services.transfers;
    return DockBadgeCount::count(m_model.settings().dockBadgeMode(), transfers ? transfers->activeTransferCount() : 0,
                                 transfers ? transfers->failedDownloadBadgeCount() : 0,
                                 int(m_model.firmwareUpdatesAvailable().size()));
}

void LibraryOutputs::refreshDockBadge()
{
    if (m_services.badge)
        m_services.badge->setBadgeLabel(DockBadgeCount::label(dockBadgeCount()));
}

int LibraryOutputs::distinctModelCount() const
{
    QSet<QString> names;
    for (const IPSWDevice& device : m_model.devices())
        names.insert(device.name);
    return int(names.size());
}

WidgetSnapshot LibraryOutputs::makeWidgetSnapshot() const
{
    const auto& transfers = m_services.transfers;
    WidgetSnapshot snapshot;
    snapshot.deviceCount = distinctModelCount();
    snapshot.libraryCount = m_model.downloadedFirmware().size();
    snapshot.activeCount = transfers ? transfers->activeTransferCount() : 0;
    snapshot.failedCount = transfers ? transfers->failedDownloadBadgeCount() : 0;
    snapshot.updatesAvailable = m_model.firmwareUpdatesAvailable().size();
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
    const std::optional<QString>& path = m_model.dependencies().companionIndexPath;
    if (!path || !m_model.hasCompletedCatalogLoad() || m_model.catalogLoadProgress())
        return;
    const Date now = m_services.now ? m_services.now() : Date::now();
    m_services.companionIndex->scheduleWrite(
        m_model.downloadedFirmware(), m_model.firmwareCatalog(),
        m_services.appVersion ? m_services.appVersion() : AppVersion::currentVersion(), now.toDateTime(), *path);
}
