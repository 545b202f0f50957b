#include "ViewModel/CatalogFacetCounts.h"

#include "ViewModel/PlainStringOrder.h"

#include <algorithm>
#include <map>

CatalogFacetCounts::CatalogFacetCounts(const QList<CatalogFilterFacts>& facts, const CatalogFilters& filters, Date now)
{
    const QList<CatalogLibraryFacet> libraryCases = RawValues::allCases<CatalogLibraryFacet>();
    const QList<CatalogSigningFacet> signingCases = RawValues::allCases<CatalogSigningFacet>();
    const QList<CatalogReleaseFacet> releaseCases = RawValues::allCases<CatalogReleaseFacet>();
    for (CatalogLibraryFacet facet : libraryCases)
        library.insert(facet, 0);
    for (CatalogSigningFacet facet : signingCases)
        signing.insert(facet, 0);
    for (CatalogReleaseFacet facet : releaseCases)
        released.insert(facet, 0);

    struct Group
    {
        int count = 0;
        QStringList labels; // distinct; few per train
    };
    std::map<qint64, Group, std::greater<>> groups;

    for (const CatalogFilterFacts& fact : facts) {
        if (fact.matches(filters, now, CatalogFacetKind::library))
            for (CatalogLibraryFacet facet : libraryCases)
                library[facet] += fact.passesLibrary(facet) ? 1 : 0;
        if (fact.matches(filters, now, CatalogFacetKind::signing))
            for (CatalogSigningFacet facet : signingCases)
                signing[facet] += fact.passesSigning(facet) ? 1 : 0;
        if (fact.matches(filters, now, CatalogFacetKind::released))
            for (CatalogReleaseFacet facet : releaseCases)
                released[facet] += fact.passesReleased(facet, now) ? 1 : 0;
        if (fact.train && fact.matches(filters, now, CatalogFacetKind::train)) {
            Group& group = groups[*fact.train];
            ++group.count;
            if (!group.labels.contains(fact.osLabel))
                group.labels.append(fact.osLabel);
        }
    }
    if (filters.train && groups.find(*filters.train) == groups.end())
        groups.emplace(*filters.train, Group{});

    trains.reserve(qsizetype(groups.size()));
    for (auto& [major, group] : groups) {
        std::sort(group.labels.begin(), group.labels.end(), PlainStringOrder::Less());
        trains.append(CatalogTrainOption{major, group.count, group.labels});
    }
}
