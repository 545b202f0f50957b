/*
 * Looks up localised texts by count, trying the singular entry for exactly one and otherwise using
 * the plain key.
 */
#include "Support/L10n/Plural.h"

#include "Support/L10n/Localizer.h"

namespace L10n {

QString plural(const QString& key, qint64 count, const QVariantList& arguments)
{
    if (count == 1) {
        // An absent singular falls through to the lookup below.
        if (std::optional<QString> singular =
                Localizer::shared().textIfPresent(key + QStringLiteral("#one"), arguments))
            return *std::move(singular);
    }
    return Localizer::shared().text(key, arguments);
}

QString countText(const QString& key, qint64 count)
{
    return plural(key, count, {count});
}

} // namespace L10n
