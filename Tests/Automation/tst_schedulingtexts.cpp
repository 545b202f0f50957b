/*
 * Two table-driven tests feed fixed texts to parsers and compare the results. One looks up whether
 * a label is disabled in a launchctl listing, the other reads days, hour and minute from a
 * calendar expression. Each `_data` slot fills the rows that Qt Test passes one by one to the slot
 * of the same name.
 */
#include "Automation/LaunchctlOutput.h"
#include "Automation/SystemWakeTimer.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

using Flag = LaunchctlOutput::DisabledFlag;
// QTest::addColumn() and QFETCH carry the flag in a QVariant, which needs the enum registered, and
// the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(LaunchctlOutput::DisabledFlag)

namespace {

const QString label = QStringLiteral("com.brenhold.veltrane.autolaunch");

} // namespace

// The texts of the scheduling tools as the scheduling code reads them.
class TestSchedulingTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void disabledFlag_data();
    void disabledFlag();
    void wakeCalendar_data();
    void wakeCalendar();
};

void TestSchedulingTexts::disabledFlag_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<Flag>("flag");
    QTest::newRow("quoted") << "disabled services = {\n\t\"com.example.other\" => enabled\n\t\"" + label
            + "\" => disabled\n}\n"
                            << Flag::disabled;
    QTest::newRow("bare, older value") << label + " => false" << Flag::enabled;
    // `true` means disabled, so the two lines contradict each other and the later `enabled` must
    // not win.
    QTest::newRow("first line decides") << label + " => true\n\"" + label + "\" => enabled" << Flag::disabled;
    QTest::newRow("unreadable value") << "\"" + label + "\" => maybe" << Flag::unreadable;
    QTest::newRow("not listed") << QStringLiteral("\"com.example.other\" => disabled") << Flag::notListed;
    // Another service whose label ends in ours, or holds it, says nothing of ours.
    QTest::newRow("bare label ending in ours") << "com.example." + label + " => true" << Flag::notListed;
    QTest::newRow("quoted label ending in ours") << "\"x." + label + "\" => true" << Flag::notListed;
    QTest::newRow("label after other text") << "disabled s\t" + label + " => true" << Flag::notListed;
}

void TestSchedulingTexts::disabledFlag()
{
    QFETCH(QString, output);
    QFETCH(Flag, flag);
    QCOMPARE(LaunchctlOutput::disabledFlag(output, label), flag);
}

void TestSchedulingTexts::wakeCalendar_data()
{
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<bool>("reads");
    QTest::newRow("weekdays") << "Mon,Tue,Wed,Thu,Fri *-*-* 06:28:00" << true;
    QTest::newRow("one day") << "Sun *-*-* 23:59:00" << true;
    // Only what calendar() writes: no line end after it, ASCII digits only.
    QTest::newRow("line end after it") << "Sun *-*-* 23:59:00\n" << false;
    // The two escapes are the Arabic-Indic digits 2 and 3, so a parser that took any Unicode digit
    // would read hour 23.
    QTest::newRow("other digits") << QStringLiteral("Sun *-*-* \u0662\u0663:59:00") << false;
    QTest::newRow("a day twice") << "Sun,Sun *-*-* 06:00:00" << false;
    QTest::newRow("hour 24") << "Sun *-*-* 24:00:00" << false;
}

void TestSchedulingTexts::wakeCalendar()
{
    QFETCH(QString, calendar);
    QFETCH(bool, reads);
    const std::optional<WakeScheduler::WakeTimes> times = SystemWakeTimer::parseCalendar(calendar);
    QCOMPARE(times.has_value(), reads);
    // The fields exist only after a successful parse. Writing them back must give the input
    // character for character.
    if (times)
        QCOMPARE(SystemWakeTimer::calendar(times->days, times->hour, times->minute), calendar);
}

VELTRANE_GUILESS_TEST_MAIN(TestSchedulingTexts)
#include "tst_schedulingtexts.moc"
