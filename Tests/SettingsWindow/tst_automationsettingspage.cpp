/*
 * Drives the automation settings page in a shown window against a scheduling double and checks
 * both directions: a change in the settings must reach the widgets, and a key press or click must
 * reach the settings, the recorded writes and the list of operations. Each test gets a new double
 * and fixture, prepares the settings, shows the page and then compares. Scheduling answers come
 * from a few flags in the test object, so a flag has to be set before the operation that should
 * report it. Settings calls that start an operation are followed by a wait, because the scheduling
 * controls stay disabled until it ends.
 */
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Settings/SchedulingOperations.h"
#include "SettingsWindow/AutomationSettingsPage.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/WeekdayChip.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/Doubles/HeldSchedulingOperations.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

#include <atomic>

using namespace WindowHarness;

namespace {

// Only the failure count varies, since it decides the colour and symbol of the report banner. With
// the four counts 12, 3, 8 and the failures, a tile that shows the wrong field is noticed in the
// comparison.
AutoLaunchReport sampleReport(qint64 failed)
{
    AutoLaunchReport report;
    report.startedAt = Date{800000000};
    report.finishedAt = Date{800000120};
    report.checkedCount = 12;
    report.downloadedCount = 3;
    report.skippedCount = 8;
    report.failedCount = failed;
    return report;
}

// Keeps the order in which the page returns its chips, so comparing the list checks the order of
// the row as well as its names.
QStringList chipNames(const AutomationSettingsPage& page)
{
    QStringList names;
    for (const WeekdayChip* chip : page.chips())
        names << chip->text();
    return names;
}

} // namespace

// Qt Test runs each private slot as a test, with init and cleanup around each data row, and takes
// the rows from the slot of the same name ending in _data. The members below therefore carry
// nothing from row to row except the notification center and the starting locale.
class tst_AutomationSettingsPage : public QObject
{
    Q_OBJECT

    std::shared_ptr<HeldSchedulingOperations> m_operations;
    // What the scheduling operations answer.
    bool m_loaded = false;
    // Read when an operation asks for its answer, not when it is assigned: a new value shows on
    // the page only after another operation has run.
    bool m_wakeActive = false;
    // An empty optional means no error. It is independent of m_wakeActive, so an active wake can
    // be reported together with an error.
    std::optional<QString> m_wakeError;
    // Hands out the settings, the load gate and the recorded defaults that the page is built on,
    // so it has to outlive m_page. The declaration order gives the same guarantee when the test
    // object is destroyed, as members go in reverse.
    std::unique_ptr<SettingsFixture> m_fixture;
    // Not rebuilt between tests. A test that counts posts attaches its own spy and so sees just
    // those made after that point.
    AppNotificationCenter m_notifications;
    // Null until a test calls showPage; tests of static functions and the gallery leave it so.
    std::unique_ptr<AutomationSettingsPage> m_page;
    // A default-constructed QLocale copies the default locale of that moment, here before a test
    // has replaced it, which is what cleanup puts back.
    QLocale m_startLocale;

    // Valid only between init and cleanup, as it dereferences m_fixture.
    AppSettings& settings() { return m_fixture->settings(); }

    // Waits until no scheduling operation runs (the fake is not holding).
    void settle() { QTRY_VERIFY(!settings().isSchedulingOperationInProgress()); }

    // Settings changed before this call test how the page is first filled, settings changed after
    // it test how a visible page follows. The reference stays good until cleanup or another call
    // replaces the page.
    AutomationSettingsPage& showPage(QSize size = QSize(860, 2400))
    {
        m_page = std::make_unique<AutomationSettingsPage>(settings(), m_fixture->loadGate(), m_notifications);
        applyLook(m_page.get(), ColorScheme::light);
        m_page->resize(size);
        m_page->show();
        // QVERIFY leaves the enclosing function with a plain return, which does not compile in a
        // function that returns a reference. The lambda gives it a void function to leave. A
        // failure is still recorded, but showPage goes on and returns the page.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_page.get())); }();
        return *m_page;
    }

private Q_SLOTS:
    // With key echo on, translated texts come back as their keys, which is why the tests can
    // compare labels with strings such as "prefs.automation.wake.configure" in whatever language
    // they run.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init()
    {
        // Shared, because the fixture receives the same double while the test keeps its own
        // pointer to hold, release and read the operations.
        m_operations = std::make_shared<HeldSchedulingOperations>();
        m_loaded = false;
        m_wakeActive = false;
        m_wakeError.reset();
        // The argument is ignored: an operation of whatever kind is answered from the flags as
        // they stand at that moment. Installed and loaded share one flag, so they agree in all
        // these tests.
        m_operations->answer = [this](qsizetype) {
            SchedulingOperationResult result;
            result.launchAgentInstalled = m_loaded;
            result.launchAgentLoaded = m_loaded;
            result.wakeScheduleActive = m_wakeActive;
            result.wakeScheduleError = m_wakeError;
            return result;
        };
        // The empty map stores no value in advance, so a test starts from the defaults: automation
        // off and the time at 3:00.
        m_fixture = std::make_unique<SettingsFixture>(QVariantMap{}, m_operations);
    }
    void cleanup()
    {
        // The page goes first because it was built with references to the fixture's settings and
        // load gate.
        m_page.reset();
        // Still holding here means that a test stopped at a failed check before its own release.
        // The operation it left waiting must be let through before the fixture goes. Hold is
        // cleared first so that a later operation does not wait again, and eight releases are well
        // above the two operations that the time field test starts under hold.
        if (m_operations->hold) {
            m_operations->hold = false;
            for (int i = 0; i < 8; ++i)
                m_operations->release();
        }
        m_fixture.reset();
        // The default locale belongs to the whole process, so without this a test that sets it_IT
        // or en_US would change the weekday order and clock of the tests after it.
        QLocale::setDefault(m_startLocale);
    }

    // Off: the schedule card holds its switch alone and the wake card only "disable".
    void theEditorAndTheWakeSetUpFollowTheSwitch()
    {
        // Shown before automation is switched on, so the editor and the wake button have to appear
        // on a live page.
        AutomationSettingsPage& page = showPage();
        QVERIFY(!settings().autoLaunchEnabled());
        QVERIFY(!page.scheduleEditor()->isVisible());
        QVERIFY(!page.wakeEnableButton()->isVisible());
        QVERIFY(page.wakeDisableButton()->isVisible());
        QVERIFY(!page.wakeDisableButton()->isEnabled()); // no wake is scheduled

        page.scheduleSwitch()->setFocus();
        QTest::keyClick(page.scheduleSwitch(), Qt::Key_Space);
        // The setting changes within the key press; just the work it starts is awaited by the
        // settle below.
        QVERIFY(settings().autoLaunchEnabled());
        settle();
        QVERIFY(page.scheduleEditor()->isVisible());
        QVERIFY(page.wakeEnableButton()->isVisible());
        QCOMPARE(page.wakeEnableButton()->text(), QStringLiteral("prefs.automation.wake.configure"));
        // Comparing the whole list also proves that the switch started a single operation. The
        // double writes hour and minute without padding, so 03:00 reads "3:0".
        QCOMPARE(m_operations->operationTexts(), QStringList{QStringLiteral("apply 3:0")}); // the default time
    }

    // While an operation runs: switch, editor, both wake buttons and run-now are disabled
    // and the spinner turns; when it ends they come back.
    void anOperationInProgressDisablesTheSchedulingControls()
    {
        settings().setAutoLaunchEnabled(true);
        // Set before the wake is enabled so that the answer reports it active. Otherwise the
        // disable button would be off from the start and its change during the operation could not
        // be seen.
        m_wakeActive = true;
        settings().enableWakeSchedule();
        settle();
        AutomationSettingsPage& page = showPage();
        QVERIFY(page.wakeDisableButton()->isEnabled());

        // Must come before the hour changes, or the operation could finish before the disabled
        // controls are checked.
        m_operations->hold = true;
        settings().setAutoLaunchHour(9);
        QTRY_VERIFY(settings().isSchedulingOperationInProgress());
        QVERIFY(!page.scheduleSwitch()->isEnabled());
        QVERIFY(!page.scheduleEditor()->isEnabled());
        QVERIFY(!page.wakeEnableButton()->isEnabled());
        QVERIFY(!page.wakeDisableButton()->isEnabled());
        QVERIFY(!page.runNowButton()->isEnabled());
        QVERIFY(page.runNowSpinner()->isVisible());

        // Hold is dropped before the release, so the waiting operation goes through and none after
        // it is stopped.
        m_operations->hold = false;
        m_operations->release();
        settle();
        QVERIFY(page.scheduleSwitch()->isEnabled());
        QVERIFY(page.scheduleEditor()->isEnabled());
        QVERIFY(page.wakeEnableButton()->isEnabled());
        QVERIFY(page.wakeDisableButton()->isEnabled());
        QVERIFY(page.runNowButton()->isEnabled());
        QVERIFY(!page.runNowSpinner()->isVisible());
    }

    // The banners show what the operations read back; the wake error replaces only the
    // message of the state it is in.
    void theBannersFollowTheSchedulingState_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("wakeActive");
        // A null string stands for no error and becomes an empty optional in the test. The check
        // there is isNull, not isEmpty, so an empty but non-null string would be passed on as an
        // error.
        QTest::addColumn<QString>("wakeError");
        QTest::addColumn<QString>("scheduleSymbol");
        QTest::addColumn<QString>("wakeTitle");
        QTest::addColumn<QString>("wakeMessage");
        QTest::addColumn<QString>("wakeSymbol");
        QTest::addColumn<QString>("wakeButton");
        // The rows show what depends on what: loaded decides the schedule symbol alone, wakeActive
        // decides the wake title, symbol and button, and the error touches nothing but the wake
        // message.
        QTest::newRow("loaded, wake on") << true << true << QString() << "checkmark.circle"
                                         << "prefs.automation.wake.on" << "prefs.automation.wake.on.detail"
                                         << "bolt.circle.fill" << "prefs.automation.wake.update";
        QTest::newRow("loaded, wake on, error") << true << true << "pmset said no" << "checkmark.circle"
                                                << "prefs.automation.wake.on" << "pmset said no" << "bolt.circle.fill"
                                                << "prefs.automation.wake.update";
        QTest::newRow("not loaded, wake off") << false << false << QString() << "clock" << "prefs.automation.wake.off"
                                              << "prefs.automation.wake.off.detail" << "bolt.slash.circle"
                                              << "prefs.automation.wake.configure";
        QTest::newRow("wake off, error") << false << false << "refused" << "clock" << "prefs.automation.wake.off"
                                         << "refused" << "bolt.slash.circle" << "prefs.automation.wake.configure";
    }
    void theBannersFollowTheSchedulingState()
    {
        QFETCH(bool, loaded);
        QFETCH(bool, wakeActive);
        QFETCH(QString, wakeError);
        QFETCH(QString, scheduleSymbol);
        QFETCH(QString, wakeTitle);
        QFETCH(QString, wakeMessage);
        QFETCH(QString, wakeSymbol);
        QFETCH(QString, wakeButton);
        // The page is already visible when the state changes, so the banners must update
        // themselves from the answers.
        AutomationSettingsPage& page = showPage();
        m_loaded = loaded;
        m_wakeActive = wakeActive;
        m_wakeError = wakeError.isNull() ? std::nullopt : std::optional(wakeError);
        settings().setAutoLaunchEnabled(true);
        settle();
        // The first operation must have ended before the wake is requested, which keeps the two
        // answers apart. After the second settle both banners reflect the flags set above.
        settings().enableWakeSchedule();
        settle();

        SettingsStatusBanner* schedule = page.scheduleBanner();
        // The next run is preferred and the summary is the fallback. Taking the expected text from
        // the settings checks that the banner mirrors them without fixing a date in the test.
        QCOMPARE(schedule->titleLabel()->text(),
                 settings().nextRunDescription().value_or(settings().scheduleSummary()));
        QCOMPARE(schedule->messageLabel()->text(), settings().launchAgentStatusText());
        QCOMPARE(schedule->symbolView()->symbolName(), scheduleSymbol);
        QCOMPARE(schedule->symbolView()->tint().has_value(), loaded); // green, or the secondary colour

        SettingsStatusBanner* wake = page.wakeBanner();
        QCOMPARE(wake->titleLabel()->text(), wakeTitle);
        QCOMPARE(wake->messageLabel()->text(), wakeMessage);
        QCOMPARE(wake->symbolView()->symbolName(), wakeSymbol);
        // Compares with green itself, unlike the schedule check above, which asks whether a tint
        // is set at all. With the wake off, the tint may be absent or another colour.
        QCOMPARE(wake->symbolView()->tint() == std::optional(KitStyle::green()), wakeActive);
        QCOMPARE(page.wakeEnableButton()->text(), wakeButton);
        QCOMPARE(page.wakeDisableButton()->isEnabled(), wakeActive);

        if (wakeActive) {
            // Changed before the click, as the answer to the disable operation is what turns the
            // banner off. With the flag left on, the title would stay "wake.on" although the
            // operation had run.
            m_wakeActive = false;
            QTest::mouseClick(page.wakeDisableButton(), Qt::LeftButton);
            settle();
            QCOMPARE(m_operations->operationTexts().last(), QStringLiteral("disableWake 3:0"));
            QCOMPARE(wake->titleLabel()->text(), QStringLiteral("prefs.automation.wake.off"));
        }
    }

    // 07:05 writes hour 7, then minute 5; a new minute alone writes only the minute; the
    // operations the two writes start reach the scheduling in that order.
    void theTimeFieldWritesWhatChanged()
    {
        settings().setAutoLaunchEnabled(true);
        settle();
        AutomationSettingsPage& page = showPage();
        QCOMPARE(page.timeEdit()->time(), QTime(3, 0));
        // Enabling automation has already written and applied something. Clearing the writes and
        // remembering the number of operations leaves just what the time field causes.
        m_fixture->defaults().clearWrites();
        const qsizetype before = m_operations->operationTexts().size();

        // Holding the operations shows that both writes happen inside setTime, without waiting for
        // the scheduling to finish the first one.
        m_operations->hold = true;
        page.timeEdit()->setTime(QTime(7, 5));
        QCOMPARE(m_fixture->defaults().writesOf(QStringLiteral("autoLaunchHour")), QList<QVariant>{7});
        QCOMPARE(m_fixture->defaults().writesOf(QStringLiteral("autoLaunchMinute")), QList<QVariant>{5});
        QCOMPARE(page.timeEdit()->time(), QTime(7, 5));
        // The first release lets the hour's operation through while hold is still on. Hold is then
        // dropped before the second release, so the minute's operation can pass whether it is
        // already waiting or has yet to start.
        m_operations->release();
        m_operations->hold = false;
        m_operations->release();
        settle();
        // The hour's operation carries the time as it was between the two writes: 3:00 becomes
        // 7:00 and then 7:05, hence "apply 7:0" before "apply 7:5".
        QCOMPARE(m_operations->operationTexts().mid(before), (QStringList{"apply 7:0", "apply 7:5"}));

        m_fixture->defaults().clearWrites();
        page.timeEdit()->setTime(QTime(7, 30));
        QVERIFY(m_fixture->defaults().writesOf(QStringLiteral("autoLaunchHour")).isEmpty());
        QCOMPARE(m_fixture->defaults().writesOf(QStringLiteral("autoLaunchMinute")), QList<QVariant>{30});
        settle();

        // A change from elsewhere shows without writing.
        m_fixture->defaults().clearWrites();
        settings().setAutoLaunchHour(22);
        QCOMPARE(page.timeEdit()->time(), QTime(22, 30));
        // The one write is the setter's own. A second would mean that the field had written back
        // the value it was just given.
        QCOMPARE(m_fixture->defaults().writes().size(), 1);
        settle();

        // Typed digits are written once, when the time is complete; an arrow at once.
        m_fixture->defaults().clearWrites();
        page.timeEdit()->setFocus();
        // Selects the hour so that "08" replaces the 22 and leaves the minute at 30.
        page.timeEdit()->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClicks(page.timeEdit(), QStringLiteral("08"));
        QCOMPARE(page.timeEdit()->text(), QStringLiteral("08:30"));
        QVERIFY(m_fixture->defaults().writes().isEmpty());
        QTest::keyClick(page.timeEdit(), Qt::Key_Return);
        QCOMPARE(m_fixture->defaults().writesOf(QStringLiteral("autoLaunchHour")), QList<QVariant>{8});
        QVERIFY(!page.timeEdit()->isEnabled()); // while the agent is reinstalled
        settle();
        // Possible only after the settle, as the field was disabled meanwhile. The hour is
        // selected again so that the arrow steps it from 8 to 9; the writes were not cleared,
        // hence the list 8, 9.
        page.timeEdit()->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClick(page.timeEdit(), Qt::Key_Up);
        QCOMPARE(m_fixture->defaults().writesOf(QStringLiteral("autoLaunchHour")), (QList<QVariant>{8, 9}));
        QVERIFY(m_fixture->defaults().writesOf(QStringLiteral("autoLaunchMinute")).isEmpty());
        settle();
    }

    // The format comes from a static function that takes the locale, so no page is shown. A
    // 12-hour locale gets an unpadded hour with the AM/PM mark, a 24-hour one two digits.
    void theTimeFieldUsesTheLocalesClock_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("format");
        QTest::newRow("en_US") << "en_US" << "h:mm AP";
        QTest::newRow("it_IT") << "it_IT" << "HH:mm";
        QTest::newRow("en_GB") << "en_GB" << "HH:mm";
    }
    void theTimeFieldUsesTheLocalesClock()
    {
        QFETCH(QString, locale);
        QFETCH(QString, format);
        QCOMPARE(AutomationSettingsPage::timeFormat(QLocale(locale)), format);
    }

    // The row starts on the locale's first day.
    void theChipsStartOnTheFirstDayOfTheWeek_data()
    {
        // The three rows cover weeks that begin on Monday, Sunday and Saturday. The seven days
        // keep their cycle and only the starting point moves.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QList<Weekday>>("order");
        QTest::newRow("Monday first") << "it_IT"
                                      << QList<Weekday>{Weekday::monday,   Weekday::tuesday, Weekday::wednesday,
                                                        Weekday::thursday, Weekday::friday,  Weekday::saturday,
                                                        Weekday::sunday};
        QTest::newRow("Sunday first") << "en_US"
                                      << QList<Weekday>{Weekday::sunday,    Weekday::monday,   Weekday::tuesday,
                                                        Weekday::wednesday, Weekday::thursday, Weekday::friday,
                                                        Weekday::saturday};
        QTest::newRow("Saturday first") << "ar_EG"
                                        << QList<Weekday>{Weekday::saturday, Weekday::sunday,    Weekday::monday,
                                                          Weekday::tuesday,  Weekday::wednesday, Weekday::thursday,
                                                          Weekday::friday};
    }
    void theChipsStartOnTheFirstDayOfTheWeek()
    {
        QFETCH(QString, locale);
        QFETCH(QList<Weekday>, order);
        // Checks the order function alone first, then the names on a real page, so a failure tells
        // a wrong order from a wrongly built row.
        QCOMPARE(AutomationSettingsPage::weekdayOrder(QLocale(locale).firstDayOfWeek()), order);
        // The page is given no locale, so the default has to be set before it is built.
        QLocale::setDefault(QLocale(locale));
        settings().setAutoLaunchEnabled(true);
        settle();
        AutomationSettingsPage& page = showPage();
        QStringList names;
        for (Weekday day : order)
            names << Weekdays::shortSymbol(day);
        QCOMPARE(chipNames(page), names);
    }

    // Every day: all selected and disabled; one day: that one disabled; a press toggles
    // its day in the stored set.
    void theChipsShowAndChangeTheDays_data()
    {
        // Raw values run from 1 for Sunday to 7 for Saturday, so Monday to Friday is 2 to 6. An
        // empty list means every day, not none.
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QList<int>>("disabled"); // raw values
        QTest::addColumn<int>("press");           // raw value of the chip pressed, 0: none
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("every day") << QList<int>{} << QList<int>{1, 2, 3, 4, 5, 6, 7} << 0 << QList<int>{};
        // The chip of the single remaining day is disabled: removing it would leave the empty set,
        // which means every day. Pressing 2 gives 2 and 4.
        QTest::newRow("one day") << QList<int>{4} << QList<int>{4} << 2 << QList<int>{2, 4};
        QTest::newRow("two days, remove") << QList<int>{2, 4} << QList<int>{} << 4 << QList<int>{2};
        QTest::newRow("add Sunday") << QList<int>{2, 3, 4, 5, 6} << QList<int>{} << 1 << QList<int>{1, 2, 3, 4, 5, 6};
    }
    void theChipsShowAndChangeTheDays()
    {
        QFETCH(QList<int>, days);
        QFETCH(QList<int>, disabled);
        QFETCH(int, press);
        QFETCH(QList<int>, after);
        settings().setAutoLaunchEnabled(true);
        settings().setAutoLaunchDays(QSet<int>(days.begin(), days.end()));
        // The chips sit in the editor, which is disabled during an operation, so the enabled state
        // and the click below depend on this wait.
        settle();
        AutomationSettingsPage& page = showPage();
        QCOMPARE(page.everyDaySwitch()->isChecked(), days.isEmpty());
        for (WeekdayChip* chip : page.chips()) {
            const int raw = Weekdays::rawValue(chip->day());
            QCOMPARE(chip->isChecked(), days.isEmpty() || days.contains(raw));
            QCOMPARE(chip->isEnabled(), !disabled.contains(raw));
        }
        // A second loop, so that the initial state of the whole row is checked before a press
        // changes it. Press 0 matches no raw value and clicks nothing.
        for (WeekdayChip* chip : page.chips()) {
            if (Weekdays::rawValue(chip->day()) == press)
                QTest::mouseClick(chip, Qt::LeftButton);
        }
        QCOMPARE(settings().autoLaunchDays(), QSet<int>(after.begin(), after.end()));
        // Checked before the settle: the marks follow the stored set at once, without waiting for
        // the operation.
        for (WeekdayChip* chip : page.chips())
            QCOMPARE(chip->isChecked(), after.isEmpty() || after.contains(Weekdays::rawValue(chip->day())));
        settle();
    }

    // Off stores Monday to Friday, on stores every day (the empty set).
    void theEveryDaySwitchStoresWeekdaysOrNothing()
    {
        settings().setAutoLaunchEnabled(true);
        settle();
        AutomationSettingsPage& page = showPage();
        // Drops the writes made by enabling automation, so the list below holds those of the
        // switch alone.
        m_fixture->defaults().clearWrites();
        page.everyDaySwitch()->setFocus();
        QTest::keyClick(page.everyDaySwitch(), Qt::Key_Space);
        QCOMPARE(settings().autoLaunchDays(), (QSet<int>{2, 3, 4, 5, 6}));
        // A QSet has no fixed order, so this also checks that the days are stored as an ascending
        // list, and in a single write.
        QCOMPARE(m_fixture->defaults().writesOf(QStringLiteral("autoLaunchDays")),
                 (QList<QVariant>{QVariantList{2, 3, 4, 5, 6}}));
        QVERIFY(!page.everyDaySwitch()->isChecked());
        // The chips and the switch are disabled while the operation runs. Without the wait the
        // next check would fail and the second Space would not reach an enabled switch.
        settle();
        QVERIFY(page.chips().first()->isEnabled());
        QTest::keyClick(page.everyDaySwitch(), Qt::Key_Space);
        QVERIFY(settings().autoLaunchDays().isEmpty());
        QVERIFY(page.everyDaySwitch()->isChecked());
        settle();
    }

    // Arrows move between the enabled chips and wrap; Space toggles the focused one.
    void theArrowsMoveAlongTheChips()
    {
        QLocale::setDefault(QLocale(QStringLiteral("it_IT"))); // Monday first
        settings().setAutoLaunchEnabled(true);
        // Two days, because the chip of a single selected day is disabled and the arrows move
        // between enabled chips.
        settings().setAutoLaunchDays({2, 3});
        settle();
        AutomationSettingsPage& page = showPage();
        const QList<WeekdayChip*>& chips = page.chips();
        chips[0]->setFocus();
        QTest::keyClick(chips[0], Qt::Key_Right);
        QVERIFY(chips[1]->hasFocus());
        // Back from the second chip to the first, then Left once more wraps to the seventh. With
        // Monday first that is Sunday, raw value 1, so Space turns 2, 3 into 1, 2, 3.
        QTest::keyClick(chips[1], Qt::Key_Left);
        QTest::keyClick(chips[0], Qt::Key_Left);
        QVERIFY(chips[6]->hasFocus());
        QTest::keyClick(chips[6], Qt::Key_Space);
        QCOMPARE(settings().autoLaunchDays(), (QSet<int>{1, 2, 3}));
        settle();
    }

    // Without confirmation a clear acts at once; with it the box asks, and a load that
    // starts closes the box with nothing cleared.
    void theClearsAskFirstOnlyWhenTold_data()
    {
        // Both clear buttons go through the same three paths. A load that starts is combined only
        // with confirmation, as there is no box to close without it.
        QTest::addColumn<bool>("report");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("loadStarts");
        QTest::newRow("report, at once") << true << false << false;
        QTest::newRow("report, confirmed") << true << true << false;
        QTest::newRow("report, load closes") << true << true << true;
        QTest::newRow("watched, at once") << false << false << false;
        QTest::newRow("watched, confirmed") << false << true << false;
        QTest::newRow("watched, load closes") << false << true << true;
    }
    void theClearsAskFirstOnlyWhenTold()
    {
        QFETCH(bool, report);
        QFETCH(bool, confirm);
        QFETCH(bool, loadStarts);
        settings().setConfirmDestructiveActions(confirm);
        settings().setLastAutoLaunchReport(sampleReport(0));
        settings().setWatchedDeviceIdentifiers({QStringLiteral("iPhone15,2")});
        AutomationSettingsPage& page = showPage();
        // Reads the settings anew at each call, so the same check serves before and after the
        // click.
        const auto cleared = [&] {
            return report ? !settings().lastAutoLaunchReport().has_value()
                          : settings().watchedDeviceIdentifiers().isEmpty();
        };
        QTest::mouseClick(report ? page.clearReportButton() : page.clearWatchedButton(), Qt::LeftButton);
        if (!confirm) {
            QVERIFY(cleared());
            QVERIFY(!page.confirmation());
            QVERIFY(report ? page.reportEmpty()->isVisible() : page.watchedEmptyLabel()->isVisible());
            return;
        }
        QVERIFY(!cleared());
        // The QPointer turns null when the box is deleted, which lets the checks below see that it
        // is gone and not just hidden.
        QPointer<QMessageBox> box = page.confirmation();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // The click above has already returned, so the box does not block the caller; window
        // modality keeps the user from the page behind it.
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(),
                 report ? QStringLiteral("confirm.clear_report.title") : QStringLiteral("confirm.clear_watched.title"));
        // Found by its role, so the text compared afterwards is really that of the button that
        // destroys data.
        QAbstractButton* action = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                action = button;
        }
        QVERIFY(action);
        QCOMPARE(action->text(),
                 report ? QStringLiteral("confirm.clear_report.action")
                        : QStringLiteral("confirm.clear_watched.action"));
        if (loadStarts) {
            m_fixture->loadGate().setLoading(true);
            // Polled, since the box may be deleted later than the signal that closes it. Only then
            // does the next check show that closing did not count as consent.
            QTRY_VERIFY(!box);
            QVERIFY(!cleared());
            m_fixture->loadGate().setLoading(false);
            return;
        }
        QTest::mouseClick(action, Qt::LeftButton);
        QVERIFY(cleared());
        QTRY_VERIFY(!box);
    }

    // The report: green without failures, orange with; the counts in their tiles.
    void theReportCardShowsTheLastRun_data()
    {
        QTest::addColumn<qint64>("failed");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("tint");
        QTest::newRow("no failures") << qint64(0) << "checkmark.circle.fill" << KitStyle::green();
        QTest::newRow("a failure") << qint64(1) << "exclamationmark.triangle.fill" << KitStyle::orange();
    }
    void theReportCardShowsTheLastRun()
    {
        QFETCH(qint64, failed);
        QFETCH(QString, symbol);
        QFETCH(QColor, tint);
        // Opened without a report, so the test also covers the change from the empty text to the
        // banner on a visible page.
        AutomationSettingsPage& page = showPage();
        QVERIFY(page.reportEmpty()->isVisible());
        QVERIFY(!page.reportBanner()->isVisible());
        settings().setLastAutoLaunchReport(sampleReport(failed));
        QVERIFY(!page.reportEmpty()->isVisible());
        QVERIFY(page.reportBanner()->isVisible());
        QCOMPARE(page.reportBanner()->titleLabel()->text(), *settings().lastAutoLaunchReportSummary());
        // Only the start is compared: in echo mode the key is followed by its argument, here the
        // time of the run.
        QVERIFY(page.reportBanner()->messageLabel()->text().startsWith(u"settings.schedule.report.last_run "));
        QCOMPARE(page.reportBanner()->symbolView()->symbolName(), symbol);
        QCOMPARE(page.reportBanner()->symbolView()->tint(), std::optional(tint));
        // Collects the labels beside and inside the banner whose whole text is a number; the title
        // and message fail the conversion and drop out. The order found must be checked,
        // downloaded, skipped, failed: 12, 3, 8, then 0 or 1.
        QStringList values;
        for (QLabel* label : page.reportBanner()->parentWidget()->findChildren<QLabel*>()) {
            bool number = false;
            label->text().toLongLong(&number);
            if (number)
                values << label->text();
        }
        QCOMPARE(values, (QStringList{"12", "3", "8", QString::number(failed)}));
    }

    // Plain order: upper case before lower case, no locale.
    void theWatchedDevicesAreListedInPlainOrder()
    {
        AutomationSettingsPage& page = showPage();
        QVERIFY(page.watchedEmptyLabel()->isVisible());
        // Given out of order on purpose. Characters are compared one by one: A and W come before
        // i, "iPa" before "iPh", and "iPhone10" before "iPhone15" because 0 is less than 5.
        // Numbers are not compared as such, so "iPhone9,1" would come last.
        settings().setWatchedDeviceIdentifiers({QStringLiteral("iPhone15,2"), QStringLiteral("AppleTV14,1"),
                                                QStringLiteral("iPad8,1"), QStringLiteral("Watch7,1"),
                                                QStringLiteral("iPhone10,1")});
        QVERIFY(!page.watchedEmptyLabel()->isVisible());
        QCOMPARE(page.watchedListLabel()->text(),
                 QStringLiteral("AppleTV14,1, Watch7,1, iPad8,1, iPhone10,1, iPhone15,2"));
        QVERIFY(page.watchedListLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    // The button is pressed with automation off, so a manual run does not depend on the switch.
    // The page only posts a notification, whose second argument stays empty.
    void runNowPostsTheScheduledCheck()
    {
        AutomationSettingsPage& page = showPage();
        QSignalSpy posted(&m_notifications, &AppNotificationCenter::posted);
        QTest::mouseClick(page.runNowButton(), Qt::LeftButton);
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.at(0).at(0).toString(), AppNotifications::runScheduledCheckNow);
        QVERIFY(!posted.at(0).at(1).value<std::optional<QString>>().has_value());
    }

    // Automation is switched on and settled first, so that the editor's controls are visible and
    // enabled when they are tried. The last settle lets the operations they start end before
    // cleanup.
    void everyBoundControlWorksFromTheKeyboard()
    {
        settings().setAutoLaunchEnabled(true);
        settle();
        AutomationSettingsPage& page = showPage();
        VERIFY_NO_PROBLEMS(checkBoundControls(&page, m_fixture->defaults()));
        settle();
    }

    // Switch, time, every-day, the chips, then the buttons, top to bottom.
    void tabFollowsTheVisualOrder()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        settings().setAutoLaunchEnabled(true);
        // Two days keep all seven chips enabled. With one day its chip would be disabled and Tab
        // would pass over it.
        settings().setAutoLaunchDays({2, 3});
        settings().setLastAutoLaunchReport(sampleReport(0));
        settings().setWatchedDeviceIdentifiers({QStringLiteral("iPhone15,2")});
        settle();
        AutomationSettingsPage& page = showPage();
        QList<QWidget*> expected{page.scheduleSwitch(), page.timeEdit(), page.everyDaySwitch()};
        for (WeekdayChip* chip : page.chips())
            expected << chip;
        // The wake disable button is left out: no wake is active here, so it is disabled and takes
        // no focus.
        expected << page.clearWatchedButton() << page.wakeEnableButton() << page.clearReportButton()
                 << page.runNowButton();
        // Tab steps through the time field's hour and minute before it leaves the field, so
        // the field (its line edit) appears once for both steps.
        page.activateWindow();
        // Without an active window QApplication::focusWidget() returns null and the walk would end
        // at its first step.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.scheduleSwitch()->setFocus(Qt::TabFocusReason);
        QList<QWidget*> chain;
        // Walks until the focus is lost or returns to a widget already seen. Staying on the last
        // one is allowed, which lets the sections of the time field pass as one entry. The limit
        // of 40 ends the loop in any case and leaves room for the 14 expected stops.
        for (int step = 0; step < 40; ++step) {
            QWidget* focused = QApplication::focusWidget();
            if (focused && focused->parentWidget() == page.timeEdit())
                focused = page.timeEdit();
            if (!focused || (chain.contains(focused) && chain.last() != focused))
                break;
            if (chain.isEmpty() || chain.last() != focused)
                chain.append(focused);
            // The key goes to the widget that really has the focus, which inside the time field is
            // its line edit and not the field put in the chain.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Only the first 14 entries are compared, so stops after the run-now button are allowed.
        QCOMPARE(chain.mid(0, expected.size()), expected);
    }

    // The gallery: automation on, a report, a wake error; every look.
    void thePageInEveryLook()
    {
        // The flags come before the first operation. An active wake with an error gives the on
        // title with the error as its message, a long text that has to fit the banner.
        m_loaded = true;
        m_wakeActive = true;
        m_wakeError = QStringLiteral("The wake could not be scheduled: the administrator refused.");
        settings().setAutoLaunchEnabled(true);
        settings().setAutoLaunchDays({2, 4, 6});
        settle();
        settings().enableWakeSchedule();
        settle();
        // Two failures bring up the orange form of the report banner.
        settings().setLastAutoLaunchReport(sampleReport(2));
        settings().setWatchedDeviceIdentifiers({QStringLiteral("iPhone15,2"), QStringLiteral("iPad8,1")});
        // The same content is drawn at two heights; the size is part of the name, as in
        // settings-automation-860x600.
        for (const QSize size : {QSize(860, 600), QSize(860, 1900)}) {
            const QString name = QStringLiteral("settings-automation-%1x%2").arg(size.width()).arg(size.height());
            // Builds a new page at each call instead of using m_page, and all of them read the
            // same prepared settings. The returned page has no parent and the test keeps no
            // pointer to it.
            VERIFY_NO_PROBLEMS(renderEveryLook(name, size, [&](const Look&) {
                return new AutomationSettingsPage(settings(), m_fixture->loadGate(), m_notifications);
            }));
        }
    }
};

VELTRANE_TEST_MAIN(tst_AutomationSettingsPage)
#include "tst_automationsettingspage.moc"
