/*
 * Drives the pair, backup, revive and restore actions of ConnectedDeviceHub with a shell script in
 * place of cfgutil, a USB source the test feeds by hand and a clock it moves by hand. A harness
 * plugs raw USB devices, advances the clock until the hub has built sessions, and hands those
 * sessions back to the test, which passes them to the hub's actions. Results are read from three
 * places: the hub's current operation, the log of the script's runs, and a host that records
 * downloads, installs and activity lines. Devices must be attached before an action, and the
 * script files must be written before the run that reads them. Delays kept on the manual clock
 * pass only when a test advances it, while child processes take real time and are waited for with
 * the QTRY macros.
 */
#include "Devices/ConfiguratorLocator.h"
#include "Devices/ConnectedDeviceHub.h"
#include "Devices/NormalizedECID.h"
#include "Devices/SignatureCache.h"
#include "Devices/USBDeviceMonitor.h"
#include "Platform/AppActivity.h"
#include "Platform/CodeSignatureVerifying.h"
#include "Platform/InMemoryUserDefaults.h"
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
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <memory>

using namespace std::chrono_literals;
using Kind = DeviceOperation::Kind;
using Refusal = ConnectedDeviceHub::Refusal;
using OptionalKind = std::optional<DeviceOperation::Kind>;
using OptionalRefusal = std::optional<ConnectedDeviceHub::Refusal>;

// QFETCH and addColumn carry values through Qt's metatype system, so both optional types are
// declared to it before refusals_data() uses them. The macro specialises a global template and
// must stay outside the namespaces.
Q_DECLARE_METATYPE(OptionalKind)
Q_DECLARE_METATYPE(OptionalRefusal)

namespace QTest {
// QCOMPARE calls this when a comparison fails and frees the result with delete[], hence qstrdup.
// An empty optional, which means the action is allowed, prints as "none".
template<>
char* toString(const OptionalRefusal& refusal)
{
    return qstrdup(refusal ? RawValues::text(*refusal).toUtf8().constData() : "none");
}
// Lets a failed comparison of install requests show the differing field. The arg() overload with
// several strings fills all its places in one pass, so a device name that itself holds "%1" is not
// expanded again.
template<>
char* toString(const PendingInstallRequest& request)
{
    return qstrdup(QStringLiteral("%1 \"%2\" %3 %4 delete=%5 sha256=%6")
                       .arg(request.deviceIdentifier, request.deviceName, request.fileURL.toString(),
                            request.preferredECID, request.deleteAfterInstall ? "yes" : "no",
                            request.expectedSHA256.value_or(QStringLiteral("none")))
                       .toUtf8()
                       .constData());
}
} // namespace QTest

namespace {

// The product ID is the only thing usbDevice() varies with the mode, so it alone decides the mode
// of the resulting session: dfuProduct is expected to give dfu and recoveryProduct recovery.
constexpr int normalProduct = 0x12A8;
constexpr int recoveryProduct = 0x1281;
constexpr int dfuProduct = 0x1227;

// Both ECIDs are written in the form the hub reports: "0x", upper-case digits, no leading zeros.
// Their lengths differ (14 and 3 digits), so the zero padding added by usbDevice() has to be
// removed again for the sessions to be found.
const QString ecidA = QStringLiteral("0x1A75D23A2B803A");
const QString ecidB = QStringLiteral("0xB0B");
const QString model = QStringLiteral("iPhone15,2");

// Stands in for the system's USB notifications. start() hands out whatever is in attached at that
// moment and keeps the handlers, so attached must be filled before the start, and arrivals or
// departures can be sent only after it.
class FakeUsbDeviceSource final : public UsbDeviceSource
{
public:
    QList<RawUsbDevice> attached;
    Handlers handlers;

    std::optional<QList<RawUsbDevice>> start(Handlers newHandlers) override
    {
        handlers = std::move(newHandlers);
        return attached;
    }
};

class ActiveApplication final : public AppActivity
{
public:
    bool isActive() const override { return true; }
};

// Trusts every file, or none: the signature check itself is tested elsewhere.
class FixedVerifier final : public CodeSignatureVerifying
{
public:
    explicit FixedVerifier(bool trusts) : m_trusts(trusts) {}
    bool satisfies(const QString&, const QString&, quint32) const override { return m_trusts; }

private:
    bool m_trusts;
};

// The application model as the hub sees it, recording what the hub asks of it.
class RecordingHost final : public DeviceHubHost
{
public:
    struct Line
    {
        ActivityLogKind kind;
        std::optional<QString> deviceIdentifier;
        QString title;
        QString message;
    };

    QList<IPSWDevice> catalogue;
    // Set by a test to play an install that is already running; the hub then refuses actions as
    // busy.
    bool installing = false;
    // The callback the hub registers. No download takes place here: a test calls this itself to
    // report one as finished, with whichever device, build and file it wants.
    FirmwareDidDownload firmwareDidDownload;
    QList<std::pair<IPSWDevice, std::optional<IPSWFirmware>>> downloads;
    QList<PendingInstallRequest> installs;
    QList<Line> activity;

    QList<IPSWDevice> devices() const override { return catalogue; }
    bool isInstalling() const override { return installing; }
    std::optional<QString> installingECID() const override { return std::nullopt; }
    bool isRunningUnattended() const override { return false; }
    void setFirmwareDidDownload(FirmwareDidDownload callback) override { firmwareDidDownload = std::move(callback); }
    void enqueueDownload(IPSWDevice device, std::optional<IPSWFirmware> firmware) override
    {
        downloads.append({device, firmware});
    }
    void startInstall(const PendingInstallRequest& request) override { installs.append(request); }
    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message) override
    {
        activity.append({kind, deviceIdentifier, title, message});
    }

    // Returns the messages of one kind in the order they were logged. Title and device identifier
    // are left out, so tests that care about those read activity directly.
    QStringList messages(ActivityLogKind kind) const
    {
        QStringList list;
        for (const Line& line : activity) {
            if (line.kind == kind)
                list << line.message;
        }
        return list;
    }
};

// The registry ID stands for one attachment, not for the device: a restarted device comes back
// with the same ECID under another registry ID. The location is derived from it, so devices with
// different IDs also differ in location.
RawUsbDevice usbDevice(quint64 registryID, const QString& ecid, int productID)
{
    RawUsbDevice raw;
    raw.registryID = registryID;
    raw.vendorID = 0x05AC;
    raw.productID = productID;
    raw.productName = QStringLiteral("iPhone");
    // The serial carries the ECID as 16 lower-case digits. For "0xB0B", mid(2) gives "B0B", which
    // becomes "b0b" and then "0000000000000b0b".
    raw.serialNumber = QStringLiteral("CPID:8120 ECID:%1").arg(ecid.mid(2).toLower().rightJustified(16, u'0'));
    raw.locationID = 0x01100000 + registryID;
    return raw;
}

// Builds differ only in build number, URL and digest. Identifier and version are fixed, which is
// why the log lines expected for a queued restore end in 17.4.
IPSWFirmware firmware(const QString& buildid, std::optional<QString> sha256 = std::nullopt)
{
    IPSWFirmware build;
    build.identifier = model;
    build.version = QStringLiteral("17.4");
    build.buildid = buildid;
    build.sha256sum = std::move(sha256);
    build.url = QStringLiteral("https://updates.cdn-apple.com/%1.ipsw").arg(buildid);
    return build;
}

} // namespace

// A hub attached to a recording host, with Apple Configurator "installed" as a bundle whose
// cfgutil is a fake script (trusted, untrusted or absent), one manual clock, and USB devices
// the test plugs. The script lists the ECIDs written to "list" (one per line, all of model
// iPhone15,2), fails detail reads, and runs "op.sh" for pair, backup and revive; "prologue.sh"
// runs before a run is logged (a signal trap, say). While a file "hold" exists an
// operation's script may wait for it with `hold`.
struct HubActionsHarness
{
    // With untrusted, the bundle and script exist and are registered but the signature check says
    // no. With missing, nothing is created or registered and the tool member stays null, so
    // helpers that read its run log must not be called.
    enum class Tool { trusted, untrusted, missing };

    // The pairing limit runs on the manual clock, but the grace before a kill passes in real time.
    // A test that needs the kill therefore passes a short grace instead of advancing the clock
    // further.
    explicit HubActionsHarness(Tool kind = Tool::trusted, ConnectedDeviceHub::Duration pairingTimeout = 120s,
                               std::chrono::milliseconds grace = 5000ms)
    {
        const QString bundle = apps.filePath(QStringLiteral("Apple Configurator.app"));
        if (kind != Tool::missing) {
            tool = std::make_unique<FakeTool>(QDir(bundle).filePath(QStringLiteral("Contents/MacOS")),
                                              QStringLiteral("cfgutil"));
            setScript();
        }
        QHash<QString, QStringList> registry;
        if (kind != Tool::missing)
            registry.insert(ConfiguratorLocator::bundleIdentifier, {bundle});
        auto locator = std::make_shared<ConfiguratorLocator>(std::make_shared<FixedApplicationRegistry>(registry),
                                                             std::make_shared<FixedVerifier>(kind == Tool::trusted),
                                                             std::make_shared<SignatureCache>());
        // The monitor takes ownership of the source and goes into the hub, so the raw pointer kept
        // here may be used only while the hub is alive.
        auto sourceOwned = std::make_unique<FakeUsbDeviceSource>();
        source = sourceOwned.get();
        settings = std::make_unique<AppSettings>(AppSettings::Dependencies{
            defaults, std::make_shared<InMemorySecretStore>(), gate, std::make_shared<InertSchedulingOperations>(), 4,
            false, DestinationCheckProbing::live(), [] { return QDateTime::currentDateTime(); }});
        // The date function follows the same manual clock as the timers: with the clock at 2 s it
        // returns 1002. Dates and delays therefore move together, and no test depends on the wall
        // clock.
        ConnectedDeviceHub::Dependencies dependencies{
            locator,
            std::make_unique<USBDeviceMonitor>(std::move(sourceOwned)),
            clock,
            [clock = clock] { return Date{1000.0 + std::chrono::duration<double>(clock->now()).count()}; },
            *settings,
            std::make_shared<RecordingLocalNotifier>(),
            std::make_shared<ActiveApplication>(),
        };
        dependencies.pairingTimeout = pairingTimeout;
        dependencies.processStopGrace = grace;
        hub = std::make_unique<ConnectedDeviceHub>(std::move(dependencies));
        // The script lists devices with an empty name, so the "iPhone 14 Pro" that tests expect as
        // device name and log title comes from this catalogue entry.
        host.catalogue = {IPSWDevice{QStringLiteral("iPhone 14 Pro"), model, std::nullopt}};
    }

    // A test that fails early can leave its script waiting in hold(); removing the file lets that
    // shell end. The hub then goes first, while the host, the settings and the directories it
    // worked with still exist.
    ~HubActionsHarness()
    {
        remove(QStringLiteral("hold"));
        hub.reset();
    }

    // Installs the script body and the prologue. The command is taken from the last argument, so
    // "--ecid 0xB0B pair" selects pair, and anything unknown, such as a detail read, exits with 1.
    // op.sh is sourced, not started, so it can call hold() and its exit ends the tool itself. The
    // read loop skips a last line without a newline, so each entry in "list" must end in one.
    void setScript()
    {
        // The path is quoted for the shell because it is pasted into the script text. The prologue
        // sets dir again, since it runs before the body has done so.
        const QByteArray dir = FakeTool::shellQuote(data.path());
        tool->setScript("dir=" + dir + R"(
hold() { while [ -e "$dir/hold" ]; do sleep 0.02; done; }
last=""; for a in "$@"; do last="$a"; done
case "$last" in
list)
  printf '{"Command":"list","Type":"CommandOutput","Output":{"devices":['
  sep=""
  while read -r e; do
    printf '%s{"ECID":"%s","UDID":"u-%s","name":"","deviceType":"iPhone15,2"}' "$sep" "$e" "$e"; sep=","
  done < "$dir/list"
  printf ']}}' ;;
pair|backup|revive) . "$dir/op.sh" ;;
*) exit 1 ;;
esac
)",
                        "dir=" + dir + "\n[ -f \"$dir/prologue.sh\" ] && . \"$dir/prologue.sh\"\n");
        // Defaults until a test overwrites them: no devices listed, and each operation succeeds at
        // once without output.
        write(QStringLiteral("list"), {});
        write(QStringLiteral("op.sh"), "exit 0\n");
    }

    // Replaces the whole file; it is closed on return, so a script started afterwards reads the
    // complete text. A failed QVERIFY in a helper returns from the helper only, and the test
    // function goes on.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(data.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void remove(const QString& name) const { QFile::remove(data.filePath(name)); }

    // Several passes, because handling one event can queue the next. It does not wait for
    // anything, so work that depends on a child process needs a QTRY wait instead.
    static void pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The order matters. Moving the clock fires the due timers, and the first pump lets a refresh
    // begin; without it the wait could see "not refreshing" before the refresh had started. The
    // wait covers the tool's real running time, and the last pump delivers what the finished
    // refresh queued.
    void advance(std::chrono::milliseconds by)
    {
        clock->advance(by);
        pump();
        QTRY_VERIFY_WITH_TIMEOUT(!hub->isRefreshing(), 20000);
        pump();
    }

    // Attaches the host with these devices on USB (listed by cfgutil too) and lets the
    // first refresh build their sessions.
    void attach(const QList<RawUsbDevice>& devices)
    {
        // Turns each serial back into a listed ECID: "CPID:8120 ECID:0000000000000b0b" yields the
        // part after the last colon, then "0x0000000000000b0b", then "0xB0B" and a newline. The
        // value() call requires a serial that parses.
        QByteArray listed;
        for (const RawUsbDevice& device : devices)
            listed +=
                normalizedECID(QStringLiteral("0x") + device.serialNumber->section(u':', -1)).value().toLatin1() + '\n';
        write(QStringLiteral("list"), listed);
        // Must come before the hub is attached, because the fake source returns this list as its
        // starting state.
        source->attached = devices;
        hub->attach(&host);
        advance(ConnectedDeviceHub::attachDelay);
    }
    // plug() and unplug() only send the event; the hub acts on it once the clock has moved by
    // usbChangeDelay. The "list" file is not touched, so cfgutil goes on reporting a device after
    // it is unplugged.
    void plug(const RawUsbDevice& device) { source->handlers.arrived({device}); }
    void unplug(quint64 registryID) { source->handlers.left({registryID}); }

    // Returns a copy, so a session fetched earlier does not show later changes; tests fetch it
    // again to see the new state. If no session has this ECID the result is an empty one, whose
    // ecid is unset.
    ConnectedDeviceSession session(const QString& ecid) const
    {
        // Only the digits are made upper case; the "0x" prefix has to stay lower case to match.
        const QString canonical = QStringLiteral("0x") + ecid.mid(2).toUpper();
        for (const ConnectedDeviceSession& s : hub->sessions()) {
            if (s.ecid == canonical)
                return s;
        }
        return {};
    }
    // The runs of pair, backup and revive, without the hub's listings.
    QList<QStringList> operationRuns() const
    {
        QList<QStringList> runs;
        for (const QStringList& run : tool->invocations()) {
            // For a run without arguments the index is -1, and value() then returns an empty
            // string instead of reading out of range.
            const QString last = run.value(run.size() - 1);
            if (last == u"pair" || last == u"backup" || last == u"revive")
                runs << run;
        }
        return runs;
    }
    // Waits in real time without moving the clock. A limit that should end the operation must have
    // been reached beforehand, and an operation that was dismissed never satisfies the condition.
    void waitForOutcome() const { QTRY_VERIFY_WITH_TIMEOUT(hub->operation() && !hub->operation()->isRunning(), 20000); }

    // Members are built in this order and destroyed in reverse. The gate needs panels before it,
    // and the hub stays last so that it goes before everything it refers to; the temporary
    // directories outlive the script that runs in them.
    QTemporaryDir apps;
    QTemporaryDir data;
    std::unique_ptr<FakeTool> tool;
    std::shared_ptr<Async::ManualClock> clock = std::make_shared<Async::ManualClock>();
    InMemoryUserDefaults defaults;
    ScriptedModalPanelRunner panels;
    WorkspaceLoadGate gate{panels};
    std::unique_ptr<AppSettings> settings;
    RecordingHost host;
    FakeUsbDeviceSource* source = nullptr;
    std::unique_ptr<ConnectedDeviceHub> hub;
};

// Qt Test runs the slots in declaration order, and a slot ending in _data supplies the rows for
// the one it is named after. Each test builds its own harness, so the text mode set in
// initTestCase() is all that carries over between tests.
class tst_DeviceHubActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Translated texts come out as their key followed by the arguments, for example
    // "devices.activity.started devices.operation.pair", so the expected strings do not depend on
    // a language.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Refusal rules.
    void refusals_data();
    void refusals();
    void withoutConfiguratorNothingStarts();

    // Pair, backup, revive.
    void commandLines_data();
    void commandLines();
    void backupProgressIsPublishedInOrder();
    void reviveCancellability_data();
    void reviveCancellability();
    void cancelBeforeTheStartRunsNothing();
    void pairingLimitStopsAToolThatIgnoresSIGTERM();
    void failureDismissAndLateEvents();
    void finishAsksForOneDetailRefresh();

    // Restores.
    void restoreFromFileStartsTheInstall();
    void laterRequestForTheSameBuildWins();
    void restoredDeviceIsFoundAfterARestart();
    void unpluggedDeviceGetsOneWarning();
    void refusedRestoreGetsOneWarning();
    void unknownModelQueuesANewDevice();
};

// MARK: - Refusal rules

void tst_DeviceHubActions::refusals_data()
{
    QTest::addColumn<QString>("tool"); // trusted, untrusted, missing
    QTest::addColumn<bool>("installing");
    QTest::addColumn<QString>("session");   // mode, then flags: departed, no-ecid, no-model, paired, unpaired
    QTest::addColumn<OptionalKind>("kind"); // none: a restore
    QTest::addColumn<OptionalRefusal>("expected");

    const OptionalKind pair = Kind::pair;
    const OptionalKind backup = Kind::backup;
    const OptionalKind revive = Kind::revive;
    const OptionalKind restore = std::nullopt;
    const OptionalRefusal allowed = std::nullopt;

    // This row breaks several rules at once, with no tool, a running install, no ECID and the
    // wrong mode for pairing, to fix that a departed device is reported before any of them.
    QTest::newRow("departed beats everything")
        << "missing" << true << "dfu departed no-ecid" << pair << OptionalRefusal(Refusal::disconnected);
    const std::pair<const char*, OptionalKind> everyAction[] = {
        {"pair", pair}, {"backup", backup}, {"revive", revive}, {"restore", restore}};
    // These rows also fix the order of the checks. Pairing in DFU without a tool reports the
    // missing tool, pairing in recovery during an install reports busy, and reviving a booted
    // device without an ECID reports the unknown model. The mode is wrong in all three, so it must
    // be judged later.
    for (const auto& [name, kind] : everyAction) {
        QTest::addRow("untrusted tool: %s", name)
            << "untrusted" << false << "normal" << kind << OptionalRefusal(Refusal::configuratorMissing);
        QTest::addRow("no tool: %s", name)
            << "missing" << false << "dfu" << kind << OptionalRefusal(Refusal::configuratorMissing);
        QTest::addRow("installing: %s", name)
            << "trusted" << true << "recovery" << kind << OptionalRefusal(Refusal::busy);
        QTest::addRow("no ECID: %s", name)
            << "trusted" << false << "normal no-ecid" << kind << OptionalRefusal(Refusal::unknownModel);
    }
    QTest::newRow("pair booted") << "trusted" << false << "normal" << pair << allowed;
    QTest::newRow("pair in recovery") << "trusted" << false << "recovery" << pair
                                      << OptionalRefusal(Refusal::wrongMode);
    // Only a pairing state known to be false blocks a backup. While the state has not been
    // reported, isPaired is unset and the backup is allowed.
    QTest::newRow("backup, pairing not reported") << "trusted" << false << "normal" << backup << allowed;
    QTest::newRow("backup paired") << "trusted" << false << "normal paired" << backup << allowed;
    QTest::newRow("backup unpaired") << "trusted" << false << "normal unpaired" << backup
                                     << OptionalRefusal(Refusal::notPaired);
    // Both the mode and the pairing are wrong here, so the row fixes that the mode is reported
    // first.
    QTest::newRow("backup in recovery") << "trusted" << false << "recovery unpaired" << backup
                                        << OptionalRefusal(Refusal::wrongMode);
    QTest::newRow("revive booted") << "trusted" << false << "normal" << revive << OptionalRefusal(Refusal::wrongMode);
    QTest::newRow("revive in DFU") << "trusted" << false << "dfu" << revive << allowed;
    QTest::newRow("revive in recovery") << "trusted" << false << "recovery" << revive << allowed;
    QTest::newRow("revive restoring") << "trusted" << false << "restoring" << revive
                                      << OptionalRefusal(Refusal::wrongMode);
    QTest::newRow("revive, mode unknown")
        << "trusted" << false << "unknown" << revive << OptionalRefusal(Refusal::wrongMode);
    // A restore is accepted both in DFU and from a booted, unpaired device, so it needs neither a
    // special mode nor pairing. It does need a known model, as the last row shows.
    QTest::newRow("restore in DFU") << "trusted" << false << "dfu" << restore << allowed;
    QTest::newRow("restore booted") << "trusted" << false << "normal unpaired" << restore << allowed;
    QTest::newRow("restore without a model")
        << "trusted" << false << "dfu no-model" << restore << OptionalRefusal(Refusal::unknownModel);
}

void tst_DeviceHubActions::refusals()
{
    QFETCH(QString, tool);
    QFETCH(bool, installing);
    QFETCH(QString, session);
    QFETCH(OptionalKind, kind);
    QFETCH(OptionalRefusal, expected);

    const HubActionsHarness::Tool toolKind = tool == u"trusted" ? HubActionsHarness::Tool::trusted
        : tool == u"untrusted"                                  ? HubActionsHarness::Tool::untrusted
                                                                : HubActionsHarness::Tool::missing;
    HubActionsHarness h(toolKind);
    h.host.installing = installing;
    // The clock is not advanced, so the hub gets no refresh here. The session under test is built
    // by hand below, and the answer depends on that value, the host and the tool.
    h.hub->attach(&h.host);

    // The first word is the mode. contains() on the list compares whole words, so "unpaired" does
    // not also count as "paired".
    const QStringList flags = session.split(u' ');
    ConnectedDeviceSession subject;
    // The id stays set even when the ECID is cleared below; only the ecid field decides the "no
    // ECID" rows.
    subject.id = ecidA;
    subject.ecid = ecidA;
    subject.identifier = model;
    subject.mode = RawValues::parse<ConnectedDeviceMode>(flags.first()).value();
    if (flags.contains(u"departed"))
        subject.detachedAt = Date{900.0};
    if (flags.contains(u"no-ecid"))
        subject.ecid.reset();
    if (flags.contains(u"no-model"))
        subject.identifier.reset();
    if (flags.contains(u"paired"))
        subject.isPaired = true;
    if (flags.contains(u"unpaired"))
        subject.isPaired = false;

    QCOMPARE(h.hub->refusal(kind, subject), expected);
}

// Without a trusted Apple Configurator (as on this system) every action is refused and
// nothing at all happens: no tool run, no download, no install, no log line.
void tst_DeviceHubActions::withoutConfiguratorNothingStarts()
{
    HubActionsHarness h(HubActionsHarness::Tool::untrusted);
    h.attach({usbDevice(1, ecidA, dfuProduct)});
    // The session exists although the tool may not be run: USB data alone is enough to build it.
    // The checks below would prove little on an empty session, so its ECID is verified first.
    const ConnectedDeviceSession session = h.session(ecidA);
    QVERIFY(session.ecid);
    QCOMPARE(h.hub->refusal(Kind::revive, session), OptionalRefusal(Refusal::configuratorMissing));

    h.hub->perform(Kind::revive, session, {QStringLiteral("revive")}, true);
    h.hub->restore(session, QUrl::fromLocalFile(QStringLiteral("/tmp/a.ipsw")), std::nullopt);
    h.hub->restoreAfterDownload(session, firmware(QStringLiteral("21E236")));
    HubActionsHarness::pump();

    QVERIFY(!h.hub->operation());
    // The count covers listings as well as operations, so it also proves that the refresh made by
    // attach() did not start the untrusted tool.
    QCOMPARE(h.tool->invocationCount(), 0);
    QVERIFY(h.host.downloads.isEmpty());
    QVERIFY(h.host.installs.isEmpty());
    QVERIFY(h.host.activity.isEmpty());
    QVERIFY(!h.hub->isRestoreQueued(session));
}

// MARK: - Pair, backup, revive

void tst_DeviceHubActions::commandLines_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("product");
    QTest::addColumn<bool>("showsProgress");
    QTest::addColumn<QStringList>("expected");

    // The hub puts the options in front of the given arguments: "--progress" only when progress is
    // wanted, then "--ecid" with the device's ECID, then the command itself.
    QTest::newRow("pair") << Kind::pair << normalProduct << false << QStringList{"--ecid", ecidA, "pair"};
    QTest::newRow("backup") << Kind::backup << normalProduct << true
                            << QStringList{"--progress", "--ecid", ecidA, "backup"};
    QTest::newRow("revive") << Kind::revive << dfuProduct << true
                            << QStringList{"--progress", "--ecid", ecidA, "revive"};
}

void tst_DeviceHubActions::commandLines()
{
    QFETCH(Kind, kind);
    QFETCH(int, product);
    QFETCH(bool, showsProgress);
    QFETCH(QStringList, expected);

    HubActionsHarness h;
    h.attach({usbDevice(1, ecidA, product)});
    const ConnectedDeviceSession session = h.session(ecidA);
    h.hub->perform(kind, session, {RawValues::text(kind)}, showsProgress);

    // Checked without running the event loop: perform() publishes the operation as running before
    // it returns.
    QVERIFY(h.hub->operation());
    QCOMPARE(h.hub->operation()->kind, kind);
    QCOMPARE(h.hub->operation()->sessionID, session.id);
    QCOMPARE(h.hub->operation()->deviceName, QStringLiteral("iPhone 14 Pro"));
    QVERIFY(h.hub->operation()->isRunning());
    h.waitForOutcome();
    QCOMPARE(h.hub->operation()->outcome, DeviceOperation::Outcome::succeeded());
    // The default script prints no progress at all, so success by itself must set the fraction to
    // 1, also for pairing, which was started without progress.
    QCOMPARE(h.hub->operation()->fraction, std::optional<double>(1.0));
    QCOMPARE(h.operationRuns(), QList<QStringList>{expected});

    const QString title = QStringLiteral("devices.operation.") + RawValues::text(kind);
    QCOMPARE(h.host.messages(ActivityLogKind::info), QStringList{"devices.activity.started " + title});
    QCOMPARE(h.host.messages(ActivityLogKind::success), QStringList{"devices.activity.succeeded " + title});
    QCOMPARE(h.host.activity.first().deviceIdentifier, std::optional<QString>(model));
    QCOMPARE(h.host.activity.first().title, QStringLiteral("iPhone 14 Pro"));
}

// A step, progress 0.25 and 0.5, a progress record without a value, 0.75, the step's end:
// the stage, the fractions in order (the valueless record keeps 0.5), then 1.
void tst_DeviceHubActions::backupProgressIsPublishedInOrder()
{
    HubActionsHarness h;
    h.attach({usbDevice(1, ecidA, normalProduct)});
    // Each record is a set of "Key=value;" lines closed by its Type line. The doubled backslash
    // leaves "\n" for the shell's printf to expand.
    h.write(QStringLiteral("op.sh"),
            "printf 'Step=Step 1 of 1: Backing Up;\\nType=Step;\\n'\n"
            "printf 'Progress=0.25;\\nType=Progress;\\n'\n"
            "printf 'Progress=0.5;\\nType=Progress;\\n'\n"
            "printf 'Type=Progress;\\n'\n"
            "printf 'Progress=0.75;\\nType=Progress;\\n'\n"
            "printf 'Type=StepComplete;\\n'\n");
    QList<std::pair<std::optional<QString>, std::optional<double>>> seen;
    QList<bool> finished;
    // Connected before perform() so that the first publication is seen too. The lambda
    // dereferences the operation, which holds as long as nothing dismisses it during the test.
    connect(h.hub.get(), &ConnectedDeviceHub::operationChanged, this, [&] {
        seen.append({h.hub->operation()->stage, h.hub->operation()->fraction});
        finished.append(!h.hub->operation()->isRunning());
    });
    h.hub->perform(Kind::backup, h.session(ecidA), {QStringLiteral("backup")}, true);
    h.waitForOutcome();

    // The script sends "Step 1 of 1: Backing Up"; the counter in front is expected to be dropped
    // from the published stage.
    const std::optional<QString> step = QStringLiteral("Backing Up");
    // Seven publications: the bare start, the step, three fractions, then 1.0 twice, first while
    // still running and then with the outcome set. The record without a value adds no entry, so
    // 0.5 is followed directly by 0.75.
    const QList<std::pair<std::optional<QString>, std::optional<double>>> expected{
        {std::nullopt, std::nullopt},
        {step, std::nullopt},
        {step, 0.25},
        {step, 0.5},
        {step, 0.75},
        {step, 1.0},
        {step, 1.0},
    };
    QCOMPARE(seen, expected);
    QCOMPARE(finished, (QList<bool>{false, false, false, false, false, false, true}));
    QCOMPARE(h.hub->operation()->outcome, DeviceOperation::Outcome::succeeded());
}

void tst_DeviceHubActions::reviveCancellability_data()
{
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<bool>("cancellable");

    // Builds one line of shell: step("Erasing") prints "Step=Erasing;" and "Type=Step;". The name
    // lands inside a quoted printf format, so it must hold no quote or percent sign.
    const auto step = [](const char* name) { return QByteArray("printf 'Step=") + name + ";\\nType=Step;\\n'\n"; };
    QTest::newRow("still preparing") << step("Preparing") + step("Checking") << true;
    // The harmless step after "Erasing" checks that cancelling stays off once it has been lost.
    QTest::newRow("erasing") << step("Preparing") + step("Erasing") + step("Preparing again") << false;
    QTest::newRow("installing") << step("Restoring firmware") << false;
    QTest::newRow("verifying") << step("Verifying") << false;
}

// Once a revive reports a step that changes the device, cancel does nothing and never comes
// back; before that a cancel stops it, and it ends cancelled even when the tool, told to
// stop, exits 0.
void tst_DeviceHubActions::reviveCancellability()
{
    QFETCH(QByteArray, steps);
    QFETCH(bool, cancellable);

    HubActionsHarness h;
    h.attach({usbDevice(1, ecidA, recoveryProduct)});
    h.write(QStringLiteral("hold"), {});
    // Set in the prologue so the trap is in place before any step is printed. The shell runs it
    // between the short sleeps of hold(), and exit code 0 then shows that the cancel, not the exit
    // code, decides the outcome.
    h.write(QStringLiteral("prologue.sh"), "trap 'exit 0' TERM\n");
    // The step "last" (preparing) marks that every step is out.
    h.write(QStringLiteral("op.sh"), steps + "printf 'Step=last;\\nType=Step;\\n'\nhold\n");
    h.hub->perform(Kind::revive, h.session(ecidA), {QStringLiteral("revive")}, true);
    QVERIFY(h.hub->operation()->isCancellable);

    QTRY_COMPARE_WITH_TIMEOUT(h.hub->operation()->stage, std::optional<QString>(QStringLiteral("last")), 20000);
    QCOMPARE(h.hub->operation()->isCancellable, cancellable);
    // Called in both cases. When cancelling is allowed, "hold" is left in place, so only the stop
    // signal can end the script.
    h.hub->cancelOperation();
    if (!cancellable) {
        // Gives a stop signal sent by mistake time to end the script before the check; only then
        // is the script released to finish normally.
        QTest::qWait(100);
        QVERIFY(h.hub->operation()->isRunning());
        h.remove(QStringLiteral("hold"));
    }
    h.waitForOutcome();
    QCOMPARE(h.hub->operation()->outcome,
             cancellable ? DeviceOperation::Outcome::cancelled() : DeviceOperation::Outcome::succeeded());
    if (cancellable)
        QCOMPARE(h.host.messages(ActivityLogKind::warning),
                 QStringList{"devices.activity.cancelled devices.operation.revive"});
}

void tst_DeviceHubActions::cancelBeforeTheStartRunsNothing()
{
    HubActionsHarness h;
    h.attach({usbDevice(1, ecidA, normalProduct)});
    h.hub->perform(Kind::pair, h.session(ecidA), {QStringLiteral("pair")}, false);
    // The event loop has not run since perform(), so the tool has not been launched yet. The
    // operation still ends as cancelled, and the script's log holds no pairing run.
    h.hub->cancelOperation();
    h.waitForOutcome();
    QCOMPARE(h.hub->operation()->outcome, DeviceOperation::Outcome::cancelled());
    QVERIFY(h.operationRuns().isEmpty());
}

// A pairing that outlives its limit is stopped; a tool that ignores SIGTERM is killed after
// the grace. Until then every action is busy, and no listing runs; afterwards all are free.
void tst_DeviceHubActions::pairingLimitStopsAToolThatIgnoresSIGTERM()
{
    HubActionsHarness h(HubActionsHarness::Tool::trusted, 5s, 100ms);
    h.attach({usbDevice(1, ecidA, normalProduct), usbDevice(2, ecidB, normalProduct)});
    // An ignored signal stays ignored in the commands the shell starts, so SIGTERM ends neither
    // the script nor its sleep. As the prologue runs before the run is logged, the ignore is in
    // force once the run shows up in the log.
    h.write(QStringLiteral("prologue.sh"), "trap '' TERM\n");
    h.write(QStringLiteral("op.sh"), "while :; do sleep 0.05; done\n");
    const qsizetype runsBefore = h.tool->invocationCount();

    h.hub->perform(Kind::pair, h.session(ecidA), {QStringLiteral("pair")}, false);
    QTRY_COMPARE_WITH_TIMEOUT(h.operationRuns().size(), 1, 20000);
    QCOMPARE(h.hub->refusal(Kind::backup, h.session(ecidB)), OptionalRefusal(Refusal::busy));
    QCOMPARE(h.hub->refusal(std::nullopt, h.session(ecidB)), OptionalRefusal(Refusal::busy));
    // A refresh is made due at once while the pairing runs. The unchanged count below shows that
    // it is held back and does not start a second cfgutil.
    h.hub->scheduleRefresh(true, 0ms);
    h.advance(1ms);
    QCOMPARE(h.tool->invocationCount(), runsBefore + 1); // the pairing only

    // The limit counts from the start, which the event loop reports after the launch.
    const auto limitArmed = [&] {
        const std::optional<Async::Clock::Duration> next = h.clock->nextDeadline();
        return next && *next <= h.clock->now() + 5s;
    };
    QTRY_VERIFY_WITH_TIMEOUT(limitArmed(), 20000);
    h.clock->advance(5s);
    h.waitForOutcome();
    // The exit code in the message is the number of the signal that ended the tool. SIGKILL here,
    // and not SIGTERM, proves that the polite stop failed and the kill followed.
    QCOMPARE(h.hub->operation()->outcome,
             DeviceOperation::Outcome::failed(QStringLiteral("devices.operation.exit_code %1").arg(int(SIGKILL))));
    QCOMPARE(h.hub->refusal(Kind::pair, h.session(ecidA)), OptionalRefusal());
    QCOMPARE(h.hub->refusal(Kind::backup, h.session(ecidB)), OptionalRefusal());
    QCOMPARE(h.host.messages(ActivityLogKind::error).size(), 1);
}

// The last "cfgutil: error" line is the failure; a running operation cannot be dismissed;
// events after the finish change nothing; a finished one is dismissed.
void tst_DeviceHubActions::failureDismissAndLateEvents()
{
    HubActionsHarness h;
    h.attach({usbDevice(1, ecidA, normalProduct)});
    h.write(QStringLiteral("hold"), {});
    // The script waits after its step, so the dismissal below is certain to meet a running
    // operation. Both error lines go to stderr, and the expected outcome holds them joined by a
    // newline.
    h.write(QStringLiteral("op.sh"),
            "printf 'Step=Pairing;\\nType=Step;\\n'\nhold\n"
            "printf 'cfgutil: error: first\\ncfgutil: error: The user declined.' >&2\nexit 1\n");
    h.hub->perform(Kind::pair, h.session(ecidA), {QStringLiteral("pair")}, false);
    QTRY_COMPARE_WITH_TIMEOUT(h.hub->operation()->stage, std::optional<QString>(QStringLiteral("Pairing")), 20000);
    h.hub->dismissOperation();
    QVERIFY(h.hub->operation());

    h.remove(QStringLiteral("hold"));
    h.waitForOutcome();
    // A full copy, so that the comparison after the late events covers every compared field and
    // not just the outcome.
    const DeviceOperation failed = *h.hub->operation();
    QCOMPARE(
        failed.outcome,
        DeviceOperation::Outcome::failed(QStringLiteral("cfgutil: error: first\ncfgutil: error: The user declined.")));
    QCOMPARE(h.host.messages(ActivityLogKind::error),
             QStringList{"devices.activity.failed devices.operation.pair cfgutil: error: first\n"
                         "cfgutil: error: The user declined."});

    // Events are handed to the hub directly, as if output had arrived after the tool ended.
    h.hub->applyEvent(CfgutilEvent::stepStarted(QStringLiteral("Late")), Kind::pair);
    h.hub->applyEvent(CfgutilEvent::progress(QStringLiteral("Late"), 0.5), Kind::pair);
    QCOMPARE(*h.hub->operation(), failed);

    h.hub->dismissOperation();
    QVERIFY(!h.hub->operation());
}

void tst_DeviceHubActions::finishAsksForOneDetailRefresh()
{
    HubActionsHarness h;
    h.attach({usbDevice(1, ecidA, normalProduct)});
    h.hub->perform(Kind::backup, h.session(ecidA), {QStringLiteral("backup")}, true);
    h.waitForOutcome();
    // Taken after the outcome, so the runs counted from here on belong to the follow-up refresh
    // alone.
    const qsizetype before = h.tool->invocationCount();
    // The refresh is due exactly 2 s after the finish: nothing at 1999 ms, then one listing and
    // one detail read at 2000 ms.
    h.advance(1999ms);
    QCOMPARE(h.tool->invocationCount(), before);
    h.advance(1ms);
    const QList<QStringList> runs = h.tool->invocations().mid(before);
    QCOMPARE(runs, (QList<QStringList>{ConnectedDeviceHub::listArguments, ConnectedDeviceHub::detailArguments(ecidA)}));
    // The script fails each detail read, yet the count stays the same for another 10 s: the failed
    // read is not repeated in that time.
    h.advance(10s);
    QCOMPARE(h.tool->invocationCount(), before + 2);
}

// MARK: - Restores

void tst_DeviceHubActions::restoreFromFileStartsTheInstall()
{
    HubActionsHarness h;
    h.attach({usbDevice(1, ecidA, dfuProduct)});
    const ConnectedDeviceSession session = h.session(ecidA);
    QCOMPARE(session.mode, ConnectedDeviceMode::dfu);
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/library/iPhone15,2_17.4_21E236_Restore.ipsw"));
    // The install request must reach the host within this call; no event loop runs before the
    // check.
    h.hub->restore(session, file, QStringLiteral("ab12"));

    PendingInstallRequest expected;
    expected.deviceIdentifier = model;
    expected.deviceName = QStringLiteral("iPhone 14 Pro");
    expected.fileURL = file;
    expected.preferredECID = ecidA;
    // A restore from a chosen file must not ask for that file to be deleted afterwards.
    expected.deleteAfterInstall = false;
    expected.expectedSHA256 = QStringLiteral("ab12");
    QCOMPARE(h.host.installs, QList<PendingInstallRequest>{expected});
    QVERIFY(h.host.activity.isEmpty()); // the install logs its own start and end
}

// Two devices of one model wait for one build: the later request replaces the earlier,
// which stops being queued at once. The finished download restores only the later device,
// with the build's digest when the catalogue has one.
void tst_DeviceHubActions::laterRequestForTheSameBuildWins()
{
    // Each pass gets a fresh harness. The second one, without a digest, checks that a missing
    // digest reaches the install request as missing and does not block the restore.
    for (const std::optional<QString>& digest :
         {std::optional<QString>(QStringLiteral("cd34")), std::optional<QString>()}) {
        HubActionsHarness h;
        h.attach({usbDevice(1, ecidA, dfuProduct), usbDevice(2, ecidB, recoveryProduct)});
        const ConnectedDeviceSession first = h.session(ecidA);
        const ConnectedDeviceSession second = h.session(ecidB);
        const IPSWFirmware build = firmware(QStringLiteral("21E236"), digest);

        h.hub->restoreAfterDownload(first, build);
        QVERIFY(h.hub->isRestoreQueued(first));
        h.hub->restoreAfterDownload(second, build);
        QVERIFY(!h.hub->isRestoreQueued(first));
        QVERIFY(h.hub->isRestoreQueued(second));
        // Replacing the waiting request does not hold back its download: each call puts one in the
        // host's queue, even for the same build.
        QCOMPARE(h.host.downloads.size(), 2);
        QCOMPARE(h.host.downloads.first().first.name, QStringLiteral("iPhone 14 Pro"));
        QCOMPARE(h.host.downloads.first().second, std::optional<IPSWFirmware>(build));
        QCOMPARE(h.host.messages(ActivityLogKind::info),
                 (QStringList{"devices.activity.restore_after_download 17.4",
                              "devices.activity.restore_after_download 17.4"}));

        // Another model's build of the same number is not this restore.
        QVERIFY(h.host.firmwareDidDownload);
        // The build passed along still names the awaited model, so it is the device argument that
        // must rule the match out. The queued restore survives this call, as the next one shows.
        IPSWDevice other{QStringLiteral("iPad"), QStringLiteral("iPad14,1"), std::nullopt};
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/library/21E236.ipsw"));
        h.host.firmwareDidDownload(other, build, file);
        QVERIFY(h.host.installs.isEmpty());

        h.host.firmwareDidDownload(h.host.catalogue.first(), build, file);
        QCOMPARE(h.host.installs.size(), 1);
        QCOMPARE(h.host.installs.first().preferredECID, second.ecid.value());
        QCOMPARE(h.host.installs.first().fileURL, file);
        QCOMPARE(h.host.installs.first().expectedSHA256, digest);
        QVERIFY(!h.hub->isRestoreQueued(second));

        // Consumed: the next download of that build restores nothing.
        h.host.firmwareDidDownload(h.host.catalogue.first(), build, file);
        QCOMPARE(h.host.installs.size(), 1);
    }
}

// The device restarts into recovery as a new USB device, after its old session was
// dropped: the new session is found by its ECID.
void tst_DeviceHubActions::restoredDeviceIsFoundAfterARestart()
{
    HubActionsHarness h;
    h.attach({usbDevice(1, ecidA, normalProduct)});
    const IPSWFirmware build = firmware(QStringLiteral("21E236"));
    h.hub->restoreAfterDownload(h.session(ecidA), build);

    // Two delays are needed: the first lets the hub notice the departure, the second outlasts the
    // time a departed session is kept. Only then is the list empty.
    h.unplug(1);
    h.advance(ConnectedDeviceHub::usbChangeDelay);
    h.advance(ConnectedDeviceHub::departureRetention);
    QVERIFY(h.hub->sessions().isEmpty());
    // Registry ID 7 in place of 1 and a different mode leave the ECID as the link between the new
    // session and the waiting restore.
    h.plug(usbDevice(7, ecidA, recoveryProduct));
    h.advance(ConnectedDeviceHub::usbChangeDelay);
    QCOMPARE(h.session(ecidA).mode, ConnectedDeviceMode::recovery);
    QVERIFY(h.hub->isRestoreQueued(h.session(ecidA)));

    h.host.firmwareDidDownload(h.host.catalogue.first(), build, QUrl::fromLocalFile(QStringLiteral("/l/a.ipsw")));
    QCOMPARE(h.host.installs.size(), 1);
    QCOMPARE(h.host.installs.first().preferredECID, ecidA);
}

void tst_DeviceHubActions::unpluggedDeviceGetsOneWarning()
{
    HubActionsHarness h;
    h.attach({usbDevice(1, ecidA, dfuProduct)});
    const ConnectedDeviceSession session = h.session(ecidA);
    const IPSWFirmware build = firmware(QStringLiteral("21E236"));
    h.hub->restoreAfterDownload(session, build);
    h.unplug(1);
    h.advance(ConnectedDeviceHub::usbChangeDelay);
    // The clock stops short of departureRetention, so the session is still there but marked as
    // detached, unlike in the restart test, where it is gone.
    QVERIFY(h.session(ecidA).detachedAt); // still listed, departed

    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/l/a.ipsw"));
    // The first report uses up the waiting restore and logs the warning. The second finds nothing
    // waiting, so neither a second warning nor an install may follow.
    h.host.firmwareDidDownload(h.host.catalogue.first(), build, file);
    h.host.firmwareDidDownload(h.host.catalogue.first(), build, file);
    QVERIFY(h.host.installs.isEmpty());
    QCOMPARE(h.host.messages(ActivityLogKind::warning), QStringList{"devices.activity.restore_after_download.gone"});
    QCOMPARE(h.host.activity.last().title, QStringLiteral("iPhone 14 Pro"));
    QCOMPARE(h.host.activity.last().deviceIdentifier, std::optional<QString>(model));
    QVERIFY(!h.hub->isRestoreQueued(session));
}

// Attached but refused when the download finishes (another restore runs): the confirmed
// restore is consumed and the user is told why it did not start.
void tst_DeviceHubActions::refusedRestoreGetsOneWarning()
{
    HubActionsHarness h;
    h.attach({usbDevice(1, ecidA, dfuProduct)});
    const ConnectedDeviceSession session = h.session(ecidA);
    const IPSWFirmware build = firmware(QStringLiteral("21E236"));
    h.hub->restoreAfterDownload(session, build);
    // Set only after the restore was queued, since a running install would have made the hub
    // refuse the request itself.
    h.host.installing = true;

    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/l/a.ipsw"));
    h.host.firmwareDidDownload(h.host.catalogue.first(), build, file);
    // With the obstacle gone, a restore still waiting would start on the second report. That no
    // install follows proves that the refusal used it up.
    h.host.installing = false;
    h.host.firmwareDidDownload(h.host.catalogue.first(), build, file);
    QVERIFY(h.host.installs.isEmpty());
    QCOMPARE(h.host.messages(ActivityLogKind::warning),
             QStringList{"devices.activity.restore_after_download.refused devices.refusal.busy"});
    QVERIFY(!h.hub->isRestoreQueued(session));
}

void tst_DeviceHubActions::unknownModelQueuesANewDevice()
{
    HubActionsHarness h;
    // Cleared before attaching, so the hub finds no name for the model.
    h.host.catalogue.clear();
    h.attach({usbDevice(1, ecidA, dfuProduct)});
    h.hub->restoreAfterDownload(h.session(ecidA), firmware(QStringLiteral("21E236")));
    QCOMPARE(h.host.downloads.size(), 1);
    // For an unlisted model the hub makes up a device whose name and identifier are both the model
    // string and whose firmware list is unset. The same string serves as the log title.
    const IPSWDevice& device = h.host.downloads.first().first;
    QCOMPARE(device.name, model);
    QCOMPARE(device.identifier, model);
    QVERIFY(!device.firmwares);
    QCOMPARE(h.host.activity.first().title, model);
}

// Supplies main() for a test without a GUI. The class is declared in a .cpp file, so its generated
// moc code has to be included after it, at the end.
VELTRANE_GUILESS_TEST_MAIN(tst_DeviceHubActions)
#include "tst_devicehubactions.moc"
