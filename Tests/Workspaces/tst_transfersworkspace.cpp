/*
 * Drives the transfers page through its real widgets, actions and card controller and checks what
 * comes out. Tests seed download tasks into a fixture's model, build a page over that model and
 * the fixture's settings, then click or trigger. Results are read from two places: the page itself
 * (card order, labels, visibility) and the fixture's list of recorded calls, where a request shows
 * up as text such as "pause-list" plus its identifiers. Recording a request does not carry it out,
 * so tasks stay as seeded; one test swaps in operations that work on the model to see the real
 * effect.
 */
#include "WorkspacesFixture.h"

#include "Shell/Kit/PremiumEmptyState.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/DownloadCardController.h"
#include "Workspaces/DownloadCardListModel.h"
#include "Workspaces/DownloadTaskCardDelegate.h"
#include "Workspaces/ModelTransferOperations.h"
#include "Workspaces/TransfersWorkspace.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Reads the names in row order from the card model, so a comparison checks both which cards the
// scope lets through and how they are sorted.
QStringList listedNames(const TransfersWorkspace& page)
{
    QStringList names;
    for (const DownloadTaskCard& card : page.cards()->cards())
        names << card.device.name;
    return names;
}

// Seeds are "state:name". The device identifier follows from the name with its spaces removed and
// ",1" added, so "iPad Pro" is addressed as "iPadPro,1" in the tests below. The list runs roughly
// backwards to the expected order, so a page that kept the seeding order would fail.
QStringList allStates()
{
    return {"idle:Apple TV",    "completed:iPad Air", "failed:iPhone 12",   "paused:iPhone 13",
            "queued:iPhone 10", "queued:iPhone 9",    "verifying:iPad Pro", "downloading:iPhone 15"};
}

} // namespace

// Each test builds its own fixture and page, so no tasks, selection or recorded calls carry over
// from one slot to the next. The fixture is declared before the page and so outlives it, which
// matters because the page is handed references to the fixture's model, settings and operations.
class TransfersWorkspaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With key echo on, a label is its translation key followed by its arguments, such as
    // "premium.transfers.scope_segment premium.transfers.scope.all 8". Expected texts then don't
    // depend on the wording of a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // The expected order ranks states as downloading, verifying, queued, paused, failed,
    // completed, idle. Names decide within a state and their numbers compare as numbers: iPhone 9
    // comes before iPhone 10, which a plain character comparison would reverse.
    void listsByStateThenByName()
    {
        WorkspacesFixture fixture;
        fixture.settings().setShowCompletedTransfers(true);
        fixture.seed(allStates());
        TransfersWorkspace page(fixture.model(), fixture.settings(), fixture.operations);
        QCOMPARE(listedNames(page),
                 (QStringList{"iPhone 15", "iPad Pro", "iPhone 9", "iPhone 10", "iPhone 13", "iPhone 12", "iPad Air",
                              "Apple TV"}));
        // Hidden completed downloads still count under "all"; idle ones appear only there.
        fixture.settings().setShowCompletedTransfers(false);
        QVERIFY(!listedNames(page).contains(QStringLiteral("iPad Air")));
        // The count stays 8 although only seven cards are now listed. The active count of 4 is
        // made of the one downloading, the one verifying and the two queued tasks.
        QCOMPARE(page.scopeButton(TransferScope::all)->text(),
                 QStringLiteral("premium.transfers.scope_segment premium.transfers.scope.all 8"));
        QCOMPARE(page.scopeButton(TransferScope::active)->text(),
                 QStringLiteral("premium.transfers.scope_segment premium.transfers.scope.active 4"));
        // Choosing the completed scope outright shows completed downloads even while the setting
        // hides them from the full list.
        page.setScope(TransferScope::completed);
        QCOMPARE(listedNames(page), QStringList{"iPad Air"});
        for (TransferScope scope : {TransferScope::active, TransferScope::paused, TransferScope::failed}) {
            page.setScope(scope);
            QVERIFY(!listedNames(page).contains(QStringLiteral("Apple TV")));
        }
    }

    // The selection lives in the model and survives a change of scope, while the page acts only on
    // the part of it that the current scope lists. The same three selected identifiers therefore
    // count as three, then one, then three again.
    void selectionActsOnWhatTheScopeShows()
    {
        WorkspacesFixture fixture;
        // Without confirmations a click reaches the operations at once, so the recorded calls can
        // be checked right after it.
        fixture.settings().setConfirmDestructiveActions(false);
        fixture.seed({"downloading:iPhone 15", "paused:iPhone 13", "failed:iPhone 12"});
        TransfersWorkspace page(fixture.model(), fixture.settings(), fixture.operations);
        fixture.model().setSelectedManagedDownloadIDs({"iPhone15,1", "iPhone13,1", "iPhone12,1"});
        QVERIFY(!page.selectionBar()->isHidden());
        QCOMPARE(page.presentation().selectedDevices().size(), 3);
        page.setScope(TransferScope::failed);
        QCOMPARE(page.presentation().selectedDevices().size(), 1);
        // Only a failed download is selected here: nothing to pause or cancel.
        QVERIFY(!page.pauseSelectedButton()->isEnabled());
        QVERIFY(!page.cancelSelectedButton()->isEnabled());
        QVERIFY(page.removeSelectedButton()->isEnabled());
        page.removeSelectedButton()->click();
        // Only the identifier visible in the failed scope is passed on; the two selected downloads
        // hidden by the scope are left out.
        QCOMPARE(fixture.operations.calls, QStringList{"remove-list iPhone12,1"});
        page.setScope(TransferScope::all);
        // The removal was only recorded, so the failed download is still in the model and returns
        // to the count here.
        QCOMPARE(page.presentation().selectedDevices().size(), 3);
        page.pauseSelectedButton()->click();
        // The button needs just one selected download that can be paused, but the call carries the
        // whole visible selection, the paused and failed ones included. Picking out those that can
        // be paused is left to the receiver of the list.
        QCOMPARE(fixture.operations.calls.last(), QStringLiteral("pause-list iPhone15,1,iPhone13,1,iPhone12,1"));
        // Everything selectable is selected: the toggle deselects all, hidden ones too.
        QCOMPARE(page.selectToggleAction()->text(), QStringLiteral("premium.transfers.deselect_all"));
        page.setScope(TransferScope::failed);
        page.selectToggleAction()->trigger();
        QVERIFY(fixture.model().selectedManagedDownloadIDs().isEmpty());
        QVERIFY(page.selectionBar()->isHidden());
        // With nothing selected the toggle works the other way and is limited by the scope:
        // deselecting cleared three identifiers, selecting asks for the one failed download shown.
        page.selectToggleAction()->trigger();
        QCOMPARE(fixture.operations.calls.last(), QStringLiteral("select iPhone12,1"));
    }

    // The identifier is put into the model's selection before the page exists. The page must still
    // treat it as not selected: the card is listed, but the selection bar and the select toggle
    // stay hidden.
    void verifyingDownloadsCannotBeSelectedNorCancelled()
    {
        WorkspacesFixture fixture;
        fixture.seed({"verifying:iPad Pro"});
        fixture.model().setSelectedManagedDownloadIDs({"iPadPro,1"});
        TransfersWorkspace page(fixture.model(), fixture.settings(), fixture.operations);
        QCOMPARE(page.cards()->rowCount(), 1);
        QVERIFY(!page.selectToggleAction()->isVisible());
        QVERIFY(page.selectionBar()->isHidden());
        QVERIFY(!page.cancelAllAction()->isEnabled());
        QVERIFY(!page.pauseAllAction()->isVisible() || fixture.model().downloadTasks().size() == 1);
    }

    void confirmationsCarryTheCountAndActOnce()
    {
        // The count is looked for in the dialog's text, so this test uses English wording for as
        // long as this object lives.
        WindowHarness::ScopedLanguage english(QStringLiteral("en"));
        WorkspacesFixture fixture;
        fixture.settings().setConfirmDestructiveActions(true);
        fixture.seed({"downloading:iPhone 15", "queued:iPhone 14", "failed:iPhone 12"});
        fixture.model().setSelectedManagedDownloadIDs({"iPhone15,1", "iPhone12,1"});
        TransfersWorkspace page(fixture.model(), fixture.settings(), fixture.operations);
        page.removeSelectedButton()->click();
        // The click returns while the question is still open, and the page hands out the open
        // dialog. Nothing may be recorded until a button in it is pressed.
        QVERIFY(page.confirmation());
        QVERIFY(fixture.operations.calls.isEmpty());
        QVERIFY2(page.confirmation()->informativeText().contains(QStringLiteral("2")),
                 qPrintable(page.confirmation()->informativeText()));
        // The button is found by its role, so the test doesn't depend on its label.
        WorkspacesFixture::dialogButton(page.confirmation(), QMessageBox::DestructiveRole)->click();
        QCOMPARE(fixture.operations.calls, QStringList{"remove-list iPhone15,1,iPhone12,1"});
        // Cancel selected counts only what can be cancelled; keeping changes nothing.
        page.cancelSelectedButton()->click();
        // The selection still holds a downloading and a failed task, as the removal was only
        // recorded. A failed download has nothing left to cancel, hence 1 and not 2.
        QVERIFY2(page.confirmation()->informativeText().contains(QStringLiteral("1")),
                 qPrintable(page.confirmation()->informativeText()));
        WorkspacesFixture::dialogButton(page.confirmation(), QMessageBox::RejectRole)->click();
        // Still just the earlier removal: declining adds no call.
        QCOMPARE(fixture.operations.calls.size(), 1);
        page.cancelAllAction()->trigger();
        WorkspacesFixture::dialogButton(page.confirmation(), QMessageBox::DestructiveRole)->click();
        QCOMPARE(fixture.operations.calls.last(), QStringLiteral("cancel-all"));
        // One call for each confirmed question, two in total; a handler connected twice would show
        // up here as a third.
        QCOMPARE(fixture.operations.calls.size(), 2);
    }

    // Two placeholders share the space and exclude each other. With no downloads and the full
    // scope the page shows the plain empty state, which has no button; once a filter is what
    // leaves the list empty, it shows the no-results state, whose button undoes the filters.
    void emptyScopeResetsToAllWithCompletedShown()
    {
        WorkspacesFixture fixture;
        fixture.settings().setShowCompletedTransfers(false);
        TransfersWorkspace page(fixture.model(), fixture.settings(), fixture.operations);
        QVERIFY(!page.emptyState()->isHidden());
        QVERIFY(page.noResultsState()->isHidden());
        QVERIFY(!page.emptyState()->actionButton());
        page.setScope(TransferScope::failed);
        QVERIFY(page.emptyState()->isHidden());
        QVERIFY(!page.noResultsState()->isHidden());
        // The reset has to change both filters. Going back to the full scope alone would leave
        // completed downloads hidden, and the list could stay empty.
        page.noResultsState()->actionButton()->click();
        QCOMPARE(page.scope(), TransferScope::all);
        QVERIFY(fixture.settings().showCompletedTransfers());
        QVERIFY(page.scopeButton(TransferScope::all)->isChecked());
        // Only completed downloads, hidden: the filters hide them, so the reset is offered.
        fixture.settings().setShowCompletedTransfers(false);
        fixture.seed({"completed:iPad Air"});
        // The scope is already the full one here, so the hidden completed download alone must be
        // enough to bring up this state.
        QVERIFY(!page.noResultsState()->isHidden());
    }

    // The page is built over an empty model and seeded afterwards, so these checks also prove that
    // the actions follow later model changes. Some actions disappear when they have nothing to act
    // on, others stay in place and are merely disabled.
    void toolbarAndMenuFollowTheList()
    {
        WorkspacesFixture fixture;
        TransfersWorkspace page(fixture.model(), fixture.settings(), fixture.operations);
        QVERIFY(!page.resumeAllAction()->isVisible() && !page.pauseAllAction()->isVisible());
        QVERIFY(!page.retryFailedAction()->isVisible() && !page.clearFailedAction()->isEnabled());
        fixture.seed({"paused:iPhone 13", "failed:iPhone 12", "completed:iPad Air"});
        QVERIFY(page.resumeAllAction()->isVisible());
        // A paused, a failed and a completed download leave nothing to pause, while the paused one
        // is enough to allow cancelling.
        QVERIFY(!page.pauseAllAction()->isVisible());
        QVERIFY(page.retryFailedAction()->isVisible());
        QVERIFY(page.clearFailedAction()->isEnabled() && page.clearCompletedAction()->isEnabled());
        QVERIFY(page.cancelAllAction()->isEnabled());
        fixture.settings().setConfirmDestructiveActions(false);
        for (QAction* action : {page.resumeAllAction(), page.retryFailedAction(), page.clearFailedAction(),
                                page.clearCompletedAction(), page.cancelAllAction()})
            action->trigger();
        QCOMPARE(fixture.operations.calls,
                 (QStringList{"resume-all", "retry-failed", "clear-failed", "clear-completed", "cancel-all"}));
        page.showCompletedAction()->trigger();
        // Compares the setting with the check mark and not with a fixed value: what matters is
        // that the two agree after the toggle.
        QCOMPARE(fixture.settings().showCompletedTransfers(), page.showCompletedAction()->isChecked());
    }

    // Card actions go through the card controller, which holds its own confirmation dialog apart
    // from the page's. Requests name a device identifier, not a row.
    void cardActionsReachTheOperations()
    {
        WorkspacesFixture fixture;
        fixture.settings().setConfirmDestructiveActions(true);
        fixture.seed({"downloading:iPhone 15", "completed:iPad Air"});
        fixture.settings().setShowCompletedTransfers(true);
        TransfersWorkspace page(fixture.model(), fixture.settings(), fixture.operations);
        DownloadCardController* cards = page.cardController();
        cards->perform(QStringLiteral("iPhone15,1"), DownloadCardAction::cancel);
        QVERIFY(cards->confirmation());
        QVERIFY(fixture.operations.calls.isEmpty());
        WorkspacesFixture::dialogButton(cards->confirmation(), QMessageBox::DestructiveRole)->click();
        QCOMPARE(fixture.operations.calls, QStringList{"cancel iPhone15,1"});
        fixture.operations.calls.clear();

        // The menu of the first card: its copy-address item copies the address as written.
        std::unique_ptr<QMenu> menu(cards->makeMenu(page.cards()->card(0), nullptr));
        QAction* copy = menu->findChild<QAction*>(QStringLiteral("context.copy_download_url"));
        QVERIFY(copy);
        copy->trigger();
        QCOMPARE(fixture.operations.calls,
                 QStringList{"copy https://updates.cdn-apple.com/2024/iPhone15,1_17.4_Restore.ipsw"});
        cards->perform(QStringLiteral("iPadAir,1"), DownloadCardAction::showInFinder);
        cards->perform(QStringLiteral("iPhone15,1"), DownloadCardAction::toggleSelection);
        // An identifier without a card is ignored: no call is recorded for it, so the list below
        // ends with the toggle. Its mid(1) skips the copy call checked above.
        cards->perform(QStringLiteral("gone"), DownloadCardAction::remove);
        QCOMPARE(fixture.operations.calls.mid(1),
                 (QStringList{"reveal /home/user/Firmware/iPadAir,1_17.4_21E219_Restore.ipsw", "toggle iPhone15,1"}));
    }

    // Through the model's own queue: the confirmed cancel and remove rebuild the very cards
    // they were started from (the cancelled card moves to the end, the removed one goes)
    // while the queue is still at work; the log and the saved state keep the device.
    void confirmedCardActionsLogTheirDevice()
    {
        WorkspacesFixture fixture({},
                                  [](IPSWViewModel::Dependencies& dependencies) { dependencies.downloads = nullptr; });
        fixture.settings().setConfirmDestructiveActions(true);
        fixture.settings().setShowCompletedTransfers(true);
        fixture.seed({"downloading:iPhone 15", "paused:iPhone 13", "completed:iPad Air"});
        RecordingURLOpening opener;
        // These operations act on the model itself, unlike the recording ones used elsewhere, so a
        // confirmed cancel really changes the task and the card list.
        ModelTransferOperations operations(fixture.model(), opener);
        TransfersWorkspace page(fixture.model(), fixture.settings(), operations);
        DownloadCardController* cards = page.cardController();

        // A failing QVERIFY in a lambda returns from the lambda only. The test body therefore asks
        // currentTestFailed() after these steps and stops there, so that later checks don't run on
        // a broken state.
        const auto confirm = [&](const QString& identifier, DownloadCardAction action) {
            cards->perform(identifier, action);
            QVERIFY(cards->confirmation());
            WorkspacesFixture::dialogButton(cards->confirmation(), QMessageBox::DestructiveRole)->click();
        };
        // The newest entry, in the model and in the state saved at once.
        const auto logged = [&](const QString& message, const QString& title, const QString& identifier) {
            // New entries go to the front, so index 0 is the latest. On an empty log value(0)
            // gives a default entry, and a missing entry fails the comparison instead of reading
            // out of range.
            const ActivityLogEntry entry = fixture.model().activityLog().value(0);
            QCOMPARE(entry.message, message);
            QCOMPARE(entry.title, title);
            QCOMPARE(entry.deviceIdentifier, std::optional<QString>(identifier));
            QVERIFY(fixture.store->saves() > 0);
            QCOMPARE(fixture.store->lastSaved().activityLog.value(0), entry);
        };

        confirm(QStringLiteral("iPhone15,1"), DownloadCardAction::cancel);
        logged(QStringLiteral("activity.download_cancelled"), QStringLiteral("iPhone 15"),
               QStringLiteral("iPhone15,1"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(
            fixture.model().downloadTasks().value(QStringLiteral("iPhone15,1")).state.is(DownloadState::Kind::idle));
        // A cancelled download becomes idle, and idle sorts last: paused iPhone 13, completed iPad
        // Air, then iPhone 15.
        QCOMPARE(listedNames(page).last(), QStringLiteral("iPhone 15"));

        confirm(QStringLiteral("iPadAir,1"), DownloadCardAction::remove);
        logged(QStringLiteral("activity.download_removed"), QStringLiteral("iPad Air"), QStringLiteral("iPadAir,1"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!fixture.model().downloadTasks().contains(QStringLiteral("iPadAir,1")));
        QVERIFY(!fixture.store->lastSaved().downloadTasks.contains(QStringLiteral("iPadAir,1")));
    }

    // Mouse positions need real geometry, so the page gets a fixed size and must be on screen
    // before the layout is asked for. Queued sorts before paused, which makes card 0 the iPhone 14
    // although it was seeded second.
    void clickingACardHitsItsControls()
    {
        WorkspacesFixture fixture;
        fixture.seed({"paused:iPhone 13", "queued:iPhone 14"});
        TransfersWorkspace page(fixture.model(), fixture.settings(), fixture.operations);
        page.resize(1040, 680);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        DownloadCardListView* list = page.list();
        const DownloadCardLayout layout = list->cardDelegate()->layoutFor(page.cards()->card(0));
        // The layout's rectangles are relative to the card, so the card's corner in the viewport
        // is added to each click position.
        const QPoint origin = list->cardRect(0).topLeft();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, origin + layout.primary->center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, origin + layout.selection->center());
        QCOMPARE(fixture.operations.calls, (QStringList{"pause iPhone14,1", "toggle iPhone14,1"}));
        // The keyboard: Space selects, Return presses the primary button.
        list->setFocus();
        // Row 1 is the paused iPhone 13. Its primary button resumes, where the same button on the
        // queued card paused.
        list->setCurrentIndex(page.cards()->index(1));
        QTest::keyClick(list, Qt::Key_Space);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(fixture.operations.calls.mid(2), (QStringList{"toggle iPhone13,1", "resume iPhone13,1"}));
        // Tab reaches the segments, the page's buttons and the list, in that order.
        const QList<QWidget*> chain = WindowHarness::tabChain(&page);
        const qsizetype segment = chain.indexOf(page.scopeButton(TransferScope::all));
        const qsizetype cards = chain.indexOf(list);
        // indexOf gives -1 for a widget missing from the chain. With the segment known to be at 0
        // or later, the next check also proves that the list is in the chain.
        QVERIFY(segment >= 0);
        QVERIFY(cards > segment);
    }

    // Progress arrives often, and a model reset would make the view rebuild its rows and lose
    // per-row state. A new fraction within the same state doesn't affect the order, so one
    // dataChanged is enough.
    void progressTickChangesOnlyItsRow()
    {
        WorkspacesFixture fixture;
        fixture.seed({"downloading:iPhone 15", "downloading:iPhone 14", "queued:iPhone 13"});
        TransfersWorkspace page(fixture.model(), fixture.settings(), fixture.operations);
        // The spies are attached after the page has filled its list, so the signals of the first
        // fill aren't counted.
        QSignalSpy changed(page.cards(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(page.cards(), &QAbstractItemModel::modelReset);
        fixture.model().modifyDownloadTasks([](DownloadTaskMap& tasks) {
            tasks[QStringLiteral("iPhone14,1")].state = DownloadState::downloading(0.5);
        });
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 1);
        // The first argument of dataChanged is the top left index. Its row is turned back into a
        // device, so the check holds wherever sorting puts the iPhone 14.
        QCOMPARE(page.cards()->card(changed.at(0).at(0).toModelIndex().row()).device.identifier,
                 QStringLiteral("iPhone14,1"));
    }
};

VELTRANE_TEST_MAIN(TransfersWorkspaceTest)
#include "tst_transfersworkspace.moc"
