#include "ViewModel/CatalogRefilter.h"

#include "Model/DeviceClassification.h"
#include "Model/ProductTypeFamily.h"
#include "ViewModel/CatalogRowState.h"
#include "ViewModel/DeviceSearch.h"

#include <algorithm>
#include <vector>

namespace CatalogRefilter {

namespace {

const FirmwareCatalog::Digest* digestOf(const FirmwareCatalog& catalog, const QString& identifier)
{
    const auto found = catalog.digests().constFind(identifier);
    return found == catalog.digests().cend() ? nullptr : &*found;
}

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

// One device that survived visibility and search.
struct Candidate
{
    const IPSWDevice* device;
    int family; // position in ProductTypeFamily::all()
    bool passesFacets = false;
};

} // namespace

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

CatalogFilterFacts filterFacts(const IPSWDevice& device, const QString& osLabel, const FirmwareCatalog::Digest* digest,
                               const QStringList& localVersions, const DownloadState& downloadState)
{
    CatalogFilterFacts facts;
    facts.identifier = device.identifier;
    facts.osLabel = osLabel;
    if (digest) {
        facts.train = digest->referenceTrain;
        facts.releaseDate = digest->referenceReleaseDate;
        facts.hasSignedBuild = digest->newestSigned.has_value();
        facts.hasAnyBuild = digest->newest.has_value();
    }
    if (localVersions.isEmpty()) {
        facts.library = CatalogFilterFacts::LibraryRelation::missing;
    } else {
        const CatalogRowState state = digest
            ? CatalogRowState::make(DownloadState::idle(), digest->newest, digest->newestSigned, localVersions)
            : CatalogRowState::make(DownloadState::idle(), std::nullopt, std::nullopt, localVersions);
        facts.library = state.status.kind == CatalogRowState::Status::Kind::updateAvailable
            ? CatalogFilterFacts::LibraryRelation::outdated
            : CatalogFilterFacts::LibraryRelation::current;
    }
    facts.transfer = transferRelation(downloadState);
    return facts;
}

Result run(const Input& input)
{
    Result result;
    const QList<ProductTypeFamily>& families = ProductTypeFamily::all();
    const ProductTypeIndex::Visibility visibility(input.index, input.rules, input.catalog);
    std::vector<int> visibleByFamily(size_t(families.size()), 0);
    std::vector<int> passingByFamily(size_t(families.size()), 0);
    int selectedFamily = -2; // none selected
    if (input.typeFilter) {
        const auto found = std::find_if(families.cbegin(), families.cend(),
                                        [&](const ProductTypeFamily& row) { return row.key == *input.typeFilter; });
        selectedFamily = found == families.cend() ? -1 : int(found - families.cbegin());
    }

    // 1. Visibility, with the families present and their visible totals; 2. the search
    // (the raw text decides whether it applies; the test trims it); 3. the facts, once.
    QList<Candidate> candidates;
    candidates.reserve(input.devices.size());
    QList<CatalogFilterFacts> familyFacts; // the facts of the selected family, for the counts
    familyFacts.reserve(input.devices.size());
    int visibleCount = 0;
    for (const IPSWDevice& device : input.devices) {
        const ProductTypeIndex::Entry* entry = visibility.visibleEntry(device.identifier);
        if (!entry)
            continue;
        ++visibleCount;
        ++visibleByFamily[size_t(entry->family)];
        const FirmwareCatalog::Digest* digest = digestOf(input.catalog, device.identifier);
        if (!input.searchText.isEmpty()
            && !DeviceSearch::deviceMatchesSearch(input.searchText, device.name, device.identifier,
                                                  referenceBuild(digest)))
            continue;
        const auto localVersions = input.localVersionsByIdentifier.constFind(device.identifier);
        const auto task = input.downloadTasks.constFind(device.identifier);
        CatalogFilterFacts facts =
            filterFacts(device, entry->osLabel, digest,
                        localVersions == input.localVersionsByIdentifier.cend() ? QStringList() : *localVersions,
                        task == input.downloadTasks.cend() ? DownloadState::idle() : task->state);
        const bool passes = facts.matches(input.filters, input.now);
        // 4. Counts of the devices passing search and facets, per family.
        if (passes) {
            ++result.allFamiliesCount;
            ++passingByFamily[size_t(entry->family)];
        }
        candidates.append(Candidate{&device, entry->family, passes});
        if (selectedFamily == -2 || entry->family == selectedFamily)
            familyFacts.append(std::move(facts));
    }

    // 5. The chips, in family-table order, for every family with a visible device.
    for (qsizetype i = 0; i < families.size(); ++i)
        if (visibleByFamily[size_t(i)] > 0)
            result.chips.append(DeviceTypeFilter{families.at(i).key, families.at(i).displayName,
                                                 families.at(i).symbolName, passingByFamily[size_t(i)]});

    // 6. The selected family and the total the count label shows; 7. the facet counts
    // within the family; 8. the facet filter.
    result.familyTotal = selectedFamily == -2 ? visibleCount
        : selectedFamily >= 0                 ? visibleByFamily[size_t(selectedFamily)]
                                              : 0;
    result.facetCounts = CatalogFacetCounts(familyFacts, input.filters, input.now);
    const bool filtersFacets = input.filters.activeFacetCount() != 0;
    result.devices.reserve(candidates.size());
    for (const Candidate& candidate : candidates)
        if ((selectedFamily == -2 || candidate.family == selectedFamily) && (!filtersFacets || candidate.passesFacets))
            result.devices.append(*candidate.device);
    return result;
}

} // namespace CatalogRefilter
