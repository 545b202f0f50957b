/*
 * Sorts a failed download's exception into retry or give up, and works out the wait before the
 * next attempt. Each public function rethrows the stored pointer and catches by type, because an
 * exception_ptr can't be inspected directly. No state is kept, so the caller supplies the attempt
 * number and the current time.
 */
#include "Transfers/DownloadRetryPolicy.h"

#include "Model/IPSWError.h"
#include "Net/URLLoadingError.h"

#include <algorithm>
#include <cmath>

namespace {

bool isTransient(URLLoadingError::Code code)
{
    using Code = URLLoadingError::Code;
    switch (code) {
    case Code::timedOut:
    case Code::cannotFindHost:
    case Code::cannotConnectToHost:
    case Code::networkConnectionLost:
    case Code::dnsLookupFailed:
    case Code::notConnectedToInternet:
    case Code::resourceUnavailable: return true;
    default: return false;
    }
}

bool isTransient(qint64 statusCode)
{
    switch (statusCode) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504: return true;
    default: return false;
    }
}

} // namespace

bool DownloadRetryPolicy::shouldRetryDownload(const std::exception_ptr& error, int attempt, int limit, const Date& now)
{
    // With a limit of 3, attempt 3 may still be retried and attempt 4 may not.
    if (attempt > limit || !error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const URLLoadingError& loading) {
        return isTransient(loading.code());
    } catch (const IPSWError& failure) {
        switch (failure.kind()) {
        case IPSWError::Kind::rateLimited: {
            const auto& retryAfter = failure.rateLimited()->retryAfter;
            // Without a lift time the download is retried on the plain delay. A limit lifting in
            // 120 seconds passes, one lifting in 121 doesn't.
            return !retryAfter
                || retryAfter->secondsSinceReferenceDate - now.secondsSinceReferenceDate <= maximumRateLimitWait;
        }
        case IPSWError::Kind::httpError: return isTransient(failure.httpError()->statusCode);
        // The catalogue side's time-out and lost connection are the same causes as -1001
        // and -1005 on the transfer side.
        case IPSWError::Kind::networkTimeout:
        case IPSWError::Kind::connectionLost: return true;
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

bool DownloadRetryPolicy::isInterruption(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const URLLoadingError& loading) {
        return isTransient(loading.code());
    } catch (const IPSWError& failure) {
        switch (failure.kind()) {
        // The lift time doesn't matter here: a limit lifting in ten minutes isn't retried, yet
        // still counts as an interruption.
        case IPSWError::Kind::rateLimited:
        case IPSWError::Kind::networkTimeout:
        case IPSWError::Kind::connectionLost: return true;
        case IPSWError::Kind::httpError: return isTransient(failure.httpError()->statusCode);
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

double DownloadRetryPolicy::downloadRetryDelay(const std::exception_ptr& error, int attempt, const Date& now)
{
    // Attempt 0 gives 1 second and attempt 3 gives 8; from attempt 4 on the cap holds, even where
    // the power overflows to infinity.
    const double base = std::min(std::pow(2.0, double(std::max(attempt, 0))), maximumBaseDelay);
    if (!error)
        return base;
    try {
        std::rethrow_exception(error);
    } catch (const IPSWError& failure) {
        if (const IPSWError::RateLimited* limited = failure.rateLimited(); limited && limited->retryAfter) {
            const double wait =
                std::ceil(limited->retryAfter->secondsSinceReferenceDate - now.secondsSinceReferenceDate);
            // Attempt 2 with 30.2 seconds left waits 31 instead of 4; a lift time already past
            // leaves the base delay.
            return std::isfinite(wait) ? std::max(base, wait) : base;
        }
    } catch (...) {
    }
    return base;
}
