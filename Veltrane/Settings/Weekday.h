#pragma once

#include <QHashFunctions>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// A day of the unattended-run schedule. The raw value is an integer, Sunday first; it is
// what the settings store and what the launch agent's calendar entries use.
enum class Weekday { sunday = 1, monday, tuesday, wednesday, thursday, friday, saturday };

inline size_t qHash(Weekday day, size_t seed = 0) noexcept
{
    return qHash(int(day), seed);
}

namespace Weekdays {

// Sunday to Saturday.
QList<Weekday> allCases();

int rawValue(Weekday day);
// The day of a raw value; none outside 1 ... 7.
std::optional<Weekday> fromRawValue(qint64 value);

// The user's short day names, Sunday first, each capitalised (first letter of every word
// upper case, the rest lower case): "Sun", "Mon", ... or, in German, "So.", "Mo.", ...
// Taken from the default locale the first time anyone asks and then kept for the life of
// the process, so a locale change while running leaves the first names in place. The
// name of a day is at rawValue(day) - 1. Safe from any thread.
const QStringList& shortSymbols();
QString shortSymbol(Weekday day);

// The same list for the given locale, built afresh.
QStringList shortSymbols(const QLocale& locale);

} // namespace Weekdays
