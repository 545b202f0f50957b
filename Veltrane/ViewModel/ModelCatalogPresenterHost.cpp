/*
 * Gives the catalogue list its inputs from the model (devices, catalogue, sort order, search text,
 * filters) and takes its results back (filtered devices, filter chips, counts, label, selection).
 * Every method is a single call on the model and holds no logic, so filtering rules belong in the
 * presenter and change notices in the model. Results are assigned one by one, so between two
 * setters the model can hold a new list beside an old count or label.
 */
#include "ViewModel/ModelCatalogPresenterHost.h"

#include "ViewModel/IPSWViewModel.h"

const AppSettings& ModelCatalogPresenterHost::settings() const
{
    return m_model.settings();
}

// The reference is passed through without a copy; code that needs the same list after the model's
// devices are assigned again should take a copy first.
const QList<IPSWDevice>& ModelCatalogPresenterHost::devices() const
{
    return m_model.devices();
}

const FirmwareCatalog& ModelCatalogPresenterHost::firmwareCatalog() const
{
    return m_model.firmwareCatalog();
}

const DeviceSortMetadataMap& ModelCatalogPresenterHost::deviceSortMetadata() const
{
    return m_model.deviceSortMetadata();
}

const DownloadTaskMap& ModelCatalogPresenterHost::downloadTasks() const
{
    return m_model.downloadTasks();
}

// The map is filled from the other side: ModelLibraryOutputsHost assigns it to the same model.
const QHash<QString, QStringList>& ModelCatalogPresenterHost::localVersionsByIdentifier() const
{
    return m_model.localVersionsByIdentifier();
}

SidebarSortOption ModelCatalogPresenterHost::sortOption() const
{
    return m_model.sortOption();
}

bool ModelCatalogPresenterHost::sortAscending() const
{
    return m_model.sortAscending();
}

const QString& ModelCatalogPresenterHost::searchText() const
{
    return m_model.searchText();
}

void ModelCatalogPresenterHost::setSearchText(QString text)
{
    m_model.setSearchText(std::move(text));
}

const std::optional<QString>& ModelCatalogPresenterHost::activeDeviceTypeFilter() const
{
    return m_model.activeDeviceTypeFilter();
}

// Clearing is the one change to the device type filter that this host passes on. It goes to a
// separate model method instead of an ordinary setter, so that the presenter can call it while it
// is itself refiltering.
void ModelCatalogPresenterHost::clearActiveDeviceTypeFilterWithoutRefilter()
{
    m_model.clearActiveDeviceTypeFilterWithoutRefilter();
}

const CatalogFilters& ModelCatalogPresenterHost::catalogFilters() const
{
    return m_model.catalogFilters();
}

void ModelCatalogPresenterHost::setCatalogFilters(CatalogFilters filters)
{
    m_model.setCatalogFilters(std::move(filters));
}

const QList<IPSWDevice>& ModelCatalogPresenterHost::filteredDevices() const
{
    return m_model.filteredDevices();
}

void ModelCatalogPresenterHost::setFilteredDevices(QList<IPSWDevice> devices)
{
    m_model.setFilteredDevices(std::move(devices));
}

// Has no setter here, unlike filteredDevices: the presenter can read this set but cannot assign it
// through this host.
const QSet<QString>& ModelCatalogPresenterHost::visibleDeviceIdentifiers() const
{
    return m_model.visibleDeviceIdentifiers();
}

const QList<DeviceTypeFilter>& ModelCatalogPresenterHost::availableDeviceTypeFilters() const
{
    return m_model.availableDeviceTypeFilters();
}

void ModelCatalogPresenterHost::setAvailableDeviceTypeFilters(QList<DeviceTypeFilter> chips)
{
    m_model.setAvailableDeviceTypeFilters(std::move(chips));
}

int ModelCatalogPresenterHost::allFamiliesCount() const
{
    return m_model.allFamiliesCount();
}

void ModelCatalogPresenterHost::setAllFamiliesCount(int count)
{
    m_model.setAllFamiliesCount(count);
}

const CatalogFacetCounts& ModelCatalogPresenterHost::catalogFacetCounts() const
{
    return m_model.catalogFacetCounts();
}

void ModelCatalogPresenterHost::setCatalogFacetCounts(CatalogFacetCounts counts)
{
    m_model.setCatalogFacetCounts(std::move(counts));
}

const QString& ModelCatalogPresenterHost::deviceCountLabel() const
{
    return m_model.deviceCountLabel();
}

void ModelCatalogPresenterHost::setDeviceCountLabel(QString label)
{
    m_model.setDeviceCountLabel(std::move(label));
}

const QSet<QString>& ModelCatalogPresenterHost::selectedDeviceIDs() const
{
    return m_model.selectedDeviceIDs();
}

// Replaces the whole selection; to drop one identifier, the caller passes a set built from
// selectedDeviceIDs without it.
void ModelCatalogPresenterHost::setSelectedDeviceIDs(QSet<QString> identifiers)
{
    m_model.setSelectedDeviceIDs(std::move(identifiers));
}
