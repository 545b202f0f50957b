#pragma once

#include "ViewModel/CatalogLibraryFacet.h"
#include "ViewModel/CatalogReleaseFacet.h"
#include "ViewModel/CatalogSigningFacet.h"

#include <optional>

// The facet selection of the catalogue. The default restricts nothing. A selected train 0
// is a selection (it differs from no train).
struct CatalogFilters
{
    CatalogLibraryFacet library = CatalogLibraryFacet::any;
    CatalogSigningFacet signing = CatalogSigningFacet::any;
    std::optional<qint64> train; // OS major version
    CatalogReleaseFacet released = CatalogReleaseFacet::any;

    // How many of the four facets are away from their default, 0 to 4.
    int activeFacetCount() const
    {
        return int(library != CatalogLibraryFacet::any) + int(signing != CatalogSigningFacet::any)
            + int(train.has_value()) + int(released != CatalogReleaseFacet::any);
    }

    friend bool operator==(const CatalogFilters&, const CatalogFilters&) = default;
};
