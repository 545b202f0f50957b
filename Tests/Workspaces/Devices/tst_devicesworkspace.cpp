/*
 * Runs the devices page over a hub fed with scripted device lists and USB events, and checks both
 * what the page shows and what it asks others to do. A test usually lists the devices, attaches
 * them and then makes the page, which builds itself from what the hub holds. Later changes are
 * made in the hub and the page follows without being told. Time moves through the fixture's
 * advance(), so delays can be tested to the millisecond. A restore goes from the request to the
 * sheet and, once confirmed, through the hub to a host that records installs and downloads.
 */
#include "../Catalog/CompanionViewsFixture.h"
#include "DeviceDetailFixture.h"

#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Catalog/TidewellCard.h"
#include "Workspaces/Devices/ConfiguratorCallout.h"
#include "Workspaces/Devices/ConnectedDeviceRow.h"
#include "Workspaces/Devices/DeviceModeChip.h"
#include "Workspaces/Devices/DeviceModeGuideView.h"
#include "Workspaces/Devices/DeviceRestoreSheet.h"
#include "Workspaces/Devices/DevicesEmptyState.h"
#include "Workspaces/Devices/DevicesWorkspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace DetailFixture;
using namespace std::chrono_literals;

namespace {

const QString macECID = QStringLiteral("0xC0FFEE");

// Holds the fixture, the companion parts and the page made over them. Fill the fixture through f
// first and call make() afterwards.
struct PageHarness
{
    explicit PageHarness(DeviceDetailFixture::Tool tool = DeviceDetailFixture::Tool::trusted) : f(tool) {}

    // Replaces any page made before, so a reference from an earlier call is no longer valid.
    // Without an argument the page has no application registry.
    DevicesWorkspace& make(std::shared_ptr<const ApplicationRegistry> applications = nullptr)
    {
        page = std::make_unique<DevicesWorkspace>(DevicesWorkspace::Inputs{
            *f.hub, f.viewModel(), *f.model.settings, f.files, f.browser, companion.access(), applications, launcher});
        return *page;
    }
    // The page goes first, while the hub, the view model and the settings it was given still
    // exist.
    ~PageHarness() { page.reset(); }

    DeviceDetailFixture f;
    CompanionViewsFixture companion;
    // Shared with the page, so a test can read the recorded launches afterwards.
    std::shared_ptr<RecordingApplicationLauncher> launcher = std::make_shared<RecordingApplicationLauncher>();
    std::unique_ptr<DevicesWorkspace> page;
};

// With a digest the option also carries a firmware record, since that is where the digest is kept.
// Without one it has only the version, the build and the file.
DeviceFirmwareOption localOption(const QString& path, std::optional<QString> sha)
{
    DeviceFirmwareOption option;
    option.version = QStringLiteral("17.4");
    option.build = QStringLiteral("21E219");
    option.source = DeviceFirmwareOption::Source::local(QUrl::fromLocalFile(path));
    if (sha) {
        option.firmware = build("17.4", "21E219", false, 7'100'000'000);
        option.firmware->sha256sum = *sha;
    }
    return option;
}

} // namespace

// The devices page over the real hub: which regions it shows for the sessions, how the
// strip and the selection read, the guide's identity, and what a confirmed restore starts.
class tst_DevicesWorkspace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void noSessionsShowsTheEmptyStateAndAGenericGuide()
    {
        PageHarness h;
        // An empty attach still gives the hub a report to work from: nothing is connected.
        h.f.attach({});
        DevicesWorkspace& page = h.make();
        // The empty state exists in either case and is merely hidden, so isHidden() is the
        // question to ask. The strip, the detail and the companion card are null when the page has
        // none.
        QVERIFY(!page.emptyState()->isHidden());
        QVERIFY(!page.strip());
        QVERIFY(!page.detail());
        QVERIFY(!page.companionCard());
        QVERIFY(!page.selectedSession());
        // With no session the identity is the fixed text "none" and the family falls back to
        // iPhoneModern, so the guide never lacks steps to show.
        QCOMPARE(page.currentGuideIdentity(), QStringLiteral("none"));
        QVERIFY(page.guide());
        QVERIFY(!page.guide()->detectedMode());
        QCOMPARE(page.guide()->family(), DeviceGuideFamily::iPhoneModern);
    }

    void oneSessionHasNoStripAndNeedsNoSelection()
    {
        PageHarness h;
        h.f.list({{phoneECID, phoneModel}});
        h.f.attach({usbDevice(1, phoneECID, normalProduct)});
        // Clears whatever the hub may have selected by itself, so the detail below can only come
        // from the page's own fallback.
        h.f.hub->setSelectedSessionID(std::nullopt);
        DevicesWorkspace& page = h.make();
        QVERIFY(page.emptyState()->isHidden());
        QVERIFY(!page.strip());
        QVERIFY(page.detail());
        QCOMPARE(page.detail()->session().id, phoneECID);
        // The guide's identity is the model identifier, not the ECID.
        QCOMPARE(page.currentGuideIdentity(), phoneModel);
        QCOMPARE(page.guide()->detectedMode(), ConnectedDeviceMode::normal);
        // An iPhone has no companion card.
        QVERIFY(!page.companionCard());
    }

    // Two sessions, one departed: both rows, the departed one faded and reconnecting, and
    // the caption counts only the attached one. A stale selection shows the first session.
    void stripCountsAttachedAndFallsBackToTheFirst()
    {
        PageHarness h;
        h.f.list({{phoneECID, phoneModel}, {padECID, QStringLiteral("iPad8,1")}});
        h.f.attach({usbDevice(1, phoneECID, normalProduct), usbDevice(2, padECID, normalProduct)});
        DevicesWorkspace& page = h.make();
        QVERIFY(page.strip());
        QCOMPARE(page.rows().size(), 2);
        QCOMPARE(page.stripCaption()->text(), QStringLiteral("devices.connected_count 2"));

        // The listing drops the iPad before the unplug, so a hub that lists the devices again in
        // response does not find it.
        h.f.list({{phoneECID, phoneModel}});
        h.f.unplug(2);
        // The hub keeps a departed session for a while, which is why there are still two sessions
        // but only one is counted as connected.
        QCOMPARE(h.f.hub->sessions().size(), 2);
        QCOMPARE(page.stripCaption()->text(), QStringLiteral("devices.connected_count 1"));
        // The rows are fetched again after the change, not reused from before it.
        const QList<ConnectedDeviceRow*> rows = page.rows();
        QCOMPARE(rows.size(), 2);
        ConnectedDeviceRow* departed = nullptr;
        for (ConnectedDeviceRow* row : rows) {
            if (row->opacity() < 1)
                departed = row;
        }
        QVERIFY(departed);
        QCOMPARE(departed->opacity(), ConnectedDeviceRow::departedOpacity);
        QCOMPARE(departed->chip()->title(), QStringLiteral("devices.reconnecting"));
        QCOMPARE(departed->width(), DevicesWorkspace::rowWidth);

        // No session has this id. The page shows the first session although the hub's selection
        // names none.
        h.f.hub->setSelectedSessionID(QStringLiteral("0xDEAD"));
        const QString first = h.f.hub->sessions().first().id;
        QCOMPARE(page.selectedSession()->id, first);
        QCOMPARE(page.detail()->session().id, first);
        QVERIFY(page.rows().first()->isSelected());
        QVERIFY(!page.rows().last()->isSelected());

        // A row's press selects its session in the hub.
        page.rows().last()->click();
        QCOMPARE(h.f.hub->selectedSessionID(), h.f.hub->sessions().last().id);
        // The click changes the selection in the hub, and the page has followed by the time
        // click() returns. The page keeps no selection of its own that could differ.
        QCOMPARE(page.detail()->session().id, h.f.hub->sessions().last().id);
    }

    // A Mac gets the companion card and a guide made afresh for its identity, on its DFU steps.
    void aMacShowsTheCompanionAndItsOwnGuide()
    {
        PageHarness h;
        h.f.list({{phoneECID, phoneModel}, {macECID, QStringLiteral("Mac14,2")}});
        h.f.attach({usbDevice(1, phoneECID, normalProduct), usbDevice(2, macECID, normalProduct)});
        DevicesWorkspace& page = h.make();
        const QString macID = h.f.session(macECID)->id;
        // Selects the phone explicitly, so the test does not depend on which session the hub would
        // pick.
        h.f.hub->setSelectedSessionID(h.f.session(phoneECID)->id);
        QVERIFY(!page.companionCard());
        // A QPointer turns null when its object is deleted, which makes the replacement of the
        // guide visible below.
        QPointer<DeviceModeGuideView> phoneGuide = page.guide();
        // Moves the phone's guide off its starting steps. If the old guide or its state survived
        // the trip to the Mac, the last check would find it still on DFU.
        phoneGuide->setShowsDFU(true);

        h.f.hub->setSelectedSessionID(macID);
        QVERIFY(page.companionCard());
        // The old guide is already gone here, with no turn of the event loop in between.
        QVERIFY(!phoneGuide);
        QCOMPARE(page.currentGuideIdentity(), QStringLiteral("Mac14,2"));
        QCOMPARE(page.guide()->family(), DeviceGuideFamily::mac);
        QVERIFY(page.guide()->showsDFU());
        QVERIFY(page.guide()->companionButton());

        // Back to the phone: a fresh guide, on its recovery steps again.
        h.f.hub->setSelectedSessionID(h.f.session(phoneECID)->id);
        QVERIFY(!page.companionCard());
        QVERIFY(!page.guide()->showsDFU());
    }

    // The refresh button is off exactly while the hub refreshes; showing the page asks for
    // a detail read 0.15 s later.
    void refreshFollowsTheHub()
    {
        PageHarness h;
        h.f.list({{phoneECID, phoneModel}});
        h.f.answerPhoneDetails();
        h.f.attach({usbDevice(1, phoneECID, normalProduct)});
        DevicesWorkspace& page = h.make();
        // Making the page alone must not read details; only showing it does.
        QVERIFY(!h.f.session(phoneECID)->detailsUpdatedAt);
        QList<bool> seen;
        // Qt calls slots in the order they were connected. The page was made first, so its own
        // handling comes before this check, which records whether the button agrees with the hub
        // at that moment.
        connect(h.f.hub.get(), &ConnectedDeviceHub::isRefreshingChanged, this,
                [&] { seen.append(page.refreshButton()->isEnabled() == !h.f.hub->isRefreshing()); });
        page.show();
        // 100 ms is short of the delay and nothing may have been read. Another 50 ms reaches 150
        // ms exactly, and the details are there.
        h.f.advance(100ms);
        QVERIFY(!h.f.session(phoneECID)->detailsUpdatedAt);
        h.f.advance(50ms);
        QVERIFY(h.f.session(phoneECID)->detailsUpdatedAt);
        // One refresh signals at least twice, when it starts and when it ends. Without this check
        // an empty list would pass the next line.
        QVERIFY(seen.size() >= 2);
        QVERIFY(!seen.contains(false));
        QVERIFY(page.refreshButton()->isEnabled());
        // Configurator is ready: no callout, the open button instead.
        QVERIFY(page.callout()->isHidden());
        QVERIFY(!page.openConfiguratorButton()->isHidden());
    }

    // "Open Apple Configurator" starts the first application the registry names, and does
    // nothing when it names none.
    void openConfiguratorAsksTheRegistry()
    {
        for (const bool registered : {true, false}) {
            PageHarness h;
            h.f.attach({});
            // Left empty in the second pass, so the registry exists but names no application.
            QHash<QString, QStringList> found;
            if (registered)
                found.insert(ConfiguratorLocator::bundleIdentifier, {QStringLiteral("/apps/Configurator.app")});
            DevicesWorkspace& page = h.make(std::make_shared<FixedApplicationRegistry>(found));
            page.openConfiguratorButton()->click();
            QCOMPARE(h.launcher->launches.size(), registered ? 1 : 0);
            if (registered)
                QCOMPARE(h.launcher->launches.first().application, QStringLiteral("/apps/Configurator.app"));
        }
    }

    // Tab goes down the page: the toolbar, the rows in list order (also a row made later),
    // the detail, the companion card, then the guide.
    void tabFollowsThePage()
    {
        PageHarness h;
        h.f.list({{phoneECID, phoneModel}});
        h.f.attach({usbDevice(1, phoneECID, normalProduct)});
        DevicesWorkspace& page = h.make();
        page.resize(1040, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The Mac arrives while the page is already visible, so its row is created after the
        // widgets that must follow it in the tab order.
        h.f.list({{phoneECID, phoneModel}, {macECID, QStringLiteral("Mac14,2")}});
        // Reports only the new device, straight to the handler. The hub waits for usbChangeDelay
        // before it acts on USB changes, so the clock has to move before there is a session to
        // select.
        h.f.source->handlers.arrived({usbDevice(2, macECID, normalProduct)});
        h.f.advance(ConnectedDeviceHub::usbChangeDelay);
        h.f.hub->setSelectedSessionID(h.f.session(macECID)->id);
        QCOMPARE(page.rows().size(), 2);
        QVERIFY(page.companionCard());
        // Widgets added to a shown page show on the next turn of the event loop.
        DeviceDetailFixture::pump();
        const QList<QWidget*> chain = WindowHarness::tabChain(&page);
        // indexOf() gives -1 for a widget outside the chain. The first check rules that out for
        // the refresh button, and since each later position must be greater than the one before,
        // the others are proved to be in the chain too.
        const auto at = [&](QWidget* widget) { return chain.indexOf(widget); };
        QVERIFY(at(page.refreshButton()) >= 0);
        QVERIFY(at(page.refreshButton()) < at(page.rows().first()));
        QVERIFY(at(page.rows().first()) < at(page.rows().last()));
        QWidget* detailFirst = nullptr;
        // The detail has several widgets, so the first one in chain order stands for the point
        // where Tab enters it.
        for (QWidget* widget : chain) {
            if (page.detail()->isAncestorOf(widget)) {
                detailFirst = widget;
                break;
            }
        }
        QVERIFY(detailFirst);
        QVERIFY(at(page.rows().last()) < at(detailFirst));
        QVERIFY(at(detailFirst) < at(page.companionCard()->openButton()));
        QVERIFY(at(page.companionCard()->openButton()) < at(page.guide()->familyPicker()));
    }

    // The reverse of a ready Configurator: the callout takes the place of the open button, so the
    // two never show together.
    void calloutWhileConfiguratorIsUntrusted()
    {
        PageHarness h(DeviceDetailFixture::Tool::untrusted);
        h.f.attach({});
        DevicesWorkspace& page = h.make();
        QVERIFY(!page.callout()->isHidden());
        QVERIFY(page.openConfiguratorButton()->isHidden());
    }

    // Confirming looks the device up again: gone, nothing starts; listed, the hub gets the
    // current session with the file and its digest, or the catalogue build to download.
    void confirmingStartsTheRestoreForTheCurrentSession_data()
    {
        // The last two columns are the numbers of installs and downloads the host must have
        // recorded at the end. At most one of them is 1.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<int>("installs");
        QTest::addColumn<int>("downloads");
        QTest::newRow("local file with digest") << "local" << false << 1 << 0;
        QTest::newRow("local file, device gone") << "local" << true << 0 << 0;
        QTest::newRow("catalogue build") << "catalog" << false << 0 << 1;
        // A catalogue option without a firmware record gives nothing to download, so confirming it
        // must start nothing.
        QTest::newRow("catalogue without firmware") << "catalog-empty" << false << 0 << 0;
        // This row uses the same complete local file as the first one, so only the cancel button
        // can account for the missing install.
        QTest::newRow("cancelled") << "cancel" << false << 0 << 0;
    }
    void confirmingStartsTheRestoreForTheCurrentSession()
    {
        QFETCH(QString, kind);
        QFETCH(bool, gone);
        QFETCH(int, installs);
        QFETCH(int, downloads);
        PageHarness h;
        h.f.list({{phoneECID, phoneModel}});
        h.f.answerPhoneDetails();
        h.f.attach({usbDevice(1, phoneECID, normalProduct)});
        DevicesWorkspace& page = h.make();
        // A copy, so changing it below leaves the hub's session as it is.
        ConnectedDeviceSession asked = *h.f.session(phoneECID);
        // The copy in the request is older than what the hub knows by confirmation time.
        asked.osVersion = QStringLiteral("1.0");
        DeviceFirmwareOption option;
        if (kind == u"catalog" || kind == u"catalog-empty") {
            option.source = DeviceFirmwareOption::Source::catalog();
            if (kind == u"catalog")
                option.firmware = build("17.5", "21F79", true, 7'300'000'000);
        } else {
            // A SHA-256 digest has 256 bits, which is 64 hexadecimal digits, so the made-up one
            // has the right length.
            option = localOption(QStringLiteral("/library/iPhone15,2_17.4_21E219_Restore.ipsw"), QString(64, u'b'));
        }
        page.requestRestore(DeviceRestoreRequest::make(*h.f.hub, asked, option));
        QVERIFY(page.restoreRequest());
        QPointer<DeviceRestoreSheet> sheet = page.restoreSheet();
        QVERIFY(sheet);
        // The button stays off until the box is ticked. Qt ignores click() on a disabled button,
        // so the tick must come first.
        QVERIFY(!sheet->confirmButton()->isEnabled());
        if (gone) {
            h.f.list({});
            h.f.unplug(1);
            // One second past the retention time, so the session is removed and not just marked as
            // departed.
            h.f.advance(ConnectedDeviceHub::departureRetention + 1s);
            QVERIFY(!h.f.session(phoneECID));
        }
        if (kind == u"cancel") {
            sheet->cancelButton()->click();
        } else {
            sheet->understoodBox()->setChecked(true);
            sheet->confirmButton()->click();
        }
        // The request is cleared at once, but the sheet may be deleted only when the event loop
        // turns, hence the QTRY below.
        QVERIFY(!page.restoreRequest());
        QTRY_VERIFY(!sheet);
        QCOMPARE(h.f.host->installs.size(), installs);
        QCOMPARE(h.f.host->downloads.size(), downloads);
        if (installs) {
            // The file and digest must arrive unchanged, and the device is named by its model
            // identifier, not by its ECID.
            const PendingInstallRequest& started = h.f.host->installs.first();
            QCOMPARE(started.fileURL, option.source.url);
            QCOMPARE(started.expectedSHA256, std::optional<QString>(QString(64, u'b')));
            QCOMPARE(started.deviceIdentifier, phoneModel);
        }
        if (downloads)
            QCOMPARE(h.f.host->downloads.first().second->buildid, QStringLiteral("21F79"));
    }
};

VELTRANE_TEST_MAIN(tst_DevicesWorkspace)
#include "tst_devicesworkspace.moc"
