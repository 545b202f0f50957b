#pragma once

#include "Support/Json/Date.h"

#include <exception>

// When a failed download attempt is tried again, and after how long. Transient network
// failures (time-outs, unreachable or lost connections, a missing network), the catalogue
// side's own time-out and lost connection, server errors that pass (408, 429, 500, 502,
// 503, 504) and rate limits that lift within two minutes are retried; everything else
// (a missing file, a failed verification, staging and commit failures, our own
// cancellation) is final. Pure.
struct DownloadRetryPolicy
{
    // A rate limit that lifts later than this many seconds from now is not waited for.
    static constexpr double maximumRateLimitWait = 120;
    // The plain delay never exceeds this many seconds.
    static constexpr double maximumBaseDelay = 16;

    // Whether the attempt numbered `attempt` that failed with `error` is tried again.
    static bool shouldRetryDownload(const std::exception_ptr& error, int attempt, int limit, const Date& now);
    // Whether `error` interrupted a transfer that can be continued later (a transient
    // network or server failure, whatever the attempt): its partial file is worth keeping.
    static bool isInterruption(const std::exception_ptr& error);
    // Seconds to wait before the attempt numbered `attempt`: min(2^attempt, 16), raised to the
    // whole seconds until a rate limit lifts.
    static double downloadRetryDelay(const std::exception_ptr& error, int attempt, const Date& now);
};
