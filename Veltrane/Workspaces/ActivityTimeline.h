#pragma once

#include "Model/ActivityLogEntry.h"
#include "Model/ActivityLogKind.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The segments of the activity page, in this order.
enum class ActivityScope { all, info, success, warning, error };

namespace ActivityScopes {

QList<ActivityScope> allCases();
QString rawValue(ActivityScope scope);
// Exactly the five raw values; anything else (a plural, a capital) gives none.
std::optional<ActivityScope> fromRawValue(const QString& raw);
QString titleKey(ActivityScope scope);
bool admits(ActivityScope scope, ActivityLogKind kind);

} // namespace ActivityScopes

// One calendar day of the timeline, newest entry first.
struct ActivityDaySection
{
    QDate day;
    QList<ActivityLogEntry> entries;
};

// The activity page's rules, as pure functions of the log, the page's filters and the
// clock and time zone it is given, so that a test can stand at any moment.
namespace ActivityTimeline {

// The entries of the scope that contain the search text (not trimmed: a blank is a needle
// too) in their title, message or device identifier, case-insensitively; in log order.
QList<ActivityLogEntry> filterEntries(const QList<ActivityLogEntry>& log, ActivityScope scope, const QString& search);
// The entries by the calendar day of their timestamp in `zone`: days newest first, entries
// newest first within a day, equal timestamps in log order.
QList<ActivityDaySection> daySections(const QList<ActivityLogEntry>& entries, const QTimeZone& zone);
// The local calendar day of a timestamp.
QDate dayOf(const Date& timestamp, const QTimeZone& zone);
// "Today", "Yesterday", else the complete date ("Thursday, 17 December 2026").
QString dayTitle(const QDate& day, const QDate& today, const QLocale& locale);
// "[Dec 17, 2026 3:45 PM] title: message" (no device identifier).
QString copyLine(const ActivityLogEntry& entry, const QTimeZone& zone, const QLocale& locale);
// The entry's time of day, short.
QString timeText(const ActivityLogEntry& entry, const QTimeZone& zone, const QLocale& locale);

} // namespace ActivityTimeline
