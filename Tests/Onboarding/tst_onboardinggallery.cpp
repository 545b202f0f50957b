/*
 * Renders the onboarding views in every look of the window harness and then checks their keyboard
 * use. For the pictures, a factory builds a fresh widget for each look, while the settings, access
 * models and relaunchers live outside it and are shared by all looks of a data row. The keyboard
 * tests show real widgets, compare the tab chain with the expected order and press buttons by key.
 * Tests that compare texts turn key echo on themselves.
 */
#include "ScriptedAccessProbe.h"
#include "Support/Fixtures/RecordingRelauncher.h"
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Onboarding/CompactLanguagePicker.h"
#include "Onboarding/FdaStatusBanner.h"
#include "Onboarding/FdaStatusModel.h"
#include "Onboarding/InitialSetupView.h"
#include "Onboarding/SetupAccessPage.h"
#include "Onboarding/SetupDestinationPage.h"
#include "Onboarding/WelcomeView.h"
#include "Platform/ReduceMotion.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Support/Async/ManualClock.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

using namespace WindowHarness;

namespace {

// The page area of the 1000 × 620 setup sheet: right of the 296-point rail, above the
// footer, the page inside its padding and scrolled when it is taller.
constexpr QSize pageArea(704, 556);

// Gives a page the width it has in the sheet: 704 less two margins of 36 leaves 632, the width the
// keyboard tests below use for their pages. The page ends up owned by the returned area, through
// the content widget.
QWidget* inPageArea(QWidget* page)
{
    auto* area = new QScrollArea();
    // A frame would take some pixels from the viewport, and the page would be laid out narrower
    // than 632.
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so texts wrap as they would in the sheet;
    // without this it would keep its own size hint.
    area->setWidgetResizable(true);
    // A page that is too wide gets cut off at the edge instead of gaining a scroll bar, which
    // makes the problem visible in the picture.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(36, 34, 36, 18);
    layout->addWidget(page);
    area->setWidget(content);
    return area;
}

// What the banner and the access page need to run, none of it started.
struct GalleryAccess
{
    ScriptedAccessProbe probe;
    RecordingRelauncher relauncher;
    FullDiskAccessChecker checker{std::make_shared<Async::ManualClock>(), relauncher, probe.reader()};
    Async::ManualScheduler scheduler;
    QThreadPool pool;
    // Keeps each model alive for as long as the bench, because the views only refer to them.
    // Declared last, so the models are destroyed before the pool, scheduler and checker they were
    // built with.
    std::list<std::unique_ptr<FdaStatusModel>> models;

    // Adds a model on each call and leaves the earlier ones in place, so a factory may call it
    // once per look. All models share one script: a probe may take an answer queued for another
    // model, so one bench should be used with a single status, as the tests here do.
    FdaStatusModel& model(FullDiskAccessStatus status, bool openedSettings = false)
    {
        probe.answer(status);
        models.push_back(std::make_unique<FdaStatusModel>(checker, status, scheduler, pool));
        // Done before a view sees the model, so the view is built in its opened state, with the
        // relaunch button already in place.
        if (openedSettings)
            models.back()->openSystemSettings();
        return *models.back();
    }

    // Runs before the members are destroyed: probes still in the pool finish while the checker and
    // the script exist, and their posted results are delivered while the models are there to take
    // them.
    ~GalleryAccess()
    {
        pool.waitForDone();
        QCoreApplication::processEvents();
    }
};

// Tab from the first focusable widget, in order, with the texts of what it reaches.
QStringList tabTexts(QWidget* view)
{
    QStringList texts;
    // The pop-up gets a prefix so that its current text can't be mistaken for a button with the
    // same label. Anything that is neither a button nor a pop-up is listed by its accessible name.
    for (QWidget* widget : tabChain(view)) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* comboBox = qobject_cast<QComboBox*>(widget))
            texts << QStringLiteral("pop-up ") + comboBox->currentText();
        else
            texts << widget->accessibleName();
    }
    return texts;
}

} // namespace

class tst_OnboardingGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // As the application sets it at start.
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/appicons/AppIcon.svg")));
    }

    // Each row has its own height because the card grows with its state: granted is the header
    // alone, denied adds the guide and two buttons, and opened settings add the relaunch button
    // and the checking row.
    void banner_data()
    {
        QTest::addColumn<FullDiskAccessStatus>("status");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QSize>("size");
        QTest::newRow("granted") << FullDiskAccessStatus::granted << false << QSize(620, 110);
        QTest::newRow("denied") << FullDiskAccessStatus::denied << false << QSize(620, 470);
        QTest::newRow("undetermined-opened") << FullDiskAccessStatus::undetermined << true << QSize(620, 500);
    }

    void banner()
    {
        QFETCH(FullDiskAccessStatus, status);
        QFETCH(bool, opened);
        QFETCH(QSize, size);
        GalleryAccess access;
        // The data tag is part of the name, so the rows don't write over each other's pictures.
        const QString name = QStringLiteral("fda-banner-%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        // The margins leave the card 600 of the 620 points, and the stretch below takes up spare
        // height, so the card keeps its natural size at the top.
        VERIFY_NO_PROBLEMS(renderEveryLook(name, size, [&](const Look&) {
            auto* host = new QWidget();
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(10, 10, 10, 10);
            layout->addWidget(new FdaStatusBanner(access.model(status, opened), true));
            layout->addStretch(1);
            return host;
        }));
    }

    void accessPage_data()
    {
        QTest::addColumn<FullDiskAccessStatus>("status");
        QTest::addColumn<bool>("opened");
        QTest::newRow("denied") << FullDiskAccessStatus::denied << false;
        QTest::newRow("undetermined-opened") << FullDiskAccessStatus::undetermined << true;
        QTest::newRow("granted") << FullDiskAccessStatus::granted << false;
    }

    // The page gets the same manual scheduler as its model. Nothing advances it here, so no
    // delayed step can change the page while it is being rendered.
    void accessPage()
    {
        QFETCH(FullDiskAccessStatus, status);
        QFETCH(bool, opened);
        GalleryAccess access;
        SettingsFixture fixture;
        fixture.settings().setSelectedTheme(AppTheme::forest);
        const QString name = QStringLiteral("setup-access-%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        VERIFY_NO_PROBLEMS(renderEveryLook(name, pageArea, [&](const Look&) {
            return inPageArea(new SetupAccessPage(access.model(status, opened), fixture.settings(), access.scheduler));
        }));
    }

    // The two rows differ in folder, warning and access status together: no custom folder with
    // access denied, and a custom folder with a warning although access is granted.
    void destinationPage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FullDiskAccessStatus>("status");
        QTest::newRow("apple-denied") << QString() << FullDiskAccessStatus::denied;
        QTest::newRow("custom-warning") << QStringLiteral("/Volumes/Archive/Apple Firmware/Restore Images")
                                        << FullDiskAccessStatus::granted;
    }

    void destinationPage()
    {
        QFETCH(QString, path);
        QFETCH(FullDiskAccessStatus, status);
        SettingsFixture fixture;
        fixture.settings().setSelectedTheme(AppTheme::ruby);
        fixture.settings().setCustomDownloadDirectoryPath(path);
        const QString name = QStringLiteral("setup-destination-%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        // The warning is set inside the factory so that it is translated anew for each look; set
        // once outside, it would keep the language in force at that moment. The row without a
        // folder clears it.
        VERIFY_NO_PROBLEMS(renderEveryLook(name, pageArea, [&](const Look&) {
            // The warning is already localised when the settings store it.
            fixture.settings().setCustomDownloadDirectoryWarning(
                path.isEmpty()
                    ? std::nullopt
                    : std::optional<QString>(L10n::tr(QStringLiteral("onboarding.access.status.denied.detail"))));
            // The home path is passed in as a fixed text, so the pictures don't vary with the
            // account that runs the tests.
            return inPageArea(new SetupDestinationPage(fixture.settings(), status,
                                                       SetupDestinationPage::settingsActions(fixture.settings()),
                                                       QStringLiteral("/home/ada")));
        }));
    }

    void welcome_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::newRow("first-run") << false;
        QTest::newRow("rerun") << true;
    }

    // One flag switches the stored completion, the theme and the version text, so the first run is
    // drawn in cobalt without a version and the rerun in amethyst with one.
    void welcome()
    {
        QFETCH(bool, completed);
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        // Passed to the view by address, so it has to live outside the factory and longer than the
        // views. Reduced motion keeps a picture from catching an animation halfway.
        FixedReduceMotion reduce(true);
        fixture.settings().setHasCompletedInitialSetup(completed);
        fixture.settings().setSelectedTheme(completed ? AppTheme::amethyst : AppTheme::cobalt);
        const QString name = QStringLiteral("welcome-%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        VERIFY_NO_PROBLEMS(renderEveryLook(name, WelcomeView::sheetSize, [&](const Look&) {
            return new WelcomeView({fixture.settings(), relauncher, QStringLiteral("en"),
                                    completed ? QStringLiteral("2.4.1") : QString(), &reduce, nullptr});
        }));
    }

    // Steps 0 to 3 each appear twice, as a first run and as a rerun. A custom folder is set only
    // for the destination and ready reruns, so the first runs show those pages without one.
    void setupSheet_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("rerun");
        QTest::addColumn<FullDiskAccessStatus>("status");
        QTest::addColumn<QString>("folder");
        QTest::newRow("access-first-run") << 0 << false << FullDiskAccessStatus::denied << QString();
        QTest::newRow("destination-first-run") << 1 << false << FullDiskAccessStatus::denied << QString();
        QTest::newRow("preferences-first-run") << 2 << false << FullDiskAccessStatus::granted << QString();
        QTest::newRow("ready-first-run") << 3 << false << FullDiskAccessStatus::undetermined << QString();
        QTest::newRow("access-rerun") << 0 << true << FullDiskAccessStatus::granted << QString();
        QTest::newRow("destination-rerun")
            << 1 << true << FullDiskAccessStatus::granted << QStringLiteral("/Volumes/Archive/IPSW");
        QTest::newRow("preferences-rerun") << 2 << true << FullDiskAccessStatus::granted << QString();
        QTest::newRow("ready-rerun") << 3 << true << FullDiskAccessStatus::granted
                                     << QStringLiteral("/Volumes/Archive/IPSW");
    }

    // The sheet has no argument for its step. It takes the step from the settings, so the test
    // stores a setup that was interrupted there and lets the view resume it.
    void setupSheet()
    {
        QFETCH(int, step);
        QFETCH(bool, rerun);
        QFETCH(FullDiskAccessStatus, status);
        QFETCH(QString, folder);
        GalleryAccess access;
        RecordingRelauncher relauncher;
        FixedReduceMotion reduce(true);
        SettingsFixture fixture;
        fixture.settings().setSelectedTheme(rerun ? AppTheme::sunset : AppTheme::cobalt);
        fixture.settings().setCustomDownloadDirectoryPath(folder);
        const QString name = QStringLiteral("setup-sheet-%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        VERIFY_NO_PROBLEMS(renderEveryLook(name, InitialSetupView::sheetSize, [&](const Look&) {
            // Every look starts from the same stored position.
            fixture.settings().setHasCompletedInitialSetup(rerun);
            // The flag and the step belong together: the step describes a setup still in progress.
            // Both are written again for each look, because the looks share one settings object
            // and a view may have moved it on.
            fixture.settings().setIsInitialSetupInProgress(true);
            fixture.settings().setInterruptedSetupStep(step);
            // No button is pressed in these pictures, so the callbacks for finishing and choosing
            // are left empty. Each look gets its own model, which the bench keeps.
            auto* view = new InitialSetupView({fixture.settings(), access.model(status), access.scheduler, relauncher,
                                               QStringLiteral("en"), QStringLiteral("/home/ada"), &reduce, nullptr,
                                               nullptr, nullptr});
            // The view starts its pages when it is first shown; the status model goes with it.
            return view;
        }));
    }

    // Step 1 resumes at the destination page, so the expected order is the four steps of the rail,
    // the three controls of the page, then Back and Next.
    void setupTabOrderIsRailPageBackNext()
    {
        L10n::setKeyEchoMode(true);
        GalleryAccess access;
        RecordingRelauncher relauncher;
        FixedReduceMotion reduce(true);
        // The stored values are there before the settings are first read, as they would be after
        // an earlier launch.
        SettingsFixture fixture({{QStringLiteral("interruptedSetupStep"), 1},
                                 {QStringLiteral("isInitialSetupInProgress"), true},
                                 {QStringLiteral("hasCompletedInitialSetup"), true}});
        InitialSetupView view({fixture.settings(), access.model(FullDiskAccessStatus::granted), access.scheduler,
                               relauncher, QStringLiteral("en"), QStringLiteral("/home/ada"), &reduce, nullptr, nullptr,
                               nullptr});
        view.show();
        QStringList names;
        // A button without a text is listed by its accessible name; tabTexts() would give an empty
        // entry for it, which is why it isn't used here.
        for (QWidget* widget : tabChain(&view)) {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            names << (button && !button->text().isEmpty() ? button->text() : widget->accessibleName());
        }
        QCOMPARE(names,
                 (QStringList{"onboarding.step.access, onboarding.step.access.detail",
                              "onboarding.step.destination, onboarding.step.destination.detail",
                              "onboarding.step.preferences, onboarding.step.preferences.detail",
                              "onboarding.step.ready, onboarding.step.ready.detail",
                              "onboarding.destination.apple.title", "onboarding.destination.custom.title",
                              "settings.general.folders.choose", "welcome.cta.back", "welcome.cta.next"}));
    }

    // Italian chosen under a German launch needs a relaunch, so the picture includes the relaunch
    // button beside the pop-up. The margins leave the picker 400 by 28 points.
    void compactPicker()
    {
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        fixture.settings().setPreferredLanguage(AppLanguage::italian);
        VERIFY_NO_PROBLEMS(renderEveryLook(QStringLiteral("compact-language-picker"), QSize(420, 44), [&](const Look&) {
            auto* host = new QWidget();
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(10, 8, 10, 8);
            layout->addWidget(new CompactLanguagePicker(fixture.settings(), relauncher, QStringLiteral("de")));
            return host;
        }));
    }

    // Each view is put in the state that shows the most controls, so that no button is missing
    // from the chain. The order is checked for each view by itself, without the rail and footer of
    // the sheet.
    void tabReachesEveryButtonInVisualOrder()
    {
        L10n::setKeyEchoMode(true);
        GalleryAccess access;
        SettingsFixture fixture;
        RecordingRelauncher relauncher;

        FdaStatusBanner banner(access.model(FullDiskAccessStatus::denied, true), true);
        banner.resize(620, 500);
        banner.show();
        QCOMPARE(tabTexts(&banner), (QStringList{"welcome.fda.button", "welcome.fda.relaunch", "welcome.fda.recheck"}));

        // The same model state gives another order than in the banner: here checking again comes
        // before the relaunch, and the link to the alternative comes last.
        SetupAccessPage accessPage(access.model(FullDiskAccessStatus::denied, true), fixture.settings(),
                                   access.scheduler);
        accessPage.resize(632, 480);
        accessPage.show();
        QCOMPARE(tabTexts(&accessPage),
                 (QStringList{"welcome.fda.button", "onboarding.access.check_again", "welcome.fda.relaunch",
                              "onboarding.access.alternative.action"}));

        // No custom folder is stored, and the button for choosing one can still be reached by Tab.
        SetupDestinationPage destination(fixture.settings(), FullDiskAccessStatus::granted,
                                         SetupDestinationPage::settingsActions(fixture.settings()),
                                         QStringLiteral("/home/ada"));
        destination.resize(632, 420);
        destination.show();
        QCOMPARE(tabTexts(&destination),
                 (QStringList{"onboarding.destination.apple.title", "onboarding.destination.custom.title",
                              "settings.general.folders.choose"}));

        // Set before the picker is built: Italian under an English launch makes the relaunch link
        // part of the chain from the start.
        fixture.settings().setPreferredLanguage(AppLanguage::italian);
        CompactLanguagePicker picker(fixture.settings(), relauncher, QStringLiteral("en"));
        picker.show();
        QCOMPARE(tabTexts(&picker), (QStringList{"pop-up Italiano", "settings.language.relaunch"}));
    }

    // Runs the whole round once per key, with new pages each time but the same settings, panels
    // and relauncher. What these have recorded must therefore be cleared or compared with an
    // earlier value.
    void spaceAndReturnPress()
    {
        L10n::setKeyEchoMode(true);
        GalleryAccess access;
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        fixture.settings().setPreferredLanguage(AppLanguage::italian);
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            SetupAccessPage page(access.model(FullDiskAccessStatus::denied, true), fixture.settings(),
                                 access.scheduler);
            page.resize(632, 480);
            page.show();
            QSignalSpy chosen(&page, &SetupAccessPage::chooseFolderInstead);
            const QList<QWidget*> chain = tabChain(&page);
            QVERIFY(!chain.isEmpty());
            // Watches the button's own signal, so the check is on the key press and does not
            // depend on what the model does with it. Exactly one click is expected, so a key that
            // triggers twice fails too.
            QSignalSpy opened(page.openSettingsButton(), &QAbstractButton::clicked);
            // The focus is given with the Tab reason, as when a user gets there by keyboard.
            page.openSettingsButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(page.openSettingsButton(), key);
            QCOMPARE(opened.size(), 1);
            page.alternativeButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(page.alternativeButton(), key);
            QCOMPARE(chosen.size(), 1);

            // The panel has one scripted answer for this round, and it names no folder. Clearing
            // the requests lets the second key be checked against 1 as well.
            fixture.panels().answers = {std::nullopt};
            fixture.panels().requests.clear();
            SetupDestinationPage destination(fixture.settings(), FullDiskAccessStatus::granted,
                                             SetupDestinationPage::settingsActions(fixture.settings()),
                                             QStringLiteral("/home/ada"));
            destination.show();
            // The key goes to the card itself, not to the choose button, and must still ask for a
            // folder.
            destination.customCard()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(destination.customCard(), key);
            QCOMPARE(fixture.panels().requests.size(), qsizetype(1));

            CompactLanguagePicker picker(fixture.settings(), relauncher, QStringLiteral("en"));
            picker.show();
            // The relauncher keeps counting across both keys, so the press is measured as one more
            // than before: 0 to 1 for Space, 1 to 2 for Return.
            const int before = relauncher.requests;
            picker.relaunchButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(picker.relaunchButton(), key);
            QCOMPARE(relauncher.requests, before + 1);
        }
    }
};

VELTRANE_TEST_MAIN(tst_OnboardingGallery)
#include "tst_onboardinggallery.moc"
