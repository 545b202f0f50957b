#include "Support/Json/Date.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>
#include <cmath>

namespace {
constexpr qint64 referenceDateUnixMilliseconds = 978307200000LL;

// The moments the text form can hold: years 0000 to 9999 in UTC, whole seconds.
constexpr double earliestTextUnixSeconds = -62167219200.0; // 0000-01-01T00:00:00Z
constexpr double latestTextUnixSeconds = 253402300799.0;   // 9999-12-31T23:59:59Z

// Qt counts years without a year 0: its year -1 is the year 0000 of ISO 8601.
int qtYearOf(int year)
{
    return year > 0 ? year : year - 1;
}
int isoYearOf(int year)
{
    return year > 0 ? year : year + 1;
}
} // namespace

Date Date::now()
{
    // The system clock keeps sub-millisecond precision, which QDateTime would drop.
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    return Date{double(micros - referenceDateUnixMilliseconds * 1000) / 1e6};
}

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return Date{double(dateTime.toMSecsSinceEpoch() - referenceDateUnixMilliseconds) / 1000.0};
}

QDateTime Date::toDateTime() const
{
    const double millis = std::round(secondsSinceReferenceDate * 1000.0);
    // About ±290 million years either way; beyond that the milliseconds do not fit.
    constexpr double limit = 9.0e18;
    if (!std::isfinite(millis) || std::fabs(millis) > limit)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(millis) + referenceDateUnixMilliseconds, QTimeZone::utc());
}

std::optional<Date> Date::fromISO8601(QStringView text, Fraction fractionalSeconds)
{
    // QDateTime's ISO reader also takes a date alone, a space for "T" and a missing zone,
    // so the shape is checked first. The pattern ends in "\z", not "$": "$" would also
    // match before a final line break and let "…Z\n" through.
    static const QRegularExpression shape(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|[+-]\d{2}:\d{2})\z)"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    if (fractionalSeconds == Fraction::refused && match.capturedLength(7) > 0)
        return std::nullopt;

    const QDate day(qtYearOf(match.capturedView(1).toInt()), match.capturedView(2).toInt(),
                    match.capturedView(3).toInt());
    const int hour = match.capturedView(4).toInt();
    const int minute = match.capturedView(5).toInt();
    const int second = match.capturedView(6).toInt();
    if (!day.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    const QTime time(hour, minute, second);
    QDateTime moment(day, time, Qt::UTC);

    // Zone: the local wall time minus the offset is UTC.
    const QStringView zone = match.capturedView(8);
    if (zone != u"Z") {
        const int zoneHours = zone.mid(1, 2).toInt();
        const int zoneMinutes = zone.mid(4, 2).toInt();
        if (zoneHours > 23 || zoneMinutes > 59)
            return std::nullopt;
        const int offset = (zoneHours * 3600 + zoneMinutes * 60) * (zone.front() == u'-' ? -1 : 1);
        moment = moment.addSecs(-offset);
    }

    // What the text form cannot write back is refused: a zone can carry a date in the
    // year 9999 or 0000 past the last or first moment in UTC.
    const qint64 utcSeconds = moment.toSecsSinceEpoch();
    if (double(utcSeconds) < earliestTextUnixSeconds || double(utcSeconds) > latestTextUnixSeconds)
        return std::nullopt;
    double seconds = double(utcSeconds);
    const QStringView fraction = match.capturedView(7);
    if (!fraction.isEmpty()) {
        // Digits after the point as a fraction of a second; more than nine digits add
        // nothing a date can hold.
        const QString digits = fraction.left(9).toString();
        seconds += digits.toDouble() / std::pow(10.0, digits.size());
    }
    return fromUnixSeconds(seconds);
}

std::optional<QString> Date::iso8601Text() const
{
    const double seconds = std::floor(unixSeconds());
    if (!std::isfinite(seconds) || seconds < earliestTextUnixSeconds || seconds > latestTextUnixSeconds)
        return std::nullopt;
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::utc());
    const QDate day = moment.date();
    const QTime time = moment.time();
    // Written field by field: Qt's own format would write the year 0000 as "-0001".
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(isoYearOf(day.year()), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}
