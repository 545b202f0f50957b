/*
 * Drives the plans page, its cards and its editor through their real widgets and signals. A click
 * or signal goes to a recording stand for the operations, which notes the call and writes the
 * change to the fixture's settings; the page follows the settings and the model, and the tests
 * then look at the cards again. One test leaves the page aside and runs the model's own operations
 * with a scripted folder setup and a recorded space probe. Showing the page adds a resolve call to
 * the record, so tests that show it filter or count calls by name.
 */
#include "PlansFixture.h"

#include "Downloads/DestinationCheckProbing.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Shell/Kit/BrowserFilterChip.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Plans/ModelPlanOperations.h"
#include "Workspaces/Plans/PlanCard.h"
#include "Workspaces/Plans/PlanEditorSheet.h"
#include "Workspaces/Plans/PlanFileList.h"
#include "Workspaces/Plans/PlanTemplateCard.h"
#include "Workspaces/Plans/PlansWorkspace.h"

#include "Shell/Kit/ToggleSwitch.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using PlanFixtures::file;

namespace {

// The page over the fixture's model with recorded operations, shown at a size.
struct PlansPage
{
    // The fixture is held by reference and has to outlive this object. The section callback
    // captures this, so the object must stay where it was made and not be copied or moved.
    explicit PlansPage(WorkspacesFixture& fixture, QSize size = QSize(1040, 680))
        : operations(std::make_shared<RecordingPlanOperations>(fixture.settings())),
          page(
              fixture.model(), fixture.settings(), operations, [this](WorkspaceSection section) { visited << section; },
              [] { return Date::fromUnixSeconds(1'750'000'000); })
    {
        page.resize(size);
    }

    // Members are built in the order of declaration and destroyed in reverse. The page comes last
    // because its constructor takes the operations and its callback writes to the visited list,
    // and both must outlive it.
    std::shared_ptr<RecordingPlanOperations> operations;
    QList<WorkspaceSection> visited;
    PlansWorkspace page;
};

// Free space of a fixed size for every folder, and the folders asked about.
class RecordingCapacityProbing final : public DestinationCheckProbing
{
public:
    // The probing interface is const, so the record has to be mutable. Its size also tells whether
    // free space was asked for at all.
    mutable QStringList asked;
    std::optional<VolumeCapability> capability(const QString&) const override { return std::nullopt; }
    std::optional<StagingFailureReason> probeWrite(const QString&) const override { return std::nullopt; }
    std::optional<qint64> availableCapacity(const QString& path) const override
    {
        asked << path;
        return 123'000'000'000;
    }
};

} // namespace

class PlansWorkspaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void emptyPageShowsTheGalleryAndTheCustomCard()
    {
        WorkspacesFixture fixture;
        PlansPage plans(fixture);
        // A child widget reports isVisible only when its window is shown, so the page has to be
        // shown before the checks below mean anything.
        plans.page.show();
        QVERIFY(plans.page.emptyState()->isVisible());
        QVERIFY(!plans.page.plansSection()->isVisible());
        QCOMPARE(plans.page.templateCards().size(), 5);
        QVERIFY(plans.page.customPlanButton()->isVisible());
        // Awaiting the catalogue: every template card loads.
        QVERIFY(fixture.model().isAwaitingCatalog());
        for (PlanTemplateCard* card : plans.page.templateCards()) {
            QVERIFY(card->form().loading);
            QVERIFY(!card->createButton()->isEnabled());
            QVERIFY(!card->selectButton()->isEnabled());
        }
    }

    void templateCreateAppendsACardAndKeepsTheOthers()
    {
        WorkspacesFixture fixture;
        fixture.settings().setDownloadPlans({PlanFixtures::plan(QStringLiteral("First"))});
        PlansPage plans(fixture);
        // value(0) gives a null pointer for an empty list where first() would fail outright, so
        // the check below can report a card that was not made.
        PlanCard* first = plans.page.cards().value(0);
        QVERIFY(first);
        // The create button works only once the catalogue is loaded and the template has a
        // preview, so both are set up before the click.
        fixture.model().setHasCompletedCatalogLoad(true);
        IPSWDevice device;
        device.identifier = QStringLiteral("iPhone17,1");
        fixture.model().setDevices({device});
        PlanPreview preview;
        preview.files = 2;
        preview.releaseVersion = QStringLiteral("18.2");
        fixture.model().setTemplatePreviews({{PlanTemplate::latestMac, preview}});
        PlanTemplateCard* mac = plans.page.templateCards().at(3);
        QVERIFY(mac->createButton()->isEnabled());
        mac->createButton()->click();
        // The whole record can be compared here because the page is never shown and so no resolve
        // call is in it.
        QCOMPARE(plans.operations->calls, QStringList{"create latestMac"});
        QCOMPARE(plans.page.cards().size(), 2);
        QCOMPARE(plans.page.cards().first(), first); // updated in place, never rebuilt
        QCOMPARE(plans.page.cards().last()->inputs().plan.planTemplate, std::optional(PlanTemplate::latestMac));
        QVERIFY(!mac->form().showsCreate); // the template is active now
    }

    // A request only marks the plan as pending and opens the question. Rejecting clears the mark
    // without a call to the operations; the destructive button deletes once and clears it too.
    void deletionAsksFirst()
    {
        WorkspacesFixture fixture;
        const DownloadPlan plan = PlanFixtures::plan(QStringLiteral("Phones"));
        fixture.settings().setDownloadPlans({plan});
        PlansPage plans(fixture);
        plans.page.show();

        Q_EMIT plans.page.cards().first()->deleteRequested(plan);
        QVERIFY(plans.page.planPendingDeletion());
        QMessageBox* box = plans.page.deleteConfirmation();
        QVERIFY(box);
        WorkspacesFixture::dialogButton(box, QMessageBox::RejectRole)->click();
        QVERIFY(!plans.page.planPendingDeletion());
        QCOMPARE(plans.operations->count(QStringLiteral("delete")), 0);

        Q_EMIT plans.page.cards().first()->deleteRequested(plan);
        // The second question is waited for with the event loop running, since the first box has
        // only just been dismissed.
        QTRY_VERIFY(plans.page.deleteConfirmation());
        WorkspacesFixture::dialogButton(plans.page.deleteConfirmation(), QMessageBox::DestructiveRole)->click();
        // Showing the page has recorded a resolve call as well, so only the delete calls are
        // compared.
        QCOMPARE(plans.operations->calls.filter(QStringLiteral("delete")), QStringList{"delete Phones"});
        QVERIFY(!plans.page.planPendingDeletion());
        plans.page.confirmDeletion(); // nothing pending: nothing more
        QCOMPARE(plans.operations->count(QStringLiteral("delete")), 1);
        QVERIFY(plans.page.cards().isEmpty());
        QVERIFY(plans.page.emptyState()->isVisibleTo(&plans.page));
    }

    void selectionsLeadToTheCatalogue()
    {
        WorkspacesFixture fixture;
        const DownloadPlan plan = PlanFixtures::plan(QStringLiteral("Phones"));
        fixture.settings().setDownloadPlans({plan});
        fixture.model().setHasCompletedCatalogLoad(true);
        PlanPreview preview;
        // Three files with none present leave something to select, which is what enables the
        // select button used below.
        preview.files = 3;
        fixture.model().setTemplatePreviews({{PlanTemplate::latestIPad, preview}});
        PlansPage plans(fixture);
        plans.page.templateCards().at(2)->selectButton()->click();
        QCOMPARE(plans.operations->calls, QStringList{"select-template latestIPad"});
        QCOMPARE(plans.visited, QList<WorkspaceSection>{WorkspaceSection::catalog});
        // The second way to the catalogue starts at a plan's card. It ends in the same section
        // callback but adds no selection of a template.
        Q_EMIT plans.page.cards().first()->showCatalogRequested();
        QCOMPARE(plans.visited.size(), 2);
    }

    void everyShowResolvesOnce()
    {
        WorkspacesFixture fixture;
        PlansPage plans(fixture);
        // Building the page must not resolve anything; the call belongs to showing it, and showing
        // it again after a hide resolves again.
        QCOMPARE(plans.operations->count(QStringLiteral("resolve")), 0);
        plans.page.show();
        QCOMPARE(plans.operations->count(QStringLiteral("resolve")), 1);
        plans.page.hide();
        plans.page.show();
        QCOMPARE(plans.operations->count(QStringLiteral("resolve")), 2);
    }

    void cardFollowsTheTablesInPlace()
    {
        WorkspacesFixture fixture;
        const DownloadPlan plan = PlanFixtures::plan(QStringLiteral("Phones"));
        fixture.settings().setDownloadPlans({plan});
        PlansPage plans(fixture);
        // The two files below need 2 GB + 3 GB, so 1 GB of free space turns the fifth figure red.
        plans.operations->freeBytes = 1'000'000'000;
        PlanCard* card = plans.page.cards().first();
        PlanStatus status;
        status.files = {file("a.ipsw", {"iPhone 16"}, 2.0), file("b.ipsw", {"iPhone 15"}, 3.0)};
        status.transferring = {"a.ipsw"};
        fixture.model().setPlanStatuses({{plan.id, status}});
        QCOMPARE(plans.page.cards().first(), card);
        // The page is never shown in this test, so the button is asked whether it would be visible
        // within its card.
        QVERIFY(card->downloadButton()->isVisibleTo(card));
        QCOMPARE(card->metrics().size(), 5);
        QCOMPARE(card->metrics().at(4).tone, PlanPresentation::Tone::red);

        // A second press while the first run waits for its removal step.
        plans.operations->nextOutcome = PlanRunOutcome::queued(0);
        card->downloadButton()->click();
        card->downloadButton()->click();
        // Zero queued downloads still produce a message, and the button stays usable after the
        // first press: both clicks reach the operations.
        QCOMPARE(card->outcomeMessage(), std::optional<QString>("plans.outcome.queued 0"));
        QCOMPARE(plans.operations->count(QStringLiteral("run")), 2);

        // Unfolding lists the files in a view; a table change updates the rows.
        QVERIFY(!card->fileList());
        // The file list does not exist until the card is unfolded, so code that reads it has to
        // expect a null pointer before that.
        card->devicesButton()->click();
        QVERIFY(card->fileList());
        QCOMPARE(card->fileList()->model()->rowCount(), 2);
        // The status is a local copy, so the change reaches the card only when the table is set
        // again. Row 1 is b.ipsw, in the order of the plan's files.
        status.present = {"b.ipsw"};
        fixture.model().setPlanStatuses({{plan.id, status}});
        QCOMPARE(card->fileList()->model()->rows().at(1).stateText, QStringLiteral("plans.file.present"));
    }

    // Two files whose downloads wait in the queue: nothing is done, and the bar shows
    // nothing done; it grows with the bytes fetched, and a present file fills its share.
    void barShowsWhatIsDoneNotWhatIsQueued()
    {
        WorkspacesFixture fixture;
        const DownloadPlan plan = PlanFixtures::plan(QStringLiteral("Phones"));
        fixture.settings().setDownloadPlans({plan});
        PlansPage plans(fixture);
        PlanFile first = file("a.ipsw");
        PlanFile second = file("b.ipsw");
        // Downloads are matched to files by device identifier. The second file gets its own,
        // because with a shared one a single download would count for both.
        second.deviceIdentifiers = {QStringLiteral("iPhone17,2")};
        second.primaryIdentifier = second.deviceIdentifiers.first();
        PlanStatus status;
        status.files = {first, second};
        status.transferring = {"a.ipsw", "b.ipsw"};
        fixture.seed({"queued:A:iPhone17,1", "queued:B:iPhone17,2"});
        fixture.model().setPlanStatuses({{plan.id, status}});
        PlanCard* card = plans.page.cards().first();
        QCOMPARE(card->progress().presentFraction, 0.0);
        QCOMPARE(card->progress().transferringFraction, 0.0);
        QCOMPARE(card->progressLabel()->text(), QStringLiteral("plans.card.progress 0 2"));

        fixture.seed({"downloading:A:iPhone17,1", "queued:B:iPhone17,2"}); // 0.42 of a.ipsw
        // One file of two is at 0.42, the other is queued and adds nothing: 0.42 / 2 = 0.21.
        QCOMPARE(card->progress().transferringFraction, 0.21);
        fixture.seed({"verifying:A:iPhone17,1", "paused:B:iPhone17,2"}); // no kept progress
        // A download being verified has fetched all its bytes and counts as 1, and a paused one
        // without kept progress counts as 0, so the share is 1 / 2 = 0.5.
        QCOMPARE(card->progress().transferringFraction, 0.5);

        // The verifying download is still in the queue, but its file has moved to the present
        // list. It must not count a second time, so the transferring share falls to 0 while the
        // present share becomes 0.5.
        status.present = {"a.ipsw"};
        status.transferring = {"b.ipsw"};
        fixture.model().setPlanStatuses({{plan.id, status}});
        QCOMPARE(card->progress().presentFraction, 0.5);
        QCOMPARE(card->progress().transferringFraction, 0.0);
        QCOMPARE(card->progressLabel()->text(), QStringLiteral("plans.card.progress 1 2"));
    }

    void cardControlsWriteThroughTheOperations()
    {
        WorkspacesFixture fixture;
        DownloadPlan plan = PlanFixtures::plan(QStringLiteral("Phones"));
        plan.cleanup = PlanCleanup::keep;
        fixture.settings().setDownloadPlans({plan});
        PlansPage plans(fixture);
        PlanCard* card = plans.page.cards().first();
        card->automaticSwitch()->click();
        QCOMPARE(fixture.settings().downloadPlans().first().keepsUpToDate, false);
        // QComboBox sends activated for a choice made by the user and not for an index set in
        // code, so the signal is sent directly to act as that choice.
        Q_EMIT card->cleanupPicker()->activated(0);
        QCOMPARE(fixture.settings().downloadPlans().first().cleanup, PlanCleanup::deletePermanently);
        // Each control makes exactly one update. The change comes back through the settings, and
        // the card must take it in place and not be replaced.
        QCOMPARE(plans.operations->count(QStringLiteral("update")), 2);
        QCOMPARE(plans.page.cards().first(), card);
    }

    void editorSavesOnlyAWholeForm()
    {
        WorkspacesFixture fixture;
        PlansPage plans(fixture);
        plans.page.show();
        plans.page.newPlanButton()->click();
        PlanEditorSheet* sheet = plans.page.editorSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->size(), QSize(560, 640));
        QVERIFY(sheet->saveButton()->isDefault());
        // Both families off: Save is off and Return does nothing.
        sheet->familyChips().at(0)->click();
        // A new plan starts with the first two families on, so these two clicks leave it without a
        // scope. Return in the name field would press the default button, and that button is now
        // disabled.
        sheet->familyChips().at(1)->click();
        QVERIFY(!sheet->saveButton()->isEnabled());
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        QVERIFY(fixture.settings().downloadPlans().isEmpty());
        // Escape cancels without a change.
        QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
        // The draft is cleared once the sheet has closed, which needs the event loop, so the test
        // waits for it.
        QTRY_VERIFY(!plans.page.editorDraft());
        QVERIFY(fixture.settings().downloadPlans().isEmpty());

        plans.page.customPlanButton()->click();
        // The sheet is asked for again after each opening; the earlier pointer belongs to a sheet
        // that has closed.
        sheet = plans.page.editorSheet();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->nameField(), QStringLiteral("  Phones "));
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QTRY_VERIFY(!plans.page.editorDraft());
        QCOMPARE(plans.operations->calls.filter(QStringLiteral("add")), QStringList{"add Phones"});
        QCOMPARE(plans.page.cards().size(), 1);

        // Editing keeps the plan's id.
        const DownloadPlan stored = fixture.settings().downloadPlans().first();
        Q_EMIT plans.page.cards().first()->editRequested(stored);
        sheet = plans.page.editorSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Phones"));
        sheet->saveButton()->click();
        // Nothing was changed in the form, but saving an existing plan still goes through update
        // and not through add, which would leave a second plan behind.
        QCOMPARE(plans.operations->calls.filter(QStringLiteral("update")), QStringList{"update Phones"});
        QCOMPARE(fixture.settings().downloadPlans().first().id, stored.id);
    }

    // A custom folder is measured without full disk access, while the default folder is measured
    // only with it. Without access the probe must not be asked at all, and the result is empty and
    // not zero.
    void freeSpaceIsMeasuredWithoutMakingAFolder_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("measured");
        QTest::newRow("custom folder") << true << false << true;
        QTest::newRow("protected folder") << false << true << true;
        QTest::newRow("protected folder without access") << false << false << false;
    }
    void freeSpaceIsMeasuredWithoutMakingAFolder()
    {
        QFETCH(bool, custom);
        QFETCH(bool, access);
        QFETCH(bool, measured);
        QTemporaryDir home;
        const QString folder = home.path() + QStringLiteral("/Downloads");
        QVERIFY(QDir().mkpath(folder));
        ViewModelHarness harness;
        // The folder setup is replaced while the model is being made. The home folder is captured
        // by reference and is declared before the harness, so it is still there when the harness
        // goes away.
        harness.make(std::make_shared<ScriptedStateStore>(), nullptr, [&](IPSWViewModel::Dependencies& dependencies) {
            FirmwareFolderEnvironment folders;
            folders.customDownloadDirectory = [custom, folder] {
                return custom ? std::optional<QString>(folder) : std::nullopt;
            };
            folders.hasFullDiskAccess = [access] { return access; };
            folders.home = [&home] { return home.path(); };
            dependencies.firmwareFolders = folders;
        });
        RecordingCapacityProbing probing;
        ModelPlanOperations operations(*harness.model, probing);
        const QStringList before = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(operations.freeDownloadBytes(), measured ? std::optional<qint64>(123'000'000'000) : std::nullopt);
        QCOMPARE(probing.asked.size(), measured ? 1 : 0);
        // The probe gets the custom folder with a slash at its end. For the protected folder only
        // the number of questions is checked.
        if (custom)
            QCOMPARE(probing.asked.first(), folder + QLatin1Char('/'));
        // This listing covers only the top level of the home folder, so a folder made inside
        // Downloads would go unnoticed here and needs the check that follows.
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/iPhone Software Updates")));
        // Without the model's own plan engine, runs are unavailable and nothing changes.
        QCOMPARE(operations.runPlan(PlanFixtures::plan(QStringLiteral("p")), PlanTrigger::manual),
                 PlanRunOutcome::unavailable());
        QVERIFY(operations.createPlan(PlanTemplate::latestMac).isNull());
    }

    void templateGridRecomputesItsColumns()
    {
        // A width too small for a second column still gives one column and not zero. The step to
        // two lies exactly at 594, as 593 still gives one.
        QCOMPARE(PlanTemplateGrid::columnsFor(289), 1);
        QCOMPARE(PlanTemplateGrid::columnsFor(594), 2);
        QCOMPARE(PlanTemplateGrid::columnsFor(593), 1);
        WorkspacesFixture fixture;
        PlansPage plans(fixture, QSize(1440, 900));
        plans.page.show();
        // The wide count is only a reference for the comparison, so the test doesn't depend on the
        // page's margins. After the resize the layout settles in the event loop, hence the wait.
        const int wide = plans.page.templateGrid()->columnCount();
        plans.page.resize(1040, 680);
        QTRY_VERIFY(plans.page.templateGrid()->columnCount() < wide);
    }
};

VELTRANE_TEST_MAIN(PlansWorkspaceTest)
#include "tst_plansworkspace.moc"
