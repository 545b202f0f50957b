/*
 * Drives a device from a fake USB port to a detail widget. The constructor wires the model,
 * locator, monitor and hub together; a test then writes the answers for the fake tool with list()
 * and answerDetails(), calls attach(), and takes a session for makeDetail(). Refreshes wait on the
 * manual clock, so new answers show up only once a refresh has run, through advance() or a method
 * that calls it. What the widgets ask for is recorded in the host, the file picker, the browser
 * and the list of requested options.
 */
#pragma once

// The device detail's tests build it over the real connected-device hub and the real
// application model: USB devices the test plugs into a fake monitor, Apple Configurator
// "installed" as a bundle whose cfgutil is a fake script (trusted, untrusted or absent),
// one manual clock, and the model tests' harness for the model (installs, catalogue and
// library are set through its published values).

#include "../../ViewModel/ViewModelHarness.h"

#include "Devices/ConfiguratorLocator.h"
#include "Devices/ConnectedDeviceHub.h"
#include "Devices/DeviceHubHost.h"
#include "Devices/NormalizedECID.h"
#include "Devices/SignatureCache.h"
#include "Devices/USBDeviceMonitor.h"
#include "Devices/UsbDeviceSource.h"
#include "Model/FirmwareCatalog.h"
#include "Model/LocalFirmwareRecord.h"
#include "Platform/AppActivity.h"
#include "Platform/CodeSignatureVerifying.h"
#include "Support/Async/ManualClock.h"
#include "Support/Doubles/FixedApplicationRegistry.h"
#include "Support/Doubles/RecordingLocalNotifier.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/Fixtures/FakeTool.h"
#include "Workspaces/Devices/ConnectedDeviceDetail.h"
#include "Workspaces/Devices/FilePicking.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace DetailFixture {

// usbDevice() chooses the product name from these; a product that is neither the recovery nor the
// DFU one is named "iPhone".
inline constexpr int normalProduct = 0x12A8;
inline constexpr int recoveryProduct = 0x1281;
inline constexpr int dfuProduct = 0x1227;

// ECIDs are written with the 0x prefix here; usbDevice() cuts off the first two characters, so one
// without it would lose digits.
inline const QString phoneECID = QStringLiteral("0x1A75D23A2B803A");
inline const QString padECID = QStringLiteral("0xB0B");
inline const QString phoneModel = QStringLiteral("iPhone15,2");

// Stands in for the USB bus. It returns the attached devices once, from start(), and keeps the
// handlers so that a test can report later changes itself.
class FixtureUsbSource final : public UsbDeviceSource
{
public:
    // Handed over as a copy when start() runs, so a device added here afterwards goes unnoticed.
    QList<RawUsbDevice> attached;
    Handlers handlers;

    std::optional<QList<RawUsbDevice>> start(Handlers newHandlers) override
    {
        handlers = std::move(newHandlers);
        return attached;
    }
};

class FixtureActivity final : public AppActivity
{
public:
    bool isActive() const override { return true; }
};

// Trusts every file, or none.
class FixtureVerifier final : public CodeSignatureVerifying
{
public:
    explicit FixtureVerifier(bool trusts) : m_trusts(trusts) {}
    bool satisfies(const QString&, const QString&, quint32) const override { return m_trusts; }

private:
    bool m_trusts;
};

// The application model as the hub sees it; installs and downloads are recorded.
class ModelHost final : public DeviceHubHost
{
public:
    // Keeps a reference, so the model has to outlive the host.
    explicit ModelHost(IPSWViewModel& model) : m_model(model) {}

    QList<IPSWDevice> devices() const override { return m_model.devices(); }
    bool isInstalling() const override { return m_model.isInstalling(); }
    std::optional<QString> installingECID() const override { return m_model.installingECID(); }
    bool isRunningUnattended() const override { return false; }
    // The callback is dropped, so no finished download is ever reported back through this host.
    void setFirmwareDidDownload(FirmwareDidDownload) override {}
    void enqueueDownload(IPSWDevice device, std::optional<IPSWFirmware> firmware) override
    {
        downloads.append({device, firmware});
    }
    // Recording a request doesn't begin an install: isInstalling() still answers from the model,
    // where a test has to set that state itself.
    void startInstall(const PendingInstallRequest& request) override { installs.append(request); }
    void appendActivity(ActivityLogKind, const std::optional<QString>&, const QString&, const QString&) override {}

    QList<std::pair<IPSWDevice, std::optional<IPSWFirmware>>> downloads;
    QList<PendingInstallRequest> installs;

private:
    IPSWViewModel& m_model;
};

// Chooses the files it is given, in order; none once they are used up.
class ScriptedFilePicking final : public FilePicking
{
public:
    std::optional<QUrl> chooseFirmwareFile() override
    {
        ++asked;
        // An empty entry among the answers acts as a cancelled dialog for that one call. The call
        // is counted whether or not a file comes back.
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
    QList<std::optional<QUrl>> answers;
    int asked = 0;
};

// Builds the serial string that carries the ECID for a device. "0xB0B" loses its prefix, is put in
// lower case and padded with zeros to 16 digits, which gives "CPID:8120 ECID:0000000000000b0b".
inline RawUsbDevice usbDevice(quint64 registryID, const QString& ecid, int productID, const QString& cpid = "8120")
{
    RawUsbDevice raw;
    raw.registryID = registryID;
    raw.vendorID = 0x05AC;
    raw.productID = productID;
    raw.productName = productID == dfuProduct ? QStringLiteral("Apple Mobile Device (DFU Mode)")
        : productID == recoveryProduct        ? QStringLiteral("Apple Mobile Device (Recovery Mode)")
                                              : QStringLiteral("iPhone");
    raw.serialNumber = QStringLiteral("CPID:%1 ECID:%2").arg(cpid, ecid.mid(2).toLower().rightJustified(16, u'0'));
    // Adding the registry ID gives devices with different IDs different locations: 1 becomes
    // 0x01100001 and 2 becomes 0x01100002.
    raw.locationID = 0x01100000 + registryID;
    return raw;
}

// Every build belongs to the phone's model. Passing no size leaves the file size unknown.
inline IPSWFirmware build(const QString& version, const QString& buildid, bool isSigned, std::optional<qint64> size)
{
    IPSWFirmware firmware;
    firmware.identifier = phoneModel;
    firmware.version = version;
    firmware.buildid = buildid;
    firmware.isSigned = isSigned;
    firmware.filesize = size;
    // Has the length of a SHA-256 in hexadecimal but is a filler, the same for all builds.
    firmware.sha256sum = QString(64, u'a');
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/%1.ipsw").arg(buildid);
    return firmware;
}

} // namespace DetailFixture

struct DeviceDetailFixture
{
    // The untrusted kind installs the same bundle and script and differs only in the verifier's
    // answer; the missing kind has neither script nor registry entry.
    enum class Tool { trusted, untrusted, missing };

    explicit DeviceDetailFixture(Tool kind = Tool::trusted)
    {
        using namespace DetailFixture;
        // Has to come first, since the host and the hub below are built on the model and settings
        // it creates.
        model.make(std::make_shared<ScriptedStateStore>());
        host = std::make_unique<ModelHost>(*model.model);
        const QString bundle = apps.filePath(QStringLiteral("Apple Configurator.app"));
        if (kind != Tool::missing) {
            tool = std::make_unique<FakeTool>(QDir(bundle).filePath(QStringLiteral("Contents/MacOS")),
                                              QStringLiteral("cfgutil"));
            // The script tells commands apart by position: "list" as the fifth argument, or "get"
            // as the seventh with the ECID sixth. Without a prepared file, a list succeeds with no
            // output and a get fails. Pair, backup and revive are recognised by the last argument
            // and source op.sh if it exists, so a test can make them print, wait or exit with its
            // own code. Anything else exits with 1. The data path is quoted for the shell.
            tool->setScript("dir=" + FakeTool::shellQuote(data.path()) + R"(
last=""; for a in "$@"; do last="$a"; done
if [ "$5" = list ]; then cat "$dir/list.out" 2>/dev/null; exit 0; fi
if [ "$7" = get ]; then cat "$dir/get-$6.out" 2>/dev/null || exit 1; exit 0; fi
case "$last" in
pair|backup|revive) [ -f "$dir/op.sh" ] && . "$dir/op.sh"; exit 0 ;;
esac
exit 1
)");
        }
        QHash<QString, QStringList> registry;
        if (kind != Tool::missing)
            registry.insert(ConfiguratorLocator::bundleIdentifier, {bundle});
        auto locator = std::make_shared<ConfiguratorLocator>(std::make_shared<FixedApplicationRegistry>(registry),
                                                             std::make_shared<FixtureVerifier>(kind == Tool::trusted),
                                                             std::make_shared<SignatureCache>());
        auto sourceOwned = std::make_unique<FixtureUsbSource>();
        // Taken before the source moves into the monitor. The pointer doesn't own it and is valid
        // only while the hub lives.
        source = sourceOwned.get();
        // The hub's date is computed from the same manual clock, as 1000 seconds plus its current
        // time, so advancing by 2 seconds moves delays and dates alike. The lambda holds its own
        // share of the clock.
        hub = std::make_unique<ConnectedDeviceHub>(ConnectedDeviceHub::Dependencies{
            locator,
            std::make_unique<USBDeviceMonitor>(std::move(sourceOwned)),
            clock,
            [clock = clock] { return Date{1000.0 + std::chrono::duration<double>(clock->now()).count()}; },
            *model.settings,
            std::make_shared<RecordingLocalNotifier>(),
            std::make_shared<FixtureActivity>(),
        });
        // The first entry has to use phoneModel, as the phone is matched with its name and builds
        // by that identifier.
        model.model->setDevices({IPSWDevice{QStringLiteral("iPhone 14 Pro"), phoneModel, std::nullopt},
                                 IPSWDevice{QStringLiteral("iPad Pro"), QStringLiteral("iPad8,1"), std::nullopt}});
    }

    ~DeviceDetailFixture()
    {
        // The details refer to the hub and the hub is attached to the host, so they are taken down
        // in that order while the host and model still exist. A detail made with a parent is not
        // in this list and must be gone before the fixture is.
        details.clear();
        hub.reset();
    }

    IPSWViewModel& viewModel() { return *model.model; }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(data.filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    static void pump()
    {
        // Handling one event can post another, so a single pass may not be enough; five passes
        // keep it bounded.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void advance(std::chrono::milliseconds by)
    {
        clock->advance(by);
        pump();
        // The clock is manual but the fake tool is a real process, so the end of a refresh needs
        // real waiting. On a time-out the macro records the failure and leaves this method only;
        // the calling test carries on.
        QTRY_VERIFY_WITH_TIMEOUT(!hub->isRefreshing(), 20000);
        pump();
    }

    // cfgutil lists these devices (ECID and model); the detail read of each answers with
    // `detail` properties when given.
    void list(const QList<std::pair<QString, QString>>& devices)
    {
        // The pair "0xB0B" and "iPad8,1" becomes an entry with UDID "u-0xB0B" and an empty name.
        // An empty list still writes a valid answer with no devices, unlike a missing list.out,
        // which gives no output at all.
        QStringList entries;
        for (const auto& [ecid, identifier] : devices)
            entries
                << QStringLiteral(R"({"ECID":"%1","UDID":"u-%1","name":"","deviceType":"%2"})").arg(ecid, identifier);
        write(QStringLiteral("list.out"),
              QStringLiteral(R"({"Command":"list","Type":"CommandOutput","Output":{"devices":[%1]}})")
                  .arg(entries.join(u','))
                  .toUtf8());
    }
    // The properties are pasted as raw JSON members after a comma, so they can't be empty. The
    // ECID is part of the file name and has to be spelled as the hub passes it to the tool. Both
    // values are filled in by one arg() call, so a percent sign in the properties is not taken for
    // a placeholder.
    void answerDetails(const QString& ecid, const QString& properties)
    {
        write(QStringLiteral("get-%1.out").arg(ecid),
              QStringLiteral(
                  R"({"Command":"get","Type":"CommandOutput","Devices":["%1"],"Output":{"%1":{"ECID":"%1",%2}}})")
                  .arg(ecid, properties)
                  .toUtf8());
    }
    // A booted, paired phone with every detail.
    void answerPhoneDetails(bool paired = true)
    {
        // Only isPaired follows the argument; an unpaired phone still answers with all the other
        // values.
        const QStringList properties = {
            QStringLiteral("\"name\":\"Anna\u2019s iPhone\""),
            QStringLiteral("\"deviceType\":\"iPhone15,2\""),
            QStringLiteral("\"deviceClass\":\"iPhone\""),
            QStringLiteral("\"firmwareVersion\":\"17.4.1\""),
            QStringLiteral("\"buildVersion\":\"21E236\""),
            QStringLiteral("\"serialNumber\":\"F2LXK0QJ0D\""),
            QStringLiteral("\"bootedState\":\"Booted\""),
            QStringLiteral("\"batteryCurrentCapacity\":80"),
            QStringLiteral("\"batteryIsCharging\":true"),
            QStringLiteral("\"totalDiskCapacity\":128000000000"),
            QStringLiteral("\"totalSpaceAvailable\":42500000000"),
            QStringLiteral("\"isPaired\":") + (paired ? QStringLiteral("true") : QStringLiteral("false")),
            QStringLiteral("\"isSupervised\":false"),
            QStringLiteral("\"backupWillBeEncrypted\":true"),
        };
        answerDetails(DetailFixture::phoneECID, properties.join(u','));
    }

    // Attaches the hub to the model with these USB devices plugged in and lets the first
    // refresh build their sessions.
    void attach(const QList<RawUsbDevice>& devices)
    {
        // Set before the hub is attached, because the source gives out its list only when it is
        // started.
        source->attached = devices;
        hub->attach(host.get());
        // Moves the clock by exactly the hub's delay, which makes the first refresh due, and
        // returns after it has finished.
        advance(ConnectedDeviceHub::attachDelay);
    }
    void readDetails()
    {
        hub->scheduleRefresh(true, ConnectedDeviceHub::Duration::zero());
        // A zero delay is due without moving the clock; the call is still needed to process the
        // events and wait for the refresh.
        advance(std::chrono::milliseconds(0));
    }
    void unplug(quint64 registryID)
    {
        // Reports the removal through the stored handlers, so attach() must have run. The list of
        // attached devices stays as it was, since it is not read again.
        source->handlers.left({registryID});
        advance(ConnectedDeviceHub::usbChangeDelay);
    }

    // Returns a copy that later refreshes don't change, so ask again after each one. The ECID is
    // compared letter for letter, and an unknown one gives an empty optional.
    std::optional<ConnectedDeviceSession> session(const QString& ecid) const
    {
        for (const ConnectedDeviceSession& s : hub->sessions()) {
            if (s.ecid == ecid)
                return s;
        }
        return std::nullopt;
    }

    // The phone's catalogue: 17.5 signed (7.3 GB) and 17.4 no longer signed; the library
    // holds a 17.4 file for it.
    void seedFirmware()
    {
        using namespace DetailFixture;
        FirmwareCatalog catalog;
        // The two builds give opposite cases: 17.5 can be installed but has no file in the
        // library, while 17.4 has a file but is no longer signed.
        catalog.update(phoneModel,
                       QList<IPSWFirmware>{build("17.5", "21F79", true, 7'300'000'000),
                                           build("17.4", "21E219", false, 7'100'000'000)},
                       Date{1}, FirmwareCatalog::Source::device);
        viewModel().setFirmwareCatalog(catalog);
        LocalFirmwareRecord record;
        record.fileName = QStringLiteral("iPhone15,2_17.4_21E219_Restore.ipsw");
        // Nothing creates a file at this path; the record exists in the model only. Its size
        // matches the 17.4 build in the catalogue.
        record.id = QStringLiteral("/library/") + record.fileName;
        record.location = QUrl::fromLocalFile(record.id);
        record.deviceIdentifier = phoneModel;
        record.fileSize = 7'100'000'000;
        viewModel().setDownloadedFirmware({record});
    }

    // A detail of `session` the fixture keeps (and deletes before the hub).
    ConnectedDeviceDetail* makeDetail(const ConnectedDeviceSession& session, QWidget* parent = nullptr)
    {
        // The inputs refer to members of this fixture, and the callback captures it, so it must
        // stay in place for as long as the detail lives.
        ConnectedDeviceDetail::Inputs inputs{*hub,
                                             &viewModel(),
                                             files,
                                             browser,
                                             [this](const DeviceFirmwareOption& option) { requested.append(option); },
                                             QColor(10, 132, 255)};
        auto* detail = new ConnectedDeviceDetail(inputs, session, parent);
        // A detail with a parent belongs to that parent. Keeping it here as well would delete it
        // twice.
        if (!parent)
            details.push_back(std::unique_ptr<QWidget>(detail));
        return detail;
    }

    // Members are destroyed from the last to the first, so the model, declared first, outlasts the
    // host that refers to it.
    ViewModelHarness model;
    QTemporaryDir apps;
    // Holds the answer files and op.sh that the fake tool reads each time it runs.
    QTemporaryDir data;
    std::unique_ptr<FakeTool> tool;
    std::shared_ptr<Async::ManualClock> clock = std::make_shared<Async::ManualClock>();
    std::unique_ptr<DetailFixture::ModelHost> host;
    DetailFixture::FixtureUsbSource* source = nullptr;
    std::unique_ptr<ConnectedDeviceHub> hub;
    DetailFixture::ScriptedFilePicking files;
    RecordingURLOpening browser;
    // Firmware options passed to the callback of any detail made here, in the order they were
    // requested.
    QList<DeviceFirmwareOption> requested;
    std::vector<std::unique_ptr<QWidget>> details;
};
