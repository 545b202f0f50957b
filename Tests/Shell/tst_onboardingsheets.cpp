/*
 * Drives the first-run sheets through a real RootView and checks both the sheet on screen and the
 * setup position kept in the settings. OnboardingRoot holds everything that outlives a launch,
 * above all the settings, while open() replaces only the root view, so calling it twice plays a
 * quit and a new launch. Tests script the access answers first, open the root, fetch the sheet's
 * content by type and click its buttons. The last test skips the root view and asks the sheet
 * factory for the setup directly.
 */
#include "MainWindowFixture.h"
#include "Onboarding/ScriptedAccessProbe.h"
#include "Support/Fixtures/RecordingRelauncher.h"

#include "Onboarding/InitialSetupView.h"
#include "Onboarding/SetupAccessPage.h"
#include "Onboarding/WelcomeView.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Shell/OnboardingSheets.h"
#include "Shell/RootView.h"
#include "Support/Async/ManualClock.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// The root view with the first-run sheets over the main window fixture; the access probe
// is scripted and the root view's own probe answers `access`.
struct OnboardingRoot
{
    explicit OnboardingRoot(const QVariantMap& defaults) : window(defaults) {}

    // Can be called again to stand for a new launch: the old root is destroyed first, and the new
    // one reads the settings the old one left. Pointers to earlier sheets are dead afterwards.
    void open(FullDiskAccessStatus status)
    {
        root.reset();
        // Set before the root is built, because probeAccess reads this member at the time it is
        // called and may be asked during construction.
        access = status;
        RootView::Inputs inputs(window.inputs(false));
        inputs.currentVersion = QStringLiteral("2.0");
        inputs.probeAccess = [this] { return access; };
        inputs.sheets = &sheets;
        root = std::make_unique<RootView>(std::move(inputs));
        root->resize(1280, 820);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QCoreApplication::processEvents();
    }

    template<class View>
    View* sheetContent() const
    {
        // Null when there is no root, no sheet, or a sheet of another type, so a QVERIFY on the
        // result also proves which sheet is up.
        return root && root->sheet() ? qobject_cast<View*>(root->sheet()->content()) : nullptr;
    }

    // The stored position: completed, in progress, step.
    std::tuple<bool, bool, qint64> stored()
    {
        AppSettings& settings = window.settings();
        return {settings.hasCompletedInitialSetup(), settings.isInitialSetupInProgress(),
                settings.interruptedSetupStep()};
    }

    ~OnboardingRoot()
    {
        // The root goes first, while the sheets factory it points to still exists. Then the pool
        // is drained so that no task runs on into the members' destruction, and the last events
        // are delivered while their receivers are alive.
        root.reset();
        pool.waitForDone();
        QCoreApplication::processEvents();
    }

    // The order of the members matters: the checker is built from the probe and relauncher, and
    // the sheets from the window, checker, scheduler, pool and later, so each must be declared
    // after what it uses.
    MainWindowFixture window;
    ScriptedAccessProbe probe;
    RecordingRelauncher relauncher;
    FullDiskAccessChecker checker{std::make_shared<Async::ManualClock>(), relauncher, probe.reader()};
    Async::ManualScheduler scheduler;
    QThreadPool pool;
    PlaceholderRootSheets later;
    OnboardingRootSheets sheets{{window.settings(), checker, scheduler, pool, relauncher, QStringLiteral("en"),
                                 QStringLiteral("2.0"), QStringLiteral("/home/ada"), &window.reduceMotion},
                                later};
    // The root view's answer, kept apart from the scripted probe that the checker reads, so a test
    // has to set both.
    FullDiskAccessStatus access = FullDiskAccessStatus::denied;
    std::unique_ptr<RootView> root;
};

using Stored = std::tuple<bool, bool, qint64>;

} // namespace

// The alias is needed because the commas in the tuple type would split the macro's argument. The
// macro must also stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Stored)

class tst_OnboardingSheets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<FullDiskAccessStatus>();
        // Texts come back as their keys, so the comparisons below do not depend on a translation.
        L10n::setKeyEchoMode(true);
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    void aFirstRunQuitMidwayResumesThereAndFinishes()
    {
        OnboardingRoot fixture({{QStringLiteral("showWelcomeOnStartup"), true}});
        fixture.probe.answer(FullDiskAccessStatus::denied);
        fixture.open(FullDiskAccessStatus::denied);
        WelcomeView* welcome = fixture.sheetContent<WelcomeView>();
        QVERIFY(welcome);
        QCOMPARE(welcome->startButton()->text(), QStringLiteral("onboarding.welcome.start"));
        welcome->startButton()->click();
        QCoreApplication::processEvents();

        InitialSetupView* setup = fixture.sheetContent<InitialSetupView>();
        QVERIFY(setup);
        QCOMPARE(setup->size(), InitialSetupView::sheetSize);
        setup->nextButton()->click();
        // Two clicks from step 0 store step 2, with the setup in progress and not completed.
        setup->nextButton()->click();
        QCOMPARE(fixture.stored(), (Stored{false, true, 2}));

        // Quit and launch again: the setup comes straight back at the same step.
        fixture.open(FullDiskAccessStatus::denied);
        // The setup is expected rather than the welcome sheet, although the fixture started with
        // showWelcomeOnStartup on.
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::setup);
        // Fetched again because open() destroyed the earlier view with its root.
        setup = fixture.sheetContent<InitialSetupView>();
        QVERIFY(setup);
        QCOMPARE(setup->step(), SetupStep::experience);
        // Two more clicks finish the setup: completed turns true, in progress turns false and the
        // step returns to 0.
        setup->nextButton()->click();
        setup->nextButton()->click();
        QCoreApplication::processEvents();
        QCOMPARE(fixture.stored(), (Stored{true, false, 0}));
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::none);
    }

    void closingTheSheetAnotherWay_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<Stored>("after");
        // One click on Next precedes the close. A first run keeps that progress as step 1, while a
        // rerun leaves the finished position untouched, with step 0.
        QTest::newRow("unfinished first run stays in progress") << false << Stored{false, true, 1};
        QTest::newRow("closed rerun") << true << Stored{true, false, 0};
    }

    void closingTheSheetAnotherWay()
    {
        QFETCH(bool, completed);
        QFETCH(Stored, after);
        // The welcome is off and the last seen version equals the "2.0" that open() passes as
        // current, which leaves the setup as the sheet to expect.
        OnboardingRoot fixture({{QStringLiteral("showWelcomeOnStartup"), false},
                                {QStringLiteral("hasCompletedInitialSetup"), completed},
                                {QStringLiteral("lastSeenReleaseVersion"), QStringLiteral("2.0")}});
        fixture.probe.answer(FullDiskAccessStatus::granted);
        fixture.open(FullDiskAccessStatus::granted);
        // A completed setup does not come up by itself, so the rerun is asked for through the
        // notification.
        if (completed)
            fixture.window.notifications.post(AppNotifications::showInitialSetupFlow);
        InitialSetupView* setup = fixture.sheetContent<InitialSetupView>();
        QVERIFY(setup);
        // A rerun starts with every step up to ready already reached; a first run has only got to
        // access.
        QCOMPARE(setup->furthestStep(), completed ? SetupStep::ready : SetupStep::access);
        setup->nextButton()->click();
        // The window's close button.
        fixture.root->sheet()->close();
        QCoreApplication::processEvents();
        QCOMPARE(fixture.root->presentedSheet(), RootView::Sheet::none);
        QCOMPARE(fixture.stored(), after);
    }

    void theSetupStartsFromTheRootStatusAndHandsNewAnswersBack()
    {
        OnboardingRoot fixture({});
        fixture.probe.answer(FullDiskAccessStatus::granted);
        QList<FullDiskAccessStatus> handed;
        RootSheetFactory::SetupActions actions;
        // The root's answer differs from the scripted probe's on purpose: with equal ones, a fresh
        // check could not be told from the starting status.
        actions.fullDiskAccessStatus = [] { return FullDiskAccessStatus::denied; };
        actions.setFullDiskAccessStatus = [&handed](FullDiskAccessStatus status) { handed << status; };
        // The test owns this sheet. Declared after the fixture and the list, it is destroyed
        // before them, so its callbacks cannot outlive what they write to.
        std::unique_ptr<QWidget> sheet(fixture.sheets.makeSetup(std::move(actions)));
        auto* setup = qobject_cast<InitialSetupView*>(sheet.get());
        QVERIFY(setup);
        sheet->show();
        // The access page started from the root's answer and re-checks when it appears.
        QVERIFY(qobject_cast<SetupAccessPage*>(setup->page())->sawPermissionMissing());
        // The new answer arrives later, so this runs the event loop until the list matches or time
        // runs out. Comparing the whole list also rules out a denied status handed back before it.
        QTRY_COMPARE(handed, QList<FullDiskAccessStatus>{FullDiskAccessStatus::granted});
    }
};

VELTRANE_TEST_MAIN(tst_OnboardingSheets)
#include "tst_onboardingsheets.moc"
