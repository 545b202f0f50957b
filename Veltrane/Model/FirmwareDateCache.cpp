#include "Model/FirmwareDateCache.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

FirmwareDateCache& FirmwareDateCache::shared()
{
    static FirmwareDateCache instance;
    return instance;
}

std::optional<Date> FirmwareDateCache::date(const QString& text)
{
    std::lock_guard guard(m_lock);
    if (!m_values.isEmpty()) {
        const auto found = m_values.constFind(text);
        if (found != m_values.constEnd())
            return *found;
    }
    const std::optional<Date> parsed = parse(text);
    if (!parsed)
        return std::nullopt;
    if (m_values.size() >= maximumEntries) {
        // Emptied in one step; erasing (unlike clear()) keeps the table's storage.
        m_values.removeIf([](const auto&) { return true; });
    }
    m_values.insert(text, *parsed);
    return parsed;
}

qsizetype FirmwareDateCache::cachedCount() const
{
    std::lock_guard guard(m_lock);
    return m_values.size();
}

std::optional<Date> FirmwareDateCache::parse(const QString& text)
{
    // QDateTime's ISO reader also takes a date alone, a space for "T" and a missing zone,
    // so the shape is checked first. The pattern ends in "\z", not "$": "$" would also
    // match before a final line break and let "…Z\n" through.
    static const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|[+-]\d{2}:\d{2})\z)"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const QDate day(match.capturedView(1).toInt(), match.capturedView(2).toInt(),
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

    double seconds = double(moment.toSecsSinceEpoch());
    const QStringView fraction = match.capturedView(7);
    if (!fraction.isEmpty()) {
        // Digits after the point as a fraction of a second; more than nine digits add
        // nothing a date can hold.
        const QString digits = fraction.left(9).toString();
        seconds += digits.toDouble() / std::pow(10.0, digits.size());
    }
    return Date::fromUnixSeconds(seconds);
}
