#pragma once

#include "Model/DeviceSortMetadata.h"
#include "Model/IPSWDevice.h"
#include "Support/Async/Debounce.h"
#include "Support/Async/Scheduler.h"
#include "Support/Async/Throttle.h"
#include "ViewModel/CatalogDeviceTable.h"
#include "ViewModel/CatalogPresenterHost.h"
#include "ViewModel/CatalogRowState.h"
#include "ViewModel/CatalogSelection.h"
#include "ViewModel/CatalogSorter.h"
#include "ViewModel/ProductTypeIndex.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The catalogue list of the application model: which devices are shown, in which order,
// with which family chips, facet counts and count label, what is selected, and the row
// state of a device. Reads the model's state and writes its published catalogue values,
// each only when it changed, through its host, which it owns. Owned by the model; main
// thread.
//
// A refilter runs at once when the device list, the family, the facets, the sort or the
// hidden families change; 180 ms after the last change of the search text; and at most
// once per 400 ms for background changes (history answers, library, task states). Every
// refilter drops both pending ones.
class CatalogPresenter
{
public:
    static constexpr std::chrono::milliseconds searchPause{180};
    static constexpr std::chrono::milliseconds coalescedRefreshInterval{400};

    CatalogPresenter(std::unique_ptr<CatalogPresenterHost> host, std::shared_ptr<Async::Scheduler> scheduler);

    // --- Device index ---
    // Rebuilds the family index from the model's device list (after every assignment).
    void rebuildProductTypeIndex();
    const ProductTypeIndex& productTypeIndex() const { return m_index; }
    bool isDeviceVisible(const QString& identifier, bool honouringTypeFilter) const;

    // --- Refilter ---
    void refreshFilteredDevices();
    void scheduleSearchRefresh();
    void scheduleCoalescedRefresh();
    bool isSearchRefreshPending() const { return m_searchRefresh.isPending(); }
    bool isCoalescedRefreshPending() const { return m_coalescedRefresh.isPending(); }
    // Refilters run so far (the debounce tests and the benchmark count them).
    int refilterCount() const { return m_refilterCount; }
    // The per-device rows the refilters read (the tests check when they are rebuilt).
    const CatalogDeviceTable& deviceTable() const { return m_table; }
    // Whether a change of one device's data can change the list: always under a version or
    // date sort, a search or a facet; otherwise only when its visibility (family honoured)
    // differs from whether it is shown.
    bool needsRefilter(const QString& identifier) const;
    // A search text (even blanks) or a facet away from its default; the family does not count.
    bool hasActiveCatalogFilters() const;
    // Clears search, family and facets.
    void resetCatalogFilters();

    // --- Sort ---
    QList<IPSWDevice> sortedForCatalog(QList<IPSWDevice> devices);
    DeviceSortMetadata resolvedSortMetadata(const IPSWDevice& device) const;

    // --- Selection ---
    void toggleSelection(const QString& identifier);
    void selectDevice(const QString& identifier, bool extendingRange);
    void selectVisibleDevices();
    void deselectVisibleDevices();
    void selectAllVisibleDevices();
    void invertVisibleSelection();
    QList<IPSWDevice> selectedDevices() const;
    CatalogSelection::DownloadSize selectedDownloadSize() const;
    const std::optional<QString>& lastClickedDeviceID() const { return m_lastClickedDeviceID; }

    // --- Row state ---
    CatalogRowState rowState(const IPSWDevice& device) const;

private:
    ProductTypeIndex::VisibilityRules visibilityRules(bool honouringTypeFilter) const;

    std::unique_ptr<CatalogPresenterHost> m_host;
    ProductTypeIndex m_index;
    CatalogDeviceTable m_table;
    CatalogSorter m_sorter;
    std::optional<QString> m_lastClickedDeviceID;
    int m_refilterCount = 0;
    Async::Debounce<void> m_searchRefresh;
    Async::Throttle<void> m_coalescedRefresh;
};
