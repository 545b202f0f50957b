/*
 * Adapts the model to the interface the catalogue list works against, so the presenter can be
 * driven by any CatalogPresenterHost. Values the list computes have a getter and a setter side by
 * side, while its sources, such as devices, settings and sort order, can only be read here. No
 * value is stored in the adapter.
 */
#pragma once

#include "ViewModel/CatalogPresenterHost.h"

// Enough for the reference below; the source file includes the full class.
class IPSWViewModel;

// The model as the catalogue list's host: CatalogPresenter reads and assigns the model's
// values through this, and never sees the model itself. Owned by the catalogue list.
class ModelCatalogPresenterHost final : public CatalogPresenterHost
{
public:
    // Takes no ownership: the model must outlive this host.
    explicit ModelCatalogPresenterHost(IPSWViewModel& model) : m_model(model) {}

    const AppSettings& settings() const override;
    const QList<IPSWDevice>& devices() const override;
    const FirmwareCatalog& firmwareCatalog() const override;
    const DeviceSortMetadataMap& deviceSortMetadata() const override;
    const DownloadTaskMap& downloadTasks() const override;
    const QHash<QString, QStringList>& localVersionsByIdentifier() const override;
    SidebarSortOption sortOption() const override;
    bool sortAscending() const override;
    const QString& searchText() const override;
    void setSearchText(QString text) override;
    const std::optional<QString>& activeDeviceTypeFilter() const override;
    // Takes no value, so the presenter can drop the filter through this host but not choose
    // another.
    void clearActiveDeviceTypeFilterWithoutRefilter() override;
    const CatalogFilters& catalogFilters() const override;
    void setCatalogFilters(CatalogFilters filters) override;
    const QList<IPSWDevice>& filteredDevices() const override;
    void setFilteredDevices(QList<IPSWDevice> devices) override;
    const QSet<QString>& visibleDeviceIdentifiers() const override;
    const QList<DeviceTypeFilter>& availableDeviceTypeFilters() const override;
    void setAvailableDeviceTypeFilters(QList<DeviceTypeFilter> chips) override;
    int allFamiliesCount() const override;
    void setAllFamiliesCount(int count) override;
    const CatalogFacetCounts& catalogFacetCounts() const override;
    void setCatalogFacetCounts(CatalogFacetCounts counts) override;
    const QString& deviceCountLabel() const override;
    void setDeviceCountLabel(QString label) override;
    const QSet<QString>& selectedDeviceIDs() const override;
    void setSelectedDeviceIDs(QSet<QString> identifiers) override;

private:
    // Non-const, so the setters can change the model, while the const getters still work through
    // it.
    IPSWViewModel& m_model;
};
