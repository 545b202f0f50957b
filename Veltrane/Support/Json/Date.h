#pragma once

#include <QDateTime>

#include <compare>

// A point in time as seconds since 2001-01-01T00:00:00Z, kept as a double so that the
// dates in our files read back bit for bit as they were written.
struct Date {
    double secondsSinceReferenceDate = 0;

    // Seconds from the Unix epoch to 2001-01-01T00:00:00Z.
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    static Date now();
    static Date fromDateTime(const QDateTime& dateTime);
    static constexpr Date fromUnixSeconds(double seconds) { return Date{seconds - referenceDateUnixSeconds}; }

    // UTC, to the millisecond; an invalid QDateTime when the value is not finite or out of range.
    QDateTime toDateTime() const;
    constexpr double unixSeconds() const { return secondsSinceReferenceDate + referenceDateUnixSeconds; }
    constexpr Date addingSeconds(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;
    friend constexpr bool operator==(const Date&, const Date&) = default;
};
