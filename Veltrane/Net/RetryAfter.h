#pragma once

#include "Support/Json/Date.h"

#include <QString>

#include <optional>

// The "Retry-After" header of a refusal (429, 503). Plain functions, safe on any thread.
class RetryAfter
{
public:
    // The pause the value asks for, in seconds from `now`: delta-seconds (ASCII digits
    // only), or an HTTP date (HttpDate) giving 0 for a date not after `now`. White space
    // runs count as one space. None for an absent, empty or unusable value.
    static std::optional<double> delay(const std::optional<QString>& value, Date now);
};
