#pragma once

#include "Automation/WakeDayCode.h"

#include <QtGlobal>

#include <optional>

// The one place where the schedule's day numbers change form. The application numbers the
// days 1 (Sunday) to 7 (Saturday), as the settings store them; launchd's calendar entries
// count 0 (Sunday) to 6 (Saturday); pmset writes one letter per day (WakeDayCode).
namespace ScheduleWeekdays {

constexpr int sunday = 1;
constexpr int saturday = 7;

constexpr bool isValid(qint64 day)
{
    return day >= sunday && day <= saturday;
}

// The day before a valid day: Saturday (7) before Sunday (1).
constexpr int previous(int day)
{
    return day == sunday ? saturday : day - 1;
}

// None for a number outside 1 ... 7.
std::optional<WakeDayCode> wakeDayCode(qint64 day);
std::optional<int> launchdWeekday(qint64 day);

} // namespace ScheduleWeekdays
