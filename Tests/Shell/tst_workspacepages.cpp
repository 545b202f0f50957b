/*
 * Checks that the pages made by workspacePages act on the ContentView around them. Each test puts
 * the factory into the window's inputs, selects a workspace and fetches its page, then clicks or
 * changes the model and reads the effect from the window, the page or the settings. The fixture
 * and the operations are declared before the window and so outlive it.
 */
#include "MainWindowFixture.h"

#include "../Workspaces/WorkspacesFixture.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/SearchField.h"
#include "Shell/WorkspacePages.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/ActivityWorkspace.h"
#include "Workspaces/Catalog/CatalogWorkspace.h"
#include "Workspaces/OverviewWorkspace.h"
#include "Workspaces/Plans/PlanEditorSheet.h"
#include "Workspaces/Plans/PlansWorkspace.h"
#include "Workspaces/TransfersWorkspace.h"

#include <QPushButton>
#include <QTest>

#include <memory>

// The window with the overview, plans, transfers and activity pages in place: the overview's
// buttons switch the workspace, the activity page follows the toolbar's search field, and
// the catalogue's plan-from-selection opens the plan editor.
class WorkspacePagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void pagesAreWiredToTheWindow()
    {
        MainWindowFixture fixture;
        RecordingTransferOperations operations;
        ContentView::Inputs inputs = fixture.inputs(false);
        inputs.pageFactory = workspacePages(fixture.model(), fixture.settings(), operations);
        // The inputs are moved from here, so the factory has to be in place before this line.
        ContentView window(std::move(inputs));
        fixture.model().setHasCompletedCatalogLoad(true);
        window.setSelectedWorkspace(WorkspaceSection::overview);
        // The cast gives null both for a missing page and for one of another type, so the check
        // that follows covers both.
        auto* overview = qobject_cast<OverviewWorkspace*>(window.page(WorkspaceSection::overview));
        QVERIFY(overview);
        overview->heroPrimaryButton()->click();
        QCOMPARE(window.selectedWorkspace(), WorkspaceSection::catalog);

        window.setSelectedWorkspace(WorkspaceSection::transfers);
        QVERIFY(qobject_cast<TransfersWorkspace*>(window.page(WorkspaceSection::transfers)));

        // Neither "Queued" nor "iPhone" contains "zzz", so the search below filters out the one
        // entry and the empty state has to appear.
        fixture.model().setActivityLog({ActivityLogEntry::make(ActivityLogKind::info, "Queued", "iPhone")});
        window.setSelectedWorkspace(WorkspaceSection::activity);
        auto* activity = qobject_cast<ActivityWorkspace*>(window.page(WorkspaceSection::activity));
        QVERIFY(activity);
        window.setSearchText(QStringLiteral("zzz"));
        QCOMPARE(activity->searchText(), QStringLiteral("zzz"));
        // The window is never shown, so isVisible() would be false for every child; isHidden()
        // tells whether the page itself hid the widget.
        QVERIFY(!activity->noResultsState()->isHidden());
        // Clearing has to travel the other way, from the page's button to the window's stored
        // search and its field, and then back to the page.
        activity->noResultsState()->actionButton()->click();
        QVERIFY(window.activitySearch().isEmpty());
        QVERIFY(window.searchField()->text().isEmpty());
        QVERIFY(activity->noResultsState()->isHidden());
    }

    void plansPageAndTheCatalogueEditorAreWired()
    {
        MainWindowFixture fixture;
        RecordingTransferOperations operations;
        ContentView::Inputs inputs = fixture.inputs(false);
        inputs.pageFactory = workspacePages(fixture.model(), fixture.settings(), operations);
        ContentView window(std::move(inputs));
        window.setSelectedWorkspace(WorkspaceSection::plans);
        QVERIFY(qobject_cast<PlansWorkspace*>(window.page(WorkspaceSection::plans)));

        window.setSelectedWorkspace(WorkspaceSection::catalog);
        auto* catalog = qobject_cast<CatalogWorkspace*>(window.page(WorkspaceSection::catalog));
        QVERIFY(catalog);
        fixture.model().setSelectedDeviceIDs({QStringLiteral("iPhone17,1"), QStringLiteral("iPad16,3")});
        catalog->openPlanEditorFromSelection();
        // findChild searches the whole tree below the window, so the editor has to be parented
        // somewhere inside it.
        auto* sheet = window.findChild<PlanEditorSheet*>();
        QVERIFY(sheet);
        // An editor without devices counts as an empty list and fails as 0 against 2, instead of
        // reading an empty optional.
        QCOMPARE(sheet->state().devices.value_or(QStringList()).size(), 2);
        QCOMPARE(sheet->state().rule, PlanRule::newestSigned);
        sheet->cancelButton()->click();
        // Cancelling has to drop the draft and also leave no plan in the settings.
        QVERIFY(!catalog->planEditorDraft());
        QVERIFY(fixture.settings().downloadPlans().isEmpty());
    }
};

VELTRANE_TEST_MAIN(WorkspacePagesTest)
#include "tst_workspacepages.moc"
