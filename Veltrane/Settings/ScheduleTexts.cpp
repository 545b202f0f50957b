/*
 * Turns the schedule's plain values into text and works out when the next run falls. nextRunDate
 * finds the moment by trying one day after another, and nextRunDescription takes such a moment and
 * words it relative to now. Both work on the calendar and time zone of the `now` they are given,
 * so the same `now` should go to both. Nothing is kept between calls.
 */
#include "Settings/ScheduleTexts.h"

#include "Support/L10n/L10n.h"

#include <QList>
#include <QTimeZone>

#include <algorithm>

namespace {

// Pads both numbers to two digits, so 6 and 5 give "06:05" in every locale, unlike the next-run
// texts, which use the locale's short time.
QString timeText(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

// A medium date as the system's date formatter writes it: the day, the abbreviated month
// and the year, in the locale's order where it is one of the usual three.
QString mediumDate(const QDate& date, const QLocale& locale)
{
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // Only the order of the first d, M and y counts: "M/d/yy" has them at 2, 0 and 4 and gives
    // "MMM d, yyyy", while "dd.MM.yy" keeps the day-first default. A letter that is missing gives
    // -1, which the checks below must not take for an early position.
    const qsizetype day = shortFormat.indexOf(QLatin1Char('d'));
    const qsizetype month = shortFormat.indexOf(QLatin1Char('M'));
    const qsizetype year = shortFormat.indexOf(QLatin1Char('y'));
    QString format = QStringLiteral("d MMM yyyy");
    if (year >= 0 && year < month && month < day)
        format = QStringLiteral("yyyy MMM d");
    else if (month >= 0 && month < day)
        format = QStringLiteral("MMM d, yyyy");
    return locale.toString(date, format);
}

// The date and time in the time zone of `like`.
QDateTime inZoneOf(const QDate& date, const QTime& time, const QDateTime& like)
{
    // A named zone and a fixed offset need their zone or seconds passed along; the spec alone
    // describes only local time and UTC.
    switch (like.timeSpec()) {
    case Qt::TimeZone: return QDateTime(date, time, like.timeZone());
    case Qt::OffsetFromUTC: return QDateTime(date, time, Qt::OffsetFromUTC, like.offsetFromUtc());
    default: return QDateTime(date, time, like.timeSpec());
    }
}

// The same instant in the time zone of `like`.
QDateTime convertedToZoneOf(const QDateTime& instant, const QDateTime& like)
{
    switch (like.timeSpec()) {
    case Qt::TimeZone: return instant.toTimeZone(like.timeZone());
    case Qt::OffsetFromUTC: return instant.toOffsetFromUtc(like.offsetFromUtc());
    default: return instant.toTimeSpec(like.timeSpec());
    }
}

} // namespace

namespace ScheduleTexts {

QString summary(bool enabled, int hour, int minute, const QSet<int>& days, const QStringList& shortNames)
{
    if (!enabled)
        return L10n::tr(QStringLiteral("schedule.disabled"));
    const QString time = timeText(hour, minute);
    if (days.isEmpty())
        return L10n::tr(QStringLiteral("schedule.every_day %@"), time);
    // A QSet has no defined order, so the days are sorted to keep the text the same from call to
    // call.
    QList<int> ordered(days.begin(), days.end());
    std::sort(ordered.begin(), ordered.end());
    QStringList names;
    for (const int day : ordered) {
        // value() gives an empty string when `shortNames` is too short, where an index operator
        // would read out of range.
        if (day >= 1 && day <= 7)
            names.append(shortNames.value(day - 1));
    }
    return L10n::tr(QStringLiteral("schedule.days %@ %@"), names.join(QStringLiteral(", ")), time);
}

int weekday(const QDate& date)
{
    // Qt counts Monday as 1 and Sunday as 7: Sunday becomes 7 % 7 + 1 = 1, Monday 2 and Saturday
    // 7. An invalid date has day 0 and would pass for Sunday, so callers check validity first.
    return date.dayOfWeek() % 7 + 1;
}

std::optional<QDateTime> nextRunDate(bool enabled, int hour, int minute, const QSet<int>& days, const QDateTime& now)
{
    if (!enabled || !now.isValid())
        return std::nullopt;
    // An hour or minute out of range, such as 24:00, makes the time invalid and ends the search
    // before it starts.
    const QTime time(hour, minute, 0);
    if (!time.isValid())
        return std::nullopt;
    // Eight days, not seven: with only Monday allowed and now Monday 10:00, a 06:05 run has passed
    // today and is found at k = 7, the next Monday.
    for (int k = 0; k <= 7; ++k) {
        const QDate day = now.date().addDays(k);
        if (!day.isValid())
            continue;
        const QDateTime candidate = inZoneOf(day, time, now);
        // A time the clocks skip that day (a daylight-saving gap) is not formed.
        if (!candidate.isValid() || candidate.date() != day || candidate.time() != time)
            continue;
        // Strictly later than now, so at exactly 06:05:00 a 06:05 schedule already points to the
        // next allowed day.
        if ((days.isEmpty() || days.contains(weekday(day))) && candidate > now)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> nextRunDescription(const std::optional<QDateTime>& next, const QDateTime& now,
                                          const QLocale& locale)
{
    if (!next)
        return std::nullopt;
    // Both dates must be on the same calendar before they are compared: 23:30 UTC seen from a
    // `now` at +02:00 is 01:30 on the following day, which can turn today into tomorrow.
    const QDateTime local = convertedToZoneOf(*next, now);
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date() == now.date())
        return L10n::tr(QStringLiteral("schedule.next_run.today %@"), time);
    if (local.date() == now.date().addDays(1))
        return L10n::tr(QStringLiteral("schedule.next_run.tomorrow %@"), time);
    return L10n::tr(QStringLiteral("schedule.next_run.date %@"),
                    mediumDate(local.date(), locale) + QStringLiteral(", ") + time);
}

QString launchAgentStatus(bool installed, bool loaded, const std::optional<QString>& error)
{
    // The order sets the priority: an error hides the loaded state, and loaded hides installed. An
    // empty error text counts as no error.
    if (error && !error->isEmpty())
        return L10n::tr(QStringLiteral("settings.schedule.agent.error %@"), *error);
    if (loaded)
        return L10n::tr(QStringLiteral("settings.schedule.agent.loaded"));
    if (installed)
        return L10n::tr(QStringLiteral("settings.schedule.agent.installed"));
    return L10n::tr(QStringLiteral("settings.schedule.agent.missing"));
}

std::optional<QString> reportSummary(const std::optional<AutoLaunchReport>& report)
{
    if (!report)
        return std::nullopt;
    // The counts fill the four placeholders by position, so their order here has to match the
    // translated text.
    return L10n::tr(QStringLiteral("settings.schedule.report.summary %lld %lld %lld %lld"), report->checkedCount,
                    report->downloadedCount, report->skippedCount, report->failedCount);
}

} // namespace ScheduleTexts
