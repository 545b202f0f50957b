/*
 * Checks the general and about settings pages and the update card against fakes, so no real
 * updater, access check, relaunch or URL opening is needed. A test builds a bench, hands its
 * inputs to a page or its fakes to a card, then changes a setting, sets an update state or presses
 * a control, and reads back the widgets, recorded calls or stored writes. Widgets keep using the
 * bench's objects, so the bench is declared first and destroyed last. Expected titles are
 * localisation keys, which keeps the results independent of translations.
 */
#include "../Onboarding/ScriptedAccessProbe.h"
#include "../Update/FakeUpdateViewSource.h"
#include "Support/Fixtures/RecordingRelauncher.h"
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Onboarding/FdaStatusModel.h"
#include "Settings/LinkConstants.h"
#include "SettingsWindow/AboutSettingsPage.h"
#include "SettingsWindow/GeneralSettingsPage.h"
#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsPages.h"
#include "SettingsWindow/SettingsView.h"
#include "SettingsWindow/UpdateSettingsCard.h"
#include "Shell/Kit/AppGlyphIcon.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Support/Async/ManualClock.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>

#include <memory>

using namespace WindowHarness;

namespace {

LinkDeployment supportLinks()
{
    LinkDeployment links;
    links.supportProfileURL = QStringLiteral("https://github.com/brenhold");
    links.paypalDonationURL = QStringLiteral("https://paypal.me/brenhold");
    links.coffeeDonationURL = QStringLiteral("https://buymeacoffee.com/brenhold");
    links.supportEmail = QStringLiteral("support@example.org");
    return links;
}

// Without a minimum the manifest holds std::nullopt there, and the blocked status text then ends
// in an empty argument. The download URL is the same for each version, as the tests here compare
// only the texts.
AppUpdateManifest release(const QString& version, std::optional<QString> minimum = std::nullopt)
{
    AppUpdateManifest manifest;
    manifest.version = version;
    manifest.minimumSystemVersion = std::move(minimum);
    manifest.downloadURL = QUrl(QStringLiteral("https://updates.example.org/Veltrane.dmg"));
    return manifest;
}

// Everything the two pages take, as fakes.
struct PagesBench
{
    explicit PagesBench(const QVariantMap& stored = {}) : fixture(stored) {}

    // Members are constructed from top to bottom and destroyed in reverse, so their order matters:
    // checker takes relauncher and probe, and access takes checker, scheduler and pool. Moving
    // access above one of these would hand it an object that is not constructed yet.
    SettingsFixture fixture;
    RecordingRelauncher relauncher;
    FakeUpdateViewSource updates;
    ScriptedAccessProbe probe;
    FullDiskAccessChecker checker{std::make_shared<Async::ManualClock>(), relauncher, probe.reader()};
    Async::ManualScheduler scheduler;
    QThreadPool pool;
    FdaStatusModel access{checker, FullDiskAccessStatus::granted, scheduler, pool};
    LinkConstants links{supportLinks()};
    RecordingURLOpening opener;

    // The result carries plain pointers to members of this bench, so a page made from it must not
    // outlive the bench. Repeated calls point to the same fakes, so pages built from separate
    // calls share one update state and one set of settings.
    SettingsPageInputs inputs(const QString& version = QStringLiteral("Version 1.5.0 (150)"))
    {
        SettingsPageInputs made{fixture.settings(), fixture.loadGate(), fixture.backgroundImages(), version};
        made.relauncher = &relauncher;
        made.launchLanguage = QStringLiteral("en");
        made.updates = &updates;
        made.fullDiskAccess = &access;
        made.links = &links;
        made.opener = &opener;
        return made;
    }
};

QStringList cardTitles(const SettingsPage& page)
{
    QStringList titles;
    // findChildren searches at any depth, so a card placed directly inside another card turns up
    // as well; the parent test leaves it out. The titles come in the order of the object tree, not
    // of positions on the screen.
    for (SettingsCard* card : page.findChildren<SettingsCard*>()) {
        if (card->parentWidget() && !qobject_cast<SettingsCard*>(card->parentWidget()))
            titles.append(card->title());
    }
    return titles;
}

} // namespace

class tst_GeneralAboutPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. With key echo on, a text
    // appears as its key followed by its arguments, as in "settings.updates.current 1.5.0 150", so
    // the arguments can be checked without knowing the wording.
    void init() { L10n::setKeyEchoMode(true); }

    void generalShowsSixCardsInOrder()
    {
        PagesBench bench;
        // Made through the factory rather than directly, so the choice of page class for the
        // destination is checked along with the cards.
        std::unique_ptr<SettingsPage> page(SettingsPages::make(SettingsDestination::general, bench.inputs()));
        QVERIFY(qobject_cast<GeneralSettingsPage*>(page.get()));
        QCOMPARE(cardTitles(*page),
                 (QStringList{"settings.language.title", "prefs.startup.title", "settings.updates.title",
                              "prefs.safety.title", "prefs.access.title", "prefs.privacy.title"}));
    }

    void setupLineFollowsTheSetting()
    {
        PagesBench bench;
        GeneralSettingsPage page(bench.inputs());
        QCOMPARE(page.setupStatusLabel()->text(), QStringLiteral("prefs.startup.setup.pending"));
        QCOMPARE(page.setupStatusSymbol(), QStringLiteral("info.circle"));
        // The page is already built here and no event loop runs before the next comparison, so the
        // label and symbol have to change within the setter call itself.
        bench.fixture.settings().setHasCompletedInitialSetup(true);
        QCOMPARE(page.setupStatusLabel()->text(), QStringLiteral("prefs.startup.setup.done"));
        QCOMPARE(page.setupStatusSymbol(), QStringLiteral("checkmark.circle"));
    }

    // The first column is the object name that findChild looks up, the second the notification
    // that must be posted. Renaming a button in the page means renaming it here too, or the lookup
    // finds nothing.
    void startupButtonsCloseTheWindowAndAsk_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("notification");
        QTest::newRow("welcome") << "openWelcome" << AppNotifications::showWelcomeFlow;
        QTest::newRow("setup") << "openSetup" << AppNotifications::showInitialSetupFlow;
    }

    void startupButtonsCloseTheWindowAndAsk()
    {
        QFETCH(QString, button);
        QFETCH(QString, notification);
        PagesBench bench;
        bench.fixture.settings().setHasCompletedInitialSetup(true);
        QWidget window;
        // The page sits in a plain parent window, so that closing can be observed on the window.
        // The parent also owns the page and deletes it before the bench goes.
        auto* page = new GeneralSettingsPage(bench.inputs(), &window);
        window.resize(860, 600);
        page->resize(860, 600);
        window.show();
        // The notification centre is shared by the whole process. Attaching the spy just before
        // the press means that only what follows is counted, so a size of 1 belongs to this click.
        QSignalSpy posted(&AppNotificationCenter::shared(), &AppNotificationCenter::posted);
        auto* pressed = page->findChild<QPushButton*>(button);
        QVERIFY(pressed->isEnabled());
        pressed->click();
        QVERIFY(!window.isVisible());
        QCOMPARE(posted.size(), 1);
        // The outer first() is the first emission of the signal, the inner one its first argument.
        QCOMPARE(posted.first().first().toString(), notification);
    }

    void startupWorkspace()
    {
        // A value that names no workspace shows the catalogue.
        PagesBench bench({{QStringLiteral("startupWorkspace"), QStringLiteral("garden")}});
        GeneralSettingsPage page(bench.inputs());
        QCOMPARE(page.workspacePicker()->count(), 7);
        QCOMPARE(page.workspacePicker()->currentText(), QStringLiteral("workspace.catalog"));
        // The write list must hold just this one choice. It also proves that showing the catalogue
        // in place of "garden" wrote nothing back: the unknown value stays stored until the user
        // picks something.
        page.workspacePicker()->setCurrentIndex(4);
        QCOMPARE(bench.fixture.defaults().writesOf(QStringLiteral("startupWorkspace")),
                 QList<QVariant>{QStringLiteral("transfers")});
    }

    void generalControlsWorkFromTheKeyboard()
    {
        PagesBench bench;
        GeneralSettingsPage page(bench.inputs());
        page.resize(860, 1400);
        page.show();
        VERIFY_NO_PROBLEMS(checkBoundControls(&page, bench.fixture.defaults()));

        // Tab follows the cards from top to bottom.
        const QList<QWidget*> chain = tabChain(&page);
        const QList<QWidget*> landmarks{page.workspacePicker(), page.openWelcomeButton(), page.openSetupButton(),
                                        page.findChild<QPushButton*>(QStringLiteral("checkNow"))};
        // Starting at -1 catches missing widgets too. indexOf gives -1 for a widget outside the
        // chain, and -1 > -1 is false, so even the first landmark has to be present. Positions
        // such as 1, 4, 5, 9 pass, while 4 followed by 1 fails. Other controls may lie between the
        // landmarks.
        qsizetype last = -1;
        for (QWidget* landmark : landmarks) {
            const qsizetype at = chain.indexOf(landmark);
            QVERIFY2(at > last, qPrintable(landmark->objectName()));
            last = at;
        }
    }

    void updateCardFollowsTheChecker()
    {
        PagesBench bench;
        UpdateSettingsCard card(bench.fixture.settings(), bench.updates);
        card.show();
        QCOMPARE(card.versionLabel()->text(), QStringLiteral("settings.updates.current 1.5.0 150"));
        QCOMPARE(card.statusLabel()->text(), QStringLiteral("settings.updates.never_checked"));
        QVERIFY(card.checkNowButton()->isEnabled());
        QVERIFY(card.spinner()->isHidden());

        // The press is checked as a recorded call, and the list must hold nothing else, so
        // building and showing the card asked for no check on its own. The test sets each
        // following state by hand, which lets it look at "checking" for as long as it likes.
        card.checkNowButton()->click();
        QCOMPARE(bench.updates.calls, QStringList{QStringLiteral("checkNow")});
        bench.updates.setState(UpdateCheckState::checking());
        QCOMPARE(card.statusLabel()->text(), QStringLiteral("settings.updates.checking"));
        QVERIFY(!card.checkNowButton()->isEnabled());
        QVERIFY(!card.spinner()->isHidden());

        // A failure has to enable the button again after "checking" disabled it, or the user could
        // not retry.
        bench.updates.setState(UpdateCheckState::failed(QStringLiteral("No connection.")));
        QCOMPARE(card.statusLabel()->text(), QStringLiteral("No connection."));
        QCOMPARE(card.statusLabel()->palette().color(QPalette::WindowText), KitStyle::red());
        QVERIFY(card.checkNowButton()->isEnabled());

        // This state comes after the failure on purpose: the label must drop the red again, which
        // a card starting out as up to date would not show.
        bench.updates.setState(UpdateCheckState::upToDate());
        QCOMPARE(card.statusLabel()->text(), QStringLiteral("settings.updates.up_to_date"));
        QCOMPARE(card.statusLabel()->palette().color(QPalette::WindowText), KitEnvironment::of(&card).secondary());
    }

    void updateStatusText()
    {
        const QList<std::pair<UpdateCheckState, QString>> rows{
            {UpdateCheckState::available(release(QStringLiteral("1.6.0"))), "settings.updates.available 1.6.0"},
            {UpdateCheckState::blockedBySystem(release(QStringLiteral("2.0"), QStringLiteral("15.1"))),
             "settings.updates.blocked_by_system 2.0 15.1"},
            {UpdateCheckState::blockedBySystem(release(QStringLiteral("2.0"))),
             "settings.updates.blocked_by_system 2.0 "},
        };
        // statusText is called without a card, so the rows check the wording alone. The last row
        // expects a trailing space: key, version 2.0 and an empty minimum joined by spaces.
        for (const auto& [state, text] : rows)
            QCOMPARE(UpdateSettingsCard::statusText(state, std::nullopt), text);
        // The last check shows only while idle.
        const QDateTime moment(QDate(2026, 3, 4), QTime(5, 6), QTimeZone::utc());
        // The expected text is built with lastCheckText itself, so the comparison does not depend
        // on how the machine's locale or time zone writes the date. It checks that the time is
        // shown, not its format.
        QCOMPARE(UpdateSettingsCard::statusText(UpdateCheckState::idle(), moment),
                 QStringLiteral("settings.updates.last_check ") + UpdateSettingsCard::lastCheckText(moment));
        QCOMPARE(UpdateSettingsCard::statusText(UpdateCheckState::upToDate(), moment),
                 QStringLiteral("settings.updates.up_to_date"));
    }

    void aboutPage()
    {
        PagesBench bench;
        // A bundle without a build number shows a dash in its place.
        const QString version = SettingsView::versionText({{QStringLiteral("CFBundleShortVersionString"), "1.5.0"}});
        // The version is passed as the message, so a failure prints the text that lacked the dash.
        QVERIFY2(version.contains(QStringLiteral("\u2014")), qPrintable(version));
        std::unique_ptr<SettingsPage> made(SettingsPages::make(SettingsDestination::about, bench.inputs(version)));
        auto* page = qobject_cast<AboutSettingsPage*>(made.get());
        QVERIFY(page);
        QCOMPARE(page->versionLabel()->text(), version);
        QCOMPARE(page->nameLabel()->text(), QStringLiteral("Veltrane"));
        QCOMPARE(cardTitles(*page), (QStringList{"support.section.title", "prefs.privacy.title"}));

        // The glyph follows the theme.
        KitEnvironment environment;
        environment.palette.theme = AppTheme::ruby;
        // The environment is set after the page was built, so the theme has to travel from the
        // page down to the existing glyph.
        KitEnvironment::set(page, environment);
        QCOMPARE(page->glyph()->theme(), AppTheme::ruby);
    }

    void gallery()
    {
        QStringList problems;
        PagesBench bench;
        // The callback builds a new widget each time it is called, so no look inherits state from
        // the one before. Problems are collected across all the renders and checked once at the
        // end; checking after each would stop at the first bad one and hide the rest.
        problems += renderEveryLook(QStringLiteral("settings-general"), QSize(860, 600),
                                    [&](const Look&) { return new GeneralSettingsPage(bench.inputs()); });
        problems += renderEveryLook(QStringLiteral("settings-about"), QSize(860, 600),
                                    [&](const Look&) { return new AboutSettingsPage(bench.inputs()); });
        // The whole of each page, for the cards below the fold.
        problems += renderEveryLook(QStringLiteral("settings-general-whole"), QSize(860, 1700),
                                    [&](const Look&) { return new GeneralSettingsPage(bench.inputs()); });
        problems += renderEveryLook(QStringLiteral("settings-about-whole"), QSize(860, 820),
                                    [&](const Look&) { return new AboutSettingsPage(bench.inputs()); });
        const QList<std::pair<QString, UpdateCheckState>> states{
            {"idle", UpdateCheckState::idle()},
            {"checking", UpdateCheckState::checking()},
            {"up-to-date", UpdateCheckState::upToDate()},
            {"available", UpdateCheckState::available(release(QStringLiteral("1.6.0")))},
            {"blocked", UpdateCheckState::blockedBySystem(release(QStringLiteral("2.0"), QStringLiteral("15.1")))},
            {"failed",
             UpdateCheckState::failed(QStringLiteral("The update server could not be reached. Check your "
                                                     "connection and try again."))},
        };
        for (const auto& [name, state] : states) {
            // Set before the callback builds the card, so the card has to read the current state
            // in its constructor instead of waiting for a change. The pages above are rendered
            // before this loop and so show the state the fake starts with.
            bench.updates.setState(state);
            problems +=
                renderEveryLook(QStringLiteral("settings-update-card-") + name, QSize(700, 250), [&](const Look&) {
                    return new UpdateSettingsCard(bench.fixture.settings(), bench.updates);
                });
        }
        VERIFY_NO_PROBLEMS(problems);
    }
};

// The moc file included next is needed because the Q_OBJECT class is defined in a .cpp: its
// meta-object code must be compiled here, after the class.
VELTRANE_TEST_MAIN(tst_GeneralAboutPages)
#include "tst_generalaboutpages.moc"
