/*
 * Works out when to wake the computer for a launch, formats the matching pmset command, cancels
 * the repeating event and compares the listed events with the wanted one. dayCodes() supplies
 * listedWake() with the days and time to look for in the query's output, and isScheduled() narrows
 * that answer to yes or no. Bad input makes dayCodes() and repeatCommand() throw, while the
 * functions that use the environment's runners turn failures into a return value.
 */
#include "Automation/WakeScheduler.h"

#include "Automation/PmsetScheduleText.h"
#include "Automation/ScheduleWeekdays.h"
#include "Automation/WakeSchedulerError.h"
#include "Support/Problems/ErrorDescription.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr double queryTimeoutSeconds = 5;

bool isValidTime(int hour, int minute)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60;
}

// The path as one shell word: unchanged when it holds only characters the shell takes
// literally, single-quoted otherwise.
QString shellWord(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped one and reopens it: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

namespace WakeScheduler {

WakeTimes dayCodes(int hour, int minute, const QSet<int>& weekdays)
{
    if (!isValidTime(hour, minute)
        || !std::all_of(weekdays.begin(), weekdays.end(), [](int day) { return ScheduleWeekdays::isValid(day); }))
        throw WakeSchedulerError::invalidConfiguration();

    WakeTimes times;
    if (weekdays.isEmpty()) {
        // Every day moved back by one is still every day, so a launch at 00:00 needs no shift
        // here.
        times.days = RawValues::allCases<WakeDayCode>();
    } else {
        // Two minutes before 00:00 or 00:01 is the evening before.
        const bool wakesTheDayBefore = hour == 0 && minute < 2;
        QList<int> days;
        for (const int day : weekdays) {
            const int wakeDay = wakesTheDayBefore ? ScheduleWeekdays::previous(day) : day;
            if (!days.contains(wakeDay))
                days.append(wakeDay);
        }
        // A QSet has no fixed order; sorting makes equal sets give equal lists, which WakeTimes
        // compares position by position.
        std::sort(days.begin(), days.end());
        for (const int day : days) {
            const auto code = ScheduleWeekdays::wakeDayCode(day);
            if (!code)
                throw WakeSchedulerError::invalidConfiguration();
            times.days.append(*code);
        }
    }
    // Minutes 0 and 1 borrow from the hour: 07:01 gives 06:59 and 00:00 gives 23:58, while 06:30
    // simply gives 06:28.
    if (minute >= 2) {
        times.hour = hour;
        times.minute = minute - 2;
    } else {
        times.hour = hour == 0 ? 23 : hour - 1;
        times.minute = minute + 58;
    }
    return times;
}

QString repeatCommand(const std::optional<QList<WakeDayCode>>& days, int hour, int minute, const QString& pmsetPath)
{
    const QString pmset = shellWord(pmsetPath);
    // Cancelling returns before the checks, so hour and minute are ignored in that case.
    if (!days)
        return pmset + QStringLiteral(" repeat cancel");
    if (!isValidTime(hour, minute) || days->isEmpty())
        throw WakeSchedulerError::invalidConfiguration();
    QString letters;
    for (const WakeDayCode day : *days)
        letters += RawValues::text(day);
    if (letters.isEmpty())
        throw WakeSchedulerError::invalidConfiguration();
    return pmset
        + QStringLiteral(" repeat wakeorpoweron %1 %2:%3:00")
              .arg(letters)
              .arg(hour, 2, 10, QLatin1Char('0'))
              .arg(minute, 2, 10, QLatin1Char('0'));
}

std::optional<QString> cancelRepeatSchedule(const WakeSchedulerEnvironment& environment)
{
    try {
        // Thrown inside the try so that a missing runner is returned as text like other failures;
        // the empty message selects the general wording.
        if (!environment.privilegedRunner)
            throw WakeSchedulerError::commandFailed({});
        environment.privilegedRunner->setRepeatSchedule(std::nullopt, 0, 0);
        return std::nullopt;
    } catch (const WakeSchedulerError& error) {
        return error.errorDescription();
    } catch (...) {
        return WakeSchedulerError::commandFailed(describeError(std::current_exception())).errorDescription();
    }
}

ListedWake listedWake(const WakeSchedulerEnvironment& environment, int hour, int minute, const QSet<int>& weekdays)
{
    if (!environment.processRunner)
        return ListedWake::none;
    WakeTimes ours;
    try {
        ours = dayCodes(hour, minute, weekdays);
    } catch (const WakeSchedulerError&) {
        return ListedWake::none;
    }
    SchedulingProcessResult result;
    try {
        result = environment.processRunner->run(environment.tools.pmset,
                                                {QStringLiteral("-g"), QStringLiteral("sched")}, queryTimeoutSeconds);
    } catch (...) {
        return ListedWake::none;
    }
    if (result.status != 0)
        return ListedWake::none;
    // Our wake has to be tested first: the second test takes no days or time, so it cannot tell
    // ours from another.
    if (PmsetScheduleText::listsRepeatingWakeAt(result.standardOutput, ours.days, ours.hour, ours.minute))
        return ListedWake::ours;
    return PmsetScheduleText::listsRepeatingWake(result.standardOutput) ? ListedWake::another : ListedWake::none;
}

bool isScheduled(const WakeSchedulerEnvironment& environment, int hour, int minute, const QSet<int>& weekdays)
{
    return listedWake(environment, hour, minute, weekdays) == ListedWake::ours;
}

} // namespace WakeScheduler
