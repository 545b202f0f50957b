/*
 * Drives a ConnectedDeviceHub from outside through HubHarness, which surrounds it with a fake USB
 * source, a shell script acting as cfgutil, a manual clock and recording doubles. A test writes
 * the script's answers, sets the host and settings, attaches the hub, then plugs devices or
 * requests refreshes and advances the clock. What it checks is the hub's sessions, problems,
 * arrival banner and selection, and which processes were started. Hub time moves only when a test
 * advances it, while script processes run in real time and have to be waited for.
 */
#include "Devices/ConfiguratorLocator.h"
#include "Devices/ConnectedDeviceHub.h"
#include "Devices/ConnectedDeviceMode.h"
#include "Devices/SignatureCache.h"
#include "Devices/USBDeviceMonitor.h"
#include "Platform/AppActivity.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/LiveCodeSignatureVerifier.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Support/Async/ManualClock.h"
#include "Support/Doubles/FixedApplicationRegistry.h"
#include "Support/Doubles/InMemorySecretStore.h"
#include "Support/Doubles/InertSchedulingOperations.h"
#include "Support/Doubles/RecordingLocalNotifier.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using Sessions = QList<ConnectedDeviceSession>;

namespace {

// USB product IDs of the three modes.
constexpr int normalProduct = 0x12A8;
constexpr int recoveryProduct = 0x1281;
constexpr int dfuProduct = 0x1227;

// The listing's spelling of each test device's ECID and its canonical form.
const QString ecidA = QStringLiteral("0x1A75D23A2B803A");
// Canonical here means "0x" and upper-case digits without leading zeros. Session ids are compared
// with these texts directly, however the USB serial or the listing spelled them.
const QString ecidB = QStringLiteral("0xB0B");
const QString ecidC = QStringLiteral("0xC0C");

// Stands in for the USB bus. The devices in `attached` are handed over once, when start() is
// called, so set them before attaching the hub; later changes go through the stored handlers.
class FakeUsbDeviceSource final : public UsbDeviceSource
{
public:
    QList<RawUsbDevice> attached;
    // Lets a test prove that monitoring did not begin at all, which an empty session list alone
    // would not show.
    int startCalls = 0;
    Handlers handlers;

    // Keeps the handlers for plug() and unplug() in the harness, which therefore work only after
    // the hub has started the monitor.
    std::optional<QList<RawUsbDevice>> start(Handlers newHandlers) override
    {
        ++startCalls;
        handlers = std::move(newHandlers);
        return attached;
    }
};

// Decides whether the app counts as being in front. It sends no signal on a change, so a test sets
// it before the arrival it is meant to affect.
class SettableActivity final : public AppActivity
{
public:
    bool active = true;
    bool isActive() const override { return active; }
};

// The hub's view of the rest of the app. The getters return what the test set, and the remaining
// calls do nothing, so no download or install can start from here.
class FakeHost final : public DeviceHubHost
{
public:
    QList<IPSWDevice> catalogue;
    bool installing = false;
    // Returned as the ECID being installed, in whatever spelling the test picks, separately from
    // the `installing` flag.
    std::optional<QString> restoringECID;
    bool unattended = false;

    QList<IPSWDevice> devices() const override { return catalogue; }
    bool isInstalling() const override { return installing; }
    std::optional<QString> installingECID() const override { return restoringECID; }
    bool isRunningUnattended() const override { return unattended; }
    void setFirmwareDidDownload(FirmwareDidDownload) override {}
    void enqueueDownload(IPSWDevice, std::optional<IPSWFirmware>) override {}
    void startInstall(const PendingInstallRequest&) override {}
    void appendActivity(ActivityLogKind, const std::optional<QString>&, const QString&, const QString&) override {}
};

// A USB device whose serial string carries `ecid` as the hardware writes it (zero-padded,
// no prefix), so it matches the listing's "0x…" spelling only in normalised form.
RawUsbDevice usbDevice(quint64 registryID, const QString& ecid, int productID = normalProduct,
                       const QString& productName = QStringLiteral("iPhone"))
{
    RawUsbDevice raw;
    raw.registryID = registryID;
    raw.vendorID = 0x05AC;
    raw.productID = productID;
    raw.productName = productName;
    // Drops the two characters "0x", then pads to 16 digits: "0xB0B" becomes "0000000000000b0b".
    // The argument must therefore carry the prefix.
    const QString hex = ecid.mid(2).toLower().rightJustified(16, u'0');
    raw.serialNumber = QStringLiteral("CPID:8120 ECID:%1").arg(hex);
    // Derived from the registry ID so that two devices in one test do not share a location.
    raw.locationID = 0x01100000 + registryID;
    return raw;
}

// Builds a listing with one entry per ECID. The name is left empty and the model is fixed, so a
// name in a session must come from a detail read, while the model can come from the listing.
QByteArray listJSON(const QStringList& ecids, const QString& bootedState = {})
{
    QStringList entries;
    for (const QString& ecid : ecids) {
        QString entry = QStringLiteral(R"({"ECID":"%1","UDID":"u-%1","name":"","deviceType":"iPhone15,2")").arg(ecid);
        // Null and empty differ on purpose: a null text leaves the key out, an empty one writes it
        // with an empty value. The detailGate rows use both.
        if (!bootedState.isNull())
            entry += QStringLiteral(R"(,"bootedState":"%1")").arg(bootedState);
        // The entry was left open above so that bootedState could still be added; this closes it.
        entries << entry + u'}';
    }
    return QStringLiteral(R"({"Command":"list","Type":"CommandOutput","Output":{"devices":[%1]}})")
        .arg(entries.join(u','))
        .toUtf8();
}

// A detail answer keyed by ECID. It has no device type, so a session's model still has to come
// from the listing. Both texts are filled in by one arg() call, so a "%1" inside a name would not
// be replaced.
QByteArray detailJSON(const QString& ecid, const QString& name)
{
    return QStringLiteral(R"({"Command":"get","Type":"CommandOutput","Devices":["%1"],
        "Output":{"%1":{"ECID":"%1","name":"%2","firmwareVersion":"17.4.1","bootedState":"Booted"}}})")
        .arg(ecid, name)
        .toUtf8();
}

} // namespace

// Everything a hub is built from, with one manual clock behind both of its clocks, and a
// fake cfgutil that answers from files the test writes: "list.out" and "list.err" for the
// listing, "get-<ECID>.out" and "get-<ECID>.err" (and an exit status of 1 without an
// ".out") for a detail read. While a file "hold" exists the listing waits; a listing that
// is stopped leaves a file "stopped".
struct HubHarness
{
    explicit HubHarness(bool withTool = true)
    {
        // The script picks its branch by argument position, so it depends on the order of the
        // hub's arguments: "list" is the fifth for a listing; for a detail read the ECID is the
        // sixth and "get" the seventh. A change to that order needs a change here. The folder is
        // quoted for the shell because its path is pasted into the script.
        tool.setScript(QByteArray("dir=") + FakeTool::shellQuote(data.path()) + R"(
if [ "$5" = list ]; then
  trap 'touch "$dir/stopped"; exit 143' TERM
  while [ -e "$dir/hold" ]; do sleep 0.02; done
  cat "$dir/list.out" 2>/dev/null; cat "$dir/list.err" >&2 2>/dev/null; exit 0
fi
if [ "$7" = get ]; then
  cat "$dir/get-$6.err" >&2 2>/dev/null
  cat "$dir/get-$6.out" 2>/dev/null || exit 1
fi
)");
        // The fake tool is passed as the pinned path, which the locator uses without asking the
        // signature verifier. Without it the hub has no tool to run and works from USB alone.
        auto locator = std::make_shared<ConfiguratorLocator>(
            std::make_shared<FixedApplicationRegistry>(), std::make_shared<LiveCodeSignatureVerifier>(),
            std::make_shared<SignatureCache>(), withTool ? std::optional<QString>(tool.path()) : std::nullopt);
        auto sourceOwned = std::make_unique<FakeUsbDeviceSource>();
        // Keeps a plain pointer before ownership moves to the monitor and with it to the hub, so
        // `source` must not be used once the hub is gone.
        source = sourceOwned.get();
        // Made before the hub, which is handed the settings object itself. Tests change it through
        // `settings` and the hub sees the change.
        settings = std::make_unique<AppSettings>(AppSettings::Dependencies{
            defaults, std::make_shared<InMemorySecretStore>(), gate, std::make_shared<InertSchedulingOperations>(), 4,
            false, DestinationCheckProbing::live(), [] { return QDateTime::currentDateTime(); }});
        // Timers and timestamps come from the same manual clock; the date is 1000 seconds plus the
        // time elapsed. The lambda copies the shared pointer so that it does not depend on the
        // harness object.
        hub = std::make_unique<ConnectedDeviceHub>(ConnectedDeviceHub::Dependencies{
            locator, std::make_unique<USBDeviceMonitor>(std::move(sourceOwned)), clock,
            [clock = clock] { return Date{1000.0 + std::chrono::duration<double>(clock->now()).count()}; }, *settings,
            notifier, activity});
    }

    // A listing that still waits for "hold" would go on looping, so the file is removed before the
    // hub is destroyed.
    ~HubHarness()
    {
        QFile::remove(data.filePath(QStringLiteral("hold")));
        hub.reset();
    }

    // Replaces earlier contents, and empty bytes still create the file: that is how "hold" is set
    // and how an old error text is emptied. The file is closed on return, so a script started
    // afterwards reads it whole.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(data.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void remove(const QString& name) const { QFile::remove(data.filePath(name)); }

    // Runs the event loop's pending turns: a spawned pass that starts no process ends here.
    static void pump()
    {
        // One turn may post the next, so a single round could stop halfway through a pass.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Advances the clock, lets what that started run, and waits for a running pass to end.
    void advance(std::chrono::milliseconds by)
    {
        // The clock fires what is due, the first pump lets it start, the wait gives the script
        // real time to finish, and the last pump delivers what the pass posted at its end. Do not
        // use this while "hold" exists: the pass cannot end and the wait would fail.
        clock->advance(by);
        pump();
        QTRY_VERIFY(!hub->isRefreshing());
        pump();
    }
    // Reports the device at once, but the hub merges it into its sessions after a delay. The tests
    // advance by 700 ms before they look.
    void plug(const RawUsbDevice& device) { source->handlers.arrived({device}); }
    void unplug(quint64 registryID) { source->handlers.left({registryID}); }

    // Must use the same formula as the date function given to the hub, since tests compare
    // timestamps for equality.
    Date nowDate() const { return Date{1000.0 + std::chrono::duration<double>(clock->now()).count()}; }
    // Returns a copy of the session as it is now, or no value once the hub has dropped it. Call it
    // again after advancing the clock.
    std::optional<ConnectedDeviceSession> session(const QString& id) const
    {
        for (const ConnectedDeviceSession& session : hub->sessions()) {
            if (session.id == id)
                return session;
        }
        return std::nullopt;
    }
    QList<QStringList> runs() const { return tool.invocations(); }

    // Order matters from here on. These members are set up before the constructor's body uses
    // them, `panels` must precede the gate built from it, and the hub comes last so that it is
    // destroyed before the host, settings and clock it works with.
    QTemporaryDir data;
    FakeTool tool{QStringLiteral("cfgutil")};
    std::shared_ptr<Async::ManualClock> clock = std::make_shared<Async::ManualClock>();
    InMemoryUserDefaults defaults;
    ScriptedModalPanelRunner panels;
    WorkspaceLoadGate gate{panels};
    std::unique_ptr<AppSettings> settings;
    std::shared_ptr<RecordingLocalNotifier> notifier = std::make_shared<RecordingLocalNotifier>();
    std::shared_ptr<SettableActivity> activity = std::make_shared<SettableActivity>();
    FakeHost host;
    FakeUsbDeviceSource* source = nullptr;
    std::unique_ptr<ConnectedDeviceHub> hub;
};

// Qt Test runs the private slots in the order they are declared and feeds a test from the slot of
// the same name ending in "_data". Each test builds its own harness, so no state passes from one
// to the next.
class tst_ConnectedDeviceHub : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Refresh pipeline.
    void burstOfRequestsCostsOnePass();
    void requestsDuringAPassFoldIntoOneMore();
    void noAppleDeviceStartsNoProcess();
    void withoutATrustedToolSessionsComeFromUSB();
    void installRunningStartsNoProcess();
    void unattendedAttachStartsNoMonitor();
    void destroyingTheHubStopsItsCfgutil();

    // Retention of departed devices.
    void departedDeviceIsDroppedAtItsMark();
    void deviceBeingRestoredIsKept();

    // Detail reads.
    void detailGate_data();
    void detailGate();
    void detailProblems_data();
    void detailProblems();
    void laterDetailReadClearsTheProblem();
    void lockedDeviceSaysWhyBesideWhatItRead_data();
    void lockedDeviceSaysWhyBesideWhatItRead();
    void detailAnswerIsMatchedByNormalisedECID();
    void answerWithoutTheAskedDeviceTakesNothing_data();
    void answerWithoutTheAskedDeviceTakesNothing();
    void listErrorSetsRefreshProblemUntilNextSuccess();

    // Arrivals.
    void bannerHidesAfterItsLifetime();
    void secondArrivalRestartsTheCountdown();
    void returnWithinRetentionIsNotAnArrival_data();
    void returnWithinRetentionIsNotAnArrival();
    void twoArrivalsInOneMergeAnnounceTheLast();
    void settingNoneDoesNothing();
    void openWorkspaceWhileActive();
    void backgroundNotification_data();
    void backgroundNotification();
    void nothingIsAnnouncedWhileInstalling();
    void unpluggedBannerDeviceHidesTheBanner();
    void openAndDismissArrival();

    // Selection and names.
    void selectionFallsBackToTheFirstSession();
    void displayName_data();
    void displayName();
};

// MARK: - Refresh pipeline

void tst_ConnectedDeviceHub::burstOfRequestsCostsOnePass()
{
    HubHarness h;
    h.source->attached = {usbDevice(1, ecidA)};
    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".out"), detailJSON(ecidA, QStringLiteral("Anna")));
    h.hub->attach(&h.host);
    // Attaching requests a first pass by itself, due after 200 ms. It lists devices but reads no
    // details, hence a single run although a detail answer is ready.
    h.advance(200ms);
    QCOMPARE(h.runs().size(), 1);
    // Forgets that first run, so the counts below belong to the burst alone.
    h.tool.clearInvocations();

    // Each request restarts the wait. They come at 0, 100 and 200 ms with a delay of 700 ms, so
    // the pass is due at 900 ms: nothing may run at 899 ms, and the last millisecond starts it.
    h.hub->scheduleRefresh(false, 700ms);
    h.clock->advance(100ms);
    // The one request that asks for details sits in the middle, so the test also shows that a
    // later request without them does not cancel the wish.
    h.hub->scheduleRefresh(true, 700ms);
    h.clock->advance(100ms);
    h.hub->scheduleRefresh(false, 700ms);
    h.clock->advance(699ms);
    h.pump();
    QVERIFY(!h.hub->isRefreshing());
    QCOMPARE(h.runs().size(), 0);

    h.clock->advance(1ms);
    h.pump();
    QVERIFY(h.hub->isRefreshing());
    QTRY_VERIFY(!h.hub->isRefreshing());
    h.pump();

    const QList<QStringList> runs = h.runs();
    // One listing and one detail read, in that order, because the detail read needs an ECID from
    // the listing.
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.at(0), ConnectedDeviceHub::listArguments);
    // Written out in full instead of calling detailArguments(), so that a change to the command
    // line is noticed here. Other tests compare with the function.
    const QStringList expectedGet = {"--format",
                                     "JSON",
                                     "--timeout",
                                     "2",
                                     "--ecid",
                                     ecidA,
                                     "get",
                                     "ECID",
                                     "deviceType",
                                     "deviceClass",
                                     "name",
                                     "firmwareVersion",
                                     "buildVersion",
                                     "serialNumber",
                                     "UDID",
                                     "bootedState",
                                     "batteryCurrentCapacity",
                                     "batteryIsCharging",
                                     "totalDiskCapacity",
                                     "totalSpaceAvailable",
                                     "isPaired",
                                     "isSupervised",
                                     "activationState",
                                     "passcodeProtected",
                                     "backupWillBeEncrypted"};
    QCOMPARE(runs.at(1), expectedGet);
    QCOMPARE(h.hub->sessions().size(), 1);
    QCOMPARE(h.hub->sessions().first().name, QStringLiteral("Anna"));
    // Equality holds because the manual clock stands still while the script runs.
    QCOMPARE(h.hub->sessions().first().detailsUpdatedAt, std::optional<Date>(h.nowDate()));
}

void tst_ConnectedDeviceHub::requestsDuringAPassFoldIntoOneMore()
{
    HubHarness h;
    h.source->attached = {usbDevice(1, ecidA)};
    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    // Makes the listing wait, so that the requests below are certain to arrive in the middle of a
    // pass.
    h.write(QStringLiteral("hold"), {});
    h.hub->attach(&h.host);
    // The clock is moved directly here, since the harness's advance() would wait for the held pass
    // to end.
    h.clock->advance(200ms);
    h.pump();
    QVERIFY(h.hub->isRefreshing());
    // Starting a process takes real time, so the first run is waited for before more requests are
    // made.
    QTRY_COMPARE(h.runs().size(), 1);

    h.hub->scheduleRefresh(false, 0ms);
    h.hub->scheduleRefresh(true, 100ms);
    // Both requests fall due while the listing is still held. They have to be remembered, not run
    // beside the pass in progress.
    h.clock->advance(100ms);
    h.pump();
    h.remove(QStringLiteral("hold"));

    // Exactly one more pass, and it reads details because one of the folded requests
    // asked for them (the fake has no detail answer, so the read fails; it is still run).
    QTRY_COMPARE(h.runs().size(), 3);
    QTRY_VERIFY(!h.hub->isRefreshing());
    // Goes well past both delays to show that no further pass is waiting.
    h.clock->advance(10s);
    h.pump();
    QVERIFY(!h.hub->isRefreshing());
    const QList<QStringList> runs = h.runs();
    QCOMPARE(runs.size(), 3);
    QCOMPARE(runs.at(0), ConnectedDeviceHub::listArguments);
    QCOMPARE(runs.at(1), ConnectedDeviceHub::listArguments);
    QCOMPARE(runs.at(2), ConnectedDeviceHub::detailArguments(ecidA));
}

void tst_ConnectedDeviceHub::noAppleDeviceStartsNoProcess()
{
    HubHarness h;
    // The script would report a device if it were asked, so the empty session list below shows
    // that the tool was not consulted.
    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    h.hub->attach(&h.host);
    h.advance(200ms);
    h.hub->scheduleRefresh(true, 0ms);
    // Advancing by zero is still needed: a request without delay runs when the clock and the event
    // loop get their turn.
    h.advance(0ms);
    QCOMPARE(h.runs().size(), 0);
    QVERIFY(h.hub->sessions().isEmpty());
}

void tst_ConnectedDeviceHub::withoutATrustedToolSessionsComeFromUSB()
{
    HubHarness h(false);
    // The session is built from the USB data alone: the padded serial number gives the canonical
    // id, the product ID gives the mode and the CPID part of the serial number gives the chip ID.
    h.source->attached = {usbDevice(1, ecidA, dfuProduct, QStringLiteral("Apple Mobile Device (DFU Mode)"))};
    h.hub->attach(&h.host);
    h.advance(200ms);
    QCOMPARE(h.runs().size(), 0);
    QCOMPARE(h.hub->configurator(), ConfiguratorStatus::notInstalled());
    QCOMPARE(h.hub->sessions().size(), 1);
    const ConnectedDeviceSession session = h.hub->sessions().first();
    QCOMPARE(session.id, ecidA);
    QCOMPARE(session.mode, ConnectedDeviceMode::dfu);
    QCOMPARE(session.chipID, std::optional<QString>(QStringLiteral("8120")));
}

void tst_ConnectedDeviceHub::installRunningStartsNoProcess()
{
    HubHarness h;
    // Starting cfgutil is held back during an install, but the USB device must still appear as a
    // session.
    h.host.installing = true;
    h.source->attached = {usbDevice(1, ecidA)};
    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    h.hub->attach(&h.host);
    h.advance(200ms);
    QCOMPARE(h.runs().size(), 0);
    QCOMPARE(h.hub->sessions().size(), 1);
}

void tst_ConnectedDeviceHub::unattendedAttachStartsNoMonitor()
{
    HubHarness h;
    // Set before attaching, because that is when the hub decides whether to start its monitor.
    h.host.unattended = true;
    h.source->attached = {usbDevice(1, ecidA)};
    h.hub->attach(&h.host);
    // Well past the 200 ms after which the first pass would have run.
    h.advance(1s);
    QCOMPARE(h.source->startCalls, 0);
    QVERIFY(h.hub->sessions().isEmpty());
    QCOMPARE(h.runs().size(), 0);
}

void tst_ConnectedDeviceHub::destroyingTheHubStopsItsCfgutil()
{
    HubHarness h;
    h.source->attached = {usbDevice(1, ecidA)};
    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    // Keeps the listing alive, so there is still a process to stop when the hub goes away.
    h.write(QStringLiteral("hold"), {});
    h.hub->attach(&h.host);
    h.clock->advance(200ms);
    h.pump();
    // The tool must have been started before the hub is destroyed; otherwise the test would prove
    // nothing about stopping it.
    QTRY_COMPARE(h.runs().size(), 1);

    h.hub.reset();
    // The script's TERM trap writes this file. The shell runs the trap once its current short
    // sleep is over, so the file can take a moment to appear.
    QTRY_VERIFY(QFile::exists(h.data.filePath(QStringLiteral("stopped"))));
    // The pass ends once the tool is gone, without touching the destroyed hub.
    HubHarness::pump();
}

// MARK: - Retention

void tst_ConnectedDeviceHub::departedDeviceIsDroppedAtItsMark()
{
    // Without a tool no process runs, so the timing here depends on the manual clock alone.
    HubHarness h(false);
    h.source->attached = {usbDevice(1, ecidA), usbDevice(2, ecidB)};
    h.hub->attach(&h.host);
    h.advance(200ms);
    QCOMPARE(h.hub->sessions().size(), 2);
    // Selects the device that is about to leave, so that dropping it has to move the selection.
    h.hub->setSelectedSessionID(ecidB);

    h.unplug(2);
    h.advance(700ms); // the merge at t0
    const Date t0 = h.nowDate();
    // The time of departure is the time of the merge, not of the unplugging 700 ms earlier, and
    // retention counts from there.
    QCOMPARE(h.session(ecidB)->detachedAt, std::optional<Date>(t0));
    QVERIFY(h.session(ecidB)->usbRegistryIDs.isEmpty());

    // The device is kept for 25 seconds: still listed at 24, gone at 25.
    h.advance(24s);
    QVERIFY(h.session(ecidB));
    // No request at all: the hub's own timer drops it at the mark.
    h.advance(1s);
    QVERIFY(!h.session(ecidB));
    QCOMPARE(h.hub->selectedSessionID(), std::optional<QString>(ecidA));

    // The last device leaves the same way, and the selection then has nothing to fall back to.
    h.unplug(1);
    h.advance(700ms);
    h.advance(25s);
    QVERIFY(h.hub->sessions().isEmpty());
    QCOMPARE(h.hub->selectedSessionID(), std::nullopt);
}

void tst_ConnectedDeviceHub::deviceBeingRestoredIsKept()
{
    HubHarness h(false);
    h.source->attached = {usbDevice(1, ecidA)};
    h.hub->attach(&h.host);
    h.advance(200ms);
    // The host's spelling differs from the session's; both name one device.
    h.host.restoringECID = QStringLiteral("001a75d23a2b803a");
    h.unplug(1);
    h.advance(700ms);
    // Longer than the 25 seconds a departed device is normally kept.
    h.advance(30s);
    // The device has to survive a full refresh too, not just the timer that drops departed
    // devices.
    h.hub->scheduleRefresh(false, 0ms);
    h.advance(0ms);
    QVERIFY(h.session(ecidA));
    QVERIFY(h.session(ecidA)->detachedAt);

    // Its time ran out long ago, so the next pass drops it at once instead of starting a new 25
    // seconds.
    h.host.restoringECID.reset();
    h.hub->scheduleRefresh(false, 0ms);
    h.advance(0ms);
    QVERIFY(!h.session(ecidA));
}

// MARK: - Details

void tst_ConnectedDeviceHub::detailGate_data()
{
    QTest::addColumn<int>("productID");
    QTest::addColumn<QString>("ecidOnUSB"); // the listed device's, or another one's
    QTest::addColumn<QString>("bootedState");
    QTest::addColumn<bool>("read");

    // While the listed device is also on USB, its USB mode decides: details are read in normal
    // mode and not in DFU or recovery.
    QTest::newRow("normal on USB, no bootedState") << normalProduct << ecidA << QString() << true;
    QTest::newRow("DFU on USB, no bootedState") << dfuProduct << ecidA << QString() << false;
    QTest::newRow("recovery on USB, no bootedState") << recoveryProduct << ecidA << QString() << false;
    QTest::newRow("normal on USB, empty bootedState") << normalProduct << ecidA << QString("") << true;
    // Another device's ECID is on USB here, since the hub runs no listing without an Apple device
    // attached. The listed device is then judged by bootedState alone.
    QTest::newRow("not on USB, bootedState Recovery") << normalProduct << ecidB << QString("Recovery") << false;
    // A blank bootedState counts as empty, and like an unrecognised one it does not prevent the
    // read. Only a state known to be unsuitable does.
    QTest::newRow("not on USB, empty bootedState") << normalProduct << ecidB << QString("  ") << true;
    QTest::newRow("not on USB, unrecognised bootedState") << normalProduct << ecidB << QString("Odd") << true;
}

void tst_ConnectedDeviceHub::detailGate()
{
    QFETCH(int, productID);
    QFETCH(QString, ecidOnUSB);
    QFETCH(QString, bootedState);
    QFETCH(bool, read);

    HubHarness h;
    h.source->attached = {usbDevice(1, ecidOnUSB, productID)};
    h.write(QStringLiteral("list.out"), listJSON({ecidA}, bootedState));
    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".out"), detailJSON(ecidA, QStringLiteral("Anna")));
    h.hub->attach(&h.host);
    // Asked for right after attaching, this replaces the wait of 200 ms, so advancing by zero runs
    // one pass that includes details.
    h.hub->scheduleRefresh(true, 0ms);
    h.advance(0ms);

    QList<QStringList> gets;
    // The listing runs in each row, so only the detail reads are counted.
    for (const QStringList& run : h.runs()) {
        if (run.contains(QStringLiteral("get")))
            gets << run;
    }
    QCOMPARE(gets.size(), read ? 1 : 0);
}

void tst_ConnectedDeviceHub::detailProblems_data()
{
    QTest::addColumn<QByteArray>("standardOutput");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<QString>("problem");

    // A null standard output means that no ".out" file is written, which makes the script exit
    // with status 1. The other rows exit with 0.
    QTest::newRow("nothing printed") << QByteArray() << QByteArray() << "devices.details.unavailable";
    QTest::newRow("white space only") << QByteArray(" \n") << QByteArray("\n") << "devices.details.unavailable";
    // Standard error is preferred and trimmed, even when standard output holds text too.
    QTest::newRow("standard error wins") << QByteArray("ignored") << QByteArray("cfgutil: error: timed out\n")
                                         << "cfgutil: error: timed out";
    // Unstructured text is kept whole, with its inner line break; just the ends are trimmed.
    QTest::newRow("standard output only")
        << QByteArray("first\nNo such device\n") << QByteArray() << "first\nNo such device";
    // Four errors shrink to one sentence: the repeated message is shown once, while the missing
    // value and the entry with an empty message are left out.
    QTest::newRow("a locked device answers only errors")
        << QByteArray(R"({"Command":"get","Type":"CommandOutput","Devices":["0x1A75D23A2B803A"],"Output":{"Errors":{
               "0x1A75D23A2B803A":{
                 "name":{"Domain":"ConfigurationUtility","FailureReason":"","Message":"The device is locked.","Code":-402653103},
                 "UDID":{"Domain":"ConfigurationUtility","Message":"The value is missing.","Code":-402653163},
                 "isPaired":{"Domain":"ConfigurationUtility","Message":"The device is locked.","Code":-402653103},
                 "serialNumber":{"Domain":"","FailureReason":"","Message":"","Code":-1}}}}})")
        << QByteArray() << "The device is locked.";
    // A missing value is no explanation for a failed read, so the general text is used when
    // nothing else was reported.
    QTest::newRow("only harmless errors") << QByteArray(R"({"Output":{"Errors":{"0x1A75D23A2B803A":{
               "UDID":{"Message":"The value is missing.","Code":-402653163}}}}})")
                                          << QByteArray() << "devices.details.unavailable";
}

void tst_ConnectedDeviceHub::detailProblems()
{
    QFETCH(QByteArray, standardOutput);
    QFETCH(QByteArray, standardError);
    QFETCH(QString, problem);

    HubHarness h;
    h.source->attached = {usbDevice(1, ecidA)};
    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    // Tests for null, not for empty, so that the first row leaves the file out altogether.
    if (!standardOutput.isNull())
        h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".out"), standardOutput);
    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".err"), standardError);
    h.hub->attach(&h.host);
    h.hub->scheduleRefresh(true, 0ms);
    h.advance(0ms);

    QCOMPARE(h.hub->sessions().size(), 1);
    const ConnectedDeviceSession session = h.hub->sessions().first();
    QCOMPARE(session.detailsProblem, std::optional<QString>(problem));
    // The timestamp marks a read that brought something, so a failed one must leave it unset.
    QCOMPARE(session.detailsUpdatedAt, std::nullopt);
    // A failed detail read still counts as a successful refresh.
    QCOMPARE(h.hub->refreshProblem(), std::nullopt);
}

void tst_ConnectedDeviceHub::laterDetailReadClearsTheProblem()
{
    HubHarness h;
    h.source->attached = {usbDevice(1, ecidA)};
    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    // There is no detail answer yet, so this first read fails and leaves the problem that the
    // second one has to clear.
    h.hub->attach(&h.host);
    h.hub->scheduleRefresh(true, 0ms);
    h.advance(0ms);
    QCOMPARE(h.hub->sessions().first().detailsProblem,
             std::optional<QString>(QStringLiteral("devices.details.unavailable")));

    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".out"), detailJSON(ecidA, QStringLiteral("Anna")));
    // Moves the time on so that the timestamp checked below can only come from the second read.
    h.clock->advance(5s);
    h.hub->scheduleRefresh(true, 0ms);
    h.advance(0ms);
    const ConnectedDeviceSession session = h.hub->sessions().first();
    QCOMPARE(session.detailsProblem, std::nullopt);
    QCOMPARE(session.detailsUpdatedAt, std::optional<Date>(h.nowDate()));
    QCOMPARE(session.name, std::optional<QString>(QStringLiteral("Anna")));
    QCOMPARE(session.osVersion, std::optional<QString>(QStringLiteral("17.4.1")));
}

// A passcode-locked device still answers its name and model; every property it cannot
// read comes back with the tool's error. The error is shown beside what was read.
void tst_ConnectedDeviceHub::lockedDeviceSaysWhyBesideWhatItRead_data()
{
    QTest::addColumn<QByteArray>("standardOutput");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<QString>("name"); // null: nothing was read
    QTest::addColumn<QString>("problem");

    // JSON: the domain and code sit in each error entry, beside the properties read.
    const QByteArray json = QStringLiteral(R"({"Command":"get","Type":"CommandOutput","Devices":["%1"],
        "Output":{"%1":{"ECID":"%1","name":"Luca’s iPhone","deviceType":"iPhone15,2","deviceClass":"iPhone"},
          "Errors":{"%1":{
            "firmwareVersion":{"Domain":"com.apple.configurator.MobileDeviceKit.amd.error","FailureReason":"",
                               "Message":"The device is passcode protected.","Code":-402653158},
            "UDID":{"Domain":"com.apple.configurator.MobileDeviceKit.amd.error",
                    "Message":"The value is missing.","Code":-402653163},
            "isPaired":{"Domain":"com.apple.configurator.MobileDeviceKit.amd.error",
                        "Message":"The device is passcode protected.","Code":-402653158}}}}})")
                                .arg(ecidA)
                                .toUtf8();
    QTest::newRow("JSON") << json << QByteArray() << QStringLiteral("Luca’s iPhone")
                          << QStringLiteral("The device is passcode protected.");

    // Plain text: one line per property it could not read.
    const QByteArray line = "Luca\xE2\x80\x99s iPhone (ECID: 0x1A75D23A2B803A): Error: The device is passcode "
                            "protected. (com.apple.configurator.MobileDeviceKit.amd.error -402653158)\n";
    // The plain-text form of the harmless error. Lines like this one are left out of the problem,
    // just as in the JSON form.
    const QByteArray missing = "Luca\xE2\x80\x99s iPhone (ECID: 0x1A75D23A2B803A): Error: The value is missing. "
                               "(com.apple.configurator.MobileDeviceKit.amd.error -402653163)\n";
    // In plain text the whole line is shown, including device, domain and code. In JSON only the
    // message is.
    const QString plainProblem = QString::fromUtf8(line).trimmed();
    // Here the errors come on standard error beside a proper answer. Three equal lines around the
    // harmless one become a single line, and the name is still taken from the answer.
    QTest::newRow("plain lines beside a JSON answer")
        << detailJSON(ecidA, QStringLiteral("Luca’s iPhone")) << line + missing + line + line
        << QStringLiteral("Luca’s iPhone") << plainProblem;
    // The same lines on standard output with no JSON at all: the problem is recognised, but
    // nothing was read, so the name stays absent.
    QTest::newRow("plain lines only") << line + line + missing + line + line << QByteArray() << QString()
                                      << plainProblem;
}

void tst_ConnectedDeviceHub::lockedDeviceSaysWhyBesideWhatItRead()
{
    QFETCH(QByteArray, standardOutput);
    QFETCH(QByteArray, standardError);
    QFETCH(QString, name);
    QFETCH(QString, problem);

    HubHarness h;
    h.source->attached = {usbDevice(1, ecidA)};
    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".out"), standardOutput);
    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".err"), standardError);
    h.hub->attach(&h.host);
    h.hub->scheduleRefresh(true, 0ms);
    h.advance(0ms);

    QCOMPARE(h.hub->sessions().size(), 1);
    const ConnectedDeviceSession session = h.hub->sessions().first();
    QCOMPARE(session.detailsProblem, std::optional<QString>(problem));
    QCOMPARE(session.name, name.isNull() ? std::nullopt : std::optional<QString>(name));
    // Even a partial read sets the timestamp. It stays unset only in the row where nothing was
    // read.
    QCOMPARE(session.detailsUpdatedAt, name.isNull() ? std::nullopt : std::optional<Date>(h.nowDate()));
    // Present in each row, because the listing supplies the model even when the detail read brings
    // nothing.
    QCOMPARE(session.identifier, std::optional<QString>(QStringLiteral("iPhone15,2")));

    // Unlocked, the next read finds everything and the problem goes.
    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".out"),
            detailJSON(ecidA, QStringLiteral("Luca’s iPhone")));
    // The old error text has to go as well, since the script would otherwise print it again beside
    // the full answer.
    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".err"), QByteArray());
    h.clock->advance(5s);
    h.hub->scheduleRefresh(true, 0ms);
    h.advance(0ms);
    QCOMPARE(h.hub->sessions().first().detailsProblem, std::nullopt);
    QCOMPARE(h.hub->sessions().first().osVersion, std::optional<QString>(QStringLiteral("17.4.1")));
}

void tst_ConnectedDeviceHub::detailAnswerIsMatchedByNormalisedECID()
{
    HubHarness h;
    // No prefix and lower case, so the listing, the USB serial number and the detail answer spell
    // one ECID in three ways.
    const QString listed = QStringLiteral("1a75d23a2b803a");
    h.source->attached = {usbDevice(1, ecidA)};
    h.write(QStringLiteral("list.out"), listJSON({listed}));
    // The answer spells the ECID its own way and lists another device first.
    h.write(QStringLiteral("get-") + listed + QStringLiteral(".out"),
            R"({"Devices":["0xB0B","0x001A75D23A2B803A"],"Output":{
                 "0xB0B":{"ECID":"0xB0B","name":"Other"},
                 "0x001A75D23A2B803A":{"ECID":"0x001A75D23A2B803A","name":"Anna"}}})");
    h.hub->attach(&h.host);
    h.hub->scheduleRefresh(true, 0ms);
    h.advance(0ms);

    // One listing and one detail read: the other device in the answer does not lead to a read of
    // its own.
    QCOMPARE(h.runs().size(), 2);
    QCOMPARE(h.runs().at(1), ConnectedDeviceHub::detailArguments(listed)); // the listing's own text
    // A single session shows that the listing entry and the USB device were matched. Comparing
    // their texts as written would have produced two.
    QCOMPARE(h.hub->sessions().size(), 1);
    const ConnectedDeviceSession session = h.hub->sessions().first();
    QCOMPARE(session.id, ecidA);
    // The answer names the other device first, so taking the first entry would have given "Other".
    QCOMPARE(session.name, std::optional<QString>(QStringLiteral("Anna")));
    QCOMPARE(session.usbRegistryIDs, QSet<quint64>{1});
    QVERIFY(session.detailsUpdatedAt);
}

// A detail answer that does not hold the device asked for gives it nothing: another
// device's details never land in its session.
void tst_ConnectedDeviceHub::answerWithoutTheAskedDeviceTakesNothing_data()
{
    QTest::addColumn<QByteArray>("standardOutput");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<QString>("problem");

    // The answer is well formed and full of values, so nothing but the ECID shows that it belongs
    // to another device.
    QTest::newRow("keyed form, another device")
        << QByteArray(R"({"Devices":["0xB0B"],"Output":{"0xB0B":{"ECID":"0xB0B","name":"Other",
                        "deviceType":"iPad8,1","firmwareVersion":"16.7"}}})")
        << QByteArray() << "devices.details.unavailable";
    // Same case in the other shape: devices in a list, with the ECID inside the entry instead of
    // as its key.
    QTest::newRow("list form, another device")
        << QByteArray(R"({"Output":{"devices":[{"ECID":"0xB0B","name":"Other","deviceType":"iPad8,1"}]}})")
        << QByteArray() << "devices.details.unavailable";
    // With no device in the answer, standard error still explains why, so it is preferred to the
    // general text.
    QTest::newRow("no device at all") << QByteArray(R"({"Output":{}})") << QByteArray("cfgutil: error: timed out\n")
                                      << "cfgutil: error: timed out";
}

void tst_ConnectedDeviceHub::answerWithoutTheAskedDeviceTakesNothing()
{
    QFETCH(QByteArray, standardOutput);
    QFETCH(QByteArray, standardError);
    QFETCH(QString, problem);

    HubHarness h;
    h.source->attached = {usbDevice(1, ecidA)};
    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".out"), standardOutput);
    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".err"), standardError);
    h.hub->attach(&h.host);
    h.hub->scheduleRefresh(true, 0ms);
    h.advance(0ms);

    // The device in the answer must not turn into a session of its own either.
    QCOMPARE(h.hub->sessions().size(), 1);
    const ConnectedDeviceSession session = h.hub->sessions().first();
    QCOMPARE(session.id, ecidA);
    // The listing does carry a name, but an empty one, and that counts as absent.
    QCOMPARE(session.name, std::nullopt);
    QCOMPARE(session.identifier, std::optional<QString>(QStringLiteral("iPhone15,2"))); // the listing's
    QCOMPARE(session.osVersion, std::nullopt);
    QCOMPARE(session.detailsUpdatedAt, std::nullopt);
    QCOMPARE(session.detailsProblem, std::optional<QString>(problem));
}

void tst_ConnectedDeviceHub::listErrorSetsRefreshProblemUntilNextSuccess()
{
    HubHarness h;
    h.source->attached = {usbDevice(1, ecidA)};
    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    h.write(QStringLiteral("get-") + ecidA + QStringLiteral(".out"), detailJSON(ecidA, QStringLiteral("Anna")));
    h.hub->attach(&h.host);
    h.hub->scheduleRefresh(true, 0ms);
    h.advance(0ms);
    QCOMPARE(h.hub->sessions().first().name, std::optional<QString>(QStringLiteral("Anna")));

    // The script still exits with status 0, so the hub has to recognise the failure from the
    // answer itself.
    h.write(QStringLiteral("list.out"), R"({"Type":"Error","Message":"No devices could be reached."})");
    h.hub->scheduleRefresh(false, 0ms);
    h.advance(0ms);
    QCOMPARE(h.hub->refreshProblem(),
             std::optional<QString>(QStringLiteral("devices.cfgutil.reported No devices could be reached.")));
    // Rebuilt without records: the USB device is still there, and what an earlier read
    // filled in stays (a sparse read never clears a field).
    QCOMPARE(h.hub->sessions().size(), 1);
    QVERIFY(h.hub->sessions().first().isAttached());

    h.write(QStringLiteral("list.out"), listJSON({ecidA}));
    // Details are not requested: a listing that succeeds is enough to clear the problem.
    h.hub->scheduleRefresh(false, 0ms);
    h.advance(0ms);
    QCOMPARE(h.hub->refreshProblem(), std::nullopt);
}

// MARK: - Arrivals

void tst_ConnectedDeviceHub::bannerHidesAfterItsLifetime()
{
    HubHarness h(false);
    // Attached with nothing plugged in, so the device that follows is a clear arrival.
    h.hub->attach(&h.host);
    h.advance(200ms);
    h.plug(usbDevice(1, ecidA));
    h.advance(700ms);
    QVERIFY(h.hub->arrival());
    QCOMPARE(h.hub->arrival()->id, ecidA);
    // The banner lasts 20 seconds from the merge: still there after 19, gone after one more.
    h.advance(19s);
    QVERIFY(h.hub->arrival());
    h.advance(1s);
    QVERIFY(!h.hub->arrival());
}

void tst_ConnectedDeviceHub::secondArrivalRestartsTheCountdown()
{
    HubHarness h(false);
    h.hub->attach(&h.host);
    h.advance(200ms);
    h.plug(usbDevice(1, ecidA));
    h.advance(700ms);
    // Together with the 700 ms that follow, this puts the second banner 10 seconds after the
    // first. Counting from the first, B must survive second 20, when A's countdown would have
    // ended, and disappear at second 30.
    h.advance(9300ms);
    h.plug(usbDevice(2, ecidB));
    h.advance(700ms); // 10 s after the first banner
    QCOMPARE(h.hub->arrival()->id, ecidB);
    h.advance(10s); // the first countdown ends: it clears nothing
    QCOMPARE(h.hub->arrival()->id, ecidB);
    h.advance(10s);
    QVERIFY(!h.hub->arrival());
}

void tst_ConnectedDeviceHub::returnWithinRetentionIsNotAnArrival_data()
{
    QTest::addColumn<int>("awaySeconds");
    QTest::addColumn<bool>("announced");
    QTest::newRow("back after 10 s") << 10 << false;
    // These two rows lie on either side of the 25 seconds for which a departed device is kept.
    // While it is kept, its return is a reconnection; once dropped, the same device is new again.
    QTest::newRow("back after 24 s") << 24 << false;
    QTest::newRow("back after 26 s") << 26 << true;
    QTest::newRow("back after an hour") << 3600 << true;
}

void tst_ConnectedDeviceHub::returnWithinRetentionIsNotAnArrival()
{
    QFETCH(int, awaySeconds);
    QFETCH(bool, announced);

    HubHarness h(false);
    h.source->attached = {usbDevice(1, ecidA)};
    h.hub->attach(&h.host);
    h.advance(200ms);
    QVERIFY(h.hub->arrival()); // a device already there at launch is new to the hub too
    // Clears the banner from launch, so one seen at the end can only come from the return.
    h.hub->dismissArrival();

    h.unplug(1);
    h.advance(700ms); // departure
    // The 700 ms taken off are spent again after plugging in. For 26 seconds that is 25.3 and then
    // 0.7, so the two merges are exactly 26 seconds apart.
    h.advance(std::chrono::seconds(awaySeconds) - 700ms);
    // A new registry ID with the same ECID, as after a real reconnection: the device has to be
    // recognised by its ECID.
    h.plug(usbDevice(3, ecidA));
    h.advance(700ms); // back, awaySeconds after the departure
    QCOMPARE(bool(h.hub->arrival()), announced);
}

void tst_ConnectedDeviceHub::twoArrivalsInOneMergeAnnounceTheLast()
{
    HubHarness h(false);
    h.hub->attach(&h.host);
    h.advance(200ms);
    // Both devices arrive before the delay is over, so a single merge sees them together.
    h.plug(usbDevice(1, ecidB));
    h.plug(usbDevice(2, ecidC));
    h.advance(700ms);
    const Sessions sessions = h.hub->sessions();
    QCOMPARE(sessions.size(), 2);
    // "Last" refers to the order of the session list and not to the order of plugging in, so the
    // expectation is taken from the list.
    QCOMPARE(h.hub->arrival()->id, sessions.last().id);
}

void tst_ConnectedDeviceHub::settingNoneDoesNothing()
{
    HubHarness h(false);
    h.settings->setDeviceArrivalAlert(DeviceArrivalAlert::none);
    // The app is in the background and background notices are on, so the alert setting is the one
    // thing that keeps the hub quiet.
    h.settings->setNotifyDeviceArrivalInBackground(true);
    h.activity->active = false;
    // Connected before attaching, so that a signal sent during attachment would be counted too.
    QSignalSpy opened(h.hub.get(), &ConnectedDeviceHub::openDevicesWorkspace);
    h.hub->attach(&h.host);
    h.advance(200ms);
    h.plug(usbDevice(1, ecidA, dfuProduct));
    h.advance(700ms);
    QVERIFY(!h.hub->arrival());
    QCOMPARE(opened.size(), 0);
    QVERIFY(h.notifier->requests.isEmpty());
}

void tst_ConnectedDeviceHub::openWorkspaceWhileActive()
{
    HubHarness h(false);
    h.settings->setDeviceArrivalAlert(DeviceArrivalAlert::openWorkspace);
    h.settings->setNotifyDeviceArrivalInBackground(true);
    h.activity->active = true;
    QSignalSpy opened(h.hub.get(), &ConnectedDeviceHub::openDevicesWorkspace);
    h.hub->attach(&h.host);
    h.advance(200ms);
    h.plug(usbDevice(1, ecidB));
    h.plug(usbDevice(2, ecidA));
    h.advance(700ms);
    // Two arrivals in one merge open the workspace once, for the last session in the list, which
    // also becomes the selected one.
    QCOMPARE(opened.size(), 1);
    const QString announced = h.hub->sessions().last().id;
    QCOMPARE(opened.first().first().toString(), announced);
    QCOMPARE(h.hub->selectedSessionID(), std::optional<QString>(announced));
    // Opening the workspace takes the place of the banner, and an active app gets no system notice
    // although they are switched on.
    QVERIFY(!h.hub->arrival());
    QVERIFY(h.notifier->requests.isEmpty());
}

void tst_ConnectedDeviceHub::backgroundNotification_data()
{
    QTest::addColumn<DeviceArrivalAlert>("alert");
    QTest::addColumn<int>("productID");
    QTest::addColumn<QString>("body");

    // DFU and recovery explain the mode in the text, while a booted device gets the general one.
    // The last row shows that the workspace setting leads to a notice as well while the app is in
    // the background.
    QTest::newRow("banner, DFU") << DeviceArrivalAlert::banner << dfuProduct << "devices.mode.dfu.detail";
    QTest::newRow("banner, recovery") << DeviceArrivalAlert::banner << recoveryProduct
                                      << "devices.mode.recovery.detail";
    QTest::newRow("banner, booted") << DeviceArrivalAlert::banner << normalProduct << "devices.notification.body";
    QTest::newRow("workspace, DFU") << DeviceArrivalAlert::openWorkspace << dfuProduct << "devices.mode.dfu.detail";
}

void tst_ConnectedDeviceHub::backgroundNotification()
{
    QFETCH(DeviceArrivalAlert, alert);
    QFETCH(int, productID);
    QFETCH(QString, body);

    HubHarness h(false);
    h.settings->setDeviceArrivalAlert(alert);
    h.settings->setNotifyDeviceArrivalInBackground(true);
    h.activity->active = false;
    h.hub->attach(&h.host);
    h.advance(200ms);
    h.plug(usbDevice(1, ecidA, productID, QStringLiteral("Apple Mobile Device")));
    h.advance(700ms);

    QCOMPARE(h.notifier->requests.size(), 1);
    const LocalNotificationRequest request = h.notifier->requests.first();
    // The identifier contains the ECID, so notices for different devices have different
    // identifiers.
    QCOMPARE(request.identifier, QStringLiteral("device-arrival-") + ecidA);
    // No name, no catalogue, no product type: "Apple Mobile Device" is not shown either.
    QCOMPARE(request.title, QStringLiteral("devices.notification.title devices.unnamed"));
    QCOMPARE(request.body, body);
    QVERIFY(request.playsSound);

    // The same device in the foreground, or with notices off, gives none.
    h.notifier->requests.clear();
    h.unplug(1);
    h.advance(700ms);
    // Longer than a departed device is kept, so the next plugging in is a real arrival. Without
    // this the silence below could just mean a reconnection.
    h.advance(30s);
    h.activity->active = true;
    h.plug(usbDevice(2, ecidA, productID));
    h.advance(700ms);
    QVERIFY(h.notifier->requests.isEmpty());
}

void tst_ConnectedDeviceHub::nothingIsAnnouncedWhileInstalling()
{
    HubHarness h(false);
    h.settings->setNotifyDeviceArrivalInBackground(true);
    h.activity->active = false;
    h.hub->attach(&h.host);
    h.advance(200ms);
    // Set after attaching and before plugging in, so the arrival falls within the install.
    h.host.installing = true;
    h.plug(usbDevice(1, ecidA));
    h.advance(700ms);
    QCOMPARE(h.hub->sessions().size(), 1);
    QVERIFY(!h.hub->arrival());

    h.host.installing = false;
    // The device is already known by now, so the end of the install must not announce it late.
    h.hub->scheduleRefresh(false, 0ms);
    h.advance(0ms);
    QVERIFY(!h.hub->arrival());
    QVERIFY(h.notifier->requests.isEmpty());
}

void tst_ConnectedDeviceHub::unpluggedBannerDeviceHidesTheBanner()
{
    HubHarness h(false);
    h.hub->attach(&h.host);
    h.advance(200ms);
    h.plug(usbDevice(1, ecidA));
    h.advance(700ms);
    QVERIFY(h.hub->arrival());
    h.unplug(1);
    // The banner goes with the merge that records the departure and does not wait for its 20
    // seconds, although the session itself is kept for longer.
    h.advance(700ms);
    QVERIFY(h.session(ecidA)); // still listed, departed
    QVERIFY(!h.hub->arrival());
}

void tst_ConnectedDeviceHub::openAndDismissArrival()
{
    HubHarness h(false);
    QSignalSpy opened(h.hub.get(), &ConnectedDeviceHub::openDevicesWorkspace);
    h.hub->attach(&h.host);
    h.advance(200ms);
    h.hub->openArrival(); // no banner: nothing
    QCOMPARE(opened.size(), 0);

    h.plug(usbDevice(1, ecidA));
    h.plug(usbDevice(2, ecidB));
    h.advance(700ms);
    h.hub->setSelectedSessionID(ecidA);
    // Read before opening, because openArrival() clears the banner.
    const QString shown = h.hub->arrival()->id;
    h.hub->openArrival();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().toString(), shown);
    QCOMPARE(h.hub->selectedSessionID(), std::optional<QString>(shown));
    QVERIFY(!h.hub->arrival());

    // Opening emptied the banner, so a third device is needed to test dismissing separately.
    h.plug(usbDevice(3, ecidC));
    h.advance(700ms);
    QVERIFY(h.hub->arrival());
    h.hub->dismissArrival();
    QVERIFY(!h.hub->arrival());
    // Goes past the banner's 20 seconds: the countdown left over from the dismissed banner must
    // not bring anything back.
    h.advance(30s);
    QVERIFY(!h.hub->arrival());
}

// MARK: - Selection and names

void tst_ConnectedDeviceHub::selectionFallsBackToTheFirstSession()
{
    HubHarness h(false);
    h.hub->attach(&h.host);
    h.advance(200ms);
    QCOMPARE(h.hub->selectedSessionID(), std::nullopt);
    h.plug(usbDevice(1, ecidA));
    h.advance(700ms);
    QCOMPARE(h.hub->selectedSessionID(), std::optional<QString>(ecidA));
    // An id that matches no session. The next merge replaces it with the first session in the
    // list, which need not be the device just plugged in.
    h.hub->setSelectedSessionID(QStringLiteral("0xGONE"));
    h.plug(usbDevice(2, ecidB));
    h.advance(700ms);
    QCOMPARE(h.hub->selectedSessionID(), std::optional<QString>(h.hub->sessions().first().id));
}

void tst_ConnectedDeviceHub::displayName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("usbProductName");
    QTest::addColumn<bool>("attached");
    QTest::addColumn<QString>("expected");

    // A null text is an absent field.
    const QString none;
    QTest::newRow("device name") << "Anna's iPhone" << "iPhone15,2" << "iPhone" << true << "Anna's iPhone";
    // An empty name is treated like a missing one. The order of preference is device name,
    // catalogue name for the model, product type, USB product name and finally the general text.
    QTest::newRow("empty name: catalogue name") << "" << "iPhone15,2" << "iPhone" << true << "iPhone 14 Pro";
    // Same session as in the row above, but the catalogue comes from the host, so without one the
    // product type is the best that is left.
    QTest::newRow("no host: product type") << "" << "iPhone15,2" << "iPhone" << false << "iPhone15,2";
    QTest::newRow("model not in catalogue: product type") << none << "iPad99,1" << "iPad" << true << "iPad99,1";
    QTest::newRow("USB product name") << none << none << "iPhone" << true << "iPhone";
    // The generic name is recognised in other letter case and with a mode added in brackets, and
    // it is passed over because it says nothing about the device.
    QTest::newRow("generic USB name") << none << none << "APPLE MOBILE DEVICE (Recovery Mode)" << true
                                      << "devices.unnamed";
    QTest::newRow("empty USB name") << none << none << "" << true << "devices.unnamed";
    QTest::newRow("nothing") << none << none << none << true << "devices.unnamed";
}

void tst_ConnectedDeviceHub::displayName()
{
    QFETCH(QString, name);
    QFETCH(QString, identifier);
    QFETCH(QString, usbProductName);
    QFETCH(bool, attached);
    QFETCH(QString, expected);

    HubHarness h(false);
    // A catalogue with one model, so "iPad99,1" is certain not to be found in it.
    h.host.catalogue = {IPSWDevice{QStringLiteral("iPhone 14 Pro"), QStringLiteral("iPhone15,2"), std::nullopt}};
    // Leaving out attach() leaves the hub without a host, which is the case the third row needs.
    if (attached)
        h.hub->attach(&h.host);
    // Turns a null text into an absent field and keeps an empty text as a present one, since the
    // rows treat the two as separate cases.
    const auto optional = [](const QString& text) { return text.isNull() ? std::nullopt : std::optional(text); };
    // Built by hand and not known to the hub: displayName() works from the session it is given, so
    // no device or clock step is needed.
    ConnectedDeviceSession session;
    session.id = ecidA;
    session.name = optional(name);
    session.identifier = optional(identifier);
    session.usbProductName = optional(usbProductName);
    QCOMPARE(h.hub->displayName(session), expected);
}

// The generated moc code refers to the class above, which is defined only here, so it has to be
// included after it.
VELTRANE_TEST_MAIN(tst_ConnectedDeviceHub)
#include "tst_connecteddevicehub.moc"
