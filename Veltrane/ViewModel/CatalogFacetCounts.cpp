/*
 * Counts a whole list of facts by feeding each one, with its verdict, through a single tally.
 */
#include "ViewModel/CatalogFacetCounts.h"

#include "ViewModel/CatalogFacetTally.h"

CatalogFacetCounts::CatalogFacetCounts(const QList<CatalogFilterFacts>& facts, const CatalogFilters& filters, Date now)
{
    CatalogFacetTally tally(filters, now);
    for (const CatalogFilterFacts& fact : facts)
        tally.add(fact, tally.verdict(fact));
    *this = tally.counts();
}
