/*
 * Converts the application's day numbers to the wake codes and to launchd's numbers, refusing
 * anything outside the week first.
 */
#include "Automation/ScheduleWeekdays.h"

#include <array>

namespace {

// Indexed by the application's day number - 1, Sunday first.
constexpr std::array<WakeDayCode, 7> wakeDayCodes = {
    WakeDayCode::sunday,   WakeDayCode::monday, WakeDayCode::tuesday,  WakeDayCode::wednesday,
    WakeDayCode::thursday, WakeDayCode::friday, WakeDayCode::saturday,
};

} // namespace

namespace ScheduleWeekdays {

std::optional<WakeDayCode> wakeDayCode(qint64 day)
{
    if (!isValid(day))
        return std::nullopt;
    // Day 1 reads index 0 and day 7 index 6; the check above keeps the index inside the table.
    return wakeDayCodes[std::size_t(day - sunday)];
}

std::optional<int> launchdWeekday(qint64 day)
{
    if (!isValid(day))
        return std::nullopt;
    return int(day - sunday);
}

} // namespace ScheduleWeekdays
