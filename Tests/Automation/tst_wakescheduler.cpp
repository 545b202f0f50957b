/*
 * Follows a wake schedule in both directions: from a launch time and its days to the pmset command
 * that sets the wake, and from pmset's listing back to whose wake it is. WakeScheduler moves the
 * launch two minutes earlier and picks the day codes, AppleScriptWakePrivilegedRunner wraps the
 * command in one osascript call, and PmsetScheduleText reads and writes the listing. A scripted
 * process runner supplies results and records calls; one test starts fake tools through the real
 * runner instead. Texts are compared as message keys, which needs the echo mode set before the
 * first test.
 */
#include "Automation/AppleScriptWakePrivilegedRunner.h"
#include "Automation/FoundationSchedulingProcessRunner.h"
#include "Automation/PmsetScheduleText.h"
#include "Automation/ScheduleWeekdays.h"
#include "Automation/SchedulingServiceError.h"
#include "Automation/WakeScheduler.h"
#include "Automation/WakeSchedulerError.h"
#include "Support/Doubles/ScriptedSchedulingProcessRunner.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <stdexcept>

namespace {

using Call = ScriptedSchedulingProcessRunner::Call;

// Keeps the order of the list, so a comparison of the text checks the order of the days as well as
// the days.
QString letters(const QList<WakeDayCode>& days)
{
    QString text;
    for (const WakeDayCode day : days)
        text += RawValues::text(day);
    return text;
}

// The reverse of `letters`. Each parse result is dereferenced unchecked, so the text may hold only
// the letters of MTWRFSU.
QList<WakeDayCode> codes(const QString& letters)
{
    QList<WakeDayCode> days;
    for (const QChar letter : letters)
        days.append(*RawValues::parse<WakeDayCode>(QString(letter)));
    return days;
}

// Inserts the command without escaping it. A test whose command holds quotes or backslashes passes
// the escaped form, which keeps the expected text independent of the code under test.
QString osascriptSource(const QString& command)
{
    return QStringLiteral("do shell script \"") + command + QStringLiteral("\" with administrator privileges");
}

// How a privileged call ended: nothing (it succeeded) or the error it threw.
std::optional<WakeSchedulerError> setSchedule(const WakePrivilegedOperationRunning& runner,
                                              const std::optional<QList<WakeDayCode>>& days, int hour, int minute)
{
    // Catches the wake schedule's own error type alone. Another exception leaves this function and
    // fails the test, so an error that the runner forgot to wrap can't pass unnoticed.
    try {
        runner.setRepeatSchedule(days, hour, minute);
    } catch (const WakeSchedulerError& error) {
        return error;
    }
    return std::nullopt;
}

// A privileged runner that fails with whatever it is given.
class FailingPrivilegedRunner final : public WakePrivilegedOperationRunning
{
public:
    // The pointer must hold an exception, since rethrowing a null one is undefined. It keeps the
    // type of what was thrown, so one class serves for wake errors and foreign ones.
    explicit FailingPrivilegedRunner(std::exception_ptr error) : m_error(std::move(error)) {}
    void setRepeatSchedule(const std::optional<QList<WakeDayCode>>&, int, int) const override
    {
        std::rethrow_exception(m_error);
    }

private:
    std::exception_ptr m_error;
};

} // namespace

// Doubles and tools are local to each test; the key echo mode is the one setting that the tests
// share.
class WakeSchedulerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots. From then on a message lookup gives its key,
    // such as "wake.error.unknown", and the expected values don't depend on a language.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void dayCodesAndCommand_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        // Days are numbered from 1 for Sunday to 7 for Saturday, and an empty list stands for
        // every day.
        QTest::addColumn<QList<int>>("weekdays");
        QTest::addColumn<QString>("command");

        const QList<int> none;
        QTest::newRow("weekdays at 06:30") << 6 << 30 << QList<int>{2, 3, 4, 5, 6}
                                           << QStringLiteral("/usr/bin/pmset repeat wakeorpoweron MTWRF 06:28:00");
        // The two minutes borrow from the hour but not from the day: 06:01 is minute 361, less 2
        // is 359, which is 05:59.
        QTest::newRow("every day at 06:01")
            << 6 << 1 << none << QStringLiteral("/usr/bin/pmset repeat wakeorpoweron MTWRFSU 05:59:00");
        // Midnight less two minutes is 23:58 of the day before, so day 1, Sunday, turns into day 7
        // with the code S.
        QTest::newRow("Sunday at 00:00 wakes on Saturday")
            << 0 << 0 << QList<int>{1} << QStringLiteral("/usr/bin/pmset repeat wakeorpoweron S 23:58:00");
        // Sunday and Monday move back to Saturday and Sunday, days 7 and 1. The codes follow the
        // day numbers after the move, so U stands before S.
        QTest::newRow("Sunday and Monday at 00:01")
            << 0 << 1 << QList<int>{1, 2} << QStringLiteral("/usr/bin/pmset repeat wakeorpoweron US 23:59:00");
        QTest::newRow("Saturday and Sunday at 00:00")
            << 0 << 0 << QList<int>{7, 1} << QStringLiteral("/usr/bin/pmset repeat wakeorpoweron FS 23:58:00");
        QTest::newRow("every day at 00:00")
            << 0 << 0 << none << QStringLiteral("/usr/bin/pmset repeat wakeorpoweron MTWRFSU 23:58:00");
        // Seven named days come out by number, from Sunday, whatever order they were given in. The
        // empty list above covers the same days but starts on Monday, so the two commands differ
        // in text.
        QTest::newRow("all seven named, Sunday first")
            << 6 << 30 << QList<int>{7, 6, 5, 4, 3, 2, 1}
            << QStringLiteral("/usr/bin/pmset repeat wakeorpoweron UMTWRFS 06:28:00");
        QTest::newRow("10:01 stays on the day")
            << 10 << 1 << QList<int>{3} << QStringLiteral("/usr/bin/pmset repeat wakeorpoweron T 09:59:00");
        // The earliest launch that keeps its day: two minutes before 00:02 is exactly 00:00. One
        // minute less would move it to the evening before.
        QTest::newRow("00:02 stays on the day")
            << 0 << 2 << QList<int>{1} << QStringLiteral("/usr/bin/pmset repeat wakeorpoweron U 00:00:00");
        QTest::newRow("23:59") << 23 << 59 << QList<int>{4}
                               << QStringLiteral("/usr/bin/pmset repeat wakeorpoweron W 23:57:00");
    }

    // The schedule is set as the settings set it: the day codes, then the privileged call
    // with the codes and the earlier time, which runs osascript with exactly one script.
    void dayCodesAndCommand()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QList<int>, weekdays);
        QFETCH(QString, command);

        // A QSet has no fixed order, so the order of the letters in the command can't come from
        // the row.
        const WakeScheduler::WakeTimes times =
            WakeScheduler::dayCodes(hour, minute, QSet<int>(weekdays.begin(), weekdays.end()));
        QCOMPARE(WakeScheduler::repeatCommand(times.days, times.hour, times.minute, ToolPaths().pmset), command);

        const auto processes = std::make_shared<ScriptedSchedulingProcessRunner>();
        const AppleScriptWakePrivilegedRunner runner(processes);
        QCOMPARE(setSchedule(runner, times.days, times.hour, times.minute), std::nullopt);
        // The last value is what the runner passes on when its constructor gets none.
        // toolPathsComeFromTheRecord gives 30 and finds 30 in the call.
        const QList<Call> expected{
            {QStringLiteral("/usr/bin/osascript"), {QStringLiteral("-e"), osascriptSource(command)}, 120}};
        QCOMPARE(processes->calls(), expected);
    }

    // Out-of-range values fail before any tool starts.
    void invalidValuesStartNoTool_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QList<int>>("weekdays");

        // The time rows lie one step outside the ranges 0 to 23 and 0 to 59, where a comparison
        // that is off by one would show.
        QTest::newRow("hour 24") << 24 << 0 << QList<int>{2};
        QTest::newRow("minute 60") << 6 << 60 << QList<int>{2};
        QTest::newRow("negative hour") << -1 << 0 << QList<int>();
        QTest::newRow("negative minute") << 6 << -1 << QList<int>();
        // One bad number among good ones must refuse the whole set; dropping it would wake on
        // fewer days than were asked for.
        QTest::newRow("weekday 0") << 6 << 30 << QList<int>{0, 2};
        QTest::newRow("weekday 8") << 6 << 30 << QList<int>{8};
        // At midnight the days are also moved back by one, so a bad number has to be refused on
        // that path too, not turned into some other day.
        QTest::newRow("negative weekday") << 0 << 0 << QList<int>{-1};
    }

    void invalidValuesStartNoTool()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QList<int>, weekdays);

        // This call proves that something is thrown. The block below looks at the error's value
        // and would pass in silence if nothing were thrown.
        QVERIFY_THROWS_EXCEPTION(WakeSchedulerError,
                                 WakeScheduler::dayCodes(hour, minute, QSet<int>(weekdays.begin(), weekdays.end())));
        try {
            WakeScheduler::dayCodes(hour, minute, QSet<int>(weekdays.begin(), weekdays.end()));
        } catch (const WakeSchedulerError& error) {
            QCOMPARE(error, WakeSchedulerError::invalidConfiguration());
            QCOMPARE(error.errorDescription(), QStringLiteral("wake.error.unknown"));
        }

        // The same values handed straight to the privileged runner.
        const auto processes = std::make_shared<ScriptedSchedulingProcessRunner>();
        const AppleScriptWakePrivilegedRunner runner(processes);
        // The rows with a bad weekday have a valid time, which the runner would accept together
        // with the code M. They are left out here, since the runner takes day codes and never sees
        // the numbers.
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            QCOMPARE(setSchedule(runner, codes(QStringLiteral("M")), hour, minute),
                     WakeSchedulerError::invalidConfiguration());
        // An empty list of codes is an error for the runner, although an empty day set means every
        // day to `dayCodes`. A cancel is asked for with no list at all, so the empty list must not
        // be taken for either.
        QCOMPARE(setSchedule(runner, QList<WakeDayCode>(), 6, 30), WakeSchedulerError::invalidConfiguration());
        QCOMPARE(processes->calls().size(), 0);
    }

    void cancelRunsTheCancelCommand()
    {
        const auto processes = std::make_shared<ScriptedSchedulingProcessRunner>();
        const WakeSchedulerEnvironment environment{
            processes, std::make_shared<AppleScriptWakePrivilegedRunner>(processes), {}};
        // The result is the text of an error, so an empty optional means that the cancel
        // succeeded.
        QCOMPARE(WakeScheduler::cancelRepeatSchedule(environment), std::nullopt);
        const QList<Call> expected{
            {QStringLiteral("/usr/bin/osascript"),
             {QStringLiteral("-e"), osascriptSource(QStringLiteral("/usr/bin/pmset repeat cancel"))},
             120}};
        QCOMPARE(processes->calls(), expected);
    }

    // The command goes into an AppleScript string: backslashes and quotes escaped, in that
    // order, so the shell receives the command as it was built.
    void scriptSourceEscapes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("source");

        QTest::newRow("plain") << QStringLiteral("/usr/bin/pmset repeat cancel")
                               << osascriptSource(QStringLiteral("/usr/bin/pmset repeat cancel"));
        // As the strings hold them, `a"b` becomes `a\"b`: one backslash is added, and the doubled
        // ones here belong to the C++ literal.
        QTest::newRow("quote") << QStringLiteral("a\"b") << osascriptSource(QStringLiteral("a\\\"b"));
        QTest::newRow("backslash") << QStringLiteral("a\\b") << osascriptSource(QStringLiteral("a\\\\b"));
        // The command is a backslash and a quote, and the result three backslashes and a quote.
        // With the quote escaped first, the added backslash would be doubled too, leaving four
        // backslashes and a bare quote that ends the AppleScript string early.
        QTest::newRow("backslash before a quote")
            << QStringLiteral("\\\"") << osascriptSource(QStringLiteral("\\\\\\\""));
    }

    void scriptSourceEscapes()
    {
        QFETCH(QString, command);
        QFETCH(QString, source);
        QCOMPARE(AppleScriptWakePrivilegedRunner::scriptSource(command), source);
    }

    // The paths are the environment's: a pmset elsewhere is named in the command, quoted
    // for the shell when its name needs it, and escaped for AppleScript on top.
    void toolPathsComeFromTheRecord()
    {
        ToolPaths tools;
        tools.osascript = QStringLiteral("/opt/tools/osascript");
        // The space and the quotes force both layers of quoting to act on the same path.
        tools.pmset = QStringLiteral("/opt/my \"tools\"/pmset");
        const auto processes = std::make_shared<ScriptedSchedulingProcessRunner>();
        const AppleScriptWakePrivilegedRunner runner(processes, 30, tools);
        // No day list means cancel, so the two zeros don't appear in the command.
        QCOMPARE(setSchedule(runner, std::nullopt, 0, 0), std::nullopt);
        // The shell layer puts single quotes around the path and leaves the double quotes in it
        // alone. The AppleScript layer then sets a backslash before each double quote.
        const QList<Call> expected{
            {QStringLiteral("/opt/tools/osascript"),
             {QStringLiteral("-e"), osascriptSource(QStringLiteral("'/opt/my \\\"tools\\\"/pmset' repeat cancel"))},
             30}};
        QCOMPARE(processes->calls(), expected);
    }

    void failedToolOutputIsRead_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("standardError");
        QTest::addColumn<QString>("standardOutput");
        // An empty optional stands for success, so one comparison covers both outcomes.
        QTest::addColumn<std::optional<WakeSchedulerError>>("expected");

        const auto failed = [](const QString& message) {
            return std::optional(WakeSchedulerError::commandFailed(message));
        };
        const auto cancelled = std::optional(WakeSchedulerError::cancelled());
        // Exit code 0 decides alone; text on standard error doesn't turn a success into a failure.
        QTest::newRow("success") << 0 << QStringLiteral("noise") << QString() << std::optional<WakeSchedulerError>();
        QTest::newRow("prompt dismissed")
            << 1 << QStringLiteral("0:95: execution error: User canceled. (-128)\n") << QString() << cancelled;
        // Either sign of a dismissed prompt is enough: the words in any letter case without the
        // number, or, in the next row, `(-128)` without the words and on standard output.
        QTest::newRow("User Canceled in capitals") << 1 << QStringLiteral("USER CANCELED") << QString() << cancelled;
        QTest::newRow("(-128) on standard output") << 1 << QString() << QStringLiteral("error (-128)") << cancelled;
        // The leading "0:95: execution error: " is taken off, while the error number at the end
        // stays in the message. The next row shows that such a position is removed just at the
        // start of the text.
        QTest::newRow("position of the failing statement dropped")
            << 1 << QStringLiteral("0:95: execution error: Not authorized to send Apple events. (-1743)\n") << QString()
            << failed(QStringLiteral("Not authorized to send Apple events. (-1743)"));
        QTest::newRow("a position later in the text stays")
            << 1 << QStringLiteral("pmset said 1:2: execution error: no") << QString()
            << failed(QStringLiteral("pmset said 1:2: execution error: no"));
        // Standard output is ignored once standard error says something, and the message loses the
        // blanks around it.
        QTest::newRow("standard error first") << 1 << QStringLiteral("  Not Permitted \n") << QStringLiteral("other")
                                              << failed(QStringLiteral("Not Permitted"));
        // Standard error that holds just blanks counts as empty, so the message is taken from the
        // other stream.
        QTest::newRow("standard output when error is blank")
            << 1 << QStringLiteral(" \n") << QStringLiteral("\npmset: bad day\n")
            << failed(QStringLiteral("pmset: bad day"));
        QTest::newRow("nothing said") << 1 << QString() << QString() << failed(QStringLiteral("wake.error.unknown"));
        // The limit counts characters, not UTF-16 units. In the next row 1023 letters and one
        // emoji make 1024 characters but 1025 units; the second emoji is dropped whole.
        QTest::newRow("long message cut to 1024")
            << 1 << QString(2000, QLatin1Char('E')) << QString() << failed(QString(1024, QLatin1Char('E')));
        // A character beyond the Basic Multilingual Plane counts as one and is not split.
        QTest::newRow("cut keeps whole characters")
            << 1 << QString(1023, QLatin1Char('E')) + QStringLiteral("\U0001F600\U0001F600") << QString()
            << failed(QString(1023, QLatin1Char('E')) + QStringLiteral("\U0001F600"));
        // A code other than 1 is a failure like any other, and without output the general message
        // is used.
        QTest::newRow("killed by a signal")
            << 9 << QString() << QString() << failed(QStringLiteral("wake.error.unknown"));
    }

    void failedToolOutputIsRead()
    {
        QFETCH(int, status);
        QFETCH(QString, standardError);
        QFETCH(QString, standardOutput);
        QFETCH(std::optional<WakeSchedulerError>, expected);

        const auto processes = std::make_shared<ScriptedSchedulingProcessRunner>();
        // Captures by reference, which holds because the runner is called while the fetched values
        // are still in scope.
        processes->respond = [&](const Call&) {
            return SchedulingProcessResult{status, standardOutput, standardError};
        };
        const AppleScriptWakePrivilegedRunner runner(processes);
        // Days and time are valid, so the call passes the argument check and reaches the tool,
        // whose result is what this test is about.
        QCOMPARE(setSchedule(runner, codes(QStringLiteral("MTWRF")), 6, 28), expected);
    }

    // An error of the runner itself: its description becomes the message; an error that
    // already is the wake schedule's passes unchanged.
    void runnerErrorsAreWrapped_data()
    {
        QTest::addColumn<std::exception_ptr>("thrown");
        QTest::addColumn<WakeSchedulerError>("expected");

        // A timeout has no tool output to show, so the message is the error's own description,
        // here in the form of its key.
        QTest::newRow("time limit") << std::make_exception_ptr(SchedulingServiceError::processTimedOut())
                                    << WakeSchedulerError::commandFailed(
                                           QStringLiteral("settings.schedule.agent.command_failed"));
        QTest::newRow("launch failure") << std::make_exception_ptr(
            SchedulingServiceError::commandFailed(QStringLiteral("/usr/bin/osascript: No such file or directory")))
                                        << WakeSchedulerError::commandFailed(
                                               QStringLiteral("/usr/bin/osascript: No such file or directory"));
        // Stays `cancelled` and isn't turned into a failed command, so a caller can still tell a
        // dismissed prompt from a fault.
        QTest::newRow("wake error") << std::make_exception_ptr(WakeSchedulerError::cancelled())
                                    << WakeSchedulerError::cancelled();
    }

    void runnerErrorsAreWrapped()
    {
        QFETCH(std::exception_ptr, thrown);
        QFETCH(WakeSchedulerError, expected);

        const auto processes = std::make_shared<ScriptedSchedulingProcessRunner>();
        // The return type is written out because a lambda that only throws would be deduced to
        // return void.
        processes->respond = [&](const Call&) -> SchedulingProcessResult { std::rethrow_exception(thrown); };
        const AppleScriptWakePrivilegedRunner runner(processes);
        QCOMPARE(setSchedule(runner, codes(QStringLiteral("U")), 23, 58), expected);
    }

    void cancelGivesTheErrorText_data()
    {
        QTest::addColumn<std::exception_ptr>("thrown");
        QTest::addColumn<QString>("expected");

        QTest::newRow("dismissed prompt")
            << std::make_exception_ptr(WakeSchedulerError::cancelled()) << QStringLiteral("wake.error.cancelled");
        QTest::newRow("tool message") << std::make_exception_ptr(WakeSchedulerError::commandFailed(
            QStringLiteral("no"))) << QStringLiteral("no");
        // An exception that isn't a wake error gives the text of its `what()`, so the caller
        // receives a message rather than the exception.
        QTest::newRow("foreign error") << std::make_exception_ptr(std::runtime_error("boom")) << QStringLiteral("boom");
    }

    void cancelGivesTheErrorText()
    {
        QFETCH(std::exception_ptr, thrown);
        QFETCH(QString, expected);

        const WakeSchedulerEnvironment environment{
            std::make_shared<ScriptedSchedulingProcessRunner>(), std::make_shared<FailingPrivilegedRunner>(thrown), {}};
        // The cancel hands back the error as text and doesn't throw; an empty optional here would
        // mean success.
        QCOMPARE(WakeScheduler::cancelRepeatSchedule(environment), std::optional(expected));
    }

    // Transcripts of `pmset -g sched` against the launch schedule: only a repeating
    // wakepoweron two minutes before the launch, on the launch's days, is ours. Any other
    // repeating wake or power-on is another; one-time events do not count.
    void isScheduled_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QList<int>>("weekdays");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        // If true, the runner throws and `status` and `output` are never used.
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("expected"); // "ours", "another" or "none"

        const QList<int> weekdays{2, 3, 4, 5, 6};
        const QList<int> everyDay;
        // Puts one event under the heading of the repeating section, with the indent that pmset
        // gives its lines.
        const auto listed = [](const char* line) {
            return QStringLiteral("Repeating power events:\n  ") + QString::fromLatin1(line) + QLatin1Char('\n');
        };
        // Our 03:00 weekday launch wakes at 2:58AM on weekdays.
        QTest::newRow("ours exactly") << 3 << 0 << weekdays << 0 << listed("wakepoweron at 2:58AM weekdays only")
                                      << false << "ours";
        // Letter case, doubled spaces, a space before "am" and a trailing carriage return don't
        // change the meaning of a line.
        QTest::newRow("ours, other letter case and spacing")
            << 3 << 0 << weekdays << 0 << listed("WakeOrPowerOn  at 2:58 am Weekdays Only\r") << false << "ours";
        QTest::newRow("another program's")
            << 3 << 0 << weekdays << 0 << listed("wakepoweron at 7:45PM Monday") << false << "another";
        QTest::newRow("another time") << 3 << 0 << weekdays << 0 << listed("wakepoweron at 3:58AM weekdays only")
                                      << false << "another";
        // 3:00 is the launch itself, not the wake before it, so even this near time is not ours.
        QTest::newRow("ours two minutes late")
            << 3 << 0 << weekdays << 0 << listed("wakepoweron at 3:00AM weekdays only") << false << "another";
        QTest::newRow("afternoon, not morning")
            << 3 << 0 << weekdays << 0 << listed("wakepoweron at 2:58PM weekdays only") << false << "another";
        QTest::newRow("another day set") << 3 << 0 << weekdays << 0 << listed("wakepoweron at 2:58AM weekends only")
                                         << false << "another";
        // The listed days include the launch's five, but the sets must be equal. A later row
        // checks the reverse, a launch on every day against a wake on weekdays.
        QTest::newRow("every day is not weekdays")
            << 3 << 0 << weekdays << 0 << listed("wakepoweron at 2:58AM every day") << false << "another";
        // Time and days fit, but the event is a plain `wake`, not the `wakepoweron` that is looked
        // for. It still wakes the machine repeatedly, so it counts as another and not as none.
        QTest::newRow("another wake event")
            << 3 << 0 << weekdays << 0 << listed("wake at 2:58AM weekdays only") << false << "another";
        QTest::newRow("power on only") << 3 << 0 << weekdays << 0 << listed("poweron at 2:58AM weekdays only") << false
                                       << "another";
        QTest::newRow("not a wake at all")
            << 3 << 0 << weekdays << 0 << listed("sleep at 2:58AM weekdays only") << false << "none";
        // Hour 14 doesn't exist on a twelve-hour clock, so the line can't be ours. It still names
        // a repeating wake, and the answer is therefore another rather than none.
        QTest::newRow("an hour past 12") << 3 << 0 << weekdays << 0 << listed("wakepoweron at 14:58AM weekdays only")
                                         << false << "another";
        QTest::newRow("every day") << 3 << 0 << everyDay << 0 << listed("wakepoweron at 2:58AM every day") << false
                                   << "ours";
        QTest::newRow("every day, weekdays listed")
            << 3 << 0 << everyDay << 0 << listed("wakepoweron at 2:58AM weekdays only") << false << "another";
        QTest::newRow("weekends") << 3 << 0 << QList<int>{7, 1} << 0 << listed("wakepoweron at 2:58AM weekends only")
                                  << false << "ours";
        // 19:47 less two minutes is 19:45, listed as 7:45PM, and day 2 is Monday.
        QTest::newRow("one day") << 19 << 47 << QList<int>{2} << 0 << listed("wakepoweron at 7:45PM Monday") << false
                                 << "ours";
        // The day moves with the time: Sunday 00:00 is matched by Saturday 11:58PM.
        QTest::newRow("midnight launch wakes the evening before")
            << 0 << 0 << QList<int>{1} << 0 << listed("wakepoweron at 11:58PM Saturday") << false << "ours";
        // Hour 12 is PM at noon and AM after midnight: 12:07 is looked for as 12:05PM, and 00:32
        // in the next row as 12:30AM.
        QTest::newRow("noon hour") << 12 << 7 << everyDay << 0 << listed("wakepoweron at 12:05PM every day") << false
                                   << "ours";
        QTest::newRow("half past midnight")
            << 0 << 32 << everyDay << 0 << listed("wakepoweron at 12:30AM every day") << false << "ours";
        // This wording doesn't tell which days are meant, so Monday and Wednesday match by the
        // time and by having no group name of their own. Weekdays have one, and the next row
        // therefore doesn't match.
        QTest::newRow("some days") << 3 << 0 << QList<int>{2, 4} << 0 << listed("wakepoweron at 2:58AM Some days")
                                   << false << "ours";
        QTest::newRow("some days are not weekdays")
            << 3 << 0 << weekdays << 0 << listed("wakepoweron at 2:58AM Some days") << false << "another";
        // The days may also be listed by name, and are then compared as a set with those of the
        // launch.
        QTest::newRow("several day names")
            << 3 << 0 << QList<int>{2, 4} << 0 << listed("wakepoweron at 2:58AM Monday, Wednesday") << false << "ours";
        // The match isn't the first event, and a one-time wake follows in the section below. Each
        // repeating line has to be looked at, and the reading must stop counting at the next
        // heading.
        QTest::newRow("ours after a sleep event")
            << 7 << 2 << QList<int>{7, 1} << 0
            << QStringLiteral("Repeating power events:\n  sleep at 11:00PM every day\n  wakepoweron at 7:00AM weekends "
                              "only\nScheduled power events:\n [0]  wake at 12/24/2026 08:00:00 by 'com.example'\n")
            << false << "ours";
        // A repeating shutdown is no wake, and the entries under the second heading don't count,
        // even when they wake the machine.
        QTest::newRow("only one-time wakes")
            << 3 << 0 << weekdays << 0
            << QStringLiteral(
                   "Repeating power events:\n  shutdown at 11:00PM every day\nScheduled power events:\n [0]  "
                   "wake at 12/24/2026 08:00:00 by 'com.example'\n [1]  wakeorpoweron at 12/25/2026 "
                   "06:00:00 by 'com.example'\n")
            << false << "none";
        QTest::newRow("one-time wakes without repeating ones")
            << 3 << 0 << weekdays << 0
            << QStringLiteral("Scheduled power events:\n [0]  wakepoweron at 12/24/2026 08:00:00 by 'x'\n") << false
            << "none";
        QTest::newRow("no scheduled events")
            << 3 << 0 << weekdays << 0 << QStringLiteral("No scheduled events.\n") << false << "none";
        QTest::newRow("nothing said") << 3 << 0 << weekdays << 0 << QString() << false << "none";
        // The text would match exactly, but the output of a failed pmset isn't used. The next row
        // expects the same when the runner throws, so the query reports none instead of passing
        // the error on.
        QTest::newRow("pmset failed") << 3 << 0 << weekdays << 1 << listed("wakepoweron at 2:58AM weekdays only")
                                      << false << "none";
        QTest::newRow("runner threw") << 3 << 0 << weekdays << 0 << listed("wakepoweron at 2:58AM weekdays only")
                                      << true << "none";
    }

    void isScheduled()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QList<int>, weekdays);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(bool, throws);
        QFETCH(QString, expected);

        const auto processes = std::make_shared<ScriptedSchedulingProcessRunner>();
        processes->respond = [&](const Call&) {
            if (throws)
                throw SchedulingServiceError::processTimedOut();
            return SchedulingProcessResult{status, output, {}};
        };
        ToolPaths tools;
        tools.pmset = QStringLiteral("/opt/tools/pmset");
        // Asking for the schedule needs no privileges, so the privileged runner is null here.
        const WakeSchedulerEnvironment environment{processes, nullptr, tools};
        const QSet<int> days(weekdays.begin(), weekdays.end());
        const WakeScheduler::ListedWake listed = WakeScheduler::listedWake(environment, hour, minute, days);
        // The result is turned into the word used in the table, so a failed comparison prints
        // names instead of enum numbers.
        const QString name = listed == WakeScheduler::ListedWake::ours ? QStringLiteral("ours")
            : listed == WakeScheduler::ListedWake::another             ? QStringLiteral("another")
                                                                       : QStringLiteral("none");
        QCOMPARE(name, expected);
        // Another program's wake must not be reported as scheduled; just `ours` gives true.
        QCOMPARE(WakeScheduler::isScheduled(environment, hour, minute, days), expected == QLatin1String("ours"));
        const Call query{QStringLiteral("/opt/tools/pmset"), {QStringLiteral("-g"), QStringLiteral("sched")}, 5};
        // Two entries, one for `listedWake` and one for `isScheduled`: the listing is read anew
        // for each question and not kept.
        QCOMPARE(processes->calls(), (QList<Call>{query, query}));
    }

    // A launch time the wake schedule refuses has no wake of its own: pmset is not asked.
    void isScheduledForAnInvalidLaunch()
    {
        // The scripted answer lists a repeating wake, so the result would be another if pmset were
        // asked. Getting none shows that the launch was refused first.
        const auto processes = std::make_shared<ScriptedSchedulingProcessRunner>();
        processes->respond = [](const Call&) {
            return SchedulingProcessResult{
                0, QStringLiteral("Repeating power events:\n  wake at 1:00AM every day\n"), {}};
        };
        const WakeSchedulerEnvironment environment{processes, nullptr, {}};
        QCOMPARE(WakeScheduler::listedWake(environment, 24, 0, {}), WakeScheduler::ListedWake::none);
        // Here the time is valid and the day is not; either fault is enough to skip the query.
        QVERIFY(!WakeScheduler::isScheduled(environment, 3, 0, {8}));
        QVERIFY(processes->calls().isEmpty());
    }

    // Lines of another shape are not events, whatever they hold.
    void oddRepeatingLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << QString();
        QTest::newRow("event alone") << "wakepoweron";
        QTest::newRow("no time") << "wakepoweron at";
        // A time without days isn't an event, because nothing says when it repeats.
        QTest::newRow("no days") << "wakepoweron at 9:30AM";
        QTest::newRow("hour 0") << "wakepoweron at 0:30AM every day";
        QTest::newRow("hour 13") << "wakepoweron at 13:30PM every day";
        QTest::newRow("minute 60") << "wakepoweron at 9:60AM every day";
        // Hours may have one digit, but minutes need two: 9:05 would be valid where 9:5 is not.
        QTest::newRow("one-digit minute") << "wakepoweron at 9:5AM every day";
        QTest::newRow("24-hour clock") << "wakepoweron at 21:30 every day";
        // The number fits no built-in integer type, so the conversion has to fail instead of
        // wrapping round to some valid hour.
        QTest::newRow("huge hour") << "wakepoweron at 99999999999999999999:30AM every day";
        QTest::newRow("unknown day") << "wakepoweron at 9:30AM Funday";
        QTest::newRow("a day and a stray word") << "wakepoweron at 9:30AM Monday only";
        QTest::newRow("one-time entry") << "[0]  wake at 12/24/2026 08:00:00 by 'com.example'";
        // The character is an Arabic-Indic nine, which Unicode counts as a digit. Only ASCII
        // digits are accepted, so it must not be read as 9:30.
        QTest::newRow("non-ASCII digits") << QStringLiteral("wakepoweron at \u0669:30AM every day");
        // Half of a surrogate pair is not a valid character, and reading it must end in no event
        // rather than in a day.
        QTest::newRow("lone surrogate") << QStringLiteral("wakepoweron at 9:30AM ") + QChar(0xD800);
    }

    void oddRepeatingLines()
    {
        QFETCH(QString, line);
        QVERIFY(!PmsetScheduleText::repeatingEvent(line));
        // An empty row is replaced by a blank, so that `answer` still gets a line to put into the
        // listing.
        const QString output = PmsetScheduleText::answer(line.isEmpty() ? QStringLiteral(" ") : line);
        QVERIFY(PmsetScheduleText::repeatingEvents(output).isEmpty());
        // 9:30 on all seven days is what a lenient reading of several rows would give, the one
        // with the foreign digit for example.
        QVERIFY(!PmsetScheduleText::listsRepeatingWakeAt(output, RawValues::allCases<WakeDayCode>(), 9, 30));
    }

    // What the Linux stand-in writes for a schedule reads back as that schedule.
    void writtenLinesReadBack_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("line");
        QTest::newRow("weekdays") << "MTWRF" << 6 << 28 << "wakepoweron at 6:28AM weekdays only";
        // The codes start with Sunday, but the group name depends on which days are present and
        // not on their order.
        QTest::newRow("weekends, Sunday first") << "US" << 23 << 58 << "wakepoweron at 11:58PM weekends only";
        // Hour 0 is written as 12 with AM and must come back as 0, while 12:59 in the next row
        // keeps its hour and gets PM.
        QTest::newRow("every day") << "MTWRFSU" << 0 << 0 << "wakepoweron at 12:00AM every day";
        QTest::newRow("one day") << "R" << 12 << 59 << "wakepoweron at 12:59PM Thursday";
        // The minute is padded to two digits and the hour is not. Three separate days have no
        // group name, so the line says "Some days".
        QTest::newRow("some days") << "MWF" << 9 << 5 << "wakepoweron at 9:05AM Some days";
    }

    void writtenLinesReadBack()
    {
        QFETCH(QString, days);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, line);
        const QList<WakeDayCode> dayList = codes(days);
        QCOMPARE(PmsetScheduleText::repeatingWakeLine(dayList, hour, minute), line);
        const QString output = PmsetScheduleText::answer(line);
        QVERIFY(PmsetScheduleText::listsRepeatingWakeAt(output, dayList, hour, minute));
        // One hour later must not match. The remainder turns 23 into 0, so the hour stays valid in
        // the weekend row.
        QVERIFY(!PmsetScheduleText::listsRepeatingWakeAt(output, dayList, (hour + 1) % 24, minute));
        const QList<PmsetScheduleText::RepeatingEvent> events = PmsetScheduleText::repeatingEvents(output);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().event, QStringLiteral("wakepoweron"));
        // The event gives the hour on the 24-hour clock: 11:58PM is read back as 23.
        QCOMPARE(events.first().hour, hour);
        QCOMPARE(events.first().minute, minute);
    }

    // The live runner under the wake schedule, with fake tools at the record's paths.
    void liveRunnerWithFakeTools()
    {
        FakeTool osascript(QStringLiteral("osascript"));
        FakeTool pmset(QStringLiteral("pmset"));
        // Nothing on standard output, the dismissed prompt on standard error and exit code 1. The
        // fake doesn't carry out the script it gets, so no repeat command reaches the fake pmset.
        QVERIFY(osascript.respond({}, "0:120: execution error: User canceled. (-128)\n", 1));
        QVERIFY(pmset.respond("Repeating power events:\n  wakepoweron at 6:28AM weekdays only\n"));
        ToolPaths tools;
        tools.osascript = osascript.path();
        tools.pmset = pmset.path();
        const auto processes = std::make_shared<FoundationSchedulingProcessRunner>();
        // The runner and the environment get the same paths, so the command that sets the wake and
        // the query that reads it name the same pmset.
        const WakeSchedulerEnvironment environment{
            processes, std::make_shared<AppleScriptWakePrivilegedRunner>(processes, 30, tools), tools};

        QCOMPARE(setSchedule(*environment.privilegedRunner, codes(QStringLiteral("MTWRF")), 6, 28),
                 WakeSchedulerError::cancelled());
        // The path is expected without quotes, which holds as long as the folder of the fake tool
        // needs none for the shell.
        const QString command = pmset.path() + QStringLiteral(" repeat wakeorpoweron MTWRF 06:28:00");
        const QList<QStringList> setCall{
            {QStringLiteral("-e"), AppleScriptWakePrivilegedRunner::scriptSource(command)}};
        QCOMPARE(osascript.invocations(), setCall);
        QVERIFY(WakeScheduler::isScheduled(environment, 6, 30, {2, 3, 4, 5, 6}));
        const QList<QStringList> queryCall{{QStringLiteral("-g"), QStringLiteral("sched")}};
        // One call in all: the set command went to osascript alone, and just the query started
        // pmset.
        QCOMPARE(pmset.invocations(), queryCall);
    }

    void errorDescriptions()
    {
        QCOMPARE(WakeSchedulerError::commandFailed(QStringLiteral("pmset: x")).errorDescription(),
                 QStringLiteral("pmset: x"));
        // An empty message falls back to the general text, so the user is never shown a blank
        // error.
        QCOMPARE(WakeSchedulerError::commandFailed({}).errorDescription(), QStringLiteral("wake.error.unknown"));
        QCOMPARE(WakeSchedulerError::invalidConfiguration().errorDescription(), QStringLiteral("wake.error.unknown"));
        QCOMPARE(WakeSchedulerError::cancelled().errorDescription(), QStringLiteral("wake.error.cancelled"));
    }

    // The three numberings of the days, converted in one place.
    void weekdayConversions()
    {
        QCOMPARE(letters(RawValues::allCases<WakeDayCode>()), QStringLiteral("MTWRFSU"));
        // A code is exactly one capital letter from the set; a small letter, two letters and an
        // empty text give no value.
        for (const QString& text : {QStringLiteral("m"), QStringLiteral("MT"), QString(), QStringLiteral("X")})
            QCOMPARE(RawValues::parse<WakeDayCode>(text), std::nullopt);
        QList<WakeDayCode> byNumber;
        QList<int> launchd;
        // Goes through the days from Sunday to Saturday. The codes therefore start with U, and
        // launchd's numbers are each one less, from 0 to 6.
        for (int day = 1; day <= 7; ++day) {
            byNumber.append(*ScheduleWeekdays::wakeDayCode(day));
            launchd.append(*ScheduleWeekdays::launchdWeekday(day));
        }
        QCOMPARE(letters(byNumber), QStringLiteral("UMTWRFS"));
        QCOMPARE(launchd, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        // Numbers next to the valid range give no value; they don't wrap round to a neighbouring
        // day.
        for (const int day : {0, 8, -1}) {
            QCOMPARE(ScheduleWeekdays::wakeDayCode(day), std::nullopt);
            QCOMPARE(ScheduleWeekdays::launchdWeekday(day), std::nullopt);
        }
        // The day before Sunday is Saturday, so 1 wraps to 7. A launch at 00:00 or 00:01 on Sunday
        // depends on this.
        QCOMPARE(ScheduleWeekdays::previous(1), 7);
        QCOMPARE(ScheduleWeekdays::previous(2), 1);
    }
};

VELTRANE_GUILESS_TEST_MAIN(WakeSchedulerTest)
#include "tst_wakescheduler.moc"
