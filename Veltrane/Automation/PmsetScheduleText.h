#pragma once

#include "Automation/WakeDayCode.h"

#include <QList>
#include <QString>

// The text of `pmset -g sched`, read by the wake query and written by the Linux stand-in.
//
//   Repeating power events:
//     wakepoweron at 6:28AM weekdays only
//   Scheduled power events:
//    [0]  wake at 12/24/2026 08:00:00 by 'com.example.alarm'
//
// or "No scheduled events." when there is neither kind. Times are on the 12-hour clock;
// the days read "every day", "weekdays only", "weekends only", one day's name, or
// "Some days" for any other choice.
namespace PmsetScheduleText {

// Whether a repeating event that wakes or powers on the computer is listed: a line under
// "Repeating power events:" (up to "Scheduled power events:", whose one-time entries say
// "wake" too) whose first word is wakeorpoweron, wakepoweron, wake or poweron, in any
// letter case.
bool listsRepeatingWake(const QString& output);

// "wakepoweron at 6:28AM weekdays only" for a valid time and a non-empty list of days.
QString repeatingWakeLine(const QList<WakeDayCode>& days, int hour, int minute);

// The whole answer for at most one repeating wake line: "Repeating power events:\n  <line>\n",
// or "No scheduled events.\n" without one.
QString answer(const QString& repeatingWakeLine);

} // namespace PmsetScheduleText
