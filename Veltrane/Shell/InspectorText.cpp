/*
 * Turns optional catalogue and AppleDB texts into values the inspector can show, answering none
 * for whatever fails a check.
 */
#include "Shell/InspectorText.h"

#include "Model/FirmwareDateCache.h"
#include "Support/L10n/L10n.h"

#include <QLocale>

namespace InspectorText {

std::optional<QString> releaseDate(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<Date> date = FirmwareDateCache::shared().date(*text);
    if (!date)
        return std::nullopt;
    // The local day can differ from the UTC one: 23:30 UTC on Mar 10 shows as Mar 11 at UTC+1.
    const QDateTime local = date->toDateTime().toLocalTime();
    if (!local.isValid())
        return std::nullopt;
    const QString language = L10n::currentLanguage();
    const QLocale locale(language);
    return locale.toString(
        local.date(), language == QLatin1String("it") ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy"));
}

std::optional<QUrl> notesLink(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    // A bare word such as "notes" parses as a valid relative URL, so the host check is what turns
    // it away.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

} // namespace InspectorText
