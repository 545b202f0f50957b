/*
 * Counts devices for each facet choice in one pass. The constructor turns release windows into
 * start dates, verdict tests a device against the selected filters, and add uses that verdict to
 * count each facet while ignoring the facet's own test. counts then turns the running numbers into
 * the menu values. The verdict given to add should come from a tally with the same filters, or the
 * counts would mix two selections.
 */
#include "ViewModel/CatalogFacetTally.h"

#include "Model/PlainStringOrder.h"

#include <algorithm>

namespace {

template<typename E>
constexpr int caseCount()
{
    return int(std::size(RawValueTable<E>::rows));
}

template<typename E>
constexpr E caseAt(int i)
{
    return RawValueTable<E>::rows[i].value;
}

} // namespace

CatalogFacetTally::CatalogFacetTally(const CatalogFilters& filters, Date now) : m_filters(filters)
{
    // The loops index the case tables up to these constants, so a case added to a table alone
    // stops the build instead of going uncounted.
    static_assert(caseCount<CatalogLibraryFacet>() == libraryCaseCount);
    static_assert(caseCount<CatalogSigningFacet>() == signingCaseCount);
    static_assert(caseCount<CatalogReleaseFacet>() == releaseCaseCount);
    // A window of 86400 seconds starts one day before now; a case without a window keeps an empty
    // start, which means no date limit.
    for (int i = 0; i < releaseCaseCount; ++i)
        if (const std::optional<double> window = CatalogReleaseFacets::windowSeconds(caseAt<CatalogReleaseFacet>(i)))
            m_windowStarts[size_t(i)] = now.addingSeconds(-*window);
    if (const std::optional<double> window = CatalogReleaseFacets::windowSeconds(filters.released))
        m_selectedWindowStart = now.addingSeconds(-*window);
}

CatalogFacetTally::Verdict CatalogFacetTally::verdict(const CatalogFilterFacts& facts) const
{
    Verdict verdict;
    verdict.library = facts.passesLibrary(m_filters.library);
    verdict.signing = facts.passesSigning(m_filters.signing);
    verdict.train = facts.passesTrain(m_filters.train);
    // Once a window is selected, a device without a release date fails; a date exactly at the
    // start passes.
    verdict.released = !m_selectedWindowStart || (facts.releaseDate && *facts.releaseDate >= *m_selectedWindowStart);
    return verdict;
}

void CatalogFacetTally::add(const CatalogFilterFacts& facts, Verdict verdict)
{
    // A device that fails only the signing filter adds to the signing counts and nowhere else; one
    // that fails two filters adds to none.
    if (verdict.signing && verdict.train && verdict.released)
        for (int i = 0; i < libraryCaseCount; ++i)
            m_library[size_t(i)] += facts.passesLibrary(caseAt<CatalogLibraryFacet>(i)) ? 1 : 0;
    if (verdict.library && verdict.train && verdict.released)
        for (int i = 0; i < signingCaseCount; ++i)
            m_signing[size_t(i)] += facts.passesSigning(caseAt<CatalogSigningFacet>(i)) ? 1 : 0;
    if (verdict.library && verdict.signing && verdict.train)
        for (int i = 0; i < releaseCaseCount; ++i) {
            const std::optional<Date>& start = m_windowStarts[size_t(i)];
            // Windows overlap, so one device can count in several cases: released three days ago,
            // it is in both a 7-day and a 30-day window.
            m_released[size_t(i)] += !start || (facts.releaseDate && *facts.releaseDate >= *start) ? 1 : 0;
        }
    // A device without a train has no group to join, but can still count in the other facets.
    if (facts.train && verdict.library && verdict.signing && verdict.released) {
        Group& group = m_groups[*facts.train];
        ++group.count;
        if (!group.labels.contains(facts.osLabel))
            group.labels.append(facts.osLabel);
    }
}

CatalogFacetCounts CatalogFacetTally::counts() const
{
    CatalogFacetCounts counts;
    for (int i = 0; i < libraryCaseCount; ++i)
        counts.library.insert(caseAt<CatalogLibraryFacet>(i), m_library[size_t(i)]);
    for (int i = 0; i < signingCaseCount; ++i)
        counts.signing.insert(caseAt<CatalogSigningFacet>(i), m_signing[size_t(i)]);
    for (int i = 0; i < releaseCaseCount; ++i)
        counts.released.insert(caseAt<CatalogReleaseFacet>(i), m_released[size_t(i)]);

    // A selected train that no device has stays listed with count 0 and no labels.
    std::map<qint64, Group, std::greater<>> groups = m_groups;
    // Added to the copy, so the tally itself stays unchanged. With 18 and 17 counted and 16
    // selected, the list is 18, 17, 16, the last with count 0.
    if (m_filters.train && groups.find(*m_filters.train) == groups.end())
        groups.emplace(*m_filters.train, Group{});
    counts.trains.reserve(qsizetype(groups.size()));
    for (auto& [major, group] : groups) {
        // Labels were gathered in device order; sorting makes equal tallies compare equal whatever
        // that order was.
        std::sort(group.labels.begin(), group.labels.end(), PlainStringOrder::Less());
        counts.trains.append(CatalogTrainOption{major, group.count, group.labels});
    }
    return counts;
}
