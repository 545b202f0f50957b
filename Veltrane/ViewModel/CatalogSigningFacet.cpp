/*
 * Maps the signing choice to a localisation key and, through that key, to its label; a value
 * outside the three enumerators gives an empty key.
 */
#include "ViewModel/CatalogSigningFacet.h"

#include "Support/L10n/L10n.h"

namespace CatalogSigningFacets {

QString titleKey(CatalogSigningFacet facet)
{
    switch (facet) {
    case CatalogSigningFacet::any: return QStringLiteral("catalog.facet.signing.any");
    case CatalogSigningFacet::isSigned: return QStringLiteral("catalog.facet.signing.signed");
    case CatalogSigningFacet::isUnsigned: return QStringLiteral("catalog.facet.signing.unsigned");
    }
    return {};
}

QString title(CatalogSigningFacet facet)
{
    return L10n::tr(titleKey(facet));
}

} // namespace CatalogSigningFacets
