#pragma once

#include "Support/Json/Date.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The pause a catalogue client keeps after the service refused it (status 429 or 503):
// until `pausedUntil` every request is refused locally. A "Retry-After" header is honoured
// (1 s to 1 hour); without one the pause grows 30, 60, 120, ... up to 600 s with every
// refusal in a row. An accepted response resets the series but not a running pause.
// One object is shared by all requests of a client; safe on any thread. The lock guards
// only the two fields: the clock is read before it is taken and errors are thrown after
// it is released.
class UserDefaults;

class RateLimitBackoff
{
public:
    struct Policy
    {
        double initialDelay = 30;        // seconds, first pause without a usable Retry-After
        double maximumDelay = 600;       // longest pause computed without Retry-After
        double maximumRetryAfter = 3600; // longest pause taken from a Retry-After header
    };

    using Now = std::function<Date()>;

    // `now` is the clock (the live one returns Date::now()).
    explicit RateLimitBackoff(Now now = &Date::now);
    RateLimitBackoff(const RateLimitBackoff&) = delete;
    RateLimitBackoff& operator=(const RateLimitBackoff&) = delete;

    const Policy& policy() const { return m_policy; }
    Date now() const { return m_now(); }

    // Throws IPSWError::rateLimited(pause end) while the clock is before the pause end.
    void checkPaused() const;

    // Records one refusal with the reply's "Retry-After" value (none when absent) at `now`
    // and returns the pause end, which never moves earlier. A refusal while a pause is
    // active does not advance the exponential series.
    Date recordRefusal(const std::optional<QString>& retryAfter, Date now);

    // An accepted response: the refusal count goes back to 0; the pause end stays.
    void recordSuccess();

    // Keeps the pause end in `defaults` under `storeKey`, so that the next process honours
    // a pause this one was given: a stored end still ahead is taken at once (at most
    // maximumRetryAfter from now; the stored value is outside input), and every later end
    // is written. `defaults` must outlive this object.
    void persistIn(UserDefaults& defaults);
    static constexpr const char* storeKey = "catalogueRateLimitedUntil";

    std::optional<Date> pausedUntil() const;
    int consecutiveRefusals() const;

    // The end of a pause as shown to the user: the short time alone on the same calendar
    // day as `now`, otherwise the abbreviated date followed by the short time.
    static QString resumeTimeText(Date resume, Date now);

private:
    Date recordRefusalLocked(const std::optional<QString>& retryAfter, Date now);

    Policy m_policy;
    Now m_now;
    mutable std::mutex m_lock;
    std::optional<Date> m_pausedUntil;
    int m_consecutiveRefusals = 0;
    UserDefaults* m_store = nullptr;
};
