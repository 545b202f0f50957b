/*
 * Gives each release window its length in seconds and its localised label. The label is looked up
 * by the key from titleKey, so a new window needs a case in both switches.
 */
#include "ViewModel/CatalogReleaseFacet.h"

#include "Support/L10n/L10n.h"

namespace CatalogReleaseFacets {

std::optional<double> windowSeconds(CatalogReleaseFacet facet)
{
    switch (facet) {
    case CatalogReleaseFacet::any: return std::nullopt;
    // Days of 86400 seconds, not calendar units: 7, 30, 90 and 365 of them, so a month is 30 ×
    // 86400 = 2592000.
    case CatalogReleaseFacet::week: return 604800.0;
    case CatalogReleaseFacet::month: return 2592000.0;
    case CatalogReleaseFacet::quarter: return 7776000.0;
    case CatalogReleaseFacet::year: return 31536000.0;
    }
    return std::nullopt;
}

QString titleKey(CatalogReleaseFacet facet)
{
    switch (facet) {
    case CatalogReleaseFacet::any: return QStringLiteral("catalog.facet.released.any");
    case CatalogReleaseFacet::week: return QStringLiteral("catalog.facet.released.week");
    case CatalogReleaseFacet::month: return QStringLiteral("catalog.facet.released.month");
    case CatalogReleaseFacet::quarter: return QStringLiteral("catalog.facet.released.quarter");
    case CatalogReleaseFacet::year: return QStringLiteral("catalog.facet.released.year");
    }
    return {};
}

QString title(CatalogReleaseFacet facet)
{
    return L10n::tr(titleKey(facet));
}

} // namespace CatalogReleaseFacets
