#pragma once

#include "Support/Json/Date.h"
#include "ViewModel/CatalogFacetKind.h"
#include "ViewModel/CatalogFilters.h"

#include <QString>

#include <optional>

// What the catalogue facets know about one device. The refilter keeps one per device in
// its device table and works it out again whenever the catalogue, the library or the
// downloads it comes from change.
// The reference build is the digest's newest signed build, else its newest build.
struct CatalogFilterFacts
{
    enum class LibraryRelation { missing, current, outdated };
    enum class TransferRelation { idle, active, failed };

    QString identifier;
    QString osLabel;             // platform name of the identifier ("iOS", "tvOS", …)
    std::optional<qint64> train; // major version of the reference build
    std::optional<Date> releaseDate;
    bool hasSignedBuild = false;
    bool hasAnyBuild = false;
    LibraryRelation library = LibraryRelation::missing;
    TransferRelation transfer = TransferRelation::idle;

    // Whether the device passes every facet of `filters` except `leftOut`. Release windows
    // count back from `now`; a date exactly at the window's start passes.
    bool matches(const CatalogFilters& filters, Date now, std::optional<CatalogFacetKind> leftOut = std::nullopt) const;

    // The single tests, as matches() applies them.
    bool passesLibrary(CatalogLibraryFacet facet) const;
    bool passesSigning(CatalogSigningFacet facet) const;
    bool passesTrain(std::optional<qint64> selected) const;
    bool passesReleased(CatalogReleaseFacet facet, Date now) const;

    friend bool operator==(const CatalogFilterFacts&, const CatalogFilterFacts&) = default;
};
