// The systemd timers of the scheduling stand-ins: the wake timer's unit and its calendar
// (read back to answer `pmset -g sched`), and the calendar lines of the launch agent's
// timer. None may fail on any text. A calendar that reads is written back as the same
// text, and what is written reads as the same days and time.

#include "FuzzInput.h"

#include "Automation/SystemWakeTimer.h"
#include "Automation/SystemdLaunchctl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    const std::optional<QString> line = SystemWakeTimer::onCalendar(bytes);
    for (const QString& calendar : {line.value_or(QString()), QString::fromUtf8(bytes)}) {
        const std::optional<WakeScheduler::WakeTimes> times = SystemWakeTimer::parseCalendar(calendar);
        if (!times)
            continue;
        FuzzInput::require(!times->days.isEmpty() && times->hour >= 0 && times->hour <= 23 && times->minute >= 0
                               && times->minute <= 59,
                           "a calendar reads as an impossible time", calendar.toUtf8());
        const std::optional<QString> written = SystemWakeTimer::calendar(times->days, times->hour, times->minute);
        FuzzInput::require(written == calendar, "a calendar is written back otherwise",
                           calendar.toUtf8() + "\n" + written.value_or(QString()).toUtf8());
    }
    if (line) {
        const QByteArray unit = "[Timer]\nOnCalendar=" + line->toUtf8() + "\nWakeSystem=true\n";
        FuzzInput::require(SystemWakeTimer::onCalendar(unit) == line, "a timer's calendar reads otherwise", unit);
    }

    // The launch agent's timer: a calendar line for the time and day the input's first bytes name.
    if (size >= 3) {
        const int weekday = data[0] % 9 - 1; // -1: every day
        const QString calendar = SystemdLaunchctl::calendarLine(
            weekday < 0 ? std::nullopt : std::optional<int>(weekday), data[1] % 24, data[2] % 60);
        FuzzInput::require(!calendar.isEmpty() && !calendar.contains(u'\n'), "an unusable calendar line",
                           calendar.toUtf8());
    }
    (void)SystemdLaunchctl::execStart(QString::fromUtf8(bytes));
    if (const std::optional<QString> path = SystemdLaunchctl::appendPath(QString::fromUtf8(bytes)))
        FuzzInput::require(!path->contains(u'\n') && path->startsWith(u'/'), "an unusable log path", path->toUtf8());
    return 0;
}
