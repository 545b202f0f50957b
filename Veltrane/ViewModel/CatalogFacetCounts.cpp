#include "ViewModel/CatalogFacetCounts.h"

#include "ViewModel/PlainStringOrder.h"

#include <algorithm>
#include <map>
#include <vector>

CatalogFacetCounts::CatalogFacetCounts(const QList<CatalogFilterFacts>& facts, const CatalogFilters& filters, Date now)
{
    const QList<CatalogLibraryFacet> libraryCases = RawValues::allCases<CatalogLibraryFacet>();
    const QList<CatalogSigningFacet> signingCases = RawValues::allCases<CatalogSigningFacet>();
    const QList<CatalogReleaseFacet> releaseCases = RawValues::allCases<CatalogReleaseFacet>();
    // Counted in plain arrays (by case position) and put into the maps once at the end.
    std::vector<int> libraryCounts(size_t(libraryCases.size()), 0);
    std::vector<int> signingCounts(size_t(signingCases.size()), 0);
    std::vector<int> releaseCounts(size_t(releaseCases.size()), 0);

    struct Group
    {
        int count = 0;
        QStringList labels; // distinct; few per train
    };
    std::map<qint64, Group, std::greater<>> groups;

    for (const CatalogFilterFacts& fact : facts) {
        if (fact.matches(filters, now, CatalogFacetKind::library))
            for (qsizetype i = 0; i < libraryCases.size(); ++i)
                libraryCounts[size_t(i)] += fact.passesLibrary(libraryCases.at(i)) ? 1 : 0;
        if (fact.matches(filters, now, CatalogFacetKind::signing))
            for (qsizetype i = 0; i < signingCases.size(); ++i)
                signingCounts[size_t(i)] += fact.passesSigning(signingCases.at(i)) ? 1 : 0;
        if (fact.matches(filters, now, CatalogFacetKind::released))
            for (qsizetype i = 0; i < releaseCases.size(); ++i)
                releaseCounts[size_t(i)] += fact.passesReleased(releaseCases.at(i), now) ? 1 : 0;
        if (fact.train && fact.matches(filters, now, CatalogFacetKind::train)) {
            Group& group = groups[*fact.train];
            ++group.count;
            if (!group.labels.contains(fact.osLabel))
                group.labels.append(fact.osLabel);
        }
    }
    for (qsizetype i = 0; i < libraryCases.size(); ++i)
        library.insert(libraryCases.at(i), libraryCounts[size_t(i)]);
    for (qsizetype i = 0; i < signingCases.size(); ++i)
        signing.insert(signingCases.at(i), signingCounts[size_t(i)]);
    for (qsizetype i = 0; i < releaseCases.size(); ++i)
        released.insert(releaseCases.at(i), releaseCounts[size_t(i)]);
    if (filters.train && groups.find(*filters.train) == groups.end())
        groups.emplace(*filters.train, Group{});

    trains.reserve(qsizetype(groups.size()));
    for (auto& [major, group] : groups) {
        std::sort(group.labels.begin(), group.labels.end(), PlainStringOrder::Less());
        trains.append(CatalogTrainOption{major, group.count, group.labels});
    }
}
