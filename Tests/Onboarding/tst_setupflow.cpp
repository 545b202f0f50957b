/*
 * Drives the first-run setup as a user would, with clicks on Next, Back and the rail and with the
 * Return key, and checks the step shown, the furthest step reached and the writes recorded in the
 * defaults. SetupFlowBench holds the settings and builds the view through open(), so opening twice
 * on one bench acts as a restart with the stored values kept. The restore rules and the rail are
 * also tested on their own, without the view. Texts are compared as localisation keys, not as
 * translations.
 */
#include "SetupFlowBench.h"

#include "Onboarding/SetupAccessPage.h"
#include "Onboarding/SetupPreferencesPage.h"
#include "Onboarding/SetupRail.h"
#include "Onboarding/SetupReadyPage.h"
#include "Onboarding/SetupStep.h"
#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// Lets SetupStep be used as a test table column, which stores its values through Qt's meta-type
// system. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SetupStep)

namespace {

// Returns the whole history of writes in order, not the last value, so a needless second write of
// the same step shows up as an extra entry.
QList<qint64> storedSteps(SetupFlowBench& bench)
{
    QList<qint64> steps;
    for (const QVariant& value : bench.fixture.defaults().writesOf(QStringLiteral("interruptedSetupStep")))
        steps << value.toLongLong();
    return steps;
}

// Return goes to the given widget, and events are then processed so that work queued by the key
// press is done before the caller checks the result.
void pressReturn(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Return);
    QCoreApplication::processEvents();
}

} // namespace

class tst_SetupFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<FullDiskAccessStatus>();
        // With key echo on, a text is its key followed by any arguments, as in
        // "premium.setup.progress 2 4", so the checks do not depend on a language.
        L10n::setKeyEchoMode(true);
    }

    void restoreTable_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("inProgress");
        QTest::addColumn<FullDiskAccessStatus>("status");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<SetupStep>("step");
        QTest::addColumn<SetupStep>("furthest");
        const auto granted = FullDiskAccessStatus::granted;
        const auto denied = FullDiskAccessStatus::denied;
        QTest::newRow("7 clamps to ready")
            << qint64(7) << true << denied << false << SetupStep::ready << SetupStep::ready;
        QTest::newRow("-3 clamps to access")
            << qint64(-3) << false << granted << false << SetupStep::access << SetupStep::access;
        // First -3 is clamped to 0, the access step. Then, because setup was in progress and
        // access is now granted, that step has nothing left to ask for and the position moves on
        // to destination.
        QTest::newRow("-3 in progress, granted")
            << qint64(-3) << true << granted << false << SetupStep::destination << SetupStep::destination;
        QTest::newRow("0 in progress, denied")
            << qint64(0) << true << denied << false << SetupStep::access << SetupStep::access;
        // The grant only skips the access step; a position already past it stays where it was.
        QTest::newRow("2 in progress, granted")
            << qint64(2) << true << granted << false << SetupStep::experience << SetupStep::experience;
        // Differs from the skipping case only in that setup was not in progress: a first showing
        // starts at access even when access is already granted.
        QTest::newRow("first showing, granted")
            << qint64(0) << false << granted << false << SetupStep::access << SetupStep::access;
        // After a completed setup the stored step is still used, but the furthest step is ready,
        // so every step is open.
        QTest::newRow("rerun") << qint64(1) << true << denied << true << SetupStep::destination << SetupStep::ready;
    }

    void restoreTable()
    {
        QFETCH(qint64, stored);
        QFETCH(bool, inProgress);
        QFETCH(FullDiskAccessStatus, status);
        QFETCH(bool, completed);
        QFETCH(SetupStep, step);
        QFETCH(SetupStep, furthest);
        // The extra parentheses are needed because the preprocessor would split the braced value
        // at its comma and see too many macro arguments.
        QCOMPARE(restoreSetupPosition(stored, inProgress, status, completed), (SetupPosition{step, furthest}));
    }

    void showingRestoresRecordsAndMarksInProgress()
    {
        // The stored 2 is the experience step; steps count from 0 at access to 3 at ready.
        SetupFlowBench bench(
            {{QStringLiteral("interruptedSetupStep"), 2}, {QStringLiteral("isInitialSetupInProgress"), true}});
        InitialSetupView& view = bench.open(FullDiskAccessStatus::granted);
        QCOMPARE(view.step(), SetupStep::experience);
        QCOMPARE(view.furthestStep(), SetupStep::experience);
        QVERIFY(qobject_cast<SetupPreferencesPage*>(view.page()));
        QVERIFY(bench.fixture.settings().isInitialSetupInProgress());
        // Only steps up to the furthest one can be chosen, so ready is still closed.
        QVERIFY(!view.rail()->row(SetupStep::ready)->isEnabled());

        // A first showing at the access step writes no step, only the in-progress mark.
        SetupFlowBench fresh;
        fresh.open(FullDiskAccessStatus::granted);
        QCOMPARE(fresh.view->step(), SetupStep::access);
        QVERIFY(storedSteps(fresh).isEmpty());
        QCOMPARE(fresh.fixture.defaults().writesOf(QStringLiteral("isInitialSetupInProgress")), QList<QVariant>{true});
    }

    void everyStepChangeIsStoredAtOnce()
    {
        SetupFlowBench bench;
        InitialSetupView& view = bench.open(FullDiskAccessStatus::denied);
        QVERIFY(view.backButton()->isHidden());
        QVERIFY(view.nextButton()->isDefault());

        view.nextButton()->click();
        QCOMPARE(storedSteps(bench), (QList<qint64>{1}));
        // Return is sent to the view itself, not to the button, and must act as Next.
        pressReturn(&view);
        QCOMPARE(view.step(), SetupStep::experience);
        QCOMPARE(storedSteps(bench), (QList<qint64>{1, 2}));

        // The rail goes back; the furthest step stays, and choosing the current step writes nothing.
        view.rail()->row(SetupStep::destination)->click();
        QCOMPARE(view.step(), SetupStep::destination);
        QCOMPARE(view.furthestStep(), SetupStep::experience);
        view.rail()->row(SetupStep::destination)->click();
        // Two clicks on destination add just one 1: the first moved there from experience, the
        // second found it already current.
        QCOMPARE(storedSteps(bench), (QList<qint64>{1, 2, 1}));
        QVERIFY(view.rail()->row(SetupStep::experience)->isEnabled());
        QVERIFY(!view.rail()->row(SetupStep::ready)->isEnabled());

        view.backButton()->click();
        QCOMPARE(view.step(), SetupStep::access);
        QVERIFY(view.backButton()->isHidden());
        // The history reads: two steps forward, one back by the rail, one back by the Back button.
        // The stored value follows the current step, not the furthest.
        QCOMPARE(storedSteps(bench), (QList<qint64>{1, 2, 1, 0}));

        // Next is never disabled: three Returns reach the summary, the fourth finishes.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(view.nextButton()->isEnabled());
            pressReturn(&view);
        }
        QCOMPARE(view.step(), SetupStep::ready);
        QVERIFY(qobject_cast<SetupReadyPage*>(view.page()));
        QCOMPARE(view.nextButton()->text(), QStringLiteral("onboarding.setup.finish"));
        QCOMPARE(bench.finishes, 0);
        pressReturn(&view);
        QCOMPARE(bench.finishes, 1);
        // Finishing only reports to the owner; the view itself stays on the last step.
        QCOMPARE(view.step(), SetupStep::ready);
    }

    void returnGivesNextWhereverTheFocusIs()
    {
        SetupFlowBench bench;
        InitialSetupView& view = bench.open(FullDiskAccessStatus::denied);
        // The access page's own default button does not take Return from the sheet.
        auto* page = qobject_cast<SetupAccessPage*>(view.page());
        QVERIFY(page);
        QVERIFY(!page->openSettingsButton()->isDefault());
        // The focused row stands for the step already shown, so if it took Return itself, nothing
        // would change. Reaching destination proves that the key got to Next.
        view.rail()->row(SetupStep::access)->setFocus();
        pressReturn(view.rail()->row(SetupStep::access));
        QCOMPARE(view.step(), SetupStep::destination);
    }

    void aLateContinuationAfterTheUserMovedDoesNothing()
    {
        SetupFlowBench bench;
        // The bench otherwise runs with reduced motion, where pages are swapped at once. The fade
        // is needed here to keep the old page alive after the click.
        bench.motion.setReduceMotion(false);
        InitialSetupView& view = bench.open(FullDiskAccessStatus::denied);
        // A QPointer, because the view may delete the page when its fade ends; the pointer then
        // becomes null instead of dangling.
        QPointer<SetupAccessPage> accessPage = qobject_cast<SetupAccessPage*>(view.page());
        QVERIFY(accessPage);
        view.nextButton()->click();
        QVERIFY(view.isAnimating());
        QVERIFY(accessPage); // still fading out
        // Goes back to access and on again to experience while the first page may still be alive,
        // so its signal no longer belongs to the current step.
        view.rail()->row(SetupStep::access)->click();
        view.nextButton()->click();
        view.nextButton()->click();
        QCOMPARE(view.step(), SetupStep::experience);
        const QList<qint64> before = storedSteps(bench);
        // The late signal can only be sent if the old page still exists. If it is already gone,
        // the checks below hold anyway.
        if (accessPage)
            Q_EMIT accessPage->continueAfterGrant();
        QCOMPARE(view.step(), SetupStep::experience);
        QCOMPARE(storedSteps(bench), before);

        // On the access step itself the continuation moves on.
        view.rail()->row(SetupStep::access)->click();
        // The page has to be fetched again from the view, since the one held from the start may be
        // gone.
        auto* current = qobject_cast<SetupAccessPage*>(view.page());
        QVERIFY(current);
        Q_EMIT current->continueAfterGrant();
        QCOMPARE(view.step(), SetupStep::destination);
    }

    void reduceMotionSwapsPagesAtOnce()
    {
        SetupFlowBench bench;
        InitialSetupView& view = bench.open(FullDiskAccessStatus::denied);
        QPointer<QWidget> first = view.page();
        view.nextButton()->click();
        QVERIFY(!view.isAnimating());
        // The QPointer turns null if the old page was deleted at once, so the comparison is valid
        // either way.
        QVERIFY(view.page() != first);
        // The container three levels above the page must lie at the origin, with no slide offset
        // left over.
        QCOMPARE(view.page()->parentWidget()->parentWidget()->parentWidget()->pos(), QPoint(0, 0));
    }

    void finishingWhileACatalogueLoadsDoesNothing()
    {
        SetupFlowBench bench(
            {{QStringLiteral("interruptedSetupStep"), 3}, {QStringLiteral("isInitialSetupInProgress"), true}});
        InitialSetupView& view = bench.open(FullDiskAccessStatus::granted, false);
        // release() ends the bench's ownership before the sheet gets the view, so the bench will
        // not delete it too. The reference above still names the same object.
        InitialSetupView* content = bench.view.release();
        // Declared after the bench and so destroyed before it, while the load gate it was given
        // still exists.
        ShieldedSheet sheet(bench.fixture.loadGate(), content);
        sheet.show();
        QCoreApplication::processEvents();
        QCOMPARE(view.step(), SetupStep::ready);
        bench.fixture.loadGate().setLoading(true);
        pressReturn(&sheet);
        QCOMPARE(bench.finishes, 0);
        bench.fixture.loadGate().setLoading(false);
        view.nextButton()->setFocus();
        pressReturn(view.nextButton());
        // A count of exactly 1 also shows that the Return pressed during loading was dropped and
        // not kept for later.
        QCOMPARE(bench.finishes, 1);
    }

    void aQuitMidwayResumesAtTheSameStep()
    {
        SetupFlowBench bench;
        bench.open(FullDiskAccessStatus::denied);
        bench.view->nextButton()->click();
        bench.view->nextButton()->click();
        // Quit: the view goes without finishing.
        InitialSetupView& again = bench.open(FullDiskAccessStatus::denied);
        QCOMPARE(again.step(), SetupStep::experience);
        QCOMPARE(again.furthestStep(), SetupStep::experience);

        // A rerun of a completed setup can jump anywhere.
        bench.fixture.settings().setHasCompletedInitialSetup(true);
        InitialSetupView& rerun = bench.open(FullDiskAccessStatus::denied);
        // The earlier run got only as far as experience, so the completed flag alone opens the
        // last step.
        QCOMPARE(rerun.furthestStep(), SetupStep::ready);
        for (SetupRailRow* row : rerun.rail()->rows())
            QVERIFY(row->isEnabled());
    }

    void railRowsFollowCurrentAndFurthest()
    {
        SettingsFixture fixture;
        SetupRail rail(SetupStep::experience, SetupStep::experience, nullptr, fixture.settings());
        QVERIFY(rail.row(SetupStep::access)->isEnabled());
        QVERIFY(rail.row(SetupStep::experience)->isEnabled());
        QVERIFY(!rail.row(SetupStep::ready)->isEnabled());
        // A row that cannot be chosen yet shows its title dimmed.
        QCOMPARE(rail.row(SetupStep::ready)->titleOpacity(), 0.62);
        QCOMPARE(rail.row(SetupStep::access)->accessibleName(),
                 QStringLiteral("onboarding.step.access, onboarding.step.access.detail"));

        // Done follows the current step, not the furthest.
        rail.setSteps(SetupStep::destination, SetupStep::ready);
        // The first three flags are current, done and enabled. Access is done because it lies
        // before destination; experience was reached earlier but lies after the current step, so
        // it is enabled and not done.
        QCOMPARE(rail.row(SetupStep::access)->state(), (SetupRailRowState{false, true, true, false}));
        QCOMPARE(rail.row(SetupStep::destination)->state(), (SetupRailRowState{true, false, true, false}));
        QCOMPARE(rail.row(SetupStep::experience)->state(), (SetupRailRowState{false, false, true, false}));
        QCOMPARE(rail.row(SetupStep::ready)->state(), (SetupRailRowState{false, false, true, true}));
        QCOMPARE(rail.progressLabel()->text(), QStringLiteral("premium.setup.progress 2 4"));
        // The fraction is the step's place in the count of four: destination is second, so 2/4 =
        // 0.5, while access gives 1/4 and ready 4/4.
        QCOMPARE(rail.progressTarget(), 0.5);
        QCOMPARE(setupProgressFraction(SetupStep::access), 0.25);
        QCOMPARE(setupProgressFraction(SetupStep::ready), 1.0);
    }
};

VELTRANE_TEST_MAIN(tst_SetupFlow)
#include "tst_setupflow.moc"
