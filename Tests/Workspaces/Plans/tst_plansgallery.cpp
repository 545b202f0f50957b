/*
 * Renders the plans page and the plan editor from fixed data and a fixed time, so ages and dates
 * in the pictures don't move with the clock. The seeding functions put devices, statuses,
 * resolutions and previews into the fixture's model; the plans themselves are returned, and the
 * page test stores them in the settings while it builds each page. Statuses and resolutions are
 * keyed by plan id, so the plans shown must be the very ones returned by the seeding.
 */
#include "PlansFixture.h"

#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Plans/PlanCard.h"
#include "Workspaces/Plans/PlanEditorSheet.h"
#include "Workspaces/Plans/PlansWorkspace.h"

#include <QTest>

using PlanFixtures::file;

namespace {

// All times below are offsets from this moment, and the page gets the same moment as its clock.
// Changing one without the other would shift the ages shown.
const Date galleryPlansNow = Date::fromUnixSeconds(1'765'000'000);

// Three plans: one current, one downloading with files still missing, one that keeps old
// files and has orphans; their tables and the template previews.
QList<DownloadPlan> seedGalleryPlans(WorkspacesFixture& fixture)
{
    IPSWDevice device;
    device.identifier = QStringLiteral("iPhone17,1");
    device.name = QStringLiteral("iPhone 16 Pro");
    fixture.model().setDevices({device});
    // A fresh fixture is still awaiting its catalogue, and the template cards then show their
    // loading form. Marking the load as complete lets their previews appear.
    fixture.model().setHasCompletedCatalogLoad(true);

    DownloadPlan phones = DownloadPlan::make(PlanTemplate::latestMobile, galleryPlansNow.addingSeconds(-86400 * 30));
    phones.name = QStringLiteral("Latest iPhone & iPad");
    // Two days lie within the fourteen days for which a changed release counts as new, so this
    // card shows its capsule.
    phones.releaseChangedAt = galleryPlansNow.addingSeconds(-86400 * 2);
    phones.lastRun =
        PlanRunRecord{galleryPlansNow.addingSeconds(-7200), PlanTrigger::automatic, QStringLiteral("18.2"), 3};
    DownloadPlan macs = PlanFixtures::plan(QStringLiteral("Studio Macs"), {PlanFamily::mac});
    // The device list takes over the scope line from the Mac family, so this card reads as a plan
    // for 3 devices.
    macs.devices = QStringList{QStringLiteral("Mac14,13"), QStringLiteral("Mac14,14"), QStringLiteral("Mac15,14")};
    macs.rule = PlanRule::newestSigned;
    DownloadPlan kit = DownloadPlan::make(PlanTemplate::restorableMobile, galleryPlansNow);
    kit.name = QStringLiteral("Restore Kit");
    kit.cleanup = PlanCleanup::keep;
    kit.keepsUpToDate = false;
    kit.lastRun =
        PlanRunRecord{galleryPlansNow.addingSeconds(-86400 * 3), PlanTrigger::manual, QStringLiteral("18.2"), 0};

    PlanStatus phonesStatus;
    // Each file takes a different state: the first three are named in one list below, and the last
    // is in none and counts as missing, with no known size. The lists refer to files by name, so
    // the names must match exactly.
    phonesStatus.files = {
        file("iPhone17,1_18.2_22C152_Restore.ipsw", {"iPhone 16 Pro", "iPhone 16 Pro Max", "iPhone 16"}, 9.4),
        file("iPad16,3_18.2_22C152_Restore.ipsw", {"iPad Pro (M4)", "iPad Pro 13-inch (M4)"}, 7.1),
        file("iPad14,8_18.2_22C152_Restore.ipsw", {"iPad Air 11-inch (M2)"}, 6.9),
        file("iPhone16,1_18.2_22C152_Restore.ipsw", {"iPhone 15 Pro"}, std::nullopt)};
    phonesStatus.present = {"iPhone17,1_18.2_22C152_Restore.ipsw"};
    phonesStatus.transferring = {"iPad16,3_18.2_22C152_Restore.ipsw"};
    phonesStatus.failed = {"iPad14,8_18.2_22C152_Restore.ipsw"};
    PlanResolution phonesResolution;
    phonesResolution.releaseVersion = QStringLiteral("18.2");
    // Two older releases and one unknown reason give a block of two lines under a title that
    // counts 3 devices.
    phonesResolution.excluded = {{"iPhone10,3", "iPhone X", PlanExclusion::Reason::olderRelease(16)},
                                 {"iPad7,5", "iPad (6th generation)", PlanExclusion::Reason::olderRelease(17)},
                                 {"iPad99,1", "iPad Prototype", PlanExclusion::Reason::unknown()}};

    PlanStatus macsStatus;
    macsStatus.files = {file("UniversalMac_15.2_24C101_Restore.ipsw",
                             {"Mac Studio (M2 Max)", "Mac Studio (M2 Ultra)", "Mac Pro (M2 Ultra)"}, 16.2)};
    macsStatus.present = {"UniversalMac_15.2_24C101_Restore.ipsw"};
    PlanResolution macsResolution;
    macsResolution.releaseVersion = QStringLiteral("15.2");

    PlanStatus kitStatus;
    kitStatus.files = {file("iPhone17,1_18.2_22C152_Restore.ipsw", {"iPhone 16 Pro"}, 9.4),
                       file("iPhone12,8_17.7_21H16_Restore.ipsw", {"iPhone SE (2nd generation)"}, 6.2)};
    kitStatus.present = {"iPhone17,1_18.2_22C152_Restore.ipsw"};
    // Together with the keep setting, the two removable entries bring up the row for kept files.
    // The entries are blank because their number is enough for that.
    kitStatus.removable << PlanLedgerEntry{} << PlanLedgerEntry{};
    kitStatus.waiting << PlanLedgerEntry{};
    kitStatus.orphaned << PlanLedgerEntry{};
    PlanResolution kitResolution;
    kitResolution.releaseVersion = QStringLiteral("18.2");

    fixture.model().setPlanStatuses({{phones.id, phonesStatus}, {macs.id, macsStatus}, {kit.id, kitStatus}});
    fixture.model().setPlanResolutions(
        {{phones.id, phonesResolution}, {macs.id, macsResolution}, {kit.id, kitResolution}});
    return {phones, macs, kit};
}

// The figures grow with each template so that the cards differ. The first has 9 files, 65.7 GB in
// all and 3 present, which leaves 43.8 GB; the second has 12 files and none present, so its
// missing bytes equal its total of 87.6 GB.
void seedGalleryPreviews(WorkspacesFixture& fixture)
{
    PlanPreviewMap previews;
    int step = 0;
    for (const PlanTemplate planTemplate : RawValues::allCases<PlanTemplate>()) {
        PlanPreview preview;
        preview.releaseVersion =
            planTemplate == PlanTemplate::latestMac ? QStringLiteral("15.2") : QStringLiteral("18.2");
        preview.devices = 12 + 5 * step;
        preview.files = 9 + 3 * step;
        preview.totalBytes = qint64(preview.files) * 7'300'000'000;
        preview.presentFiles = step % 2 == 0 ? 3 : 0;
        preview.missingBytes = preview.totalBytes - qint64(preview.presentFiles) * 7'300'000'000;
        previews.insert(planTemplate, preview);
        ++step;
    }
    fixture.model().setTemplatePreviews(previews);
}

} // namespace

// The plans page and the plan editor in every look, written to the gallery folder and
// probed for cut, overlapping and untranslated text.
class PlansGalleryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plans_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("withPlans");
        for (const QSize size : {QSize(1040, 680), QSize(1440, 900)}) {
            for (const bool withPlans : {false, true}) {
                const QString row =
                    QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(withPlans ? "plans" : "empty");
                QTest::newRow(qPrintable(row)) << size << withPlans;
            }
        }
    }
    void plans()
    {
        QFETCH(QSize, size);
        QFETCH(bool, withPlans);
        WorkspacesFixture fixture;
        // The empty variant seeds nothing, not even the catalogue, so its picture has the empty
        // state together with template cards that are still loading.
        const QList<DownloadPlan> plans = withPlans ? seedGalleryPlans(fixture) : QList<DownloadPlan>();
        if (withPlans)
            seedGalleryPreviews(fixture);
        const QString name =
            QStringLiteral("plans-%1-%2x%3").arg(withPlans ? "plans" : "empty").arg(size.width()).arg(size.height());
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, size, [&](const WindowHarness::Look&) {
            // The callback builds a new page for each look, and the plans are stored again each
            // time, so that every look starts from the same list.
            fixture.settings().setDownloadPlans(plans);
            auto operations = std::make_shared<RecordingPlanOperations>(fixture.settings());
            // The first plan still needs 7.1 GB + 6.9 GB = 14 GB for its files of known size, so
            // this amount keeps its free space figure out of the shortage tone.
            operations->freeBytes = 61'400'000'000;
            auto* page = new PlansWorkspace(
                fixture.model(), fixture.settings(), operations, [](WorkspaceSection) {},
                [] { return galleryPlansNow; });
            // Unfolds the first card to get a file list into the picture. Without plans there are
            // no cards, and first() must not be called on an empty list.
            if (withPlans)
                page->cards().first()->setShowsDevices(true);
            return page;
        }));
    }

    void editor_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("new") << false;
        QTest::newRow("edit") << true;
    }
    void editor()
    {
        QFETCH(bool, editing);
        WorkspacesFixture fixture;
        const QList<DownloadPlan> plans = seedGalleryPlans(fixture);
        const QString name = QStringLiteral("plan-editor-%1").arg(editing ? "edit" : "new");
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
            name, QSize(PlanEditorSheet::sheetWidth, PlanEditorSheet::sheetHeight), [&](const WindowHarness::Look&) {
                // The edited plan is the second one, which has a device list, so the two rows show
                // both scopes of the editor: families for a new plan and devices for this one.
                const PlanPresentation::PlanEditorDraft draft = editing
                    ? PlanPresentation::PlanEditorDraft::editing(plans.at(1))
                    : PlanPresentation::PlanEditorDraft::newPlan();
                return new PlanEditorSheet(draft, fixture.model(),
                                           std::make_shared<RecordingPlanOperations>(fixture.settings()),
                                           QColor(10, 132, 255), {});
            }));
    }
};

VELTRANE_TEST_MAIN(PlansGalleryTest)
#include "tst_plansgallery.moc"
