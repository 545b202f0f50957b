#pragma once

#include "Support/Json/Date.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The three date forms HTTP headers carry: the preferred "Sun, 06 Nov 1994 08:49:37 GMT",
// the obsolete long "Sunday, 06-Nov-94 08:49:37 GMT" and the C library form
// "Sun Nov 6 08:49:37 1994" (taken as UTC). Fields are separated by exactly one space, so
// fold white space runs first (RetryAfter does). The zone may be GMT, UTC, UT, Z or a
// numeric offset ("+0100", "GMT-01:00"). Plain functions, safe on any thread.
class HttpDate
{
public:
    // The moment in UTC, or none for text in none of the forms or an impossible date. A
    // two-digit year is read in the window of 80 years before to 20 years after `now`.
    static std::optional<QDateTime> parse(const QString& text, Date now);
};
