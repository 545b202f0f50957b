/*
 * Turns refused requests into a pause end that checkPaused() compares with the clock.
 * recordRefusal() works out the end under the lock, then copies it to the attached store, where
 * persistIn() finds it in a later process. The refusal count sets the pause length only when no
 * usable Retry-After came.
 */
#include "Catalogue/RateLimitBackoff.h"

#include "Model/IPSWError.h"
#include "Net/RetryAfter.h"
#include "Platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

RateLimitBackoff::RateLimitBackoff(Now now) : m_now(std::move(now)) {}

void RateLimitBackoff::checkPaused() const
{
    const Date current = m_now();
    std::optional<Date> end;
    {
        const std::lock_guard locked(m_lock);
        end = m_pausedUntil;
    }
    // An end equal to the current time counts as over.
    if (end && *end > current)
        throw IPSWError::rateLimited(end);
}

Date RateLimitBackoff::recordRefusal(const std::optional<QString>& retryAfter, Date now)
{
    Date end;
    UserDefaults* store = nullptr;
    {
        const std::lock_guard locked(m_lock);
        end = recordRefusalLocked(retryAfter, now);
        store = m_store;
    }
    // Written after the lock is released: the store does its own locking and file work.
    if (store)
        store->setValue(QString::fromLatin1(storeKey), end.secondsSinceReferenceDate);
    return end;
}

Date RateLimitBackoff::recordRefusalLocked(const std::optional<QString>& retryAfter, Date now)
{
    const Date oldEnd = m_pausedUntil.value_or(Date{-std::numeric_limits<double>::infinity()});
    // Requests refused during one pause raise the count once: with the end at 100, a refusal at 90
    // leaves it alone, one at 100 raises it.
    if (oldEnd <= now)
        ++m_consecutiveRefusals;
    double pause = 0;
    if (const std::optional<double> delay = RetryAfter::delay(retryAfter, now)) {
        // With the default policy a delay of 0 becomes 1 s and 7200 becomes 3600 s.
        pause = std::min(std::max(1.0, *delay), m_policy.maximumRetryAfter);
    } else {
        // Count 1 gives 30 s, 5 gives 480, 6 gives 960 cut to 600. The count can be 0 here, after
        // a restored pause or a success during one; the clamp then uses exponent 0.
        const int exponent = std::clamp(m_consecutiveRefusals - 1, 0, 16);
        pause = std::min(m_policy.initialDelay * std::pow(2.0, exponent), m_policy.maximumDelay);
    }
    const Date candidate = now.addingSeconds(pause);
    m_pausedUntil = m_pausedUntil ? std::max(candidate, *m_pausedUntil) : candidate;
    return *m_pausedUntil;
}

void RateLimitBackoff::persistIn(UserDefaults& defaults)
{
    const Date current = m_now();
    const std::optional<double> stored = defaults.doubleValue(QString::fromLatin1(storeKey));
    const std::lock_guard locked(m_lock);
    m_store = &defaults;
    // NaN would pass the comparison, so it is ruled out first.
    if (!stored || !std::isfinite(*stored) || *stored <= current.secondsSinceReferenceDate)
        return;
    const Date end{std::min(*stored, current.secondsSinceReferenceDate + m_policy.maximumRetryAfter)};
    if (!m_pausedUntil || end > *m_pausedUntil)
        m_pausedUntil = end;
}

void RateLimitBackoff::recordSuccess()
{
    const std::lock_guard locked(m_lock);
    m_consecutiveRefusals = 0;
}

std::optional<Date> RateLimitBackoff::pausedUntil() const
{
    const std::lock_guard locked(m_lock);
    return m_pausedUntil;
}

int RateLimitBackoff::consecutiveRefusals() const
{
    const std::lock_guard locked(m_lock);
    return m_consecutiveRefusals;
}

QString RateLimitBackoff::resumeTimeText(Date resume, Date now)
{
    // The rate-limit error's description formats the same text; IPSWError holds the one copy.
    return IPSWError::resumeTimeText(resume.toDateTime(), now.toDateTime());
}
