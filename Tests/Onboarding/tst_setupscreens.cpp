/*
 * Drives the onboarding screens as real widgets and checks two directions: an action on a screen
 * must reach the settings, and a change in the settings must show on the screen. Tests that need
 * settings build their own SettingsFixture, so no stored value passes from one test to the next,
 * and read its recorded writes to see what was stored and how often. The summary cards and the
 * artwork's geometry are checked through static functions, without building a page. Expected texts
 * are localisation keys, which depends on initTestCase running before the first test.
 */
#include "Support/Fixtures/RecordingRelauncher.h"
#include "Support/Window/RecordingUserDefaults.h"
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Onboarding/OnboardingArtwork.h"
#include "Onboarding/OnboardingKit.h"
#include "Onboarding/SetupPreferencesPage.h"
#include "Onboarding/SetupReadyPage.h"
#include "Onboarding/WelcomeView.h"
#include "Platform/ReduceMotion.h"
#include "Settings/AppSettings.h"
#include "Settings/StartupWorkspace.h"
#include "Shell/Kit/KitStyle.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace WindowHarness;

namespace {

// Collects every selected swatch instead of stopping at the first, so comparing with a one-element
// list proves both that the right swatch is selected and that no other still is.
QList<AppTheme> selectedSwatches(const SetupPreferencesPage& page)
{
    QList<AppTheme> themes;
    for (ThemeSwatch* swatch : page.swatches())
        if (swatch->isSelected())
            themes << swatch->theme();
    return themes;
}

} // namespace

// Qt Test calls the slots in the order they are declared. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row, so the two names have to change
// together.
class tst_SetupScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Preferences page.

    void preferenceControlsWriteTheirSettingsAtOnce()
    {
        // The fixture and the relauncher are declared before the page because locals are destroyed
        // in reverse order: the page goes first, while what it was given is still alive.
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        SetupPreferencesPage page(fixture.settings(), relauncher, QStringLiteral("en"));
        page.resize(632, 560);
        page.show();
        VERIFY_NO_PROBLEMS(checkBoundControls(&page, fixture.defaults()));

        // Forgets whatever was recorded while the page was built and checked, so the lists
        // compared below hold only what the clicks wrote.
        fixture.defaults().clearWrites();
        page.swatches().at(1)->click();
        QCOMPARE(fixture.settings().selectedTheme(), AppTheme::forest);
        // Comparing the whole list also fixes the count: one click gives one write, and the theme
        // is stored by its name, not as a number.
        QCOMPARE(fixture.defaults().writesOf(QStringLiteral("selectedTheme")),
                 QList<QVariant>{QStringLiteral("forest")});
        QCOMPARE(selectedSwatches(page), QList<AppTheme>{AppTheme::forest});
        page.modeButtons().at(2)->click();
        QCOMPARE(fixture.settings().appearanceMode(), AppAppearanceMode::dark);
        QCOMPARE(fixture.defaults().writesOf(QStringLiteral("appearanceMode")),
                 QList<QVariant>{QStringLiteral("dark")});
        // A change made elsewhere shows without writing.
        fixture.defaults().clearWrites();
        fixture.settings().setAppearanceMode(AppAppearanceMode::light);
        QVERIFY(page.modeButtons().at(1)->isChecked());
        // The one write is the setter's own. If the page wrote the value back when its button
        // became checked, there would be two.
        QCOMPARE(fixture.defaults().writesOf(QStringLiteral("appearanceMode")).size(), 1);
    }

    void aThemeTheSwatchesDoNotOfferIsKept()
    {
        SettingsFixture fixture({{QStringLiteral("selectedTheme"), QStringLiteral("ruby")}});
        RecordingRelauncher relauncher;
        SetupPreferencesPage page(fixture.settings(), relauncher, QStringLiteral("en"));
        page.show();
        // Ruby is a theme the settings know but no swatch stands for, so nothing is selected.
        // Falling back to another swatch would show a choice the user never made.
        QVERIFY(selectedSwatches(page).isEmpty());
        QCOMPARE(fixture.settings().selectedTheme(), AppTheme::ruby);
        // Merely opening the page must not replace the stored theme with one it is able to show.
        QVERIFY(fixture.defaults().writesOf(QStringLiteral("selectedTheme")).isEmpty());
    }

    void unknownStoredValuesShowTheDefaults()
    {
        // The three names match no known value and 9 lies above the stepper's upper limit, so each
        // control has to find a value of its own to show.
        SettingsFixture fixture({{QStringLiteral("startupWorkspace"), QStringLiteral("garden")},
                                 {QStringLiteral("selectedTheme"), QStringLiteral("teal")},
                                 {QStringLiteral("appearanceMode"), QStringLiteral("sepia")},
                                 {QStringLiteral("maxConcurrentDownloads"), 9}});
        RecordingRelauncher relauncher;
        SetupPreferencesPage page(fixture.settings(), relauncher, QStringLiteral("en"));
        page.show();
        QCOMPARE(page.startupPicker()->currentText(), QStringLiteral("workspace.catalog"));
        // Unlike ruby above, which is known but not offered, an unknown name is read as the
        // default theme, and that one has a swatch.
        QCOMPARE(selectedSwatches(page), QList<AppTheme>{AppTheme::cobalt});
        QVERIFY(page.modeButtons().at(0)->isChecked());
        QCOMPARE(page.parallelStepper()->value(), 5);
        // The stepper stays within 1 to 5.
        QTest::keyClick(page.parallelStepper(), Qt::Key_Up);
        QCOMPARE(fixture.settings().maxConcurrentDownloads(), qint64(5));
        // 0 is below the range, so the stepper takes 1, and it is this corrected value that
        // reaches the settings.
        page.parallelStepper()->setValue(0);
        QCOMPARE(page.parallelStepper()->value(), 1);
        QCOMPARE(fixture.settings().maxConcurrentDownloads(), qint64(1));
    }

    // Ready page.

    void permissionCard_data()
    {
        QTest::addColumn<FullDiskAccessStatus>("status");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("green");
        QTest::newRow("granted") << FullDiskAccessStatus::granted << QStringLiteral("welcome.fda.granted") << true;
        QTest::newRow("denied") << FullDiskAccessStatus::denied << QStringLiteral("setup.summary.permission_denied")
                                << false;
        QTest::newRow("undetermined") << FullDiskAccessStatus::undetermined
                                      << QStringLiteral("setup.summary.permission_unknown") << false;
    }

    void permissionCard()
    {
        QFETCH(FullDiskAccessStatus, status);
        QFETCH(QString, value);
        QFETCH(bool, green);
        // The card's text and its tooltip are the same key here, hence the value given twice.
        QCOMPARE(SetupReadyPage::permissionSummary(status), (SetupReadyPage::Summary{value, value}));
        // Orange covers both denied and undetermined: an unknown permission must not look like a
        // granted one.
        QCOMPARE(SetupReadyPage::permissionTint(status), green ? KitStyle::green() : KitStyle::orange());
    }

    void destinationCard_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("tooltip");
        const QString apple = QStringLiteral("onboarding.destination.apple.title");
        // With no path the title replaces the display text in both places, so "default" must not
        // turn up in the result. A path of nothing but white space counts as no path.
        QTest::newRow("none") << QString() << QStringLiteral("default") << apple << apple;
        QTest::newRow("blanks") << QStringLiteral(" \n\t") << QStringLiteral("default") << apple << apple;
        QTest::newRow("IPSW") << QStringLiteral("/Volumes/Archive/IPSW") << QStringLiteral("/Volumes/Archive/IPSW")
                              << QStringLiteral("IPSW") << QStringLiteral("/Volumes/Archive/IPSW");
        // Cutting after the last slash would leave an empty name here. The card still has to say
        // IPSW, while the tooltip keeps the slash.
        QTest::newRow("trailing slash") << QStringLiteral("/Volumes/Archive/IPSW/")
                                        << QStringLiteral("/Volumes/Archive/IPSW/") << QStringLiteral("IPSW")
                                        << QStringLiteral("/Volumes/Archive/IPSW/");
        // The root has no last component to show, so the slash itself is the value.
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/") << QStringLiteral("/")
                              << QStringLiteral("/");
    }

    void destinationCard()
    {
        QFETCH(QString, path);
        QFETCH(QString, display);
        QFETCH(QString, value);
        QFETCH(QString, tooltip);
        QCOMPARE(SetupReadyPage::destinationSummary(path, display), (SetupReadyPage::Summary{value, tooltip}));
    }

    void readyCardsFollowTheSettings()
    {
        SettingsFixture fixture;
        fixture.settings().setMaxConcurrentDownloads(5);
        fixture.settings().setCustomDownloadDirectoryPath(QStringLiteral("/Volumes/Archive/IPSW"));
        // The page is built after the first two settings are made and before the next two, so the
        // test covers both the initial values and later updates.
        SetupReadyPage page(FullDiskAccessStatus::denied, fixture.settings().customDownloadDirectoryPath(),
                            fixture.settings());
        QCOMPARE(page.summary(SetupReadyPage::Card::parallelDownloads).value, QStringLiteral("5"));
        QCOMPARE(page.summary(SetupReadyPage::Card::destination).value, QStringLiteral("IPSW"));
        QCOMPARE(page.card(SetupReadyPage::Card::destination)->toolTip(), QStringLiteral("/Volumes/Archive/IPSW"));
        fixture.settings().setSelectedTheme(AppTheme::lagoon);
        fixture.settings().setStartupWorkspace(StartupWorkspace::plans);
        QCOMPARE(page.card(SetupReadyPage::Card::theme)->toolTip(), QStringLiteral("settings.appearance.theme.lagoon"));
        QCOMPARE(page.card(SetupReadyPage::Card::startupWorkspace)->toolTip(), QStringLiteral("workspace.plans"));
    }

    // Artwork.

    void artworkGeometry()
    {
        QCOMPARE(OnboardingArtwork::ticketsLeadingPadding(297), 24.0);
        QCOMPARE(OnboardingArtwork::ticketsLeadingPadding(420), 85.0);
        // Without a version the line falls back to v0 instead of ending in a bare "v".
        QCOMPARE(OnboardingArtwork::makerLine(QString()), QStringLiteral("Brenhold \u00B7 v0"));
        QCOMPARE(OnboardingArtwork::makerLine(QStringLiteral("2.4.1")), QStringLiteral("Brenhold \u00B7 v2.4.1"));
    }

    void reducedMotionShowsTheFinalFrameFirst()
    {
        SettingsFixture fixture;
        FixedReduceMotion reduce(true);
        OnboardingArtwork artwork(fixture.settings(), &reduce, QString());
        artwork.resize(396, 596);
        // Resizing alone starts nothing; the progress stays at 0 until the artwork is shown.
        QCOMPARE(artwork.glyphProgress(), 0.0);
        artwork.show();
        // No event has run: the first frame is already the last.
        QVERIFY(artwork.isRevealed());
        QVERIFY(!artwork.isEntranceRunning());
        QCOMPARE(artwork.glyphProgress(), 1.0);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(artwork.ticketProgress(i), 1.0);
    }

    void theEntrancePlaysOnceAndATipOfThemeDoesNotReplayIt()
    {
        SettingsFixture fixture;
        FixedReduceMotion motion(false);
        OnboardingArtwork artwork(fixture.settings(), &motion, QStringLiteral("1.0"));
        artwork.resize(396, 596);
        artwork.show();
        QVERIFY(artwork.isEntranceRunning());
        // The entrance has begun, but no event has been processed since show(), so the last ticket
        // is still at its start.
        QCOMPARE(artwork.ticketProgress(2), 0.0);
        // Has to be read before the event loop runs, while the first ticket is still at its
        // starting position.
        const int firstTop = artwork.tickets().at(0)->y();
        // Keeps processing events until the entrance ends, and fails after three seconds if it
        // does not.
        QTRY_VERIFY_WITH_TIMEOUT(!artwork.isEntranceRunning(), 3000);
        QCOMPARE(artwork.glyphProgress(), 1.0);
        QCOMPARE(artwork.ticketProgress(2), 1.0);
        // y grows downwards, so 14 less means the ticket has risen by 14 pixels to its resting
        // place.
        QCOMPARE(artwork.tickets().at(0)->y(), firstTop - 14);

        // A theme change, a hide and a second show follow each other, and the checks below require
        // that none of them sets the entrance going again.
        fixture.settings().setSelectedTheme(AppTheme::sunset);
        artwork.hide();
        artwork.show();
        QVERIFY(!artwork.isEntranceRunning());
        QCOMPARE(artwork.glyphProgress(), 1.0);
    }

    // Welcome.

    void welcomeFollowsTheSetupFlag()
    {
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        FixedReduceMotion reduce(true);
        // Counts the calls of the continue callback, so a key press that triggered it twice would
        // be noticed as well.
        int continues = 0;
        WelcomeView view(
            {fixture.settings(), relauncher, QStringLiteral("en"), QString(), &reduce, [&continues] { ++continues; }});
        view.show();
        QCOMPARE(view.startButton()->text(), QStringLiteral("onboarding.welcome.start"));
        QVERIFY(view.isSetupHintShown());
        // The view is already on screen when the flag changes, so the button's text and the hint
        // have to be updated in place.
        fixture.settings().setHasCompletedInitialSetup(true);
        QCOMPARE(view.startButton()->text(), QStringLiteral("onboarding.welcome.continue"));
        QVERIFY(!view.isSetupHintShown());

        // The checkbox writes at once; Return runs continue wherever the focus is.
        fixture.defaults().clearWrites();
        view.showAtLaunchBox()->setFocus();
        // Space toggles the focused checkbox. It starts out checked, so the single write expected
        // below is false.
        QTest::keyClick(view.showAtLaunchBox(), Qt::Key_Space);
        QVERIFY(!fixture.settings().showWelcomeOnStartup());
        QCOMPARE(fixture.defaults().writesOf(QStringLiteral("showWelcomeOnStartup")), QList<QVariant>{false});
        // Sent to the checkbox on purpose, as it has the focus and is not the button that Return
        // has to trigger.
        QTest::keyClick(view.showAtLaunchBox(), Qt::Key_Return);
        QCOMPARE(continues, 1);
        QCOMPARE(view.featureCards().size(), 4);
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file,
// and it has to come after the class.
VELTRANE_TEST_MAIN(tst_SetupScreens)
#include "tst_setupscreens.moc"
