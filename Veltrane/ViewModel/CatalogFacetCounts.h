#pragma once

#include "Support/Json/Date.h"
#include "ViewModel/CatalogFilterFacts.h"
#include "ViewModel/CatalogFilters.h"
#include "ViewModel/CatalogTrainOption.h"

#include <QList>
#include <QMap>

// The counts the facet menus show. Each facet is counted over the devices that pass the
// other three, so a facet's counts never depend on its own selection. The empty value
// (before the first refilter) has no entries; a counted value has one for every case.
struct CatalogFacetCounts
{
    QMap<CatalogLibraryFacet, int> library;
    QMap<CatalogSigningFacet, int> signing;
    QList<CatalogTrainOption> trains; // highest major first
    QMap<CatalogReleaseFacet, int> released;

    CatalogFacetCounts() = default;
    // A selected train that no device has stays listed with count 0 and no labels.
    CatalogFacetCounts(const QList<CatalogFilterFacts>& facts, const CatalogFilters& filters, Date now);

    friend bool operator==(const CatalogFacetCounts&, const CatalogFacetCounts&) = default;
};
