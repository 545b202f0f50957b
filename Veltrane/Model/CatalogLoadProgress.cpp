/*
 * Gives each phase its title from the key table and, when there is something to count, the
 * localised unit text.
 */
#include "Model/CatalogLoadProgress.h"

QString CatalogLoadProgress::titleKey(Phase phase)
{
    return TitleKeys::key(phase);
}

QString CatalogLoadProgress::title(Phase phase)
{
    return TitleKeys::title(phase);
}

std::optional<QString> CatalogLoadProgress::unitsText() const
{
    if (unitsTotal < 1)
        return std::nullopt;
    return L10n::tr(QStringLiteral("catalog.loading.units %lld %lld"), unitsCompleted, unitsTotal);
}
