#pragma once

#include "Support/Json/RawValue.h"

#include <QString>

#include <optional>

// The release-window facet of the catalogue filter: how recent the reference build is.
enum class CatalogReleaseFacet { any, week, month, quarter, year };

template<>
struct RawValueTable<CatalogReleaseFacet>
{
    static constexpr const char* name = "CatalogReleaseFacet";
    static constexpr RawValueRow<CatalogReleaseFacet> rows[] = {
        {CatalogReleaseFacet::any, "any"},     {CatalogReleaseFacet::week, "week"},
        {CatalogReleaseFacet::month, "month"}, {CatalogReleaseFacet::quarter, "quarter"},
        {CatalogReleaseFacet::year, "year"},
    };
};

namespace CatalogReleaseFacets {

// The window in seconds counted back from "now"; none for `any`.
std::optional<double> windowSeconds(CatalogReleaseFacet facet);
// "catalog.facet.released.any", …, and its text in the current language.
QString titleKey(CatalogReleaseFacet facet);
QString title(CatalogReleaseFacet facet);

} // namespace CatalogReleaseFacets
