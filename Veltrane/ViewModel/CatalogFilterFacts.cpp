/*
 * Decides whether one device passes a facet selection, using only the facts stored for it. Each
 * single test answers for one facet, and matches() joins them with a logical and, stopping at the
 * first failure.
 */
#include "ViewModel/CatalogFilterFacts.h"

bool CatalogFilterFacts::passesLibrary(CatalogLibraryFacet facet) const
{
    switch (facet) {
    case CatalogLibraryFacet::any: return true;
    // The three library relations exclude one another, so an outdated device passes updatable but
    // not inLibrary.
    case CatalogLibraryFacet::missing: return library == LibraryRelation::missing;
    case CatalogLibraryFacet::inLibrary: return library == LibraryRelation::current;
    case CatalogLibraryFacet::updatable: return library == LibraryRelation::outdated;
    case CatalogLibraryFacet::transferring: return transfer == TransferRelation::active;
    case CatalogLibraryFacet::failed: return transfer == TransferRelation::failed;
    }
    return false;
}

bool CatalogFilterFacts::passesSigning(CatalogSigningFacet facet) const
{
    switch (facet) {
    case CatalogSigningFacet::any: return true;
    case CatalogSigningFacet::isSigned: return hasSignedBuild;
    // A device with no build at all is neither signed nor unsigned.
    case CatalogSigningFacet::isUnsigned: return hasAnyBuild && !hasSignedBuild;
    }
    return false;
}

bool CatalogFilterFacts::passesTrain(std::optional<qint64> selected) const
{
    return !selected || (train && *train == *selected);
}

bool CatalogFilterFacts::passesReleased(CatalogReleaseFacet facet, Date now) const
{
    // No window passes even undated devices; a window of 86400 seconds passes a release exactly
    // 86400 seconds old and rejects an undated device.
    const std::optional<double> window = CatalogReleaseFacets::windowSeconds(facet);
    if (!window)
        return true;
    return releaseDate && *releaseDate >= now.addingSeconds(-*window);
}

bool CatalogFilterFacts::matches(const CatalogFilters& filters, Date now, std::optional<CatalogFacetKind> leftOut) const
{
    // An empty leftOut differs from every kind, so all four tests apply.
    if (leftOut != CatalogFacetKind::library && !passesLibrary(filters.library))
        return false;
    if (leftOut != CatalogFacetKind::signing && !passesSigning(filters.signing))
        return false;
    if (leftOut != CatalogFacetKind::train && !passesTrain(filters.train))
        return false;
    if (leftOut != CatalogFacetKind::released && !passesReleased(filters.released, now))
        return false;
    return true;
}
