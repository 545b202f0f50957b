/*
 * Checks the device inspector against a scripted catalogue service, so what it shows and what it
 * requests can both be compared. InspectorRig owns the model, the settings, the recording doubles
 * and the inspector. A test seeds a device with a history, makes the inspector, gives it the
 * device, then changes the model or clicks a button and reads the rows or the recorded calls.
 * Showing the inspector is a step of its own, because the history request starts on show.
 * Visibility is mostly asked with isVisibleTo, which also answers for an inspector that was never
 * shown.
 */
#include "../ViewModel/ScriptedCatalogService.h"
#include "../ViewModel/ViewModelHarness.h"

#include "CatalogLoading/FirmwareDetailRequests.h"
#include "Model/FirmwareCatalog.h"
#include "Shell/DeviceInspectorView.h"
#include "Shell/InspectorBuildSections.h"
#include "Shell/InspectorText.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Update/FileRevealing.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <list>

using namespace std::chrono_literals;

namespace {

// The text an info row shows when it has no value.
const QString emDash = QString(QChar(0x2014));

// Stands in for the real revealer and notes the paths it is given, so a click on the reveal button
// opens no file manager during the test.
class RecordingRevealer final : public FileRevealing
{
public:
    void reveal(const QString& path) override { revealed.append(path); }
    QStringList revealed;
};

// A model whose history fetches wait on a manual clock, whose AppleDB and beta loads are
// recorded, with one inspector over it.
struct InspectorRig
{
    // The hook must be set before harness.make(), which builds the model from the dependencies; a
    // hook set later would leave the model with the defaults. The lambdas keep `this`, so a rig
    // has to stay at one address for as long as its model lives.
    explicit InspectorRig(bool betas = false) : harness(QVariantMap{{QStringLiteral("showBetaFirmware"), betas}})
    {
        // The delay is measured on the manual clock, and no test here moves it. A history fetch,
        // once started, therefore stays under way, which lets the tests see the loading message
        // without racing it.
        service->historyDelay = 60s;
        harness.configure = [this](IPSWViewModel::Dependencies& dependencies) {
            dependencies.clock = clock;
            dependencies.apiClient = service;
            // A QCoro task begins to run when it is called, so the key is recorded by the time the
            // loader returns. The body never suspends and gives back an empty build; tests put
            // real details into the model themselves.
            dependencies.catalogLoading.appleDBBuildLoader = [this](QString, QString key) -> QCoro::Task<AppleDBBuild> {
                appleDBRequests.append(key);
                co_return AppleDBBuild{};
            };
            dependencies.betaFirmwareLoader = [this](QString identifier) -> QCoro::Task<QList<IPSWFirmware>> {
                betaRequests.append(identifier);
                co_return QList<IPSWFirmware>{};
            };
        };
        harness.make(std::make_shared<ScriptedStateStore>());
    }

    IPSWViewModel& model() { return *harness.model; }
    AppSettings& settings() { return *harness.settings; }

    // `count` builds, newest first, every other one signed from `firstSigned` on; `bulk`
    // entries are partial histories.
    static QList<IPSWFirmware> builds(const QString& identifier, int count, int firstSigned = 0)
    {
        QList<IPSWFirmware> list;
        for (int i = 0; i < count; ++i) {
            IPSWFirmware build;
            build.identifier = identifier;
            // Numbers fall as `i` grows, so the list is newest first: for a count of 3 the
            // versions are 18.3, 18.2, 18.1 and the builds 22A103, 22A102, 22A101.
            build.version = QStringLiteral("18.%1").arg(count - i);
            build.buildid = QStringLiteral("22A%1").arg(100 + count - i);
            // Signing starts at `firstSigned` and then skips every second build. Three builds from
            // 1 leave just 18.2 signed; from 0, both 18.3 and 18.1 are.
            build.isSigned = i >= firstSigned && i % 2 == firstSigned % 2;
            build.filesize = qint64(7'100'000'000);
            // The remainder keeps the day between 10 and 27, so it has two digits and is a real
            // date in September however long the list is.
            build.releasedate = QStringLiteral("2025-09-%1T17:00:00Z").arg(10 + i % 18);
            list.append(build);
        }
        return list;
    }

    IPSWDevice seed(const QList<IPSWFirmware>& history,
                    FirmwareCatalog::Source source = FirmwareCatalog::Source::device)
    {
        IPSWDevice device = testDevice(QStringLiteral("iPhone17,1"), QStringLiteral("iPhone 16 Pro"));
        FirmwareCatalog::Entries entries;
        // An empty history from the device source gets no entry at all, which means "not fetched
        // yet". A test that needs "fetched and empty" has to put that entry into the catalogue
        // itself, as historyRows does.
        if (!history.isEmpty() || source != FirmwareCatalog::Source::device)
            entries.insert(device.identifier, FirmwareCatalog::Entry{history, Date::now(), source});
        // The catalogue goes in before the devices, and the load is marked complete last, so the
        // model has the history by the time the device appears in it.
        model().setFirmwareCatalog(FirmwareCatalog(entries));
        model().setDevices({device});
        model().setHasCompletedCatalogLoad(true);
        return device;
    }

    // The rig keeps ownership and the caller gets a plain pointer; a second call would destroy the
    // first inspector. It comes back hidden and without a device, so the test decides when
    // setDevice and show happen.
    DeviceInspectorView* makeInspector()
    {
        DeviceInspectorView::Inputs inputs(model(), settings(), revealer, browser);
        inspector = std::make_unique<DeviceInspectorView>(std::move(inputs));
        inspector->resize(340, 900);
        return inspector.get();
    }

    // The task is keyed by the device's identifier, which is how a transfer is matched to the
    // device in the inspector. Tests call this after setDevice, so the buttons have to follow a
    // change in the model.
    void setDownload(const IPSWDevice& device, DownloadState state)
    {
        model().modifyDownloadTasks([&](DownloadTaskMap& tasks) {
            DeviceDownloadTask task = testTask(device.identifier, std::move(state), device.name);
            tasks.insert(device.identifier, task);
        });
    }

    // The order of the members matters. The service is built from the clock, so the clock comes
    // first. The inspector comes last and is destroyed first, while the model, settings, revealer
    // and browser it was given still exist.
    std::shared_ptr<Async::ManualClock> clock = std::make_shared<Async::ManualClock>();
    std::shared_ptr<ScriptedCatalogService> service = std::make_shared<ScriptedCatalogService>(clock);
    QStringList appleDBRequests;
    QStringList betaRequests;
    ViewModelHarness harness;
    RecordingRevealer revealer;
    RecordingURLOpening browser;
    std::unique_ptr<DeviceInspectorView> inspector;
};

QStringList inspectorCallsOf(const ScriptedCatalogService& service)
{
    return service.calls;
}

} // namespace

class TestDeviceInspector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void withoutADeviceOnlyTheEmptyState();
    void withoutADigestDashesAndOnlyTheHistoryRequest();
    // Qt Test calls the _data slot first and then runs the slot of the same name once for each
    // row. Both have to be private slots to be found.
    void currentBuildAndPrerelease_data();
    void currentBuildAndPrerelease();
    void notesLinks_data();
    void notesLinks();
    void actionsFollowTheDownload_data();
    void actionsFollowTheDownload();
    void cancelAsksOnlyWhileConfirmationsAreOn();
    void copyAndSelection();
    void historyRows_data();
    void historyRows();
    void betasFollowTheSetting();
    void gallery_data();
    void gallery();
};

void TestDeviceInspector::withoutADeviceOnlyTheEmptyState()
{
    InspectorRig rig;
    // A full history is seeded on purpose: the empty state must come from having no device chosen,
    // not from having no data.
    rig.seed(InspectorRig::builds(QStringLiteral("iPhone17,1"), 3));
    DeviceInspectorView* inspector = rig.makeInspector();
    inspector->show();
    QVERIFY(inspector->emptyState()->isVisible());
    QVERIFY(!inspector->content()->isVisible());
    // The inspector has been shown at this point, and showing is what starts requests, so the
    // empty logs prove that nothing is asked without a device.
    QVERIFY(inspectorCallsOf(*rig.service).isEmpty());
    QVERIFY(rig.appleDBRequests.isEmpty());
}

void TestDeviceInspector::withoutADigestDashesAndOnlyTheHistoryRequest()
{
    InspectorRig rig;
    // With no history there is no current build either, so the digest rows have nothing to show.
    const IPSWDevice device = rig.seed({});
    DeviceInspectorView* inspector = rig.makeInspector();
    inspector->setDevice(device);
    inspector->show();
    for (const char* key : {"premium.inspector.latest_version", "premium.inspector.build", "premium.inspector.release",
                            "premium.inspector.size"})
        QCOMPARE(inspector->infoRow(QString::fromLatin1(key))->valueLabel()->text(), emDash);
    QVERIFY(!inspector->infoRow(QStringLiteral("premium.inspector.prerelease"))->isVisibleTo(inspector));
    QVERIFY(!inspector->notesRow()->isVisibleTo(inspector));
    // The whole log is compared, so a second history request or some other catalogue call would
    // fail the test too. AppleDB is not asked, as there is no build to ask about.
    QCOMPARE(rig.service->calls, QStringList{QStringLiteral("history iPhone17,1")});
    QVERIFY(rig.appleDBRequests.isEmpty());
    // The fetch runs: the empty history says it is loading, with the clock symbol.
    QCOMPARE(inspector->historySection()->messageTexts(), QStringList{"catalog.download.loading_builds"});
    // Without builds the message is the card's first row, so its symbol can be read from there.
    auto* row = qobject_cast<InspectorInfoRow*>(inspector->historySection()->card()->rows().first());
    QCOMPARE(row->symbol(), QStringLiteral("clock"));
}

// With signing from 1 the newest build, 18.3, is unsigned, and 18.2 is the current one. When no
// build is signed the newest stands in, hence 18.3 in the last row. That row also shows that the
// prerelease flag follows the build chosen this way.
void TestDeviceInspector::currentBuildAndPrerelease_data()
{
    QTest::addColumn<int>("firstSigned"); // -1: no signed build
    QTest::addColumn<QString>("flags");   // "rc,beta", "beta", ""
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("prerelease"); // "-": no row
    QTest::newRow("signed build, rc beats beta") << 1 << "rc,beta" << "18.2" << "premium.inspector.prerelease.rc";
    QTest::newRow("beta only") << 1 << "beta" << "18.2" << "premium.inspector.prerelease.beta";
    QTest::newRow("neither") << 1 << "" << "18.2" << "-";
    QTest::newRow("no signed build: the newest") << -1 << "rc" << "18.3" << "premium.inspector.prerelease.rc";
}

void TestDeviceInspector::currentBuildAndPrerelease()
{
    QFETCH(int, firstSigned);
    QFETCH(QString, flags);
    QFETCH(QString, version);
    QFETCH(QString, prerelease);
    InspectorRig rig;
    // For -1 the history is built as if from 0, and the loop below then removes the signature from
    // all builds.
    QList<IPSWFirmware> history =
        InspectorRig::builds(QStringLiteral("iPhone17,1"), 3, firstSigned < 0 ? 0 : firstSigned);
    if (firstSigned < 0) {
        for (IPSWFirmware& build : history)
            build.isSigned = false;
    }
    const IPSWDevice device = rig.seed(history);
    DeviceInspectorView* inspector = rig.makeInspector();
    inspector->setDevice(device);
    const IPSWFirmware current = *inspector->currentBuild();
    QCOMPARE(current.version, version);
    AppleDBBuild details;
    details.rc = flags.contains(u"rc");
    details.beta = flags.contains(u"beta");
    details.buildTrain = QStringLiteral("Crystal");
    // Details are filed under a key made from the current build, so they belong to 18.2 or 18.3
    // depending on the row. They arrive after the device was set, so the inspector has to refresh
    // its rows when the model changes.
    rig.model().setAppleDBBuilds({{FirmwareDetailRequests::appleDBKey(current), details}});
    QCOMPARE(inspector->infoRow(QStringLiteral("premium.inspector.latest_version"))->valueLabel()->text(), version);
    QCOMPARE(inspector->infoRow(QStringLiteral("premium.inspector.build_train"))->valueLabel()->text(),
             QStringLiteral("Crystal"));
    InspectorInfoRow* row = inspector->infoRow(QStringLiteral("premium.inspector.prerelease"));
    // The row is hidden, not dashed, when neither flag is set; its text is compared just in the
    // rows where it shows.
    QCOMPARE(row->isVisibleTo(inspector), prerelease != u"-");
    if (prerelease != u"-")
        QCOMPARE(row->valueLabel()->text(), prerelease);
    // The release date is the abbreviated date; the text as sent never shows.
    QVERIFY(!inspector->infoRow(QStringLiteral("premium.inspector.release"))->valueLabel()->text().contains(u'T'));
}

// A link appears for a web address with a host. A file URL, a script, a bare word and
// "http:relative", which has no host, give none. The row itself depends on whether there is any
// notes text, so "script and bare word" shows the row without a link.
void TestDeviceInspector::notesLinks_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("security");
    QTest::addColumn<bool>("releaseLink");
    QTest::addColumn<bool>("securityLink");
    QTest::addColumn<bool>("row");
    QTest::newRow("https and a local file")
        << "https://support.apple.com/en-us/100100" << "file:///etc/passwd" << true << false << true;
    QTest::newRow("script and bare word") << "javascript:alert(1)" << "notes" << false << false << true;
    QTest::newRow("http without host") << "http:relative" << "https://support.apple.com/120" << false << true << true;
    QTest::newRow("none") << "" << "" << false << false << false;
}

void TestDeviceInspector::notesLinks()
{
    QFETCH(QString, release);
    QFETCH(QString, security);
    QFETCH(bool, releaseLink);
    QFETCH(bool, securityLink);
    QFETCH(bool, row);
    InspectorRig rig;
    const IPSWDevice device = rig.seed(InspectorRig::builds(QStringLiteral("iPhone17,1"), 2));
    DeviceInspectorView* inspector = rig.makeInspector();
    inspector->setDevice(device);
    AppleDBBuild details;
    // An empty column leaves the field unset, so the "none" row tests missing notes and not blank
    // ones.
    if (!release.isEmpty())
        details.releaseNotes = release;
    if (!security.isEmpty())
        details.securityNotes = security;
    // currentBuild() has a value here because the seeded history holds two builds; the newer one,
    // 18.2, is signed and is the one the details are filed under.
    rig.model().setAppleDBBuilds({{FirmwareDetailRequests::appleDBKey(*inspector->currentBuild()), details}});
    QCOMPARE(inspector->notesRow()->isVisibleTo(inspector), row);
    QCOMPARE(inspector->releaseNotesLink()->isVisibleTo(inspector), releaseLink);
    QCOMPARE(inspector->securityNotesLink()->isVisibleTo(inspector), securityLink);
    if (releaseLink) {
        inspector->releaseNotesLink()->click();
        // The browser double must receive the address unchanged and just once.
        QCOMPARE(rig.browser.opened, QList<QUrl>{QUrl(release)});
    }
    // The filter is also asked directly, so the refusal of a file URL does not rest on the
    // visibility of a button alone.
    QCOMPARE(InspectorText::notesLink(QStringLiteral("file:///etc/passwd")), std::nullopt);
}

// Idle and failed offer none of these actions, written as "-". A queued download has the same
// actions as a running one, a paused one swaps pause for resume, and while verifying there is a
// note but no button, not even cancel.
void TestDeviceInspector::actionsFollowTheDownload_data()
{
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<QString>("shown"); // the visible actions
    QTest::newRow("idle") << DownloadState::idle() << "-";
    QTest::newRow("failed") << DownloadState::failed(QStringLiteral("lost")) << "-";
    QTest::newRow("downloading") << DownloadState::downloading(0.4) << "pause,cancel";
    QTest::newRow("queued") << DownloadState::queued() << "pause,cancel";
    QTest::newRow("paused") << DownloadState::paused() << "resume,cancel";
    QTest::newRow("completed") << DownloadState::completed(QUrl::fromLocalFile(QStringLiteral("/fw/a.ipsw")))
                               << "reveal";
    QTest::newRow("verifying") << DownloadState::verifying() << "verifying";
}

void TestDeviceInspector::actionsFollowTheDownload()
{
    QFETCH(DownloadState, state);
    QFETCH(QString, shown);
    InspectorRig rig;
    const IPSWDevice device = rig.seed(InspectorRig::builds(QStringLiteral("iPhone17,1"), 2));
    DeviceInspectorView* inspector = rig.makeInspector();
    inspector->setDevice(device);
    rig.setDownload(device, state);
    QStringList visible;
    // The order of this list fixes the order of the joined names, so the expected text has to
    // follow it: "pause,cancel" and never "cancel,pause".
    const QList<QPair<QString, QWidget*>> parts{{QStringLiteral("pause"), inspector->pauseButton()},
                                                {QStringLiteral("resume"), inspector->resumeButton()},
                                                {QStringLiteral("reveal"), inspector->revealButton()},
                                                {QStringLiteral("cancel"), inspector->cancelButton()},
                                                {QStringLiteral("verifying"), inspector->verifyingNote()}};
    for (const auto& [name, widget] : parts) {
        if (widget->isVisibleTo(inspector))
            visible.append(name);
    }
    QCOMPARE(visible.isEmpty() ? QStringLiteral("-") : visible.join(u','), shown);
    // The task holds a file URL, while the revealer must get a plain local path. The file need not
    // exist, since the double just notes the path.
    if (shown == u"reveal") {
        inspector->revealButton()->click();
        QCOMPARE(rig.revealer.revealed, QStringList{QStringLiteral("/fw/a.ipsw")});
    }
}

void TestDeviceInspector::cancelAsksOnlyWhileConfirmationsAreOn()
{
    InspectorRig rig;
    const IPSWDevice device = rig.seed(InspectorRig::builds(QStringLiteral("iPhone17,1"), 2));
    DeviceInspectorView* inspector = rig.makeInspector();
    inspector->setDevice(device);
    rig.setDownload(device, DownloadState::downloading(0.5));
    // The recorded call carries the action, the identifier, the device's name and a last word, all
    // of which have to match exactly.
    const QString cancelled = QStringLiteral("cancel iPhone17,1 iPhone 16 Pro persist");

    rig.settings().setConfirmDestructiveActions(false);
    inspector->cancelButton()->click();
    // With confirmations off the click reaches the families double at once and no question is left
    // open.
    QCOMPARE(rig.harness.families->calls.filter(u"cancel"), QStringList{cancelled});
    QCOMPARE(inspector->cancelConfirmation(), nullptr);

    rig.settings().setConfirmDestructiveActions(true);
    inspector->cancelButton()->click();
    QMessageBox* confirmation = inspector->cancelConfirmation();
    QVERIFY(confirmation);
    // The log still holds the single call from the first part: opening the question must not
    // cancel anything, and neither may answering it with Cancel.
    QCOMPARE(rig.harness.families->calls.filter(u"cancel").size(), 1);
    confirmation->button(QMessageBox::Cancel)->click();
    QCOMPARE(rig.harness.families->calls.filter(u"cancel").size(), 1);
    inspector->cancelButton()->click();
    // Polling lets events run between tries, so the test does not depend on the second question
    // opening within the click itself.
    QTRY_VERIFY(inspector->cancelConfirmation());
    QAbstractButton* destroy = nullptr;
    // The button is found by its role, not its text, so the test also checks that the confirming
    // button is marked as destructive.
    for (QAbstractButton* button : inspector->cancelConfirmation()->buttons()) {
        if (inspector->cancelConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole)
            destroy = button;
    }
    QVERIFY(destroy);
    destroy->click();
    // Two equal entries: one from the click without a question, one from the confirmed click. The
    // declined question in between added none.
    QCOMPARE(rig.harness.families->calls.filter(u"cancel"), (QStringList{cancelled, cancelled}));
}

void TestDeviceInspector::copyAndSelection()
{
    InspectorRig rig;
    const IPSWDevice device = rig.seed(InspectorRig::builds(QStringLiteral("iPhone17,1"), 2));
    DeviceInspectorView* inspector = rig.makeInspector();
    inspector->setDevice(device);
    QCOMPARE(inspector->nameLabel()->text(), QStringLiteral("iPhone 16 Pro"));
    inspector->copyButton()->click();
    // The identifier is copied, not the name shown in the label above it.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("iPhone17,1"));
    QVERIFY(!inspector->selectionToggle()->isChecked());
    // The selection is tested in both directions. A change in the model must check the toggle, and
    // a click on the checked toggle must take the device out of the model's selection again.
    rig.model().setSelectedDeviceIDs({device.identifier});
    QVERIFY(inspector->selectionToggle()->isChecked());
    inspector->selectionToggle()->click();
    QVERIFY(!rig.model().selectedDeviceIDs().contains(device.identifier));
}

// At most 40 builds get a row. With 40 there is no message, and with 41 there are 40 rows and a
// message counting the 1 left out. For a partial history the loading message takes the place of
// the partial one while a fetch runs, so the two never stand together.
void TestDeviceInspector::historyRows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<bool>("fetching");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("40 builds") << 40 << false << false << 40 << QStringList{};
    QTest::newRow("41 builds") << 41 << false << false << 40 << QStringList{"premium.inspector.history.more 1"};
    QTest::newRow("partial") << 3 << true << false << 3 << QStringList{"catalog.download.partial_builds"};
    QTest::newRow("partial, fetching") << 3 << true << true << 3 << QStringList{"catalog.download.loading_builds"};
    QTest::newRow("empty") << 0 << false << false << 0 << QStringList{"catalog.download.no_builds"};
}

void TestDeviceInspector::historyRows()
{
    QFETCH(int, count);
    QFETCH(bool, partial);
    QFETCH(bool, fetching);
    QFETCH(int, rows);
    QFETCH(QStringList, messages);
    InspectorRig rig;
    const IPSWDevice device = rig.seed(InspectorRig::builds(QStringLiteral("iPhone17,1"), count),
                                       partial ? FirmwareCatalog::Source::bulk : FirmwareCatalog::Source::device);
    // seed() leaves out an empty device history, and a missing entry would mean that it was never
    // fetched. The entry is added by hand so that the section can say there are no builds.
    if (count == 0 && !partial) {
        // The history was fetched and came back empty: nothing to wait for.
        FirmwareCatalog::Entries entries{
            {device.identifier, FirmwareCatalog::Entry{{}, Date::now(), FirmwareCatalog::Source::device}}};
        rig.model().setFirmwareCatalog(FirmwareCatalog(entries));
    }
    DeviceInspectorView* inspector = rig.makeInspector();
    inspector->setDevice(device);
    // The "partial" row depends on the inspector staying hidden. Once shown, it would start a
    // request that never ends on the still clock, and the message would be the loading one.
    if (fetching)
        inspector->show(); // the history request starts on show
    // Message rows are not part of this count, which is why 41 builds give 40 here and the message
    // is compared apart.
    QCOMPARE(inspector->historySection()->buildRowCount(), rows);
    QCOMPARE(inspector->historySection()->messageTexts(), messages);
}

void TestDeviceInspector::betasFollowTheSetting()
{
    InspectorRig rig(false);
    const IPSWDevice device = rig.seed(InspectorRig::builds(QStringLiteral("iPhone17,1"), 2));
    DeviceInspectorView* inspector = rig.makeInspector();
    inspector->setDevice(device);
    inspector->show();
    // With the setting off the section does not exist at all, and the inspector, although shown,
    // has asked for no betas.
    QCOMPARE(inspector->betasSection(), nullptr);
    QVERIFY(rig.betaRequests.isEmpty());

    // The setting changes under an inspector that is already shown, which must then build the
    // section and ask once for this device, without a new setDevice or show.
    rig.settings().setShowBetaFirmware(true);
    QVERIFY(inspector->betasSection());
    QCOMPARE(rig.betaRequests, QStringList{device.identifier});
    // Two builds come as 18.2 signed and 18.1 unsigned; the next line unsigns the first, so
    // neither beta is signed. Both still get a download button, and the click queues the first
    // one, build 22A102.
    QList<IPSWFirmware> betas = InspectorRig::builds(device.identifier, 2);
    betas[0].isSigned = false;
    rig.model().setBetaFirmwares({{device.identifier, betas}});
    QCOMPARE(inspector->betasSection()->downloadButtons().size(), 2);
    inspector->betasSection()->downloadButtons().first()->click();
    QCOMPARE(rig.harness.families->calls.filter(u"enqueue"),
             QStringList{QStringLiteral("enqueue iPhone17,1 iPhone 16 Pro ") + betas.first().buildid});
}

// The row names double as the names passed to the renderer. 41 builds bring out both the full 40
// rows and the message about the rest, so that row needs the tallest picture; the widget without a
// device needs the shortest.
void TestDeviceInspector::gallery_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<int>("builds");
    QTest::addColumn<QSize>("size");
    QTest::newRow("inspector") << false << 41 << QSize(300, 3500);
    QTest::newRow("inspector-short-history") << false << 3 << QSize(300, 1500);
    QTest::newRow("inspector-empty") << true << 0 << QSize(300, 700);
}

void TestDeviceInspector::gallery()
{
    QFETCH(bool, empty);
    QFETCH(int, builds);
    QFETCH(QSize, size);
    // Each look gets a rig of its own. The lambdas inside a rig hold its address, and a std::list
    // never moves its elements as it grows, whereas a vector could. Declared outside the call, the
    // rigs also live until all looks have been rendered.
    std::list<InspectorRig> rigs;
    VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
        QString::fromLatin1(QTest::currentDataTag()), size, [&](const WindowHarness::Look&) -> QWidget* {
            InspectorRig& rig = rigs.emplace_back(true);
            // Signing from 1 leaves the newest build unsigned, so the picture shows a current
            // build that is not the top row of the history: 18.40 of 41, or 18.2 of 3.
            QList<IPSWFirmware> history = InspectorRig::builds(QStringLiteral("iPhone17,1"), builds, 1);
            const IPSWDevice device = rig.seed(history);
            QList<IPSWFirmware> betas = InspectorRig::builds(device.identifier, 3);
            for (IPSWFirmware& beta : betas)
                beta.version += QStringLiteral(" beta");
            betas[1].isSigned = false;
            rig.model().setBetaFirmwares({{device.identifier, betas}});
            AppleDBBuild details;
            details.buildTrain = QStringLiteral("Crystal");
            details.rc = true;
            details.releaseNotes = QStringLiteral("https://support.apple.com/100100");
            details.securityNotes = QStringLiteral("https://support.apple.com/100101");
            // A paused download brings the resume and cancel buttons into the picture.
            rig.setDownload(device, DownloadState::paused());
            DeviceInspectorView::Inputs inputs(rig.model(), rig.settings(), rig.revealer, rig.browser);
            // This inspector is handed to the renderer and is not kept in the rig, so
            // makeInspector, whose result the rig owns, cannot be used here.
            auto* inspector = new DeviceInspectorView(std::move(inputs));
            // The AppleDB key needs the current build, which exists only after setDevice and with
            // a history that is not empty. The empty row has neither, so it skips both steps and
            // the empty state is rendered.
            if (!empty) {
                inspector->setDevice(device);
                rig.model().setAppleDBBuilds(
                    {{FirmwareDetailRequests::appleDBKey(*inspector->currentBuild()), details}});
            }
            return inspector;
        }));
}

VELTRANE_TEST_MAIN(TestDeviceInspector)
#include "tst_deviceinspector.moc"
