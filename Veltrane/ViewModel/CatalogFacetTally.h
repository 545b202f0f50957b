#pragma once

#include "Support/Json/Date.h"
#include "ViewModel/CatalogFacetCounts.h"
#include "ViewModel/CatalogFilterFacts.h"
#include "ViewModel/CatalogFilters.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>

// The facet counts and the facet test of one refilter, one device at a time: the four
// single tests run once per device (the release windows against dates worked out once),
// and each facet's counts take the device when the other three pass. Gives the same
// answers as CatalogFilterFacts::matches() and CatalogFacetCounts over a list of facts.
class CatalogFacetTally
{
public:
    CatalogFacetTally(const CatalogFilters& filters, Date now);

    // Which of the four facets of the selection the device passes.
    struct Verdict
    {
        bool library = true;
        bool signing = true;
        bool train = true;
        bool released = true;

        bool passesAll() const { return library && signing && train && released; }
    };
    Verdict verdict(const CatalogFilterFacts& facts) const;

    // Counts the device under every facet case it reaches.
    void add(const CatalogFilterFacts& facts, Verdict verdict);

    // The counts of the devices added so far.
    CatalogFacetCounts counts() const;

private:
    static constexpr int libraryCaseCount = 6;
    static constexpr int signingCaseCount = 3;
    static constexpr int releaseCaseCount = 5;

    struct Group
    {
        int count = 0;
        QStringList labels; // distinct; few per train
    };

    CatalogFilters m_filters;
    std::array<std::optional<Date>, releaseCaseCount> m_windowStarts{}; // none: no window (`any`)
    std::optional<Date> m_selectedWindowStart;
    std::array<int, libraryCaseCount> m_library{};
    std::array<int, signingCaseCount> m_signing{};
    std::array<int, releaseCaseCount> m_released{};
    std::map<qint64, Group, std::greater<>> m_groups;
};
