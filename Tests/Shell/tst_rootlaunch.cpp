/*
 * Checks how LaunchState turns stored settings into the sheets of a start, and how IncomingURL
 * recognises links, without building a window. Settings go into LaunchState::initial, and the
 * tests read back its flags, the two what's-new versions and whether the first load is held;
 * further tests ask a state about the access gate and have it release a deferred version. Link
 * strings pass through QUrl first, so scheme and host are already in lower case when IncomingURL
 * looks at them. The tests share no state: each row builds its own values.
 */
#include "Shell/IncomingURL.h"
#include "Shell/LaunchState.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

// The launch decision of the main window and the grammar of incoming links, as tables.
class RootLaunchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Row: W, C, P and the last seen version (running "2.0") give the sheet flags, written
    // "welcome setup after" for the true ones, and the what's-new version shown now or
    // deferred.
    void initialStateFollowsTheSettings_data()
    {
        QTest::addColumn<bool>("w");
        QTest::addColumn<bool>("c");
        QTest::addColumn<bool>("p");
        QTest::addColumn<QString>("lastSeen");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("deferred");
        // Whether the first load has to wait. Of these rows only "same version" gives false: a
        // settled start that shows what's new is held just like one with onboarding.
        QTest::addColumn<bool>("holds");

        // Setup is only marked to follow here, not shown, so the start has one sheet up and not
        // two.
        QTest::newRow("first launch, welcome on")
            << true << false << false << "" << "welcome after" << "" << "" << true;
        QTest::newRow("first launch, welcome off") << false << false << false << "" << "setup" << "" << "" << true;
        // Progress outweighs the welcome setting, and the unseen 2.0 is put off because a sheet
        // already takes up the start.
        QTest::newRow("interrupted setup beats welcome")
            << true << false << true << "1.0" << "setup" << "" << "2.0" << true;
        // With no onboarding pending, 1.0 against the running 2.0 gives the what's-new at once and
        // leaves nothing deferred.
        QTest::newRow("updated, settled") << false << true << false << "1.0" << "" << "2.0" << "" << true;
        QTest::newRow("updated, welcome on") << true << true << false << "1.0" << "welcome" << "" << "2.0" << true;
        QTest::newRow("same version") << false << true << false << "2.0" << "" << "" << "" << false;
        QTest::newRow("setup not done, welcome off, updated")
            << false << false << false << "1.0" << "setup" << "" << "2.0" << true;
        // A progress flag that is still on outweighs a completed setup, so setup opens and the
        // load is held although c is true.
        QTest::newRow("in progress and complete") << false << true << true << "" << "setup" << "" << "" << true;
    }

    void initialStateFollowsTheSettings()
    {
        QFETCH(bool, w);
        QFETCH(bool, c);
        QFETCH(bool, p);
        QFETCH(QString, lastSeen);
        QFETCH(QString, flags);
        QFETCH(QString, shown);
        QFETCH(QString, deferred);
        QFETCH(bool, holds);

        // The values go in by position: w, c, p, last seen, running version, unattended. The three
        // leading bools share a type, so swapping two of them would still compile.
        const LaunchState state = LaunchState::initial({w, c, p, lastSeen, QStringLiteral("2.0"), false});
        // Gathered in a fixed order, so that the joined text can be compared with the row: welcome
        // and after, for instance, give "welcome after".
        QStringList set;
        if (state.isShowingWelcome)
            set << "welcome";
        if (state.isShowingSetup)
            set << "setup";
        if (state.shouldPresentSetupAfterWelcome)
            set << "after";
        QCOMPARE(set.join(' '), flags);
        QCOMPARE(state.whatsNewVersion.value_or(QString()), shown);
        QCOMPARE(state.deferredWhatsNewVersion.value_or(QString()), deferred);
        QCOMPARE(state.holdsInitialLoad(c), holds);

        // An unattended start shows nothing, whatever the settings.
        QCOMPARE(LaunchState::initial({w, c, p, lastSeen, QStringLiteral("2.0"), true}), LaunchState());
    }

    void theGateShowsOnlyWhenSettledAndDenied_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("sheetUp");
        QTest::addColumn<bool>("customFolder");
        QTest::addColumn<FullDiskAccessStatus>("access");
        QTest::addColumn<bool>("gate");

        // The base case. Each later row changes exactly one of its inputs, and that alone is
        // enough to keep the gate away.
        QTest::newRow("settled, denied") << true << false << false << FullDiskAccessStatus::denied << true;
        QTest::newRow("undetermined never") << true << false << false << FullDiskAccessStatus::undetermined << false;
        QTest::newRow("granted") << true << false << false << FullDiskAccessStatus::granted << false;
        QTest::newRow("custom folder") << true << false << true << FullDiskAccessStatus::denied << false;
        QTest::newRow("setup not done") << false << false << false << FullDiskAccessStatus::denied << false;
        QTest::newRow("a sheet is up") << true << true << false << FullDiskAccessStatus::denied << false;
    }

    void theGateShowsOnlyWhenSettledAndDenied()
    {
        QFETCH(bool, completed);
        QFETCH(bool, sheetUp);
        QFETCH(bool, customFolder);
        QFETCH(FullDiskAccessStatus, access);
        QFETCH(bool, gate);
        LaunchState state;
        // The setup flag stands for any sheet here; the rest of the state keeps its defaults.
        state.isShowingSetup = sheetUp;
        QCOMPARE(state.showsGate(completed, customFolder, access), gate);
    }

    void aDeferredWhatsNewWaitsForTheOnboarding()
    {
        LaunchState state = LaunchState::initial({true, false, false, "1.0", "2.0", false});
        QVERIFY(!state.promoteDeferredWhatsNew());
        // Closing the welcome is not enough, because setup takes its place and still holds the
        // version back.
        state.isShowingWelcome = false;
        state.isShowingSetup = true;
        QVERIFY(!state.promoteDeferredWhatsNew());
        state.isShowingSetup = false;
        QVERIFY(state.promoteDeferredWhatsNew());
        // Promotion moves the version instead of copying it: it is now the shown one and the
        // deferred slot is empty.
        QCOMPARE(state.whatsNewVersion, std::optional<QString>("2.0"));
        QVERIFY(!state.deferredWhatsNewVersion);
    }

    void theRouteWordComesFromTheHostOrThePath_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("firmwareRoute");

        QTest::newRow("host") << "veltrane://firmware?model=iPhone15,2" << true;
        QTest::newRow("capitals") << "VELTRANE://FIRMWARE?model=iPhone15,2" << true;
        // Without slashes there is no host; QUrl puts "firmware" into the path, so the route word
        // has to be taken from there.
        QTest::newRow("path form") << "veltrane:firmware?model=iPhone15,2" << true;
        // Three slashes leave the host empty and make the path "/firmware/", so the slashes around
        // the word must not count.
        QTest::newRow("path with slashes") << "veltrane:///firmware/?model=iPhone15,2" << true;
        QTest::newRow("other route") << "veltrane://settings" << false;
        // The host matches, which shows that the route word does not suffice without the right
        // scheme.
        QTest::newRow("other scheme") << "https://firmware?model=iPhone15,2" << false;
        QTest::newRow("no scheme") << "firmware?model=iPhone15,2" << false;
    }

    void theRouteWordComesFromTheHostOrThePath()
    {
        QFETCH(QString, link);
        QFETCH(bool, firmwareRoute);
        QCOMPARE(IncomingURL::isFirmwareRoute(QUrl(link)), firmwareRoute);
    }

    void aLaunchLinkIsTheFirstArgumentOfOurScheme()
    {
        using Args = QStringList;
        QCOMPARE(IncomingURL::fromArguments(Args{"veltrane", "veltrane://firmware?model=iPhone15,2"}),
                 std::optional<QUrl>(QUrl("veltrane://firmware?model=iPhone15,2")));
        // The program's own path is never taken, nor other arguments.
        QCOMPARE(IncomingURL::fromArguments(Args{"veltrane://x", "--auto-launch", "https://a.example"}), std::nullopt);
        QCOMPARE(IncomingURL::fromArguments(Args{"veltrane"}), std::nullopt);
    }
};

VELTRANE_APPLESS_TEST_MAIN(RootLaunchTest)
#include "tst_rootlaunch.moc"
