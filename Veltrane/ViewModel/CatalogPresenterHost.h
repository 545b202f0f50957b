#pragma once

#include "ViewModel/PublishedProperty.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class AppSettings;

// What the catalogue list (CatalogPresenter) reads and assigns of its owner (the
// application model): the catalogue and library state a refilter reads, the list, chips,
// counts and label it publishes, the search, family and facets it resets, and the
// selection. Every assignment goes through the model's own change handling. Main thread.
class CatalogPresenterHost
{
public:
    virtual ~CatalogPresenterHost() = default;

    // --- What a refilter reads ------------------------------------------------------------
    virtual const AppSettings& settings() const = 0;
    virtual const QList<IPSWDevice>& devices() const = 0;
    virtual const FirmwareCatalog& firmwareCatalog() const = 0;
    virtual const DeviceSortMetadataMap& deviceSortMetadata() const = 0;
    virtual const DownloadTaskMap& downloadTasks() const = 0;
    // The versions of each device's library files, in library order.
    virtual const QHash<QString, QStringList>& localVersionsByIdentifier() const = 0;
    virtual SidebarSortOption sortOption() const = 0;
    virtual bool sortAscending() const = 0;

    // --- Search, family and facets -----------------------------------------------------------
    virtual const QString& searchText() const = 0;
    virtual void setSearchText(QString text) = 0;
    virtual const std::optional<QString>& activeDeviceTypeFilter() const = 0;
    // Sets no family without the refilter the model's setter runs.
    virtual void clearActiveDeviceTypeFilterWithoutRefilter() = 0;
    virtual const CatalogFilters& catalogFilters() const = 0;
    virtual void setCatalogFilters(CatalogFilters filters) = 0;

    // --- What a refilter publishes -------------------------------------------------------------
    virtual const QList<IPSWDevice>& filteredDevices() const = 0;
    // Replaces the visible identifiers too.
    virtual void setFilteredDevices(QList<IPSWDevice> devices) = 0;
    virtual const QSet<QString>& visibleDeviceIdentifiers() const = 0;
    virtual const QList<DeviceTypeFilter>& availableDeviceTypeFilters() const = 0;
    virtual void setAvailableDeviceTypeFilters(QList<DeviceTypeFilter> chips) = 0;
    virtual int allFamiliesCount() const = 0;
    virtual void setAllFamiliesCount(int count) = 0;
    virtual const CatalogFacetCounts& catalogFacetCounts() const = 0;
    virtual void setCatalogFacetCounts(CatalogFacetCounts counts) = 0;
    virtual const QString& deviceCountLabel() const = 0;
    virtual void setDeviceCountLabel(QString label) = 0;

    // --- Selection -------------------------------------------------------------------------------
    virtual const QSet<QString>& selectedDeviceIDs() const = 0;
    virtual void setSelectedDeviceIDs(QSet<QString> identifiers) = 0;
};
