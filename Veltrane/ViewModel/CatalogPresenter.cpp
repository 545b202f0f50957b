/*
 * Turns the host's catalogue state into the published device list, family chips, facet counts and
 * count label, and applies selection changes. A refilter brings the device table up to date, runs
 * the filter over it, sorts the resulting positions and assigns the host only what differs. Search
 * and background changes reach the same refilter through a debounce and a throttle. The device
 * index has to be rebuilt before a refilter that follows a new device list, because the table and
 * the visibility checks both read it.
 */
#include "ViewModel/CatalogPresenter.h"

#include "Settings/AppSettings.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Transfers/TransferSummary.h"
#include "ViewModel/CatalogRefilter.h"
#include "ViewModel/CatalogSortMetadata.h"

#include <algorithm>

// Members are initialised in declaration order, so the debounce copies the scheduler before the
// throttle takes it by move. Swapping the two declarations would hand the debounce an empty
// pointer. Both callbacks capture this, so they rely on the presenter staying at its address.
CatalogPresenter::CatalogPresenter(std::unique_ptr<CatalogPresenterHost> host,
                                   std::shared_ptr<Async::Scheduler> scheduler)
    : m_host(std::move(host)),
      m_searchRefresh(searchPause, scheduler, [this] { refreshFilteredDevices(); }),
      m_coalescedRefresh(coalescedRefreshInterval, std::move(scheduler), [this] { refreshFilteredDevices(); })
{
}

// --- Device index -------------------------------------------------------------------------------

void CatalogPresenter::rebuildProductTypeIndex()
{
    // The index is a snapshot of the list at this moment and does not follow later changes to it.
    m_index = ProductTypeIndex::build(m_host->devices());
}

// Without the type filter the rules cover only excluded product types and devices lacking
// firmware, whichever family is selected.
ProductTypeIndex::VisibilityRules CatalogPresenter::visibilityRules(bool honouringTypeFilter) const
{
    const AppSettings& settings = m_host->settings();
    return ProductTypeIndex::VisibilityRules{settings.excludedProductTypes(), settings.showDevicesWithoutFirmware(),
                                             honouringTypeFilter ? m_host->activeDeviceTypeFilter() : std::nullopt};
}

bool CatalogPresenter::isDeviceVisible(const QString& identifier, bool honouringTypeFilter) const
{
    return m_index.isVisible(identifier, visibilityRules(honouringTypeFilter), m_host->firmwareCatalog());
}

// --- Refilter -----------------------------------------------------------------------------------

void CatalogPresenter::refreshFilteredDevices()
{
    // This run reads the current state, so a refresh still waiting would only repeat the work.
    m_searchRefresh.cancel();
    m_coalescedRefresh.cancel();
    ++m_refilterCount;

    // The family is left out of the rules and handed to the run separately, because the chips need
    // counts from the other families too.
    const ProductTypeIndex::VisibilityRules rules = visibilityRules(false);
    const CatalogFilters filters = m_host->catalogFilters();
    // Has to come before the run, which reads these rows and returns positions into this table's
    // device list.
    m_table.update(CatalogDeviceTable::Sources{m_host->devices(), m_index, m_host->firmwareCatalog(),
                                               m_host->localVersionsByIdentifier(), m_host->downloadTasks(),
                                               m_host->deviceSortMetadata()});
    CatalogRefilter::Result result = CatalogRefilter::run(CatalogRefilter::Input{
        m_table, rules, m_host->searchText(), m_host->activeDeviceTypeFilter(), filters, Date::now()});

    // Comparing before each assignment keeps an unchanged result from setting off the host's
    // change handling.
    if (result.chips != m_host->availableDeviceTypeFilters())
        m_host->setAvailableDeviceTypeFilters(result.chips);
    if (result.allFamiliesCount != m_host->allFamiliesCount())
        m_host->setAllFamiliesCount(result.allFamiliesCount);
    if (result.facetCounts != m_host->catalogFacetCounts())
        m_host->setCatalogFacetCounts(result.facetCounts);

    // The sort orders positions; the device records are copied once, in their new order.
    const SidebarSortOption option = m_host->sortOption();
    // Name and device type sorts need no metadata keys and pass null instead.
    const bool usesMetadata = option != SidebarSortOption::name && option != SidebarSortOption::deviceType;
    const std::vector<int> order =
        m_sorter.sortedPositions(m_table.devices(), result.positions, option, m_host->sortAscending(),
                                 usesMetadata ? &m_table.sortMetadataKeys() : nullptr);
    // Positions index the table's devices, so positions 4, 0, 2 copy those three records in that
    // order.
    QList<IPSWDevice> sorted;
    sorted.reserve(qsizetype(order.size()));
    for (int position : order)
        sorted.append(m_table.devices().at(position));
    const QList<IPSWDevice>& current = m_host->filteredDevices();
    // Compares identifiers in order, after the sizes, so std::equal never reads past the shorter
    // list.
    const bool sameSequence = sorted.size() == current.size()
        && std::equal(sorted.cbegin(), sorted.cend(), current.cbegin(),
                      [](const IPSWDevice& a, const IPSWDevice& b) { return a.identifier == b.identifier; });
    if (!sameSequence)
        m_host->setFilteredDevices(std::move(sorted)); // replaces the visible identifiers too

    // Read back from the host because sorted may have been moved away. With 12 devices shown out
    // of 40 in the family, an active filter passes 40 as the plural count, then 12 and 40 as
    // arguments; otherwise 12 serves as both.
    const qint64 shown = m_host->filteredDevices().size();
    const QString label = hasActiveCatalogFilters()
        ? L10n::trPlural(QStringLiteral("sidebar.device_count.filtered"), qint64(result.familyTotal), shown,
                         qint64(result.familyTotal))
        : L10n::trPlural(QStringLiteral("sidebar.device_count"), qint64(shown), shown);
    if (label != m_host->deviceCountLabel())
        m_host->setDeviceCountLabel(label);
}

void CatalogPresenter::scheduleSearchRefresh()
{
    m_searchRefresh.send();
}

void CatalogPresenter::scheduleCoalescedRefresh()
{
    m_coalescedRefresh.send();
}

// Lets a caller skip the full refilter after one device's data changed. Under a name or device
// type sort with no search or facet, only a device entering or leaving the list matters: one that
// has become visible but is not among the shown identifiers gives true, and one that is visible
// and already shown gives false.
bool CatalogPresenter::needsRefilter(const QString& identifier) const
{
    const SidebarSortOption option = m_host->sortOption();
    if ((option != SidebarSortOption::name && option != SidebarSortOption::deviceType)
        || !m_host->searchText().isEmpty() || m_host->catalogFilters().activeFacetCount() != 0)
        return true;
    return isDeviceVisible(identifier, true) != m_host->visibleDeviceIdentifiers().contains(identifier);
}

bool CatalogPresenter::hasActiveCatalogFilters() const
{
    return !m_host->searchText().isEmpty() || m_host->catalogFilters().activeFacetCount() != 0;
}

void CatalogPresenter::resetCatalogFilters()
{
    m_host->setSearchText(QString());
    m_host->clearActiveDeviceTypeFilterWithoutRefilter();
    refreshFilteredDevices();
    m_host->setCatalogFilters(CatalogFilters());
}

// --- Sort ---------------------------------------------------------------------------------------

QList<IPSWDevice> CatalogPresenter::sortedForCatalog(QList<IPSWDevice> devices)
{
    // Metadata is resolved per device through the callback, since the list passed in need not
    // match the table's rows.
    return m_sorter.sorted(std::move(devices), m_host->sortOption(), m_host->sortAscending(),
                           [this](const IPSWDevice& device) { return resolvedSortMetadata(device); });
}

DeviceSortMetadata CatalogPresenter::resolvedSortMetadata(const IPSWDevice& device) const
{
    // A device without a published entry passes no metadata, leaving the result to the device and
    // the firmware catalogue.
    const auto published = m_host->deviceSortMetadata().constFind(device.identifier);
    return CatalogSortMetadata::resolvedSortMetadata(
        device, m_host->firmwareCatalog(),
        published == m_host->deviceSortMetadata().cend() ? std::nullopt : std::optional(*published));
}

// --- Selection ----------------------------------------------------------------------------------

void CatalogPresenter::toggleSelection(const QString& identifier)
{
    // The toggled device also becomes the anchor that a later range click receives.
    m_host->setSelectedDeviceIDs(CatalogSelection::toggled(m_host->selectedDeviceIDs(), identifier));
    m_lastClickedDeviceID = identifier;
}

// The previous anchor has to be read before it is overwritten; storing the new identifier first
// would make every range start and end on the clicked device.
void CatalogPresenter::selectDevice(const QString& identifier, bool extendingRange)
{
    m_host->setSelectedDeviceIDs(CatalogSelection::clicked(m_host->selectedDeviceIDs(), m_host->filteredDevices(),
                                                           identifier, m_lastClickedDeviceID, extendingRange));
    m_lastClickedDeviceID = identifier;
}

void CatalogPresenter::selectVisibleDevices()
{
    m_host->setSelectedDeviceIDs(CatalogSelection::withShown(m_host->selectedDeviceIDs(), m_host->filteredDevices()));
}

void CatalogPresenter::deselectVisibleDevices()
{
    m_host->setSelectedDeviceIDs(
        CatalogSelection::withoutShown(m_host->selectedDeviceIDs(), m_host->filteredDevices()));
}

void CatalogPresenter::selectAllVisibleDevices()
{
    m_host->setSelectedDeviceIDs(CatalogSelection::onlyShown(m_host->filteredDevices()));
}

void CatalogPresenter::invertVisibleSelection()
{
    m_host->setSelectedDeviceIDs(CatalogSelection::inverted(m_host->selectedDeviceIDs(), m_host->filteredDevices()));
}

QList<IPSWDevice> CatalogPresenter::selectedDevices() const
{
    // Looks through the whole device list rather than the filtered one, so selected devices hidden
    // by a filter are still handed over.
    return CatalogSelection::selectedDevices(m_host->selectedDeviceIDs(), m_host->devices());
}

CatalogSelection::DownloadSize CatalogPresenter::selectedDownloadSize() const
{
    return CatalogSelection::selectedDownloadSize(m_host->selectedDeviceIDs(), m_host->firmwareCatalog());
}

// --- Row state ----------------------------------------------------------------------------------

CatalogRowState CatalogPresenter::rowState(const IPSWDevice& device) const
{
    // A device without a digest gets no newest and no signed build, and one without library files
    // gets an empty version list, so every device yields a row state.
    const auto digest = m_host->firmwareCatalog().digests().constFind(device.identifier);
    const bool hasDigest = digest != m_host->firmwareCatalog().digests().cend();
    return CatalogRowState::detailed(
        TransferSummary::downloadState(m_host->downloadTasks(), device), hasDigest ? digest->newest : std::nullopt,
        hasDigest ? digest->newestSigned : std::nullopt, m_host->localVersionsByIdentifier().value(device.identifier));
}
