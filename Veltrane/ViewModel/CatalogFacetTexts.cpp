/*
 * Builds the display strings and symbol names for facet options and pills from values passed in,
 * keeping no state of its own. Option texts with a count share one localised format, while a pill
 * joins its title and an optional value that trainPillValue can supply. An absent optional selects
 * the plain form in each case.
 */
#include "ViewModel/CatalogFacetTexts.h"

#include "Support/L10n/L10n.h"

namespace CatalogFacetTexts {

// Tests whether a count is present, not its value, so a count of 0 still goes through the format.
QString optionText(const QString& title, std::optional<int> count)
{
    if (!count)
        return title;
    return L10n::tr(QStringLiteral("catalog.facet.option %@ %lld"), title, qint64(*count));
}

QString trainItemName(const CatalogTrainOption& option)
{
    if (option.osLabels.size() < 2)
        return option.title();
    return QString::number(option.major) + QStringLiteral(" \u2014 ") + option.osLabels.join(QStringLiteral(", "));
}

QString anyTrainItemText(const QList<CatalogTrainOption>& trains)
{
    qint64 total = 0;
    for (const CatalogTrainOption& option : trains)
        total += option.count;
    return L10n::tr(QStringLiteral("catalog.facet.option %@ %lld"), L10n::tr(QStringLiteral("catalog.facet.train.any")),
                    total);
}

// The selection can name a train missing from the list; with trains 17 and 18 and 16 selected, the
// pill reads "16".
std::optional<QString> trainPillValue(const QList<CatalogTrainOption>& trains, std::optional<qint64> selected)
{
    if (!selected)
        return std::nullopt;
    for (const CatalogTrainOption& option : trains) {
        if (option.major == *selected)
            return option.title();
    }
    return QString::number(*selected);
}

// The failed case leaves the switch and shares the final return with values outside the
// enumerators.
QString librarySymbol(CatalogLibraryFacet facet)
{
    switch (facet) {
    case CatalogLibraryFacet::any: return QStringLiteral("tray.full");
    case CatalogLibraryFacet::missing: return QStringLiteral("arrow.down.circle");
    case CatalogLibraryFacet::inLibrary: return QStringLiteral("checkmark.circle.fill");
    case CatalogLibraryFacet::updatable: return QStringLiteral("arrow.up.circle.fill");
    case CatalogLibraryFacet::transferring: return QStringLiteral("arrow.down.circle.dotted");
    case CatalogLibraryFacet::failed: break;
    }
    return QStringLiteral("exclamationmark.triangle.fill");
}

QString signingSymbol(CatalogSigningFacet facet)
{
    switch (facet) {
    case CatalogSigningFacet::any: return QStringLiteral("checkmark.seal");
    case CatalogSigningFacet::isSigned: return QStringLiteral("checkmark.seal.fill");
    case CatalogSigningFacet::isUnsigned: break;
    }
    return QStringLiteral("clock.badge.xmark");
}

// An engaged but empty value still adds the colon.
QString pillLabel(const QString& title, const std::optional<QString>& value)
{
    return value ? title + QStringLiteral(": ") + *value : title;
}

} // namespace CatalogFacetTexts
