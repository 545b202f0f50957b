/*
 * Derives per-device filter facts from the firmware digest, library versions and download state,
 * and runs the filter over the prepared table. The run makes one pass over the rows: visibility
 * first, then search, then the facet verdict, and last the selected family. Where a device drops
 * out decides which totals it reaches, so the order of these steps defines the counts. Results are
 * positions into the table's device list, in table order and still unsorted.
 */
#include "ViewModel/CatalogRefilter.h"

#include "Model/DeviceClassification.h"
#include "Model/ProductTypeFamily.h"
#include "ViewModel/CatalogFacetTally.h"
#include "ViewModel/CatalogRowState.h"
#include "ViewModel/DeviceSearch.h"

#include <algorithm>

namespace CatalogRefilter {

// A completed download counts as idle, so it passes neither the transferring nor the failed facet,
// while a paused or queued one still counts as active.
CatalogFilterFacts::TransferRelation transferRelation(const DownloadState& state)
{
    switch (state.kind()) {
    case DownloadState::Kind::idle:
    case DownloadState::Kind::completed: return CatalogFilterFacts::TransferRelation::idle;
    case DownloadState::Kind::failed: return CatalogFilterFacts::TransferRelation::failed;
    case DownloadState::Kind::downloading:
    case DownloadState::Kind::queued:
    case DownloadState::Kind::paused:
    case DownloadState::Kind::verifying: return CatalogFilterFacts::TransferRelation::active;
    }
    return CatalogFilterFacts::TransferRelation::idle;
}

// Without local versions the device is missing, whatever the digest says. Otherwise the row state
// decides, computed with an idle download so that a running or failed transfer cannot alter the
// library relation.
CatalogFilterFacts::LibraryRelation libraryRelation(const FirmwareCatalog::Digest* digest,
                                                    const QStringList& localVersions)
{
    if (localVersions.isEmpty())
        return CatalogFilterFacts::LibraryRelation::missing;
    const CatalogRowState state = digest
        ? CatalogRowState::make(DownloadState::idle(), digest->newest, digest->newestSigned, localVersions)
        : CatalogRowState::make(DownloadState::idle(), std::nullopt, std::nullopt, localVersions);
    return state.status.kind == CatalogRowState::Status::Kind::updateAvailable
        ? CatalogFilterFacts::LibraryRelation::outdated
        : CatalogFilterFacts::LibraryRelation::current;
}

// Gives no build both for a null digest and for a digest that holds none.
std::optional<IPSWFirmware> referenceBuild(const FirmwareCatalog::Digest* digest)
{
    if (!digest)
        return std::nullopt;
    return digest->newestSigned ? digest->newestSigned : digest->newest;
}

CatalogFilterFacts filterFacts(const IPSWDevice& device, const FirmwareCatalog::Digest* digest,
                               const QStringList& localVersions, const DownloadState& downloadState)
{
    return filterFacts(device, DeviceClassification::platformName(device.identifier), digest, localVersions,
                       downloadState);
}

// Takes the platform label from a caller that already has it; the other overload works it out from
// the identifier.
CatalogFilterFacts filterFacts(const IPSWDevice& device, const QString& osLabel, const FirmwareCatalog::Digest* digest,
                               const QStringList& localVersions, const DownloadState& downloadState)
{
    CatalogFilterFacts facts;
    facts.identifier = device.identifier;
    facts.osLabel = osLabel;
    // Without a digest the train and date stay empty and both build flags false, so the device
    // passes neither the signed nor the unsigned facet.
    if (digest) {
        facts.train = digest->referenceTrain;
        facts.releaseDate = digest->referenceReleaseDate;
        facts.hasSignedBuild = digest->newestSigned.has_value();
        facts.hasAnyBuild = digest->newest.has_value();
    }
    facts.library = libraryRelation(digest, localVersions);
    facts.transfer = transferRelation(downloadState);
    return facts;
}

Result run(const Input& input)
{
    Result result;
    const QList<ProductTypeFamily>& families = ProductTypeFamily::all();
    const quint32 hiddenFamilies = ProductTypeIndex::hiddenFamilies(input.rules);
    const bool showDevicesWithoutFirmware = input.rules.showDevicesWithoutFirmware;
    std::vector<int> visibleByFamily(size_t(families.size()), 0);
    std::vector<int> passingByFamily(size_t(families.size()), 0);
    // Three states share this number: -2 for no selection, -1 for a key that no family has, and 0
    // or more for a family's index. With -1 no row can match, so the positions stay empty and the
    // total is 0.
    int selectedFamily = -2; // none selected
    if (input.typeFilter) {
        const auto found = std::find_if(families.cbegin(), families.cend(),
                                        [&](const ProductTypeFamily& row) { return row.key == *input.typeFilter; });
        selectedFamily = found == families.cend() ? -1 : int(found - families.cbegin());
    }
    // The raw text decides whether the search applies; the test trims it.
    const bool searching = !input.searchText.isEmpty();
    const QStringView needle = QStringView(input.searchText).trimmed();
    const bool filtersFacets = input.filters.activeFacetCount() != 0;
    CatalogFacetTally tally(input.filters, input.now);

    // 1. Visibility, with the families present and their visible totals; 2. the search;
    // 3. the facts (kept in the table); 4. counts of the devices passing search and
    // facets, per family; 5. the facet counts within the selected family; 6. the family
    // and the facet filter.
    const std::vector<CatalogDeviceTable::Row>& rows = input.table.rows();
    const QList<IPSWDevice>& devices = input.table.devices();
    result.positions.reserve(rows.size());
    int visibleCount = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CatalogDeviceTable::Row& row = rows[i];
        // The negative check has to come first, since the family is used below as a shift distance
        // and as a vector index.
        if (row.family < 0 || (hiddenFamilies & (quint32(1) << row.family))
            || (!showDevicesWithoutFirmware && row.withoutFirmware))
            continue;
        // Counted before the search, so a chip stays available at 0 when the search rejects its
        // whole family.
        ++visibleCount;
        ++visibleByFamily[size_t(row.family)];
        if (searching) {
            const IPSWDevice& device = devices.at(qsizetype(i));
            if (!DeviceSearch::deviceMatchesTrimmedSearch(needle, device.name, device.identifier, row.reference))
                continue;
        }
        const CatalogFacetTally::Verdict verdict = tally.verdict(row.facts);
        const bool passes = verdict.passesAll();
        // Counted before the family test, so each chip tells how many devices choosing that family
        // would show.
        if (passes) {
            ++result.allFamiliesCount;
            ++passingByFamily[size_t(row.family)];
        }
        // The tally also takes devices that fail a facet, because one failing only the library
        // test still counts under the library options. If 10 devices of the family pass the search
        // and 4 pass every facet, all 10 reach the tally and 4 become positions.
        if (selectedFamily == -2 || row.family == selectedFamily) {
            tally.add(row.facts, verdict);
            if (!filtersFacets || passes)
                result.positions.push_back(int(i));
        }
    }

    // The chips, in family-table order, for every family with a visible device.
    for (qsizetype i = 0; i < families.size(); ++i)
        if (visibleByFamily[size_t(i)] > 0)
            result.chips.append(DeviceTypeFilter{families.at(i).key, families.at(i).displayName,
                                                 families.at(i).symbolName, passingByFamily[size_t(i)]});

    // The total the count label shows: the selected family's visible devices, or all.
    result.familyTotal = selectedFamily == -2 ? visibleCount
        : selectedFamily >= 0                 ? visibleByFamily[size_t(selectedFamily)]
                                              : 0;
    // Read only after the pass, once every device has been added.
    result.facetCounts = tally.counts();
    return result;
}

} // namespace CatalogRefilter
