/*
 * Folds white space, then reads the value as a number of seconds or else as a date measured
 * against the caller's `now`.
 */
#include "Net/RetryAfter.h"

#include "Net/HttpDate.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

std::optional<double> RetryAfter::delay(const std::optional<QString>& value, Date now)
{
    if (!value)
        return std::nullopt;
    const QString text =
        value
            ->split(QRegularExpression(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption),
                    Qt::SkipEmptyParts)
            .join(QLatin1Char(' '));
    if (text.isEmpty())
        return std::nullopt;
    const bool allDigits = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (allDigits) {
        bool ok = false;
        const double seconds = text.toDouble(&ok);
        // A digit run too large for a double is refused, so no caller gets an infinite pause.
        if (!ok || !std::isfinite(seconds))
            return std::nullopt;
        return seconds;
    }
    const std::optional<QDateTime> date = HttpDate::parse(text, now);
    if (!date)
        return std::nullopt;
    const double seconds = Date::fromDateTime(*date).secondsSinceReferenceDate - now.secondsSinceReferenceDate;
    // A date 30 seconds before `now` gives -30, raised to 0.
    return std::max(0.0, seconds);
}
