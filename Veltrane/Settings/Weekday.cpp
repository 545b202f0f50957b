#include "Settings/Weekday.h"

namespace {

// Upper-cases the first letter of every white-space separated word (title case, so
// digraphs such as "ǆ" become "ǅ") and lower-cases everything else, whatever the locale.
QString capitalizedWords(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    QString result;
    result.reserve(text.size());
    bool atWordStart = true;
    for (const uint point : points) {
        char32_t changed = point;
        if (QChar::isSpace(point)) {
            atWordStart = true;
        } else {
            changed = atWordStart ? QChar::toTitleCase(point) : QChar::toLower(point);
            atWordStart = false;
        }
        result.append(QString::fromUcs4(&changed, 1));
    }
    return result;
}

} // namespace

namespace Weekdays {

QList<Weekday> allCases()
{
    return {Weekday::sunday,   Weekday::monday, Weekday::tuesday, Weekday::wednesday,
            Weekday::thursday, Weekday::friday, Weekday::saturday};
}

int rawValue(Weekday day)
{
    return int(day);
}

std::optional<Weekday> fromRawValue(qint64 value)
{
    if (value < 1 || value > 7)
        return std::nullopt;
    return Weekday(int(value));
}

QStringList shortSymbols(const QLocale& locale)
{
    QStringList symbols;
    for (const Weekday day : allCases()) {
        // QLocale numbers the days from Monday = 1 to Sunday = 7.
        const int qtDay = day == Weekday::sunday ? 7 : rawValue(day) - 1;
        symbols.append(capitalizedWords(locale.dayName(qtDay, QLocale::ShortFormat)));
    }
    return symbols;
}

const QStringList& shortSymbols()
{
    // A default-constructed QLocale is the default locale of the moment: the system's
    // unless the application set another one.
    static const QStringList symbols = shortSymbols(QLocale());
    return symbols;
}

QString shortSymbol(Weekday day)
{
    return shortSymbols().value(rawValue(day) - 1);
}

} // namespace Weekdays
