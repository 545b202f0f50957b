/*
 * Checks the views that link to a companion application: a button that opens or gets it, a card
 * around that button, and a banner answering a request for one Mac's firmware. Tests put
 * catalogue, library or download state into a CatalogPageFixture, build the view over that model
 * and the recording services of a CompanionViewsFixture, then compare texts, visibility and the
 * recorded launches, web pages and beeps. The fixtures are declared before the views that use
 * them, so the views are destroyed first. Later tests send a request through the model up to the
 * whole catalogue page, and the gallery renders the main states.
 */
#include "CatalogPageFixture.h"
#include "CompanionViewsFixture.h"

#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Catalog/CompanionRequestBanner.h"
#include "Workspaces/Catalog/CompanionSymbolTile.h"
#include "Workspaces/Catalog/TidewellCard.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <list>

namespace {

// The same identifier is spelled out in the seed string and in the request URLs below, so a change
// here has to be made there too.
const QString requestedMac = QStringLiteral("Mac14,7");

// One Mac in the catalogue: signed builds "15.1/s;14.7/s", or only unsigned ones.
void seedRequestedMac(CatalogPageFixture& page, bool signedBuilds = true)
{
    // The first version listed is the one the banner names: with signed builds the status reads
    // "missing 15.1" and not 14.7. The unsigned seed has a single build, 15.1/u, so nothing is
    // left to offer.
    page.seed({QStringLiteral("Mac14,7|MacBook Pro (13-inch, M2, 2022)|%1")
                   .arg(signedBuilds ? QStringLiteral("15.1/s;14.7/s") : QStringLiteral("15.1/u"))});
}

// The model's downloaded list is set to just this record, tied to the requested Mac by its device
// identifier. The path serves as the record's id as well as its location.
void putInLibrary(CatalogPageFixture& page, const QUrl& file)
{
    LocalFirmwareRecord record;
    record.id = file.toLocalFile();
    record.fileName = file.fileName();
    record.deviceIdentifier = requestedMac;
    record.location = file;
    page.model().setDownloadedFirmware({record});
}

} // namespace

class TestCompanionViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In echo mode a text is its key followed by its arguments, such as "companion.request.missing
    // 15.1", so expectations don't depend on a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void buttonLabelFollowsInstallation_data();
    void buttonLabelFollowsInstallation();
    void buttonBeepsOnlyWhenTheFileWasNotHandedOver_data();
    void buttonBeepsOnlyWhenTheFileWasNotHandedOver();
    void buttonNoticesAnInstallOnActivation();
    void cardOffersThePlainButton();
    void bannerStatusAndAction_data();
    void bannerStatusAndAction();
    void bannerFollowsTheModel();
    void bannerDownloadEnqueuesTheOfferedBuild();
    void dismissClearsTheSearchOnlyWhileItIsTheRequest_data();
    void dismissClearsTheSearchOnlyWhileItIsTheRequest();
    void catalogPageShowsTheBanner();
    void gallery_data();
    void gallery();
};

void TestCompanionViews::buttonLabelFollowsInstallation_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("help");
    // A file changes only the title, and only when the application is installed; the last two rows
    // expect the same texts with and without one.
    QTest::newRow("installed") << true << false << "companion.open" << "macbook.and.iphone" << "companion.handoff.help";
    QTest::newRow("installed, file") << true << true << "companion.open_with_firmware" << "macbook.and.iphone"
                                     << "companion.handoff.help";
    QTest::newRow("missing") << false << false << "companion.get" << "arrow.down.app" << "companion.get.help";
    QTest::newRow("missing, file") << false << true << "companion.get" << "arrow.down.app" << "companion.get.help";
}

void TestCompanionViews::buttonLabelFollowsInstallation()
{
    QFETCH(bool, installed);
    QFETCH(bool, withFile);
    QFETCH(QString, title);
    QFETCH(QString, symbol);
    QFETCH(QString, help);
    CompanionViewsFixture companion;
    companion.setInstalled(installed);
    std::optional<QUrl> file;
    if (withFile)
        file = companion.firmware(QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw"));
    OpenInTidewellButton button(companion.access(), file, false);
    QCOMPARE(button.text(), title);
    QCOMPARE(button.symbolName(), symbol);
    QCOMPARE(button.toolTip(), help);
    // The appearance must not come from a style sheet set on the button itself.
    QVERIFY(button.styleSheet().isEmpty());
}

// A beep tells the user that a file they had was not passed on. Without a file there is nothing to
// lose, so opening the web page alone stays silent.
void TestCompanionViews::buttonBeepsOnlyWhenTheFileWasNotHandedOver_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("file"); // "-" none, "ok" a file, "gone" a removed file
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("launches");
    QTest::addColumn<int>("beeps");
    QTest::newRow("missing, no file: the web page") << false << "-" << 1 << 0 << 0;
    QTest::newRow("missing, file: the web page and a beep") << false << "ok" << 1 << 0 << 1;
    QTest::newRow("installed, no file") << true << "-" << 0 << 1 << 0;
    QTest::newRow("installed, file") << true << "ok" << 0 << 1 << 0;
    // Installed, but the file is gone: the press neither launches the application without it nor
    // falls back to the web page; the beep is the only response.
    QTest::newRow("installed, file removed meanwhile") << true << "gone" << 0 << 0 << 1;
}

void TestCompanionViews::buttonBeepsOnlyWhenTheFileWasNotHandedOver()
{
    QFETCH(bool, installed);
    QFETCH(QString, file);
    QFETCH(int, pages);
    QFETCH(int, launches);
    QFETCH(int, beeps);
    CompanionViewsFixture companion;
    companion.setInstalled(installed);
    std::optional<QUrl> firmware;
    if (file != u"-")
        firmware = companion.firmware(QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw"));
    OpenInTidewellButton button(companion.access(), firmware, true);
    // Removed after the button was built, so the row passes only if the file is looked at when the
    // button is pressed.
    if (file == u"gone")
        QVERIFY(QFile::remove(firmware->toLocalFile()));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(companion.browser->opened.size(), pages);
    QCOMPARE(companion.launcher->launches.size(), launches);
    QCOMPARE(companion.alert.beeps, beeps);
    // Space presses it too.
    button.setFocus();
    // The second press repeats the first, so the count doubles: one beep becomes two, and rows
    // expecting none still expect 0.
    QTest::keyClick(&button, Qt::Key_Space);
    QCOMPARE(companion.alert.beeps, 2 * beeps);
}

void TestCompanionViews::buttonNoticesAnInstallOnActivation()
{
    CompanionViewsFixture companion;
    // The fixture starts with the application not installed, which is why the first title is the
    // one for getting it.
    OpenInTidewellButton button(companion.access(), std::nullopt, false);
    QCOMPARE(button.text(), QStringLiteral("companion.get"));
    companion.setInstalled(true);
    // Not asked again until the application becomes active.
    QCOMPARE(button.text(), QStringLiteral("companion.get"));
    // The button keeps the answer of its last look at the installation; this call makes it look
    // again and updates the title.
    button.refreshInstalled();
    QCOMPARE(button.text(), QStringLiteral("companion.open"));
    QTest::mouseClick(&button, Qt::LeftButton);
    // Exactly one launch, with an empty file list because the button was built without firmware.
    QCOMPARE(companion.launcher->launches,
             (QList<RecordingApplicationLauncher::Launch>{{companion.applicationPath(), {}}}));
    // Giving the button a file later updates the title at once, with no further refresh, since it
    // already knows of the installation.
    button.setFirmware(companion.firmware(QStringLiteral("a.ipsw")));
    QCOMPARE(button.text(), QStringLiteral("companion.open_with_firmware"));
}

void TestCompanionViews::cardOffersThePlainButton()
{
    CompanionViewsFixture companion;
    TidewellCard card(companion.access(), QColor(Qt::red));
    QCOMPARE(card.nameLabel()->text(), QStringLiteral("Tidewell"));
    QCOMPARE(card.messageLabel()->text(), QStringLiteral("companion.card.message"));
    QVERIFY(card.messageLabel()->wordWrap());
    QVERIFY(!card.openButton()->isProminent());
    // The card has no firmware to hand over, so its button has to hold an empty optional and not
    // an empty URL.
    QCOMPARE(card.openButton()->firmware(), std::nullopt);
    QCOMPARE(card.symbolTile()->tint(), QColor(Qt::red));
}

// The setup column is a comma-separated list of steps that the test applies before it builds the
// banner. An empty setup means signed builds in the catalogue and nothing else.
void TestCompanionViews::bannerStatusAndAction_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("fromTidewell");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("action"); // "open", "download" or "-"
    const QString named = QStringLiteral("companion.request.title MacBook Pro (13-inch, M2, 2022)");
    // A file in the library outranks a download in progress: both steps are applied and the banner
    // still offers to open the file.
    QTest::newRow("ready, even while downloading")
        << "library,downloading" << true << named << "companion.request.ready UniversalMac_15.1_24B83_Restore.ipsw"
        << "open";
    // With nothing seeded the model can't supply a name, so the title falls back to the bare
    // identifier.
    QTest::newRow("unknown device") << "none" << true << "companion.request.title Mac14,7"
                                    << "companion.request.unknown" << "-";
    QTest::newRow("downloading") << "downloading" << true << named << "companion.request.downloading" << "-";
    QTest::newRow("queued") << "queued" << true << named << "companion.request.downloading" << "-";
    QTest::newRow("missing") << "" << true << named << "companion.request.missing 15.1" << "download";
    // Paused and failed downloads share the "missing" status and differ only in the button: a
    // failed one can be started again here, a paused one can't.
    QTest::newRow("paused: missing, no button") << "paused" << true << named << "companion.request.missing 15.1"
                                                << "-";
    QTest::newRow("failed: missing, retry") << "failed" << true << named << "companion.request.missing 15.1"
                                            << "download";
    QTest::newRow("unsigned") << "unsigned" << true << named << "companion.request.unsigned" << "-";
    QTest::newRow("generic title") << "" << false << "companion.request.title.generic MacBook Pro (13-inch, M2, 2022)"
                                   << "companion.request.missing 15.1" << "download";
}

void TestCompanionViews::bannerStatusAndAction()
{
    QFETCH(QString, setup);
    QFETCH(bool, fromTidewell);
    QFETCH(QString, title);
    QFETCH(QString, status);
    QFETCH(QString, action);
    CatalogPageFixture page;
    CompanionViewsFixture companion;
    // Skipping empty parts turns "" into an empty list of steps; otherwise it would hold one empty
    // string.
    const QStringList steps = setup.split(u',', Qt::SkipEmptyParts);
    if (!steps.contains(u"none"))
        seedRequestedMac(page, !steps.contains(u"unsigned"));
    if (steps.contains(u"library"))
        putInLibrary(page, companion.firmware(QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw")));
    if (steps.contains(u"downloading"))
        page.setDownload(requestedMac, DownloadState::downloading(0.3));
    if (steps.contains(u"queued"))
        page.setDownload(requestedMac, DownloadState::queued());
    if (steps.contains(u"paused"))
        page.setDownload(requestedMac, DownloadState::paused());
    if (steps.contains(u"failed"))
        page.setDownload(requestedMac, DownloadState::failed(QStringLiteral("The network connection was lost.")));

    // Built after all the steps, so this covers the state found at construction;
    // bannerFollowsTheModel covers changes made afterwards.
    CompanionRequestBanner banner({requestedMac, fromTidewell}, page.model(), page.settings(), companion.access());
    QCOMPARE(banner.titleLabel()->text(), title);
    QCOMPARE(banner.statusLabel()->text(), status);
    // The banner is never shown here, so isVisible() would be false for both buttons.
    // isVisibleTo() asks whether the button would appear once the banner does.
    QCOMPARE(banner.openButton()->isVisibleTo(&banner), action == u"open");
    QCOMPARE(banner.downloadButton()->isVisibleTo(&banner), action == u"download");
    if (action == u"open") {
        QVERIFY(banner.openButton()->isProminent());
        QCOMPARE(banner.openButton()->firmware()->fileName(), QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw"));
    }
    if (action == u"download")
        QCOMPARE(banner.downloadButton()->text(), QStringLiteral("companion.request.download 15.1"));
    QCOMPARE(banner.dismissButton()->accessibleName(), QStringLiteral("premium.action.dismiss"));
}

void TestCompanionViews::bannerFollowsTheModel()
{
    CatalogPageFixture page;
    CompanionViewsFixture companion;
    seedRequestedMac(page);
    CompanionRequestBanner banner({requestedMac, true}, page.model(), page.settings(), companion.access());
    QVERIFY(banner.downloadButton()->isVisibleTo(&banner));
    page.setDownload(requestedMac, DownloadState::downloading(0.1));
    QCOMPARE(banner.statusLabel()->text(), QStringLiteral("companion.request.downloading"));
    QVERIFY(!banner.downloadButton()->isVisibleTo(&banner));
    // The download is still at 0.1 when the file arrives, so the banner has to move from
    // downloading to ready because of the library alone.
    putInLibrary(page, companion.firmware(QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw")));
    QCOMPARE(banner.status(), CompanionRequestBanner::Status::ready);
    QVERIFY(banner.openButton()->isVisibleTo(&banner));

    // A theme change recolours the tile with the new theme's accent.
    const QColor before = banner.symbolTile()->tint();
    // Picks whichever of the two themes is not selected, so the setting really changes whatever
    // the fixture starts with.
    page.settings().setSelectedTheme(page.settings().selectedTheme() == AppTheme::cobalt ? AppTheme::ruby
                                                                                         : AppTheme::cobalt);
    QVERIFY(banner.symbolTile()->tint() != before);
}

void TestCompanionViews::bannerDownloadEnqueuesTheOfferedBuild()
{
    CatalogPageFixture page;
    CompanionViewsFixture companion;
    seedRequestedMac(page);
    CompanionRequestBanner banner({requestedMac, true}, page.model(), page.settings(), companion.access());
    QTest::mouseClick(banner.downloadButton(), Qt::LeftButton);
    // The fixture makes build numbers from the version's digits, a B and the position in the seed:
    // 15.1 comes first and becomes 151B1. The older 14.7 must not be queued.
    QCOMPARE(page.enqueued(), QStringList{QStringLiteral("Mac14,7 MacBook Pro (13-inch, M2, 2022) 151B1")});
}

void TestCompanionViews::dismissClearsTheSearchOnlyWhileItIsTheRequest_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("after");
    // The search equals the requested identifier, so dismissing empties it; in the next row the
    // user's own text has to survive.
    QTest::newRow("still the identifier") << requestedMac << "";
    QTest::newRow("changed by the user") << "MacBook" << "MacBook";
}

void TestCompanionViews::dismissClearsTheSearchOnlyWhileItIsTheRequest()
{
    QFETCH(QString, search);
    QFETCH(QString, after);
    CatalogPageFixture page;
    CompanionViewsFixture companion;
    seedRequestedMac(page);
    QVERIFY(page.model().openCompanionRequest(QUrl(QStringLiteral("veltrane://firmware?model=Mac14,7&from=tidewell"))));
    // Set after the request is opened, so the row's text is what the banner finds when it is
    // dismissed.
    page.model().setSearchText(search);
    CompanionRequestBanner banner(*page.model().companionRequest(), page.model(), page.settings(), companion.access());
    QTest::mouseClick(banner.dismissButton(), Qt::LeftButton);
    QCOMPARE(page.model().companionRequest(), std::nullopt);
    QCOMPARE(page.model().searchText(), after);
}

void TestCompanionViews::catalogPageShowsTheBanner()
{
    CatalogPageFixture page;
    CompanionViewsFixture companion;
    seedRequestedMac(page);
    CatalogWorkspace::Inputs inputs = page.inputs();
    // The lambda captures both fixtures by reference and runs only once a request arrives, so they
    // must outlive the workspace; being declared before it ensures that.
    inputs.companionBanner = [&](const CompanionFirmwareRequest& request) -> QWidget* {
        return new CompanionRequestBanner(request, page.model(), page.settings(), companion.access());
    };
    CatalogWorkspace workspace(std::move(inputs));
    QCOMPARE(workspace.companionBanner(), nullptr);
    QVERIFY(page.model().openCompanionRequest(QUrl(QStringLiteral("veltrane://firmware?model=Mac14,7"))));
    auto* banner = qobject_cast<CompanionRequestBanner*>(workspace.companionBanner());
    // Fails both when no banner was made and when the widget is of another class, since
    // qobject_cast gives null in either case.
    QVERIFY(banner);
    QCOMPARE(banner->request().identifier, requestedMac);
    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
    // The workspace has let go of the banner by now, so the pointer above is not used after the
    // click.
    QCOMPARE(workspace.companionBanner(), nullptr);
}

void TestCompanionViews::gallery_data()
{
    QTest::addColumn<QString>("state");
    for (const char* state : {"ready", "unknown", "downloading", "missing", "unsigned", "card"})
        QTest::newRow(state) << QString::fromLatin1(state);
}

void TestCompanionViews::gallery()
{
    QFETCH(QString, state);
    // The widgets returned below go on using these fixtures after the lambda ends. A std::list
    // never moves its elements, so references stay valid as each look appends another pair.
    std::list<CatalogPageFixture> pages;
    std::list<CompanionViewsFixture> companions;
    const QString name =
        state == u"card" ? QStringLiteral("tidewell-card") : QStringLiteral("companion-banner-%1").arg(state);
    VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, QSize(720, 200), [&](const WindowHarness::Look&) {
        CatalogPageFixture& page = pages.emplace_back();
        CompanionViewsFixture& companion = companions.emplace_back();
        companion.setInstalled(state == u"ready");
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        // The stretch goes in first and the view is inserted before it at index 0, so the view
        // keeps to the top and the stretch takes the spare height.
        layout->addStretch(1);
        if (state == u"card") {
            layout->insertWidget(0, new TidewellCard(companion.access(), QColor(88, 86, 214)));
            return holder;
        }
        if (state != u"unknown")
            seedRequestedMac(page, state != u"unsigned");
        if (state == u"ready")
            putInLibrary(page, companion.firmware(QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw")));
        if (state == u"downloading")
            page.setDownload(requestedMac, DownloadState::downloading(0.4));
        // The "missing" state doubles as the picture of the generic title, because the second
        // field of the request is false only there.
        layout->insertWidget(0,
                             new CompanionRequestBanner({requestedMac, state != u"missing"}, page.model(),
                                                        page.settings(), companion.access()));
        return holder;
    }));
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// the class.
VELTRANE_TEST_MAIN(TestCompanionViews)
#include "tst_companionviews.moc"
