#pragma once

#include "Automation/WakeDayCode.h"
#include "Automation/WakeScheduler.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The wake schedule on Linux: the system timer "veltrane-wake.timer" (with WakeSystem=,
// so it resumes the computer from suspend) and its do-nothing "veltrane-wake.service" in
// /etc/systemd/system. PolkitWakePrivilegedRunner writes and removes them with
// administrator rights; veltrane-pmset reads them to answer `pmset -g sched`.
namespace SystemWakeTimer {

constexpr const char* liveUnitDirectory = "/etc/systemd/system";
constexpr const char* serviceName = "veltrane-wake.service";
constexpr const char* timerName = "veltrane-wake.timer";
// The first line of both units; a unit without it is not ours and is never replaced or removed.
constexpr const char* unitMarker = "# Written by Veltrane for its wake schedule.";

// The OnCalendar= value for waking on `days` (in the list's order) at hour:minute, e.g.
// "Mon,Tue,Wed,Thu,Fri *-*-* 06:28:00". Nothing for an empty list or a time out of range.
std::optional<QString> calendar(const QList<WakeDayCode>& days, int hour, int minute);

// The days and time of a value calendar() wrote; nothing for any other text.
std::optional<WakeScheduler::WakeTimes> parseCalendar(const QString& calendar);

// The value of the one OnCalendar= line of a timer unit; nothing when there is not exactly one.
std::optional<QString> onCalendar(const QByteArray& timerUnit);

} // namespace SystemWakeTimer
