#include "ViewModel/CatalogRefilter.h"

#include "Model/DeviceClassification.h"
#include "Model/FirmwareDateCache.h"
#include "Model/ProductTypeFamily.h"
#include "ViewModel/CatalogRowState.h"
#include "ViewModel/DeviceSearch.h"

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
    QString family;
    CatalogFilterFacts facts;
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
    CatalogFilterFacts facts;
    facts.identifier = device.identifier;
    facts.osLabel = DeviceClassification::platformName(device.identifier);
    if (digest) {
        const std::optional<IPSWFirmware>& reference = digest->newestSigned ? digest->newestSigned : digest->newest;
        if (reference) {
            facts.train = DeviceClassification::majorVersion(reference->version);
            if (reference->releasedate && !reference->releasedate->isEmpty())
                facts.releaseDate = FirmwareDateCache::shared().date(*reference->releasedate);
        }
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

    // 1. Visibility, with the families present and their visible totals.
    QHash<QString, int> visibleByFamily;
    QList<Candidate> candidates;
    candidates.reserve(input.devices.size());
    int visibleCount = 0;
    for (const IPSWDevice& device : input.devices) {
        if (!input.index.isVisible(device.identifier, input.rules, input.catalog))
            continue;
        ++visibleCount;
        QString family = *input.index.familyKey(device.identifier);
        ++visibleByFamily[family];
        // 2. Search (the raw text decides whether it applies; the test trims it).
        const FirmwareCatalog::Digest* digest = digestOf(input.catalog, device.identifier);
        if (!input.searchText.isEmpty()
            && !DeviceSearch::deviceMatchesSearch(input.searchText, device.name, device.identifier,
                                                  referenceBuild(digest)))
            continue;
        // 3. Facts, once per pass.
        const auto localVersions = input.localVersionsByIdentifier.constFind(device.identifier);
        const auto task = input.downloadTasks.constFind(device.identifier);
        CatalogFilterFacts facts =
            filterFacts(device, digest,
                        localVersions == input.localVersionsByIdentifier.cend() ? QStringList() : *localVersions,
                        task == input.downloadTasks.cend() ? DownloadState::idle() : task->state);
        const bool passes = facts.matches(input.filters, input.now);
        candidates.append(Candidate{&device, std::move(family), std::move(facts), passes});
    }

    // 4. Counts of the devices passing search and facets, per family.
    QHash<QString, int> passingByFamily;
    for (const Candidate& candidate : candidates)
        if (candidate.passesFacets) {
            ++result.allFamiliesCount;
            ++passingByFamily[candidate.family];
        }

    // 5. The chips, in family-table order, for every family with a visible device.
    for (const ProductTypeFamily& family : ProductTypeFamily::all())
        if (visibleByFamily.contains(family.key))
            result.chips.append(
                DeviceTypeFilter{family.key, family.displayName, family.symbolName, passingByFamily.value(family.key)});

    // 6. The selected family, and the total the count label shows.
    QList<const Candidate*> inFamily;
    inFamily.reserve(candidates.size());
    for (const Candidate& candidate : candidates)
        if (!input.typeFilter || candidate.family == *input.typeFilter)
            inFamily.append(&candidate);
    result.familyTotal = input.typeFilter ? visibleByFamily.value(*input.typeFilter) : visibleCount;

    // 7. Facet counts within the family; 8. the facet filter.
    QList<CatalogFilterFacts> facts;
    facts.reserve(inFamily.size());
    for (const Candidate* candidate : inFamily)
        facts.append(candidate->facts);
    result.facetCounts = CatalogFacetCounts(facts, input.filters, input.now);

    const bool filtersFacets = input.filters.activeFacetCount() != 0;
    result.devices.reserve(inFamily.size());
    for (const Candidate* candidate : inFamily)
        if (!filtersFacets || candidate->passesFacets)
            result.devices.append(*candidate->device);
    return result;
}

} // namespace CatalogRefilter
