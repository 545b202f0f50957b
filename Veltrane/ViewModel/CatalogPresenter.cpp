#include "ViewModel/CatalogPresenter.h"

#include "Settings/AppSettings.h"
#include "Support/L10n/L10n.h"
#include "Transfers/TransferSummary.h"
#include "ViewModel/CatalogRefilter.h"
#include "ViewModel/CatalogSortMetadata.h"
#include "ViewModel/IPSWViewModel.h"

#include <algorithm>

CatalogPresenter::CatalogPresenter(IPSWViewModel& model, std::shared_ptr<Async::Scheduler> scheduler)
    : m_model(model),
      m_searchRefresh(searchPause, scheduler, [this] { refreshFilteredDevices(); }),
      m_coalescedRefresh(coalescedRefreshInterval, std::move(scheduler), [this] { refreshFilteredDevices(); })
{
}

// --- Device index -------------------------------------------------------------------------------

void CatalogPresenter::rebuildProductTypeIndex()
{
    m_index = ProductTypeIndex::build(m_model.devices());
}

ProductTypeIndex::VisibilityRules CatalogPresenter::visibilityRules(bool honouringTypeFilter) const
{
    const AppSettings& settings = m_model.settings();
    return ProductTypeIndex::VisibilityRules{settings.excludedProductTypes(), settings.showDevicesWithoutFirmware(),
                                             honouringTypeFilter ? m_model.activeDeviceTypeFilter() : std::nullopt};
}

bool CatalogPresenter::isDeviceVisible(const QString& identifier, bool honouringTypeFilter) const
{
    return m_index.isVisible(identifier, visibilityRules(honouringTypeFilter), m_model.firmwareCatalog());
}

// --- Refilter -----------------------------------------------------------------------------------

void CatalogPresenter::refreshFilteredDevices()
{
    m_searchRefresh.cancel();
    m_coalescedRefresh.cancel();
    ++m_refilterCount;

    const ProductTypeIndex::VisibilityRules rules = visibilityRules(false);
    const CatalogFilters filters = m_model.catalogFilters();
    m_table.update(CatalogDeviceTable::Sources{m_model.devices(), m_index, m_model.firmwareCatalog(),
                                               m_model.localVersionsByIdentifier(), m_model.downloadTasks(),
                                               m_model.deviceSortMetadata()});
    CatalogRefilter::Result result = CatalogRefilter::run(CatalogRefilter::Input{
        m_table, rules, m_model.searchText(), m_model.activeDeviceTypeFilter(), filters, Date::now()});

    if (result.chips != m_model.availableDeviceTypeFilters())
        m_model.setAvailableDeviceTypeFilters(result.chips);
    if (result.allFamiliesCount != m_model.allFamiliesCount())
        m_model.setAllFamiliesCount(result.allFamiliesCount);
    if (result.facetCounts != m_model.catalogFacetCounts())
        m_model.setCatalogFacetCounts(result.facetCounts);

    // The sort orders positions; the device records are copied once, in their new order.
    const SidebarSortOption option = m_model.sortOption();
    const bool usesMetadata = option != SidebarSortOption::name && option != SidebarSortOption::deviceType;
    const std::vector<int> order =
        m_sorter.sortedPositions(m_table.devices(), result.positions, option, m_model.sortAscending(),
                                 usesMetadata ? &m_table.sortMetadataKeys() : nullptr);
    QList<IPSWDevice> sorted;
    sorted.reserve(qsizetype(order.size()));
    for (int position : order)
        sorted.append(m_table.devices().at(position));
    const QList<IPSWDevice>& current = m_model.filteredDevices();
    const bool sameSequence = sorted.size() == current.size()
        && std::equal(sorted.cbegin(), sorted.cend(), current.cbegin(),
                      [](const IPSWDevice& a, const IPSWDevice& b) { return a.identifier == b.identifier; });
    if (!sameSequence)
        m_model.setFilteredDevices(std::move(sorted)); // replaces the visible identifiers too

    const qint64 shown = m_model.filteredDevices().size();
    const QString label = hasActiveCatalogFilters()
        ? L10n::tr(QStringLiteral("sidebar.device_count.filtered"), shown, qint64(result.familyTotal))
        : L10n::tr(QStringLiteral("sidebar.device_count"), shown);
    if (label != m_model.deviceCountLabel())
        m_model.setDeviceCountLabel(label);
}

void CatalogPresenter::scheduleSearchRefresh()
{
    m_searchRefresh.send();
}

void CatalogPresenter::scheduleCoalescedRefresh()
{
    m_coalescedRefresh.send();
}

bool CatalogPresenter::needsRefilter(const QString& identifier) const
{
    const SidebarSortOption option = m_model.sortOption();
    if ((option != SidebarSortOption::name && option != SidebarSortOption::deviceType)
        || !m_model.searchText().isEmpty() || m_model.catalogFilters().activeFacetCount() != 0)
        return true;
    return isDeviceVisible(identifier, true) != m_model.visibleDeviceIdentifiers().contains(identifier);
}

bool CatalogPresenter::hasActiveCatalogFilters() const
{
    return !m_model.searchText().isEmpty() || m_model.catalogFilters().activeFacetCount() != 0;
}

void CatalogPresenter::resetCatalogFilters()
{
    m_model.setSearchText(QString());
    m_model.clearActiveDeviceTypeFilterWithoutRefilter();
    refreshFilteredDevices();
    m_model.setCatalogFilters(CatalogFilters());
}

// --- Sort ---------------------------------------------------------------------------------------

QList<IPSWDevice> CatalogPresenter::sortedForCatalog(QList<IPSWDevice> devices)
{
    return m_sorter.sorted(std::move(devices), m_model.sortOption(), m_model.sortAscending(),
                           [this](const IPSWDevice& device) { return resolvedSortMetadata(device); });
}

DeviceSortMetadata CatalogPresenter::resolvedSortMetadata(const IPSWDevice& device) const
{
    const auto published = m_model.deviceSortMetadata().constFind(device.identifier);
    return CatalogSortMetadata::resolvedSortMetadata(
        device, m_model.firmwareCatalog(),
        published == m_model.deviceSortMetadata().cend() ? std::nullopt : std::optional(*published));
}

// --- Selection ----------------------------------------------------------------------------------

void CatalogPresenter::toggleSelection(const QString& identifier)
{
    m_model.setSelectedDeviceIDs(CatalogSelection::toggled(m_model.selectedDeviceIDs(), identifier));
    m_lastClickedDeviceID = identifier;
}

void CatalogPresenter::selectDevice(const QString& identifier, bool extendingRange)
{
    m_model.setSelectedDeviceIDs(CatalogSelection::clicked(m_model.selectedDeviceIDs(), m_model.filteredDevices(),
                                                           identifier, m_lastClickedDeviceID, extendingRange));
    m_lastClickedDeviceID = identifier;
}

void CatalogPresenter::selectVisibleDevices()
{
    m_model.setSelectedDeviceIDs(CatalogSelection::withShown(m_model.selectedDeviceIDs(), m_model.filteredDevices()));
}

void CatalogPresenter::deselectVisibleDevices()
{
    m_model.setSelectedDeviceIDs(
        CatalogSelection::withoutShown(m_model.selectedDeviceIDs(), m_model.filteredDevices()));
}

void CatalogPresenter::selectAllVisibleDevices()
{
    m_model.setSelectedDeviceIDs(CatalogSelection::onlyShown(m_model.filteredDevices()));
}

void CatalogPresenter::invertVisibleSelection()
{
    m_model.setSelectedDeviceIDs(CatalogSelection::inverted(m_model.selectedDeviceIDs(), m_model.filteredDevices()));
}

QList<IPSWDevice> CatalogPresenter::selectedDevices() const
{
    return CatalogSelection::selectedDevices(m_model.selectedDeviceIDs(), m_model.devices());
}

CatalogSelection::DownloadSize CatalogPresenter::selectedDownloadSize() const
{
    return CatalogSelection::selectedDownloadSize(m_model.selectedDeviceIDs(), m_model.firmwareCatalog());
}

// --- Row state ----------------------------------------------------------------------------------

CatalogRowState CatalogPresenter::rowState(const IPSWDevice& device) const
{
    const auto digest = m_model.firmwareCatalog().digests().constFind(device.identifier);
    const bool hasDigest = digest != m_model.firmwareCatalog().digests().cend();
    return CatalogRowState::detailed(
        TransferSummary::downloadState(m_model.downloadTasks(), device), hasDigest ? digest->newest : std::nullopt,
        hasDigest ? digest->newestSigned : std::nullopt, m_model.localVersionsByIdentifier().value(device.identifier));
}
