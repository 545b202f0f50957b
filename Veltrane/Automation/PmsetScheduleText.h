#pragma once

#include "Automation/WakeDayCode.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The text of `pmset -g sched`, read by the wake query and written by the Linux stand-in.
//
//   Repeating power events:
//     wakepoweron at 6:28AM weekdays only
//   Scheduled power events:
//    [0]  wake at 12/24/2026 08:00:00 by 'com.example.alarm'
//
// or "No scheduled events." when there is neither kind. A repeating line is "<event> at
// <time> <days>": the time on the 12-hour clock ("8:55AM", "12:05PM"), the days "every
// day", "weekdays only", "weekends only", day names ("Monday"), or "Some days" for any other
// choice. `repeat wakeorpoweron` is listed as "wakepoweron".
//
// The readers take any text (the tool's output is not trusted to be well formed): lines that
// are not of these shapes are skipped, never an error.
namespace PmsetScheduleText {

// One line under "Repeating power events:".
struct RepeatingEvent
{
    // Lower-cased: "wakepoweron", "wake", "poweron", "sleep", "shutdown", ...
    QString event;
    int hour = 0; // 0 ... 23
    int minute = 0;
    // The days the line names; none for "Some days", a set pmset does not spell out.
    std::optional<QSet<WakeDayCode>> days;

    friend bool operator==(const RepeatingEvent&, const RepeatingEvent&) = default;
};

// The event of one repeating line (surrounding white space ignored, words in any letter
// case); nothing when the line is not of that shape or names an impossible time.
std::optional<RepeatingEvent> repeatingEvent(const QString& line);

// The events of the lines under "Repeating power events:" (up to "Scheduled power events:",
// whose one-time entries are not repeating), in order; lines of another shape are skipped.
QList<RepeatingEvent> repeatingEvents(const QString& output);

// Whether a repeating event that wakes or powers on the computer is listed, at any time on
// any days: a line under "Repeating power events:" whose first word is wakeorpoweron,
// wakepoweron, wake or poweron, in any letter case.
bool listsRepeatingWake(const QString& output);

// Whether our repeating wake is listed: a wakeorpoweron event (listed as wakepoweron) at
// `hour`:`minute` on exactly `days`. Days pmset only calls "Some days" match any other
// choice it would call so.
bool listsRepeatingWakeAt(const QString& output, const QList<WakeDayCode>& days, int hour, int minute);

// "wakepoweron at 6:28AM weekdays only" for a valid time and a non-empty list of days.
QString repeatingWakeLine(const QList<WakeDayCode>& days, int hour, int minute);

// The whole answer for at most one repeating wake line: "Repeating power events:\n  <line>\n",
// or "No scheduled events.\n" without one.
QString answer(const QString& repeatingWakeLine);

} // namespace PmsetScheduleText
