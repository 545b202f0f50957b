/*
 * Checks the overview page against a working model: each page test builds an OverviewWorkspace on
 * the model, settings and operations of a WorkspacesFixture, then reads its widgets or clicks its
 * buttons. Navigation leaves the page through a callback, which a test either records in a list or
 * ignores. Several tests change the model or settings after the page exists and expect the widgets
 * to follow without a call to the page. Key echo is on for the whole class, so wording is compared
 * by translation key. Plan badges are checked without a page, from a PlanStatus alone.
 */
#include "WorkspacesFixture.h"

#include "Shell/Kit/FittedText.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/PremiumMetricTile.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/DownloadCardListModel.h"
#include "Workspaces/OverviewWorkspace.h"
#include "Workspaces/PlanStateBadge.h"
#include "Workspaces/RecentActivityCard.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

FirmwareUpdateAvailability updateFor(const QString& identifier)
{
    FirmwareUpdateAvailability update;
    update.device.identifier = identifier;
    update.device.name = identifier;
    update.localVersion = QStringLiteral("17.3");
    update.latestVersion = QStringLiteral("17.4");
    return update;
}

// The file name is what links a plan file to the present and transferring sets of a PlanStatus.
PlanFile planFile(const QString& name)
{
    PlanFile file;
    file.fileName = name;
    return file;
}

} // namespace

class OverviewWorkspaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void heroTakesTheFirstStateThatHolds_data()
    {
        QTest::addColumn<bool>("awaiting");
        QTest::addColumn<bool>("transferring");
        QTest::addColumn<int>("updates");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kicker");
        QTest::addColumn<QString>("primary");
        // The title and the rest of the hero are decided separately: the title still says loading,
        // while the symbol and the button already follow the running download.
        QTest::newRow("loading while downloading") << true << true << 2 << "premium.overview.hero.loading_title"
                                                   << "arrow.down" << "premium.action.open_transfers";
        QTest::newRow("loading") << true << false << 0 << "premium.overview.hero.loading_title" << "checkmark"
                                 << "premium.action.browse_catalog";
        // A running download outranks waiting updates. The full order for the title is loading,
        // transferring, updates, ready.
        QTest::newRow("transferring with updates") << false << true << 2 << "premium.overview.hero.active_title"
                                                   << "arrow.down" << "premium.action.open_transfers";
        QTest::newRow("updates") << false << false << 2 << "premium.overview.hero.update_title" << "arrow.up.forward"
                                 << "premium.action.browse_catalog";
        QTest::newRow("ready") << false << false << 0 << "premium.overview.hero.ready_title" << "checkmark"
                               << "premium.action.browse_catalog";
    }
    void heroTakesTheFirstStateThatHolds()
    {
        QFETCH(bool, awaiting);
        QFETCH(bool, transferring);
        QFETCH(int, updates);
        QFETCH(QString, title);
        QFETCH(QString, kicker);
        QFETCH(QString, primary);
        WorkspacesFixture fixture;
        fixture.model().setHasCompletedCatalogLoad(!awaiting);
        if (transferring)
            fixture.seed({"downloading:iPhone 15"});
        QList<FirmwareUpdateAvailability> available;
        // The identifiers differ, iPad0,1 and iPad1,1, so the entries stand for separate devices.
        for (int i = 0; i < updates; ++i)
            available << updateFor(QStringLiteral("iPad%1,1").arg(i));
        fixture.model().setFirmwareUpdatesAvailable(available);
        // Declared before the page because the callback holds a reference to it: locals are
        // destroyed in reverse order, so the list outlives the page.
        QList<WorkspaceSection> visited;
        OverviewWorkspace page(fixture.model(), fixture.settings(), fixture.operations,
                               [&visited](WorkspaceSection section) { visited << section; });
        QCOMPARE(page.heroTitle()->text(), title);
        QCOMPARE(page.heroKickerSymbol(), kicker);
        QCOMPARE(page.heroPrimaryButton()->text(), primary);
        // No devices are set in this test. Before the catalogue has loaded their number is unknown
        // and shown as a dash; afterwards it is a real 0.
        QCOMPARE(page.devicesTile()->valueLabel()->text(), awaiting ? QStringLiteral("\u2014") : QStringLiteral("0"));
        // With downloads running and updates found, the banner still shows.
        QCOMPARE(!page.updateBanner()->isHidden(), updates > 0);
        page.heroPrimaryButton()->click();
        // The list must hold exactly one section, so a click that navigated twice would fail too.
        QCOMPARE(visited,
                 QList<WorkspaceSection>{transferring ? WorkspaceSection::transfers : WorkspaceSection::catalog});
    }

    void planBadge_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("transferring");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("tint");
        // A plan without files also has nothing missing, so the empty case must be decided before
        // the current one.
        QTest::newRow("no files") << 0 << 0 << 0 << "plans.card.state.empty" << int(PlanStateBadge::Tint::secondary);
        QTest::newRow("all present") << 2 << 2 << 0 << "plans.card.state.current" << int(PlanStateBadge::Tint::green);
        // One file is in transfer and the other is missing altogether. The transfer wins, and the
        // number counts the files in transfer, not those still lacking.
        QTest::newRow("one of two missing in transfer")
            << 2 << 0 << 1 << "plans.card.state.transferring 1" << int(PlanStateBadge::Tint::blue);
        QTest::newRow("two missing") << 2 << 0 << 0 << "plans.card.state.missing 2"
                                     << int(PlanStateBadge::Tint::orange);
    }
    void planBadge()
    {
        QFETCH(int, files);
        QFETCH(int, present);
        QFETCH(int, transferring);
        QFETCH(QString, title);
        QFETCH(int, tint);
        PlanStatus status;
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("file%1.ipsw").arg(i);
            status.files << planFile(name);
            // The first files become present, the following ones transferring, and the rest are in
            // neither set, which makes them missing. With 2 files, 0 present and 1 transferring,
            // file0 is in transfer and file1 is missing.
            if (i < present)
                status.present.insert(name);
            else if (i < present + transferring)
                status.transferring.insert(name);
        }
        const PlanStateBadge badge = planStateBadge(status);
        QCOMPARE(badge.title, title);
        QCOMPARE(int(badge.tint), tint);
    }

    void activeRegionShowsThreeOfTheActiveDownloads()
    {
        WorkspacesFixture fixture;
        // Five of these count as active: one downloading, three queued and one verifying. The
        // paused one does not, and the failed one appears only in the tile's detail line.
        fixture.seed({"downloading:iPhone 15", "queued:iPhone 10", "queued:iPhone 9", "verifying:iPad Pro",
                      "queued:iPad Air", "paused:iPhone 13", "failed:iPhone 12"});
        OverviewWorkspace page(fixture.model(), fixture.settings(), fixture.operations, [](WorkspaceSection) {});
        QCOMPARE(page.transfersTile()->valueLabel()->text(), QStringLiteral("5"));
        QCOMPARE(page.transfersTile()->detailLabel()->text(), QStringLiteral("premium.metric.failed_format"));
        QVERIFY(!page.activeRegion()->isHidden());
        // The tile counts all five active downloads, but the region is capped at three cards.
        QCOMPARE(page.activeCards()->rowCount(), 3);
        QStringList names;
        for (const DownloadTaskCard& card : page.activeCards()->cards()) {
            names << card.device.name;
            QVERIFY(!card.allowsBatchSelection);
        }
        // The names are sorted with numbers read as numbers: "iPhone 9" comes before "iPhone 10",
        // which a plain character comparison would put first.
        QCOMPARE(names, (QStringList{"iPad Air", "iPad Pro", "iPhone 9"}));
        // Paused downloads are not active here.
        fixture.seed({"paused:iPhone 13"});
        QCOMPARE(page.transfersTile()->valueLabel()->text(), QStringLiteral("0"));
        QVERIFY(page.activeRegion()->isHidden());
        QVERIFY(page.heroState() != OverviewPresentation::HeroState::transferring);
        // Trimmed because a detail line that holds only spaces counts as empty here.
        QCOMPARE(page.transfersTile()->detailLabel()->text().trimmed(), QString());
    }

    void recentActivityShowsFiveRows()
    {
        WorkspacesFixture fixture;
        OverviewWorkspace page(fixture.model(), fixture.settings(), fixture.operations, [](WorkspaceSection) {});
        QCOMPARE(page.recentActivity()->rowCount(), 0);
        QList<ActivityLogEntry> log;
        for (int i = 0; i < 8; ++i)
            log << ActivityLogEntry::make(ActivityLogKind::info, QStringLiteral("entry %1").arg(i),
                                          QStringLiteral("m"));
        // The log is set after the page was built. Of its 8 entries 5 are shown, with 4 dividers
        // because they stand only between rows.
        fixture.model().setActivityLog(log);
        QCOMPARE(page.recentActivity()->rowCount(), 5);
        QCOMPARE(page.recentActivity()->dividerCount(), 4);
    }

    void updateBannerDismissesAndDownloads()
    {
        WorkspacesFixture fixture;
        fixture.model().setHasCompletedCatalogLoad(true);
        fixture.model().setFirmwareUpdatesAvailable({updateFor("iPhone15,2"), updateFor("iPad14,1")});
        QList<WorkspaceSection> visited;
        OverviewWorkspace page(fixture.model(), fixture.settings(), fixture.operations,
                               [&visited](WorkspaceSection section) { visited << section; });
        QVERIFY(!page.updateBanner()->isHidden());
        page.updateDismissButton()->click();
        QVERIFY(page.updateBanner()->isHidden());
        // Dismissing hides the banner but keeps the updates, so the hero still announces them.
        QCOMPARE(page.heroState(), OverviewPresentation::HeroState::updates);
        // Brings the banner's state back by hand, so that downloading can be tested on the same
        // page.
        fixture.model().setIsUpdateBannerDismissed(false);
        page.updateDownloadButton()->click();
        // A single visit also shows that the earlier dismiss click did not navigate.
        QCOMPARE(visited, QList<WorkspaceSection>{WorkspaceSection::transfers});
        QVERIFY(fixture.model().firmwareUpdatesAvailable().isEmpty());
        QVERIFY(page.updateBanner()->isHidden());
        // The enqueue calls may arrive only after the event loop has run, so the count is polled.
        // One call is expected for each of the two updates.
        QTRY_COMPARE(fixture.harness.families->countPrefix(QStringLiteral("enqueue ")), 2);
    }

    void catalogueErrorOnlyWithoutDevices()
    {
        WorkspacesFixture fixture;
        fixture.model().setDeviceLoadError(QStringLiteral("The catalogue answered 503."));
        OverviewWorkspace page(fixture.model(), fixture.settings(), fixture.operations, [](WorkspaceSection) {});
        QVERIFY(!page.errorBanner()->isHidden());
        QVERIFY(page.retryButton()->isEnabled());
        // Retry is blocked while a load is running, so a second one cannot be started on top of
        // it.
        fixture.model().setIsLoadingDevices(true);
        QVERIFY(!page.retryButton()->isEnabled());
        IPSWDevice device;
        device.identifier = QStringLiteral("iPhone15,2");
        // The test does not clear the error. Having at least one device is enough to hide the
        // banner.
        fixture.model().setDevices({device});
        QVERIFY(page.errorBanner()->isHidden());
    }

    void plansListEveryPlan()
    {
        WorkspacesFixture fixture;
        OverviewWorkspace page(fixture.model(), fixture.settings(), fixture.operations, [](WorkspaceSection) {});
        QVERIFY(page.plansRegion()->isHidden());
        QList<DownloadPlan> plans;
        for (int i = 0; i < 3; ++i) {
            DownloadPlan plan;
            plan.id = QUuid::createUuid();
            plan.name = QStringLiteral("Plan %1").arg(i);
            plans << plan;
        }
        // The page already exists and has its plans region hidden. All three plans must appear, as
        // this list has no cap like the active downloads.
        fixture.settings().setDownloadPlans(plans);
        QVERIFY(!page.plansRegion()->isHidden());
        QCOMPARE(page.planRowCount(), 3);
    }

    // A change of scheme reaches the page from its window: the page makes its plan rows
    // again while the window is still handing the change to the rows it had.
    void schemeChangeFromTheWindowRebuildsThePlanRows()
    {
        WorkspacesFixture fixture;
        DownloadPlan plan;
        plan.id = QUuid::createUuid();
        plan.name = QStringLiteral("Every iPhone");
        fixture.settings().setDownloadPlans({plan});
        // Declared before the page, so the page is destroyed first and leaves its parent. In the
        // other order the window would delete a child that lives on the stack.
        QWidget window;
        OverviewWorkspace page(fixture.model(), fixture.settings(), fixture.operations, [](WorkspaceSection) {});
        page.setParent(&window);
        // The second and third values each differ from the one before, so both are real changes.
        // The last is dark, as the final check expects.
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light, ColorScheme::dark})
            KitEnvironment::set(&window, {{}, scheme});
        // Still one row after three passes: the rebuilt row must replace the old one, not join it.
        QCOMPARE(page.planRowCount(), 1);
        const auto* row = page.findChild<QPushButton*>(QStringLiteral("plan-row"));
        QVERIFY(row);
        // The row asked is the one found after the last change, so it must have picked up the
        // window's scheme although it was made during the hand-over.
        QVERIFY(KitEnvironment::of(row).isDark());
    }
};

VELTRANE_TEST_MAIN(OverviewWorkspaceTest)
#include "tst_overviewworkspace.moc"
