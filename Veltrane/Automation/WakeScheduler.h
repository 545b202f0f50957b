#pragma once

#include "Automation/WakeDayCode.h"
#include "Automation/WakeSchedulerEnvironment.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The wake schedule: a repeating wake-or-power-on event two minutes before each launch of
// the agent. It keeps nothing of its own; the system's power management holds the only
// record. Every call that runs a tool blocks its thread (never the main thread): up to 5 s
// for the query, up to the privileged runner's limit for a change.
//
// Setting a schedule is dayCodes() and then the environment's privilegedRunner's
// setRepeatSchedule() with the days and the (earlier) time it returned.
namespace WakeScheduler {

// When and on which days to wake for a launch.
struct WakeTimes
{
    QList<WakeDayCode> days;
    int hour = 0;
    int minute = 0;

    friend bool operator==(const WakeTimes&, const WakeTimes&) = default;
};

// The wake days and time for the launch agent's `hour`:`minute` on `weekdays` (the
// application's numbers, 1 Sunday ... 7 Saturday; empty means every day). A launch at
// 00:00 or 00:01 wakes on the day before. Throws WakeSchedulerError::invalidConfiguration
// for an hour outside 0 ... 23, a minute outside 0 ... 59 or a day outside 1 ... 7.
WakeTimes dayCodes(int hour, int minute, const QSet<int>& weekdays);

// The pmset command line: "<pmset> repeat wakeorpoweron MTWRF 06:28:00", or
// "<pmset> repeat cancel" without days. Throws invalidConfiguration for an empty list of
// days or a time out of range. `pmsetPath` is quoted for the shell when it needs it.
QString repeatCommand(const std::optional<QList<WakeDayCode>>& days, int hour, int minute, const QString& pmsetPath);

// Cancels the repeating schedule; never throws. None on success, otherwise the error's
// description in the language in use.
std::optional<QString> cancelRepeatSchedule(const WakeSchedulerEnvironment& environment);

// What `pmset -g sched` lists against the wake for a launch at `hour`:`minute` on
// `weekdays` (as dayCodes() takes them): our wake (a repeating wakeorpoweron two minutes
// before, on the days dayCodes() gives), another repeating wake or power-on event (another
// program's, or ours for an earlier schedule), or none. The one-time events it lists as well
// do not count. A failing, slow or missing pmset, or a launch time dayCodes() refuses,
// reads as none.
enum class ListedWake { none, another, ours };
ListedWake listedWake(const WakeSchedulerEnvironment& environment, int hour, int minute, const QSet<int>& weekdays);

// Whether the wake for a launch at `hour`:`minute` on `weekdays` is set: listedWake() is ours.
bool isScheduled(const WakeSchedulerEnvironment& environment, int hour, int minute, const QSet<int>& weekdays);

} // namespace WakeScheduler
