#pragma once

#include "Support/Json/RawValue.h"

#include <QString>

// The signing facet of the catalogue filter.
enum class CatalogSigningFacet { any, isSigned, isUnsigned };

template<>
struct RawValueTable<CatalogSigningFacet>
{
    static constexpr const char* name = "CatalogSigningFacet";
    static constexpr RawValueRow<CatalogSigningFacet> rows[] = {
        {CatalogSigningFacet::any, "any"},
        {CatalogSigningFacet::isSigned, "signed"},
        {CatalogSigningFacet::isUnsigned, "unsigned"},
    };
};

namespace CatalogSigningFacets {

// "catalog.facet.signing.any", …, and its text in the current language.
QString titleKey(CatalogSigningFacet facet);
QString title(CatalogSigningFacet facet);

} // namespace CatalogSigningFacets
