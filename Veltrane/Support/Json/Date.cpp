#include "Support/Json/Date.h"

#include <QTimeZone>

#include <chrono>
#include <cmath>

namespace {
constexpr qint64 referenceDateUnixMilliseconds = 978307200000LL;
}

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
