/*
 * Turns the text of an HTTP date into a UTC date and time, or nothing when no accepted form fits.
 * The parser tries three anchored patterns in turn, and each match passes through the same
 * helpers: weekday check, month lookup, zone offset, then range checks as the date is built. A
 * failure at any of these steps falls through to the next pattern rather than ending the parse.
 * The caller's current time matters only for two-digit years.
 */
#include "Net/HttpDate.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

namespace {

const QStringList& shortMonthNames()
{
    static const QStringList names = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
    return names;
}

// Only tells whether the word is a weekday name, in any letter case; it is not compared with the
// date itself.
bool isWeekdayName(const QString& text, bool full)
{
    static const QStringList shortNames = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    static const QStringList fullNames = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    return (full ? fullNames : shortNames).contains(text.toLower());
}

int monthNumber(const QString& text)
{
    return int(shortMonthNames().indexOf(text.toLower())) + 1; // 0 when unknown
}

// Offset east of UTC in seconds for the zone names an HTTP date may carry.
std::optional<int> zoneOffset(const QString& zone)
{
    const QString upper = zone.toUpper();
    if (upper == QLatin1String("GMT") || upper == QLatin1String("UTC") || upper == QLatin1String("UT")
        || upper == QLatin1String("Z"))
        return 0;
    // Matched against the upper-cased text, with an optional prefix and colon: "gmt+01:30" gives
    // 3600 + 1800 = 5400, "-0500" gives -18000. Other names, such as "EST", give no offset, so the
    // form is refused.
    static const QRegularExpression numeric(QStringLiteral("^(?:GMT|UTC)?([+-])(\\d{2}):?(\\d{2})$"));
    const QRegularExpressionMatch match = numeric.match(upper);
    if (!match.hasMatch())
        return std::nullopt;
    const int seconds = match.captured(2).toInt() * 3600 + match.captured(3).toInt() * 60;
    return match.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

std::optional<QDateTime> makeDate(int year, int month, int day, int hour, int minute, int second, int offset)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // QDate and QTime do the range checks, so 30 February or a second of 60 yields nothing.
    if (month == 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    // The offset is east of UTC, so it is subtracted: 12:00 at +0100 (3600) becomes 11:00 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

// A two-digit year read in the window of 80 years before to 20 years after `now`.
int expandTwoDigitYear(int twoDigits, const QDateTime& now)
{
    const int start = now.date().year() - 80;
    // With now in 2024, start is 1944: 94 gives 1994 and stays, while 43 gives 1943, before start,
    // and becomes 2043.
    int year = (start / 100) * 100 + twoDigits;
    if (year < start)
        year += 100;
    return year;
}

} // namespace

std::optional<QDateTime> HttpDate::parse(const QString& text, Date now)
{
    // 1. "EEE, dd MMM yyyy HH:mm:ss zzz"
    static const QRegularExpression preferred(
        QStringLiteral("^([A-Za-z]{3}), (\\d{1,2}) ([A-Za-z]{3}) (\\d{4}) (\\d{1,2}):(\\d{2}):(\\d{2}) (\\S+)$"));
    // 2. "EEEE, dd-MMM-yy HH:mm:ss zzz"
    static const QRegularExpression obsolete(
        QStringLiteral("^([A-Za-z]+), (\\d{1,2})-([A-Za-z]{3})-(\\d{2}) (\\d{1,2}):(\\d{2}):(\\d{2}) (\\S+)$"));
    // 3. "EEE MMM d HH:mm:ss yyyy"
    static const QRegularExpression asctime(
        QStringLiteral("^([A-Za-z]{3}) ([A-Za-z]{3}) (\\d{1,2}) (\\d{1,2}):(\\d{2}):(\\d{2}) (\\d{4})$"));

    QRegularExpressionMatch m = preferred.match(text);
    if (m.hasMatch() && isWeekdayName(m.captured(1), false)) {
        if (const std::optional<int> offset = zoneOffset(m.captured(8))) {
            if (auto date = makeDate(m.captured(4).toInt(), monthNumber(m.captured(3)), m.captured(2).toInt(),
                                     m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt(), *offset))
                return date;
        }
    }
    m = obsolete.match(text);
    // This form needs the weekday in full: "Sunday" passes, "Sun" does not.
    if (m.hasMatch() && isWeekdayName(m.captured(1), true)) {
        if (const std::optional<int> offset = zoneOffset(m.captured(8))) {
            const int year = expandTwoDigitYear(m.captured(4).toInt(), now.toDateTime());
            if (auto date = makeDate(year, monthNumber(m.captured(3)), m.captured(2).toInt(), m.captured(5).toInt(),
                                     m.captured(6).toInt(), m.captured(7).toInt(), *offset))
                return date;
        }
    }
    m = asctime.match(text);
    if (m.hasMatch() && isWeekdayName(m.captured(1), false)) {
        // This form carries no zone, so its time is taken as UTC; the year comes last, in group 7.
        if (auto date = makeDate(m.captured(7).toInt(), monthNumber(m.captured(2)), m.captured(3).toInt(),
                                 m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), 0))
            return date;
    }
    return std::nullopt;
}
