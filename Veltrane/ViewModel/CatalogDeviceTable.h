#pragma once

#include "Model/DeviceDownloadTask.h"
#include "Model/DeviceSortMetadata.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "ViewModel/CatalogFilterFacts.h"
#include "ViewModel/CatalogSorter.h"
#include "ViewModel/ProductTypeIndex.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the catalogue refilter and sort know about each device of the device list, by its
// position, kept between refilters so that a change of search, family, facets or sort
// reads plain rows instead of looking every device up in the index, the catalogue, the
// library and the downloads. Each part is worked out again only after the data it comes
// from changed: the rows after a new device list or index; the visibility and catalogue
// facts after a new catalogue; the library relations after new local versions (or a new
// catalogue); the transfer relations after new download tasks; the sort metadata, on its
// first use, after new devices, catalogue or published metadata.
//
// The model replaces these values, it never changes them in place, and the table keeps a
// shallow copy of each: a value is unchanged exactly while it still shares its data with
// the copy (an equal value built anew counts as a change, which only costs a rebuild).
// The copies also keep alive the catalogue builds the rows point to. Main thread.
class CatalogDeviceTable
{
public:
    // One device of the list.
    struct Row
    {
        // Position in ProductTypeFamily::all(); -1 for a device never shown (an excluded
        // identifier or one without a family).
        int family = -1;
        // The catalogue holds the device's own answer and it lists no build: hidden
        // unless devices without firmware are shown.
        bool withoutFirmware = false;
        // The catalogue's digest for the identifier, and its reference build (the newest
        // signed one, else the newest), which the search looks at; null without.
        const FirmwareCatalog::Digest* digest = nullptr;
        const IPSWFirmware* reference = nullptr;
        // What the facets test; `osLabel` is empty for a device never shown.
        CatalogFilterFacts facts;
    };

    // The model's values the table follows.
    struct Sources
    {
        const QList<IPSWDevice>& devices;
        const ProductTypeIndex& index; // built from `devices`
        const FirmwareCatalog& catalog;
        const QHash<QString, QStringList>& localVersionsByIdentifier;
        const QMap<QString, DeviceDownloadTask>& downloadTasks; // keyed by device identifier
        const QMap<QString, DeviceSortMetadata>& publishedSortMetadata;
    };

    // Which parts update() worked out again, for the tests and the benchmark.
    struct Rebuilds
    {
        int rows = 0;
        int catalogue = 0;
        int library = 0;
        int transfers = 0;
        int sortMetadata = 0;
    };

    CatalogDeviceTable() = default;
    CatalogDeviceTable(const CatalogDeviceTable&) = delete;
    CatalogDeviceTable& operator=(const CatalogDeviceTable&) = delete;

    // Brings the rows up to date with `sources`.
    void update(const Sources& sources);

    // The device list of the last update and one row per device of it.
    const QList<IPSWDevice>& devices() const { return m_devices; }
    const std::vector<Row>& rows() const { return m_rows; }

    // The sort keys of the three metadata options, one per device: resolved (catalogue,
    // then published metadata, then the device's own builds) on first use after a change.
    const CatalogSorter::MetadataKeys& sortMetadataKeys();

    const Rebuilds& rebuilds() const { return m_rebuilds; }

private:
    void rebuildRows();
    void rebuildCatalogueFacts();
    void rebuildLibrary();
    void rebuildTransfers();
    // Calls `visit(position)` for every device with this identifier.
    template<typename F>
    void forEachPosition(const QString& identifier, F&& visit) const;

    bool m_built = false;
    QList<IPSWDevice> m_devices;
    ProductTypeIndex m_index;
    FirmwareCatalog m_catalog;
    QHash<QString, QStringList> m_localVersions;
    QMap<QString, DeviceDownloadTask> m_downloadTasks;
    QMap<QString, DeviceSortMetadata> m_publishedSortMetadata;

    std::vector<Row> m_rows;
    QHash<QString, int> m_firstPositions; // identifier → its first position
    std::vector<int> m_nextPositions;     // → the next position with the same identifier, or -1
    std::optional<CatalogSorter::MetadataKeys> m_sortMetadataKeys;
    Rebuilds m_rebuilds;
};
