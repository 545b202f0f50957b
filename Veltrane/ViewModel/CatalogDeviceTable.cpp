/*
 * Keeps one row of ready facts per device and, on update, works out again the parts whose source
 * value was replaced. The order inside update matters: rows come first, catalogue facts are
 * written into them, and library relations read the digest pointers those facts set. Values keyed
 * by identifier reach their rows through a chain of positions, since several devices may share an
 * identifier. Sort metadata is only dropped by update and is computed when next asked for.
 */
#include "ViewModel/CatalogDeviceTable.h"

#include "ViewModel/CatalogRefilter.h"
#include "ViewModel/CatalogSortMetadata.h"

template<typename F>
void CatalogDeviceTable::forEachPosition(const QString& identifier, F&& visit) const
{
    const auto first = m_firstPositions.constFind(identifier);
    if (first == m_firstPositions.cend())
        return;
    // For an identifier at positions 2, 5 and 9 the first position is 2, then the next positions
    // are 5, 9 and -1, which ends the walk.
    for (int position = *first; position >= 0; position = m_nextPositions[size_t(position)])
        visit(size_t(position));
}

void CatalogDeviceTable::update(const Sources& sources)
{
    // All the flags are worked out before any copy is replaced, since a replaced copy would
    // compare as unchanged. m_built makes the first update a change even when the empty starting
    // copies match empty sources.
    const bool devicesChanged = !m_built || !m_devices.isSharedWith(sources.devices)
        || m_devices.size() != sources.devices.size() || !m_index.isSharedWith(sources.index);
    const bool catalogueChanged = devicesChanged || !m_catalog.entries().isSharedWith(sources.catalog.entries())
        || !m_catalog.digests().isSharedWith(sources.catalog.digests());
    const bool libraryChanged = catalogueChanged || !m_localVersions.isSharedWith(sources.localVersionsByIdentifier);
    // Not tied to the catalogue: transfer relations come from the task state alone, but new rows
    // start without them.
    const bool transfersChanged = devicesChanged || !m_downloadTasks.isSharedWith(sources.downloadTasks);
    const bool publishedChanged = !m_publishedSortMetadata.isSharedWith(sources.publishedSortMetadata);
    m_built = true;

    if (devicesChanged) {
        m_devices = sources.devices;
        m_index = sources.index;
        rebuildRows();
    }
    if (catalogueChanged) {
        // Replacing the copy may free the data that the rows' digest and reference pointers lead
        // into, so the facts must be rebuilt before anything reads those pointers.
        m_catalog = sources.catalog;
        rebuildCatalogueFacts();
    }
    if (libraryChanged) {
        m_localVersions = sources.localVersionsByIdentifier;
        rebuildLibrary();
    }
    if (transfersChanged) {
        m_downloadTasks = sources.downloadTasks;
        rebuildTransfers();
    }
    if (publishedChanged)
        m_publishedSortMetadata = sources.publishedSortMetadata;
    // A device change is covered by catalogueChanged. Local versions and downloads don't enter the
    // sort keys.
    if (catalogueChanged || publishedChanged)
        m_sortMetadataKeys.reset();
}

void CatalogDeviceTable::rebuildRows()
{
    ++m_rebuilds.rows;
    m_rows.assign(size_t(m_devices.size()), Row());
    m_firstPositions.clear();
    m_firstPositions.reserve(m_devices.size());
    m_nextPositions.assign(size_t(m_devices.size()), -1);
    std::vector<int> lastPositions(size_t(m_devices.size()), -1); // of a first position: the chain's end
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        const IPSWDevice& device = m_devices.at(i);
        Row& row = m_rows[size_t(i)];
        row.facts.identifier = device.identifier;
        // Without an index entry the row keeps family -1 and an empty label.
        if (const ProductTypeIndex::Entry* entry = m_index.entry(device.identifier)) {
            row.family = entry->family;
            row.facts.osLabel = entry->osLabel;
        }
        const auto first = m_firstPositions.constFind(device.identifier);
        if (first == m_firstPositions.cend()) {
            m_firstPositions.insert(device.identifier, int(i));
            continue;
        }
        // A repeated identifier: chained after the last position seen with it.
        int& last = lastPositions[size_t(*first)];
        // Adds at the chain's end without walking it. For positions 2, 5 and 9: at 5 no last
        // position is known, so 5 is linked from 2; at 9 the last is 5, so 9 is linked from 5.
        m_nextPositions[size_t(last >= 0 ? last : *first)] = int(i);
        last = int(i);
    }
}

void CatalogDeviceTable::rebuildCatalogueFacts()
{
    ++m_rebuilds.catalogue;
    const FirmwareCatalog::Entries& entries = m_catalog.entries();
    const FirmwareCatalog::Digests& digests = m_catalog.digests();
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        Row& row = m_rows[size_t(i)];
        const QString& identifier = m_devices.at(i).identifier;
        // Cleared first because the loop can leave a row early, and the row may still hold facts
        // and pointers from the previous catalogue.
        row.withoutFirmware = false;
        row.digest = nullptr;
        row.reference = nullptr;
        row.facts.train.reset();
        row.facts.releaseDate.reset();
        row.facts.hasSignedBuild = false;
        row.facts.hasAnyBuild = false;
        if (row.family < 0)
            continue; // never shown: no facts needed
        const auto stored = entries.constFind(identifier);
        // A device with no entry, or with an empty entry from another source, doesn't count as
        // without firmware.
        row.withoutFirmware = stored != entries.cend() && stored->source == FirmwareCatalog::Source::device
            && stored->firmwares.isEmpty();
        const auto digest = digests.constFind(identifier);
        if (digest == digests.cend())
            continue;
        row.digest = &*digest;
        row.reference = digest->newestSigned ? &*digest->newestSigned : digest->newest ? &*digest->newest : nullptr;
        row.facts.train = digest->referenceTrain;
        row.facts.releaseDate = digest->referenceReleaseDate;
        row.facts.hasSignedBuild = digest->newestSigned.has_value();
        row.facts.hasAnyBuild = digest->newest.has_value();
    }
}

void CatalogDeviceTable::rebuildLibrary()
{
    ++m_rebuilds.library;
    // Reset first, so that a device whose identifier has left the local versions doesn't keep its
    // old relation.
    for (Row& row : m_rows)
        row.facts.library = CatalogFilterFacts::LibraryRelation::missing;
    for (auto it = m_localVersions.cbegin(); it != m_localVersions.cend(); ++it)
        forEachPosition(it.key(), [&](size_t position) {
            Row& row = m_rows[position];
            // The digest is null for a device that is never shown or has none in the catalogue.
            row.facts.library = CatalogRefilter::libraryRelation(row.digest, it.value());
        });
}

void CatalogDeviceTable::rebuildTransfers()
{
    ++m_rebuilds.transfers;
    for (Row& row : m_rows)
        row.facts.transfer = CatalogFilterFacts::TransferRelation::idle;
    // Tasks whose identifier is not in the device list match no position and are passed over.
    for (auto it = m_downloadTasks.cbegin(); it != m_downloadTasks.cend(); ++it)
        forEachPosition(it.key(), [&](size_t position) {
            m_rows[position].facts.transfer = CatalogRefilter::transferRelation(it.value().state);
        });
}

const CatalogSorter::MetadataKeys& CatalogDeviceTable::sortMetadataKeys()
{
    if (!m_sortMetadataKeys) {
        ++m_rebuilds.sortMetadata;
        m_sortMetadataKeys = CatalogSorter::MetadataKeys::of(m_devices, [this](const IPSWDevice& device) {
            const auto published = m_publishedSortMetadata.constFind(device.identifier);
            return CatalogSortMetadata::resolvedSortMetadata(
                device, m_catalog,
                published == m_publishedSortMetadata.cend() ? std::nullopt : std::optional(*published));
        });
    }
    // The keys behind this reference are dropped by the next update that changes devices,
    // catalogue or published metadata.
    return *m_sortMetadataKeys;
}
