/*
 * Turns the activity log into what its page shows: entries are filtered by scope and search text,
 * grouped into days and given their date and time texts. A scope's raw value is both its readable
 * form and the end of its title key. Grouping and time texts convert the timestamp to the given
 * zone first, so an entry's section matches its clock time only when callers pass the same zone to
 * both.
 */
#include "Workspaces/ActivityTimeline.h"

#include "Support/L10n/L10n.h"

#include <QDateTime>
#include <QMap>

#include <algorithm>

namespace ActivityScopes {

QList<ActivityScope> allCases()
{
    return {ActivityScope::all, ActivityScope::info, ActivityScope::success, ActivityScope::warning,
            ActivityScope::error};
}

QString rawValue(ActivityScope scope)
{
    switch (scope) {
    case ActivityScope::all: return QStringLiteral("all");
    case ActivityScope::info: return QStringLiteral("info");
    case ActivityScope::success: return QStringLiteral("success");
    case ActivityScope::warning: return QStringLiteral("warning");
    case ActivityScope::error: return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("all");
}

std::optional<ActivityScope> fromRawValue(const QString& raw)
{
    // Searching through rawValue keeps the two directions in step, but a new scope is found here
    // only once allCases lists it.
    for (ActivityScope scope : allCases()) {
        if (rawValue(scope) == raw)
            return scope;
    }
    return std::nullopt;
}

QString titleKey(ActivityScope scope)
{
    // The warning scope gives "premium.activity.scope.warning", so changing a raw value also
    // changes the translation key.
    return QStringLiteral("premium.activity.scope.") + rawValue(scope);
}

bool admits(ActivityScope scope, ActivityLogKind kind)
{
    switch (scope) {
    case ActivityScope::all: return true;
    case ActivityScope::info: return kind == ActivityLogKind::info;
    case ActivityScope::success: return kind == ActivityLogKind::success;
    case ActivityScope::warning: return kind == ActivityLogKind::warning;
    case ActivityScope::error: return kind == ActivityLogKind::error;
    }
    return false;
}

} // namespace ActivityScopes

namespace ActivityTimeline {

QList<ActivityLogEntry> filterEntries(const QList<ActivityLogEntry>& log, ActivityScope scope, const QString& search)
{
    QList<ActivityLogEntry> kept;
    for (const ActivityLogEntry& entry : log) {
        if (!ActivityScopes::admits(scope, entry.kind))
            continue;
        // An entry is dropped only when all three fields miss; one without a device identifier can
        // still match by title or message.
        if (!search.isEmpty() && !entry.title.contains(search, Qt::CaseInsensitive)
            && !entry.message.contains(search, Qt::CaseInsensitive)
            && !(entry.deviceIdentifier && entry.deviceIdentifier->contains(search, Qt::CaseInsensitive)))
            continue;
        kept.append(entry);
    }
    return kept;
}

QDate dayOf(const Date& timestamp, const QTimeZone& zone)
{
    const QDateTime moment = timestamp.toDateTime();
    // The null date is a key like any other in daySections, so entries without a valid moment
    // share one section. It sorts before real dates, which puts that section last.
    if (!moment.isValid())
        return QDate();
    // The zone is applied before the date is taken: 23:30 UTC on 17 December is 18 December at
    // UTC+1.
    return moment.toTimeZone(zone).date();
}

QList<ActivityDaySection> daySections(const QList<ActivityLogEntry>& entries, const QTimeZone& zone)
{
    QMap<QDate, QList<ActivityLogEntry>> byDay;
    for (const ActivityLogEntry& entry : entries)
        byDay[dayOf(entry.timestamp, zone)].append(entry);
    QList<ActivityDaySection> sections;
    for (auto day = byDay.begin(); day != byDay.end(); ++day) {
        QList<ActivityLogEntry> dayEntries = day.value();
        // The comparison is strict and the sort stable, which is what leaves equal timestamps in
        // log order.
        std::stable_sort(dayEntries.begin(), dayEntries.end(),
                         [](const ActivityLogEntry& a, const ActivityLogEntry& b) {
                             return a.timestamp.secondsSinceReferenceDate > b.timestamp.secondsSinceReferenceDate;
                         });
        // The map runs from the oldest day to the newest, so prepending reverses it: 16, 17, 18
        // become 18, 17, 16.
        sections.prepend(ActivityDaySection{day.key(), std::move(dayEntries)});
    }
    return sections;
}

QString dayTitle(const QDate& day, const QDate& today, const QLocale& locale)
{
    // The caller must take today in the same zone as the day, or the two relative titles shift by
    // a day.
    if (day == today)
        return L10n::tr(QStringLiteral("premium.activity.today"));
    if (day == today.addDays(-1))
        return L10n::tr(QStringLiteral("premium.activity.yesterday"));
    return locale.toString(day, QLocale::LongFormat);
}

QString timeText(const ActivityLogEntry& entry, const QTimeZone& zone, const QLocale& locale)
{
    const QDateTime moment = entry.timestamp.toDateTime();
    if (!moment.isValid())
        return QStringLiteral("\u2014");
    return locale.toString(moment.toTimeZone(zone).time(), QLocale::ShortFormat);
}

QString copyLine(const ActivityLogEntry& entry, const QTimeZone& zone, const QLocale& locale)
{
    const QDateTime moment = entry.timestamp.toDateTime();
    // Stays a dash without a valid moment, so the line still has its brackets.
    QString stamp = QStringLiteral("\u2014");
    if (moment.isValid()) {
        const QDateTime local = moment.toTimeZone(zone);
        // English puts the month first, other languages the day; the locale supplies the month's
        // name in both.
        const QString dateFormat =
            locale.language() == QLocale::English ? QStringLiteral("MMM d, yyyy") : QStringLiteral("d MMM yyyy");
        stamp = locale.toString(local.date(), dateFormat) + QLatin1Char(' ')
            + locale.toString(local.time(), QLocale::ShortFormat);
    }
    return QStringLiteral("[") + stamp + QStringLiteral("] ") + entry.title + QStringLiteral(": ") + entry.message;
}

} // namespace ActivityTimeline
