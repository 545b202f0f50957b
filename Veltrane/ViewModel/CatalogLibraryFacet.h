#pragma once

#include "Support/Json/RawValue.h"

#include <QString>

// The library facet of the catalogue filter: where the library and the downloads stand
// with a device. Raw values are exact ("inLibrary", never "inlibrary").
enum class CatalogLibraryFacet { any, missing, inLibrary, updatable, transferring, failed };

template<>
struct RawValueTable<CatalogLibraryFacet>
{
    static constexpr const char* name = "CatalogLibraryFacet";
    static constexpr RawValueRow<CatalogLibraryFacet> rows[] = {
        {CatalogLibraryFacet::any, "any"},
        {CatalogLibraryFacet::missing, "missing"},
        {CatalogLibraryFacet::inLibrary, "inLibrary"},
        {CatalogLibraryFacet::updatable, "updatable"},
        {CatalogLibraryFacet::transferring, "transferring"},
        {CatalogLibraryFacet::failed, "failed"},
    };
};

namespace CatalogLibraryFacets {

// "catalog.facet.library.any", …, and its text in the current language.
QString titleKey(CatalogLibraryFacet facet);
QString title(CatalogLibraryFacet facet);

} // namespace CatalogLibraryFacets
