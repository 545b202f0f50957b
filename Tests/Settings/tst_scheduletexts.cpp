/*
 * Checks the texts and dates worked out for a scheduled run: the summary of its days and time, the
 * moment of the next run and its description, the launch agent's status and a report's counts.
 * Clock, locale and state go in as arguments, so no result depends on today's date. The table
 * tests run once per row of their _data partner, and QFETCH reads the row's columns by name. Key
 * echo mode, switched on before the first test, makes the expected texts a key followed by its
 * arguments.
 */
#include "Settings/ScheduleTexts.h"
#include "Settings/Weekday.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

namespace {

// Without an offset in the text, Qt::ISODate gives local time, so the tables hold wall-clock times
// in whatever zone the tests run. A text that cannot be parsed gives an invalid QDateTime, which
// nextRunDate_data uses to mean no run.
QDateTime local(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Turns a row's list into a set. Its order is lost on the way, so the order of the days in a text
// has to come from their numbers.
QSet<int> days(const QList<int>& list)
{
    return QSet<int>(list.begin(), list.end());
}

} // namespace

class ScheduleTextsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // The days' short names in the user's language, Sunday first, then the time.
    void summary_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");

        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale italian(QLocale::Italian, QLocale::Italy);
        // The days go in as Saturday, Sunday and must come out as Sunday, Saturday, since 1 sorts
        // before 7.
        QTest::newRow("English, Saturday and Sunday")
            << true << QList<int>{7, 1} << english << QStringLiteral("schedule.days Sun, Sat 06:05");
        QTest::newRow("Italian, Saturday and Sunday")
            << true << QList<int>{7, 1} << italian << QStringLiteral("schedule.days Dom, Sab 06:05");
        QTest::newRow("every day") << true << QList<int>() << english << QStringLiteral("schedule.every_day 06:05");
        QTest::newRow("a stored day out of range is skipped")
            << true << QList<int>{9, 2} << english << QStringLiteral("schedule.days Mon 06:05");
        QTest::newRow("off") << false << QList<int>{2} << english << QStringLiteral("schedule.disabled");
    }

    void summary()
    {
        QFETCH(bool, enabled);
        QFETCH(QList<int>, days);
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        // The fetched variable days hides the helper of the same name, hence the leading ::.
        QCOMPARE(ScheduleTexts::summary(enabled, 6, 5, ::days(days), Weekdays::shortSymbols(locale)), expected);
    }

    // 2026-12-14 is a Monday.
    void nextRunDate_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QDateTime>("expected");

        const QList<int> everyDay;
        QTest::newRow("07:00, daily at 06:30: tomorrow")
            << local("2026-12-14T07:00:00") << true << everyDay << local("2026-12-15T06:30:00");
        QTest::newRow("06:00, daily at 06:30: today")
            << local("2026-12-14T06:00:00") << true << everyDay << local("2026-12-14T06:30:00");
        QTest::newRow("Monday only, on a Monday after 06:30: a week later")
            << local("2026-12-14T07:00:00") << true << QList<int>{2} << local("2026-12-21T06:30:00");
        QTest::newRow("Monday only, on a Monday before 06:30: today")
            << local("2026-12-14T06:29:59") << true << QList<int>{2} << local("2026-12-14T06:30:00");
        // At exactly 06:30:00 today's run no longer counts, so the next run lies strictly after
        // now; one second earlier, in the row above, it is still today.
        QTest::newRow("the run's own minute has begun: the next day")
            << local("2026-12-14T06:30:00") << true << everyDay << local("2026-12-15T06:30:00");
        QTest::newRow("weekend from a Monday: Saturday")
            << local("2026-12-14T07:00:00") << true << QList<int>{7, 1} << local("2026-12-19T06:30:00");
        // 31 December 2026 is a Thursday, day 5, but 23:00 is past 06:30, so the run falls seven
        // days later, on 7 January 2027.
        QTest::newRow("across the year") << local("2026-12-31T23:00:00") << true << QList<int>{5}
                                         << local("2027-01-07T06:30:00");
        QTest::newRow("off") << local("2026-12-14T06:00:00") << false << everyDay << QDateTime();
    }

    void nextRunDate()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, enabled);
        QFETCH(QList<int>, days);
        QFETCH(QDateTime, expected);

        const std::optional<QDateTime> next = ScheduleTexts::nextRunDate(enabled, 6, 30, ::days(days), now);
        // Compared before the value is read: the expected date is valid exactly when a run must
        // exist.
        QCOMPARE(next.has_value(), expected.isValid());
        if (next) {
            QCOMPARE(*next, expected);
            QVERIFY(::days(days).isEmpty() || ::days(days).contains(ScheduleTexts::weekday(next->date())));
        }
    }

    // The application numbers the days from Sunday, 1, to Saturday, 7.
    void weekdayNumbers()
    {
        // 13 December 2026 is a Sunday, so offset 0 must give 1 and offset 6, Saturday the 19th,
        // must give 7. QDate::dayOfWeek() counts from Monday as 1, so its number cannot be used
        // unchanged.
        for (int offset = 0; offset < 7; ++offset)
            QCOMPARE(ScheduleTexts::weekday(QDate(2026, 12, 13).addDays(offset)), offset + 1);
    }

    void nextRunDescription_data()
    {
        QTest::addColumn<QDateTime>("next");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("date");

        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale italian(QLocale::Italian, QLocale::Italy);
        // The rows are seen from 14 December 2026 at 07:00, which the test passes as now; the date
        // column stays empty where the key itself names the day.
        QTest::newRow("today") << local("2026-12-14T18:45:00") << english << QStringLiteral("schedule.next_run.today")
                               << QString();
        QTest::newRow("tomorrow") << local("2026-12-15T06:30:00") << english
                                  << QStringLiteral("schedule.next_run.tomorrow") << QString();
        QTest::newRow("later, English") << local("2026-12-21T06:30:00") << english
                                        << QStringLiteral("schedule.next_run.date") << QStringLiteral("Dec 21, 2026, ");
        QTest::newRow("later, Italian") << local("2026-12-21T06:30:00") << italian
                                        << QStringLiteral("schedule.next_run.date") << QStringLiteral("21 dic 2026, ");
    }

    void nextRunDescription()
    {
        QFETCH(QDateTime, next);
        QFETCH(QLocale, locale);
        QFETCH(QString, key);
        QFETCH(QString, date);

        // The time is formatted by QLocale here too, so the test does not fix the spacing of the
        // locale's short format. It follows the date directly, which is why the date column ends
        // in a comma and a space.
        const QString time = locale.toString(next.time(), QLocale::ShortFormat);
        QCOMPARE(ScheduleTexts::nextRunDescription(next, local("2026-12-14T07:00:00"), locale),
                 std::optional(key + QLatin1Char(' ') + date + time));
        QCOMPARE(ScheduleTexts::nextRunDescription(std::nullopt, local("2026-12-14T07:00:00"), locale), std::nullopt);
    }

    void launchAgentStatus_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("expected");

        // This optional holds an empty string, unlike the empty optionals below, yet it must not
        // be shown as an error.
        QTest::newRow("an empty error counts as none")
            << true << true << std::optional(QString()) << QStringLiteral("settings.schedule.agent.loaded");
        QTest::newRow("an error comes first") << true << true << std::optional(QStringLiteral("Bootstrap failed"))
                                              << QStringLiteral("settings.schedule.agent.error Bootstrap failed");
        QTest::newRow("installed") << true << false << std::optional<QString>()
                                   << QStringLiteral("settings.schedule.agent.installed");
        QTest::newRow("missing") << false << false << std::optional<QString>()
                                 << QStringLiteral("settings.schedule.agent.missing");
    }

    void launchAgentStatus()
    {
        QFETCH(bool, installed);
        QFETCH(bool, loaded);
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, expected);
        QCOMPARE(ScheduleTexts::launchAgentStatus(installed, loaded, error), expected);
    }

    void reportSummary()
    {
        // Four different counts, so two swapped arguments would change the text; the zero must
        // still be printed.
        AutoLaunchReport report;
        report.checkedCount = 5;
        report.downloadedCount = 2;
        report.skippedCount = 3;
        report.failedCount = 0;
        QCOMPARE(ScheduleTexts::reportSummary(report),
                 std::optional(QStringLiteral("settings.schedule.report.summary 5 2 3 0")));
        QCOMPARE(ScheduleTexts::reportSummary(std::nullopt), std::nullopt);
    }
};

VELTRANE_GUILESS_TEST_MAIN(ScheduleTextsTest)
#include "tst_scheduletexts.moc"
