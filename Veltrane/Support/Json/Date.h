#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

// A point in time as seconds since 2001-01-01T00:00:00Z, kept as a double so that the
// dates in our files read back bit for bit as they were written.
struct Date
{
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

    // Reads "yyyy-MM-ddTHH:mm:ss" with an optional fraction of a second (when
    // `fractionalSeconds` allows it) and a zone ("Z" or "±hh:mm"), exactly: a date alone, a
    // space for "T", a missing zone or anything after it (even a line break) give none.
    // So does a moment that iso8601Text() cannot write (one that a zone moves out of the
    // years 0000 to 9999 in UTC): what this reads, iso8601Text() writes, and reading that
    // text gives the same moment (to the second).
    enum class Fraction { allowed, refused };
    static std::optional<Date> fromISO8601(QStringView text, Fraction fractionalSeconds = Fraction::allowed);
    // "yyyy-MM-ddTHH:mm:ssZ" in UTC (the year 0000 is the year before 0001), the fraction
    // of a second dropped; none outside the years 0000 to 9999 or when the value is not
    // finite.
    std::optional<QString> iso8601Text() const;

    friend constexpr auto operator<=>(const Date&, const Date&) = default;
    friend constexpr bool operator==(const Date&, const Date&) = default;
};
