#pragma once

#include "Model/AutoLaunchReport.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The texts the automation page shows about the schedule, from plain values so that the
// settings object only reads its fields and the clock. Keys are resolved in the language
// in use when called.
namespace ScheduleTexts {

// "schedule.disabled" when off; otherwise "schedule.every_day" with "06:05" for no days,
// or "schedule.days" with the days' `shortNames` (Sunday first, index day - 1) joined by
// ", " in day order, then the time. Days outside 1 ... 7 are skipped.
QString summary(bool enabled, int hour, int minute, const QSet<int>& days, const QStringList& shortNames);

// The first hour:minute:00 on an allowed day (all when `days` is empty) strictly after
// `now`, trying today and the seven days after it on `now`'s calendar and time zone; none
// when off or when no candidate can be formed.
std::optional<QDateTime> nextRunDate(bool enabled, int hour, int minute, const QSet<int>& days, const QDateTime& now);

// The application's day number (1 Sunday ... 7 Saturday) of a date.
int weekday(const QDate& date);

// "schedule.next_run.today" or ".tomorrow" with the short time, else "schedule.next_run.date"
// with a medium date and the short time, all in `locale`. None without a next run.
std::optional<QString> nextRunDescription(const std::optional<QDateTime>& next, const QDateTime& now,
                                          const QLocale& locale);

// "settings.schedule.agent.error" with a non-empty error, else ".loaded", ".installed" or ".missing".
QString launchAgentStatus(bool installed, bool loaded, const std::optional<QString>& error);

// "settings.schedule.report.summary" with the checked, downloaded, skipped and failed counts.
std::optional<QString> reportSummary(const std::optional<AutoLaunchReport>& report);

} // namespace ScheduleTexts
