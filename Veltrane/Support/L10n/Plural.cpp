#include "Support/L10n/Plural.h"

#include "Support/L10n/StringFormat.h"

namespace L10n {

QString plural(const QString& key, qint64 count, const QVariantList& arguments)
{
    if (count == 1 && !keyEchoMode()) {
        const QString singular = key + QStringLiteral("#one");
        const QString text = Localizer::shared().text(singular, arguments);
        // A key the tables lack comes back as itself.
        if (text != StringFormat::fill(singular, arguments))
            return text;
    }
    return Localizer::shared().text(key, arguments);
}

} // namespace L10n
