/*
 * Maps each library facet to its localisation key and looks up the text for that key on every
 * call, so no translated text is held here.
 */
#include "ViewModel/CatalogLibraryFacet.h"

#include "Support/L10n/L10n.h"

namespace CatalogLibraryFacets {

QString titleKey(CatalogLibraryFacet facet)
{
    switch (facet) {
    case CatalogLibraryFacet::any: return QStringLiteral("catalog.facet.library.any");
    case CatalogLibraryFacet::missing: return QStringLiteral("catalog.facet.library.missing");
    case CatalogLibraryFacet::inLibrary: return QStringLiteral("catalog.facet.library.in_library");
    case CatalogLibraryFacet::updatable: return QStringLiteral("catalog.facet.library.updatable");
    case CatalogLibraryFacet::transferring: return QStringLiteral("catalog.facet.library.transferring");
    case CatalogLibraryFacet::failed: return QStringLiteral("catalog.facet.library.failed");
    }
    // Reached only by a value outside the enumerators, which gives a null key.
    return {};
}

QString title(CatalogLibraryFacet facet)
{
    return L10n::tr(titleKey(facet));
}

} // namespace CatalogLibraryFacets
