#include "Catalogue/RateLimitBackoff.h"

#include "Downloads/IPSWError.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QStringList& shortMonthNames()
{
    static const QStringList names = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
    return names;
}

bool isWeekdayName(const QString& text, bool full)
{
    static const QStringList shortNames = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    static const QStringList fullNames = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    return (full ? fullNames : shortNames).contains(text.toLower());
}

int monthNumber(const QString& text)
{
    return int(shortMonthNames().indexOf(text.toLower())) + 1; // 0 when unknown
}

// Offset east of UTC in seconds for the zone names an HTTP date may carry.
std::optional<int> zoneOffset(const QString& zone)
{
    const QString upper = zone.toUpper();
    if (upper == QLatin1String("GMT") || upper == QLatin1String("UTC") || upper == QLatin1String("UT")
        || upper == QLatin1String("Z"))
        return 0;
    static const QRegularExpression numeric(QStringLiteral("^(?:GMT|UTC)?([+-])(\\d{2}):?(\\d{2})$"));
    const QRegularExpressionMatch match = numeric.match(upper);
    if (!match.hasMatch())
        return std::nullopt;
    const int seconds = match.captured(2).toInt() * 3600 + match.captured(3).toInt() * 60;
    return match.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

std::optional<QDateTime> makeDate(int year, int month, int day, int hour, int minute, int second, int offset)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (month == 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

// A two-digit year read in the window of 80 years before to 20 years after `now`.
int expandTwoDigitYear(int twoDigits, const QDateTime& now)
{
    const int start = now.date().year() - 80;
    int year = (start / 100) * 100 + twoDigits;
    if (year < start)
        year += 100;
    return year;
}

std::optional<QDateTime> parseHTTPDate(const QString& text, Date now)
{
    // 1. "EEE, dd MMM yyyy HH:mm:ss zzz"
    static const QRegularExpression preferred(QStringLiteral(
        "^([A-Za-z]{3}), (\\d{1,2}) ([A-Za-z]{3}) (\\d{4}) (\\d{1,2}):(\\d{2}):(\\d{2}) (\\S+)$"));
    // 2. "EEEE, dd-MMM-yy HH:mm:ss zzz"
    static const QRegularExpression obsolete(QStringLiteral(
        "^([A-Za-z]+), (\\d{1,2})-([A-Za-z]{3})-(\\d{2}) (\\d{1,2}):(\\d{2}):(\\d{2}) (\\S+)$"));
    // 3. "EEE MMM d HH:mm:ss yyyy"
    static const QRegularExpression asctime(QStringLiteral(
        "^([A-Za-z]{3}) ([A-Za-z]{3}) (\\d{1,2}) (\\d{1,2}):(\\d{2}):(\\d{2}) (\\d{4})$"));

    QRegularExpressionMatch m = preferred.match(text);
    if (m.hasMatch() && isWeekdayName(m.captured(1), false)) {
        if (const std::optional<int> offset = zoneOffset(m.captured(8))) {
            if (auto date = makeDate(m.captured(4).toInt(), monthNumber(m.captured(3)), m.captured(2).toInt(),
                                     m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt(), *offset))
                return date;
        }
    }
    m = obsolete.match(text);
    if (m.hasMatch() && isWeekdayName(m.captured(1), true)) {
        if (const std::optional<int> offset = zoneOffset(m.captured(8))) {
            const int year = expandTwoDigitYear(m.captured(4).toInt(), now.toDateTime());
            if (auto date = makeDate(year, monthNumber(m.captured(3)), m.captured(2).toInt(), m.captured(5).toInt(),
                                     m.captured(6).toInt(), m.captured(7).toInt(), *offset))
                return date;
        }
    }
    m = asctime.match(text);
    if (m.hasMatch() && isWeekdayName(m.captured(1), false)) {
        if (auto date = makeDate(m.captured(7).toInt(), monthNumber(m.captured(2)), m.captured(3).toInt(),
                                 m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), 0))
            return date;
    }
    return std::nullopt;
}

} // namespace

RateLimitBackoff::RateLimitBackoff(Now now) : m_now(std::move(now)) {}

void RateLimitBackoff::checkPaused() const
{
    const Date current = m_now();
    std::optional<Date> end;
    {
        const std::lock_guard locked(m_lock);
        end = m_pausedUntil;
    }
    if (end && *end > current)
        throw IPSWError::rateLimited(end);
}

Date RateLimitBackoff::recordRefusal(const std::optional<QString>& retryAfter, Date now)
{
    const std::lock_guard locked(m_lock);
    const Date oldEnd = m_pausedUntil.value_or(Date{-std::numeric_limits<double>::infinity()});
    if (oldEnd <= now)
        ++m_consecutiveRefusals;
    double pause = 0;
    if (const std::optional<double> delay = retryAfterDelay(retryAfter, now)) {
        pause = std::min(std::max(1.0, *delay), m_policy.maximumRetryAfter);
    } else {
        const int exponent = std::clamp(m_consecutiveRefusals - 1, 0, 16);
        pause = std::min(m_policy.initialDelay * std::pow(2.0, exponent), m_policy.maximumDelay);
    }
    const Date candidate = now.addingSeconds(pause);
    m_pausedUntil = m_pausedUntil ? std::max(candidate, *m_pausedUntil) : candidate;
    return *m_pausedUntil;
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

std::optional<double> RateLimitBackoff::retryAfterDelay(const std::optional<QString>& value, Date now)
{
    if (!value)
        return std::nullopt;
    const QString text = value->split(QRegularExpression(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption),
                                      Qt::SkipEmptyParts)
                             .join(QLatin1Char(' '));
    if (text.isEmpty())
        return std::nullopt;
    const bool allDigits = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (allDigits) {
        bool ok = false;
        const double seconds = text.toDouble(&ok);
        if (!ok || !std::isfinite(seconds))
            return std::nullopt;
        return seconds;
    }
    const std::optional<QDateTime> date = parseHTTPDate(text, now);
    if (!date)
        return std::nullopt;
    const double seconds = Date::fromDateTime(*date).secondsSinceReferenceDate - now.secondsSinceReferenceDate;
    return std::max(0.0, seconds);
}

QString RateLimitBackoff::resumeTimeText(Date resume, Date now)
{
    // The rate-limit error's description formats the same text; IPSWError holds the one copy.
    return IPSWError::resumeTimeText(resume.toDateTime(), now.toDateTime());
}
