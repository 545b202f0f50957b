#pragma once

#include "ViewModel/CatalogFacetCounts.h"

#include <QString>

#include <optional>

// The texts of the catalogue's facet menus and pills, worked out from the published counts
// and selection so that the filter bar only shows them. Pure; main thread (they read the
// string tables).
namespace CatalogFacetTexts {

// "catalog.facet.option %@ %lld" with the title and the count; the bare title without a
// count (before the first refilter).
QString optionText(const QString& title, std::optional<int> count);

// A train item's name: the option's title ("iOS 18", "18") with fewer than two OS labels,
// otherwise "18 — iOS, tvOS".
QString trainItemName(const CatalogTrainOption& option);
// The item for every train: "catalog.facet.train.any" with the sum of all train counts.
QString anyTrainItemText(const QList<CatalogTrainOption>& trains);
// The train pill's value: the title of the selected train's option, the bare number when
// no option has it; none without a selected train.
std::optional<QString> trainPillValue(const QList<CatalogTrainOption>& trains, std::optional<qint64> selected);

// The pill's symbol for the selected library and signing options.
QString librarySymbol(CatalogLibraryFacet facet);
QString signingSymbol(CatalogSigningFacet facet);

// "title" at the default, "title: value" otherwise.
QString pillLabel(const QString& title, const std::optional<QString>& value);

} // namespace CatalogFacetTexts
