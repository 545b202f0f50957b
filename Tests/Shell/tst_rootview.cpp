/*
 * Drives a whole RootView through its launch sheets, access gate, incoming links, status item and
 * look. RootFixture puts the view over a MainWindowFixture and replaces the access probe, update
 * check and activation with hooks that the tests control or count. A test then changes settings,
 * the loading gate or the probed access, posts a notification or hands in a link, and reads the
 * outcome from the view, the settings and the counters. Tests of sheets and of the access gate
 * show the window first, since the launch steps they look at follow from showing it; those of
 * links and look work on a hidden view.
 */
#include "MainWindowFixture.h"

#include "Settings/ThemePalette.h"
#include "Shell/IncomingURLHandler.h"
#include "Shell/Kit/FullDiskAccessGateView.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Shell/RootView.h"
#include "Shell/StatusBarController.h"
#include "Shell/WindowLook.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// A root view over the main window fixture, with the launch hooks counted.
struct RootFixture
{
    // The root view is built in the body, after the members have their initial values, so hooks
    // that it calls while being built find the counters at zero and the access already set.
    explicit RootFixture(const QVariantMap& defaults, bool autoLaunch = false,
                         FullDiskAccessStatus initialAccess = FullDiskAccessStatus::granted)
        : window(defaults), access(initialAccess)
    {
        // Connected before the root view exists, so posts made during its construction are
        // recorded too. An entry is the name, a space and the object, as in "openWorkspaceSection
        // catalog"; without an object the trailing space stays.
        QObject::connect(&window.notifications, &AppNotificationCenter::posted, &window.notifications,
                         [this](const QString& name, const std::optional<QString>& object) {
                             posted << name + QLatin1Char(' ') + object.value_or(QString());
                         });
        RootView::Inputs inputs(window.inputs(false));
        inputs.isAutoLaunch = autoLaunch;
        inputs.currentVersion = QStringLiteral("2.0");
        // Reads the member at each call, not the constructor's parameter, so a test can change the
        // access later and have the next probe see it.
        inputs.probeAccess = [this] { return this->access; };
        inputs.startLaunchUpdateCheck = [this] { ++updateChecks; };
        inputs.activate = [this] { ++activations; };
        root = std::make_unique<RootView>(std::move(inputs));
    }

    // Brings the window up at a fixed size and returns once it is exposed and the queued events
    // have run, so that a caller can look at the sheet straight away.
    void show()
    {
        root->resize(1280, 820);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QCoreApplication::processEvents();
    }

    // Clicks the sheet's button with `text` (a key, echoed).
    bool click(const QString& text)
    {
        // With no sheet up the answer is false, which fails the caller's check instead of
        // following a null pointer.
        if (!root->sheet())
            return false;
        for (QPushButton* button : root->sheet()->findChildren<QPushButton*>())
            if (button->text() == text) {
                // True means that the button was found, not that it acted: click() does nothing on
                // a disabled one. The loop ends right after the click because handling it may
                // close the sheet, and the remaining pointers in the list could then be stale.
                button->click();
                QCoreApplication::processEvents();
                return true;
            }
        return false;
    }

    // Declared ahead of the root view and so destroyed after it: the view uses this window's
    // settings, gate and notifications as long as it lives.
    MainWindowFixture window;
    // What the probe reports. Changing it has no effect on the view until the view probes again.
    FullDiskAccessStatus access;
    std::unique_ptr<RootView> root;
    int updateChecks = 0;
    int activations = 0;
    // Notifications in the order posted, whether they came from the root view or from the test
    // itself.
    QStringList posted;
};

// A tray that counts what the root view's settings observers make the controller do.
class CountingTray final : public StatusItemHost
{
public:
    bool isAvailable() const override { return true; }
    bool isInstalled() const override { return installed; }
    void install(StatusMenuSource&) override { installed = true; }
    void remove() override { installed = false; }
    void setToolTip(const QString&) override {}
    void setTitle(const QString&) override {}
    // Counts calls and drops the picture, since the test asks how often an icon is drawn and not
    // what it looks like.
    void setIcon(const QIcon&) override { ++icons; }
    void closeMenu() override {}

    bool installed = false;
    int icons = 0;
};

// Settings of a user who is past onboarding. The default equals the fixtures' running version 2.0,
// so no sheet comes up; passing "1.0" makes what's new the one sheet of the start.
QVariantMap settledDefaults(const QString& lastSeen = QStringLiteral("2.0"))
{
    return {{QStringLiteral("showWelcomeOnStartup"), false},
            {QStringLiteral("hasCompletedInitialSetup"), true},
            {QStringLiteral("lastSeenReleaseVersion"), lastSeen}};
}

} // namespace

class RootViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Texts come out as their keys, which lets click() find a button by "root.sheet.continue"
        // whatever the language. The fixed style keeps the platform's own out of the results.
        L10n::setKeyEchoMode(true);
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    void aFirstLaunchOnboardsAndRecordsTheVersion()
    {
        // Only the welcome setting is stored. Setup counts as not done and no version as seen,
        // which is what makes this a first launch.
        RootFixture fixture({{QStringLiteral("showWelcomeOnStartup"), true}});
        // Asked before the window is shown: the load must already be held at that point, or it
        // could start behind the welcome sheet.
        QVERIFY(fixture.root->holdsInitialLoad());
        fixture.show();
        // On a first launch showing the window is enough to record the running version, without a
        // button for it.
        QCOMPARE(fixture.window.settings().lastSeenReleaseVersion(), QStringLiteral("2.0"));
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::welcome);

        QVERIFY(fixture.click(QStringLiteral("root.sheet.continue")));
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::setup);
        // Finishing stores the completion and clears the progress flag; had the flag stayed on,
        // the next launch would open setup again.
        QVERIFY(fixture.click(QStringLiteral("root.sheet.finish")));
        QVERIFY(fixture.window.settings().hasCompletedInitialSetup());
        QVERIFY(!fixture.window.settings().isInitialSetupInProgress());
        // No what's new after a first launch, and the first load goes ahead.
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::none);
        QVERIFY(!fixture.root->holdsInitialLoad());
    }

    void onlyTheWhatsNewButtonRecordsTheVersion_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("its button") << true;
        QTest::newRow("escape") << false;
    }

    void onlyTheWhatsNewButtonRecordsTheVersion()
    {
        QFETCH(bool, button);
        RootFixture fixture(settledDefaults(QStringLiteral("1.0")));
        fixture.show();
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::whatsNew);
        if (button) {
            QVERIFY(fixture.click(QStringLiteral("root.sheet.continue")));
        } else {
            // Escape closes the sheet but leaves 1.0 stored, so a later start on 2.0 still finds
            // an unseen version and offers the sheet again.
            QTest::keyClick(fixture.root->sheet(), Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::none);
        QCOMPARE(fixture.window.settings().lastSeenReleaseVersion(),
                 button ? QStringLiteral("2.0") : QStringLiteral("1.0"));
    }

    void aSheetIgnoresItsButtonsWhileLoading()
    {
        RootFixture fixture(settledDefaults(QStringLiteral("1.0")));
        fixture.show();
        // Loading starts while the sheet is already up, so the shield has to reach an open sheet
        // and not just new ones.
        fixture.window.gate.setLoading(true);
        QVERIFY(fixture.root->sheet()->isShielded());
        // The result is left unchecked, because finding the button is not the point. Neither the
        // click nor Escape may close the sheet or store 2.0.
        fixture.click(QStringLiteral("root.sheet.continue"));
        QTest::keyClick(fixture.root->sheet(), Qt::Key_Escape);
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::whatsNew);
        QCOMPARE(fixture.window.settings().lastSeenReleaseVersion(), QStringLiteral("1.0"));
    }

    void theGateStandsInUntilAccessOrAFolder()
    {
        RootFixture fixture(settledDefaults(), false, FullDiskAccessStatus::denied);
        fixture.show();
        QVERIFY(fixture.root->showsGate());
        QVERIFY(fixture.root->gateView());
        // The launch check does not wait for access: it has run although the gate is up.
        QCOMPARE(fixture.updateChecks, 1);

        // Both ways out are tried in turn. A custom folder lifts the gate while access is still
        // denied, clearing the folder brings it back, and granted access then lifts it without a
        // folder.
        fixture.window.settings().setCustomDownloadDirectoryPath(QStringLiteral("/srv/firmware"));
        QVERIFY(!fixture.root->showsGate());
        fixture.window.settings().setCustomDownloadDirectoryPath(QString());
        QVERIFY(fixture.root->showsGate());
        // Hands the status to the view directly, without the probe; the fixture's own access value
        // stays denied.
        fixture.root->setFullDiskAccessStatus(FullDiskAccessStatus::granted);
        QVERIFY(!fixture.root->showsGate());
        // The launch check ran once for all of it.
        QCOMPARE(fixture.updateChecks, 1);
    }

    void anUnattendedStartShowsNothingAndChecksNoUpdate()
    {
        // An unseen version and denied access are both present, so the missing sheet is due to the
        // unattended start and not to settled settings.
        RootFixture fixture(settledDefaults(QStringLiteral("1.0")), true, FullDiskAccessStatus::denied);
        QVERIFY(fixture.window.model().isRunningUnattended());
        fixture.show();
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::none);
        QCOMPARE(fixture.updateChecks, 0);
        // The check counts as done although the hook was not called, so this flag alone does not
        // tell that an update check took place.
        QVERIFY(fixture.root->didRunLaunchUpdateCheck());
        // Even an explicit request for the welcome is refused in this mode.
        fixture.window.notifications.post(AppNotifications::showWelcomeFlow);
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::none);
    }

    void theFlowsAreIgnoredWhileLoading()
    {
        RootFixture fixture(settledDefaults());
        fixture.show();
        fixture.window.gate.setLoading(true);
        // Posted twice on purpose: the same request has no effect during the load and opens setup
        // after it, so loading is the only difference.
        fixture.window.notifications.post(AppNotifications::showInitialSetupFlow);
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::none);
        fixture.window.gate.setLoading(false);
        fixture.window.notifications.post(AppNotifications::showInitialSetupFlow);
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::setup);
    }

    // Access granted in the system's settings while an interrupted setup waits and no sheet
    // is up: back to the setup sheet when the application is active again.
    void grantedAccessReopensAnInterruptedSetup()
    {
        RootFixture fixture({{QStringLiteral("showWelcomeOnStartup"), false},
                             {QStringLiteral("isInitialSetupInProgress"), true},
                             {QStringLiteral("lastSeenReleaseVersion"), QStringLiteral("2.0")}},
                            false, FullDiskAccessStatus::denied);
        fixture.show();
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::setup);
        // Escape closes the sheet without finishing setup, which leaves the interrupted state that
        // the next steps need.
        QTest::keyClick(fixture.root->sheet(), Qt::Key_Escape);
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::none);

        // Setting the field tells the view nothing yet. refreshAccess runs the probe, which now
        // answers granted instead of denied, and that change brings the sheet back.
        fixture.access = FullDiskAccessStatus::granted;
        fixture.root->refreshAccess();
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::setup);
    }

    void theStatusItemFollowsTheSettings()
    {
        // Built by hand because the root view needs a status bar here. The order of declaration
        // matters: locals are destroyed in reverse, so the view goes before the controller it
        // points to, and the controller before its tray.
        MainWindowFixture window(settledDefaults());
        CountingTray tray;
        StatusBarController statusBar({tray, window.settings(), window.gate});
        RootView::Inputs inputs(window.inputs(false));
        inputs.statusBar = &statusBar;
        inputs.currentVersion = QStringLiteral("2.0");
        RootView root(std::move(inputs));
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(tray.installed);
        // The test does not set this callback, so the root view must have, which gives the status
        // item its way to open the window.
        QVERIFY(statusBar.openMainWindow);

        // Icons drawn so far belong to the start. From here each change may add exactly one, so a
        // setting observed twice would show up as a higher count.
        const int icons = tray.icons;
        window.settings().setStatusBarIconStyle(StatusBarIconStyle::colored);
        QCOMPARE(statusBar.iconStyle, StatusBarIconStyle::colored);
        QCOMPARE(tray.icons, icons + 1);
        window.settings().setSelectedTheme(AppTheme::forest);
        QCOMPARE(tray.icons, icons + 2);
        // Dock only means no status item, and the one already installed has to go at once, not at
        // the next start.
        window.settings().setPresentationMode(AppPresentationMode::dockOnly);
        QVERIFY(!tray.installed);
    }

    void theLookFollowsTheSettingsLive()
    {
        RootFixture fixture(settledDefaults());
        AppSettings& settings = fixture.window.settings();
        // Starts from a set mode, so that the result does not depend on the system being light or
        // dark.
        settings.setAppearanceMode(AppAppearanceMode::light);
        // Called once. The later changes to mode and theme must arrive through the settings alone,
        // without another call.
        WindowLook::follow(fixture.root.get(), settings, QApplication::palette());
        QVERIFY(!KitEnvironment::of(fixture.root->contentView()).isDark());
        const QColor lightWindow = fixture.root->palette().color(QPalette::Window);

        settings.setAppearanceMode(AppAppearanceMode::dark);
        QVERIFY(KitEnvironment::of(fixture.root->contentView()).isDark());
        // Only the order of the lightness is compared, so the exact window colours can change
        // without touching the test.
        QVERIFY(fixture.root->palette().color(QPalette::Window).lightness() < lightWindow.lightness());

        settings.setSelectedTheme(AppTheme::ruby);
        // The look travels two ways, through the kit environment for the content view and through
        // the Qt palette of the window; both must end up on the same theme.
        QCOMPARE(KitEnvironment::of(fixture.root->contentView()).palette.theme, AppTheme::ruby);
        QCOMPARE(fixture.root->palette().color(QPalette::Highlight), ThemePalette::accentRGB(AppTheme::ruby).toColor());
    }

    void runNowReloadsTheCatalogueUnlessLoading()
    {
        RootFixture fixture(settledDefaults());
        fixture.window.gate.setLoading(true);
        fixture.window.notifications.post(AppNotifications::runScheduledCheckNow);
        QCOMPARE(fixture.activations, 0);
        fixture.window.gate.setLoading(false);
        // The total of one also shows that the post refused during the load was not kept: replayed
        // on release, it would have made two.
        fixture.window.notifications.post(AppNotifications::runScheduledCheckNow);
        QCOMPARE(fixture.activations, 1);
    }

    // Activation and search are separate columns because a link can have the first without the
    // second: a firmware link with an unusable model still brings the application forward. An
    // empty search means that nothing was opened.
    void aFirmwareLinkOpensTheCatalogueSearch_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("activations");
        QTest::addColumn<QString>("search");

        QTest::newRow("host form") << "veltrane://firmware?model=iPhone15,2" << 1 << "iPhone15,2";
        // Qt lowers the scheme and host but not the query, so the model keeps its capitals. The
        // extra "from" item does no harm.
        QTest::newRow("capitals") << "VELTRANE://FIRMWARE?model=iPhone15,2&from=Tidewell" << 1 << "iPhone15,2";
        // Item names are matched with their case, so "Model" is not "model" and the link carries
        // no model.
        QTest::newRow("item name in capitals") << "veltrane://firmware?Model=iPhone15,2" << 1 << "";
        // Recognised as the firmware route, hence the activation, but the search opens only for
        // the form with a host.
        QTest::newRow("path form") << "veltrane:firmware?model=iPhone15,2" << 1 << "";
        QTest::newRow("letters only") << "veltrane://firmware?model=iPhone" << 1 << "";
        // The form of the model is checked, not just its presence: "iPhone15,2" passes and
        // "iPhone1500,2" does not.
        QTest::newRow("four digits") << "veltrane://firmware?model=iPhone1500,2" << 1 << "";
        QTest::newRow("other route") << "veltrane://library?model=iPhone15,2" << 0 << "";
        QTest::newRow("other scheme") << "tidewell://firmware?model=iPhone15,2" << 0 << "";
    }

    void aFirmwareLinkOpensTheCatalogueSearch()
    {
        QFETCH(QString, link);
        QFETCH(int, activations);
        QFETCH(QString, search);
        RootFixture fixture(settledDefaults());
        // A search that is already there shows whether a refused link leaves the text alone
        // instead of clearing it.
        fixture.window.model().setSearchText(QStringLiteral("old"));
        fixture.root->handleIncomingURL(QUrl(link));
        QCOMPARE(fixture.activations, activations);
        // Search text, companion request and section change stand or fall together, so one flag
        // drawn from the row decides what is expected of the three.
        const bool opened = !search.isEmpty();
        QCOMPARE(fixture.window.model().searchText(), opened ? search : QStringLiteral("old"));
        QCOMPARE(fixture.window.model().companionRequest().has_value(), opened);
        QCOMPARE(fixture.posted, opened ? QStringList{"openWorkspaceSection catalog"} : QStringList{});
    }

    void onlyTheLastLinkOfALoadIsHandledOnce()
    {
        RootFixture fixture(settledDefaults());
        fixture.window.gate.setLoading(true);
        fixture.root->handleIncomingURL(QUrl("veltrane://firmware?model=iPhone15,2"));
        // Takes the place of the link before it; a load keeps one waiting link, not a queue.
        fixture.root->handleIncomingURL(QUrl("veltrane://firmware?model=iPad13,18"));
        QCOMPARE(fixture.activations, 0);
        QCOMPARE(fixture.window.model().searchText(), QString());

        // The end of the load sets off the handling. One activation for two links shows that the
        // first was dropped and not just overwritten in the search field.
        fixture.window.gate.setLoading(false);
        QCOMPARE(fixture.window.model().searchText(), QStringLiteral("iPad13,18"));
        QCOMPARE(fixture.activations, 1);
        // A second, empty load proves that the waiting link was cleared once used; otherwise it
        // would open again here.
        fixture.window.gate.setLoading(true);
        fixture.window.gate.setLoading(false);
        QCOMPARE(fixture.activations, 1);
        QCOMPARE(fixture.posted, QStringList{"openWorkspaceSection catalog"});
    }

    void anUnattendedInstanceOnlyActivates()
    {
        RootFixture fixture(settledDefaults(), true);
        // This link opens the search in an attended instance. Here the window is only brought
        // forward, and neither search nor section changes.
        fixture.root->handleIncomingURL(QUrl("veltrane://firmware?model=iPhone15,2"));
        QCOMPARE(fixture.activations, 1);
        QCOMPARE(fixture.window.model().searchText(), QString());
        QVERIFY(fixture.posted.isEmpty());
    }
};

VELTRANE_TEST_MAIN(RootViewTest)
#include "tst_rootview.moc"
