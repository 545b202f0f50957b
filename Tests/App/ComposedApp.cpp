/*
 * Runs the whole application inside a test, with a temporary home and a local HTTPS server in the
 * role of the firmware catalogue. The constructor makes the firmware files and registers the
 * server's answers; start then builds the scheduled run, the services and the composition, each
 * needed by a later one, and stop takes them down in reverse. The accessors to the model and the
 * windows reach into these objects, so they may be used only between start and stop. The home and
 * the server outlive stop, so what the application saved can still be read afterwards.
 */
#include "ComposedApp.h"

#include "Model/FilePersistedStateStore.h"
#include "Shell/ContentView.h"
#include "Shell/RootView.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "ViewModel/IPSWViewModel.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

namespace {

// One row of the device table, from which both the device list and the answers for single devices
// are made.
struct DeviceEntry
{
    const char* name;
    const char* identifier;
    const char* board;
    const char* platform;
    int cpid;
    int bdid;
};

// iPhone XS, the two XS Max models and an iPad Air, and an iPhone 15 Pro.
const DeviceEntry deviceEntries[] = {
    {"iPhone XS", "iPhone11,2", "d321ap", "t8020", 32800, 14},
    {"iPhone XS Max", "iPhone11,4", "d331ap", "t8020", 32800, 10},
    {"iPhone XS Max", "iPhone11,6", "d331pap", "t8020", 32800, 26},
    {"iPad Air (3rd generation)", "iPad11,3", "j217ap", "t8020", 32800, 24},
    {"iPhone 15 Pro", "iPhone16,1", "d83ap", "t8130", 33088, 12},
};

// The four board values appear twice in the result: beside the name and again in the one element
// of "boards". The device starts as a copy of the board, so the later inserts do not reach the
// nested one.
QJsonObject deviceObject(const DeviceEntry& entry)
{
    const QJsonObject board{{QStringLiteral("boardconfig"), QString::fromLatin1(entry.board)},
                            {QStringLiteral("platform"), QString::fromLatin1(entry.platform)},
                            {QStringLiteral("cpid"), entry.cpid},
                            {QStringLiteral("bdid"), entry.bdid}};
    QJsonObject device = board;
    device.insert(QStringLiteral("name"), QString::fromLatin1(entry.name));
    device.insert(QStringLiteral("identifier"), QString::fromLatin1(entry.identifier));
    device.insert(QStringLiteral("boards"), QJsonArray{board});
    return device;
}

} // namespace

// Makes three firmware files for the five devices, each from its own seed. A failed home or server
// does not throw: the routes are then left out and isValid() answers false, which a test has to
// check first.
ComposedApp::ComposedApp(qsizetype firmwareSize) : m_home(std::make_unique<TemporaryHome>())
{
    const auto add = [this, firmwareSize](const QString& identifiers, const QString& version, const QString& build,
                                          const QString& fileName, quint64 seed) {
        // The checksum stays empty at first, because it is computed from the bytes once they are
        // in the struct.
        Firmware firmware{identifiers, version, build, fileName, IPSWFixture::bytes(firmwareSize, seed), {}};
        firmware.sha256 =
            QString::fromLatin1(QCryptographicHash::hash(firmware.bytes, QCryptographicHash::Sha256).toHex());
        m_firmwares.append(firmware);
    };
    add(QStringLiteral("iPhone11,2,iPhone11,4,iPhone11,6"), QStringLiteral("18.2"), QStringLiteral("22C152"),
        QStringLiteral("iPhone11,2,iPhone11,4,iPhone11,6_18.2_22C152_Restore.ipsw"), 11);
    add(QStringLiteral("iPad11,3"), QStringLiteral("18.2"), QStringLiteral("22C152"),
        QStringLiteral("iPad_Spring_2019_18.2_22C152_Restore.ipsw"), 12);
    add(QStringLiteral("iPhone16,1"), QStringLiteral("18.2"), QStringLiteral("22C152"),
        QStringLiteral("iPhone16,1_18.2_22C152_Restore.ipsw"), 13);
    // The build records contain full addresses with the server's port, so the server has to be
    // listening before they are made.
    if (m_home->isValid() && m_server.start())
        serveCatalogue();
}

// Stops the application while the home and the server still exist, since members are destroyed
// only after this body.
ComposedApp::~ComposedApp()
{
    stop();
}

bool ComposedApp::isValid() const
{
    return m_home->isValid() && m_server.isListening();
}

// The commas around both texts make only a whole identifier match: ",iPhone11,4," is found in
// ",iPhone11,2,iPhone11,4,iPhone11,6,", but ",iPhone1," is not. An unknown identifier is no error
// and gives the first firmware. The reference points into m_firmwares.
const ComposedApp::Firmware& ComposedApp::firmware(const QString& identifier) const
{
    // "iPhone11,2,iPhone11,4": the identifiers hold commas themselves.
    const QString listed = QLatin1Char(',') + identifier + QLatin1Char(',');
    for (const Firmware& firmware : m_firmwares)
        if ((QLatin1Char(',') + firmware.identifiers + QLatin1Char(',')).contains(listed))
            return firmware;
    return m_firmwares.first();
}

// The file handlers read both values when a request comes in, so a new pace counts from the next
// download request, even after start.
void ComposedApp::setFirmwarePace(qsizetype pieceSize, std::chrono::milliseconds interval)
{
    m_pieceSize = pieceSize;
    m_interval = interval;
}

// Has one entry for each GET of a firmware file, in the order of the server's request list, so its
// length also tells how many downloads were asked for. Requests with other methods are left out.
QList<QByteArray> ComposedApp::firmwareRanges() const
{
    QList<QByteArray> ranges;
    for (const LocalHttpsServer::Request& request : m_server.requests())
        if (request.path.startsWith(QStringLiteral("/fw/")) && request.method == "GET")
            ranges.append(request.header("Range"));
    return ranges;
}

// The JSON answers are built once here and captured by value, so they stay the same for the life
// of the server. Only the pace of the firmware files is looked up at each request.
void ComposedApp::serveCatalogue()
{
    // A build record of the catalogue, for one of the devices its file serves.
    const auto record = [this](const Firmware& firmware, const QString& identifier) {
        return QJsonObject{{QStringLiteral("identifier"), identifier},
                           {QStringLiteral("version"), firmware.version},
                           {QStringLiteral("buildid"), firmware.build},
                           {QStringLiteral("sha256sum"), firmware.sha256},
                           {QStringLiteral("filesize"), qint64(firmware.bytes.size())},
                           {QStringLiteral("url"), m_server.url(QStringLiteral("/fw/") + firmware.fileName).toString()},
                           {QStringLiteral("releasedate"), QStringLiteral("2026-12-11T17:00:00Z")},
                           {QStringLiteral("uploaddate"), QStringLiteral("2026-12-11T16:00:00Z")},
                           {QStringLiteral("signed"), true}};
    };
    // QJsonDocument takes an array or an object through different constructors, hence the choice.
    // A value that is neither would be sent as an empty object.
    const auto json = [](const QJsonValue& value) {
        return LocalHttpsServer::Response::json(value.isArray() ? QJsonDocument(value.toArray()).toJson()
                                                                : QJsonDocument(value.toObject()).toJson());
    };

    QJsonArray devices;
    for (const DeviceEntry& entry : deviceEntries)
        devices.append(deviceObject(entry));
    m_server.on("GET", QStringLiteral("/v4/devices"),
                [devices, json](const LocalHttpsServer::Request&) { return json(devices); });
    QJsonArray builds;
    // Five devices share three files: the three iPhone11 records differ in their identifier but
    // carry the same address and checksum.
    for (const DeviceEntry& entry : deviceEntries) {
        const QString identifier = QString::fromLatin1(entry.identifier);
        const Firmware& firmware = this->firmware(identifier);
        QJsonObject device = deviceObject(entry);
        // Added to a fresh device object, so "firmwares" is in the answer for a single device but
        // not in the list of all devices.
        device.insert(QStringLiteral("firmwares"), QJsonArray{record(firmware, identifier)});
        builds.append(record(firmware, identifier));
        m_server.on("GET", QStringLiteral("/v4/device/") + identifier,
                    [device, json](const LocalHttpsServer::Request&) { return json(device); });
    }
    m_server.on("GET", QStringLiteral("/v4/ipsw/18.2"),
                [builds, json](const LocalHttpsServer::Request&) { return json(builds); });
    const QJsonArray releases{
        QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-12-11")},
                    {QStringLiteral("releases"),
                     QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("iOS 18.2 (22C152)")},
                                            {QStringLiteral("date"), QStringLiteral("2026-12-11T17:00:00Z")},
                                            {QStringLiteral("count"), 5},
                                            {QStringLiteral("type"), QStringLiteral("iOS")}}}}}};
    m_server.on("GET", QStringLiteral("/v4/releases"),
                [releases, json](const LocalHttpsServer::Request&) { return json(releases); });
    for (const Firmware& firmware : m_firmwares) {
        // The tag comes from the content, so it stays the same for the same bytes; HTTP wants the
        // quotes as part of the value.
        const QByteArray etag = '"' + firmware.sha256.left(16).toLatin1() + '"';
        // Capturing the bytes shares their buffer instead of copying the file. The handler also
        // holds this object, so it must not run after the object is gone.
        m_server.on("GET", QStringLiteral("/fw/") + firmware.fileName,
                    [this, body = firmware.bytes, etag](const LocalHttpsServer::Request&) {
                        LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(body);
                        response.withHeader("ETag", etag);
                        response.ranges = true;
                        response.chunkSize = m_pieceSize;
                        response.chunkInterval = m_interval;
                        return response;
                    });
    }
}

void ComposedApp::markSetupDone()
{
    setPreference(QStringLiteral("showWelcomeOnStartup"), false);
    setPreference(QStringLiteral("hasCompletedInitialSetup"), true);
    setPreference(QStringLiteral("lastSeenVersion"), QStringLiteral("999"));
    setPreference(QStringLiteral("automaticUpdateChecks"), false);
}

// Reads the whole file, changes one key and writes everything back, so the other preferences
// survive. Content that is not a JSON object counts as empty and is replaced.
void ComposedApp::setPreference(const QString& key, const QJsonValue& value)
{
    const QString relative = QStringLiteral("Library/Preferences/Brenhold.Veltrane.json");
    QJsonObject preferences = QJsonDocument::fromJson(m_home->read(relative)).object();
    preferences.insert(key, value);
    m_home->write(relative, QJsonDocument(preferences).toJson());
}

// The composition is given references to the services and the scheduled run, so both are created
// before it. Every address in the configuration leads to the local server.
void ComposedApp::start(bool autoLaunch)
{
    m_scheduledRun = std::make_unique<ScheduledRunStart>(autoLaunch);
    m_scheduledRun->handOverIfAnotherInstanceRuns();

    AppServices::Configuration configuration;
    configuration.autoLaunch = autoLaunch;
    configuration.diagnosticsEndpoint = m_server.url(QStringLiteral("/api/diagnostics"));
    configuration.diagnosticsTls = LocalHttpsServer::clientConfiguration();
    // Removing the path leaves scheme, host and port without a slash at the end.
    configuration.catalogueRoot = m_server.url(QStringLiteral("/")).adjusted(QUrl::RemovePath);
    configuration.tls = LocalHttpsServer::clientConfiguration();
    TrustedHosts hosts;
    hosts.firmwareDownloadHosts = {QStringLiteral("127.0.0.1")};
    hosts.metadataHostPaths = {
        {QStringLiteral("127.0.0.1"), {QStringLiteral("/v4"), QStringLiteral("/ios"), QStringLiteral("/device")}}};
    // The server's port is known only at run time. It is set before the struct is copied into the
    // two configurations below, or the copies would lack it.
    hosts.port = m_server.port();
    configuration.trustedHosts = hosts;
    AppleDBClient::Configuration appleDB;
    appleDB.baseURL = QStringLiteral("https://127.0.0.1:%1").arg(m_server.port());
    appleDB.tls = LocalHttpsServer::clientConfiguration();
    appleDB.trustedHosts = hosts;
    configuration.appleDB = appleDB;
    // Lies in the temporary home, so a test does not depend on the crash reports of the machine it
    // runs on.
    configuration.crashReportFolder = m_home->filePath(QStringLiteral("Library/Logs/DiagnosticReports"));
    m_services = std::make_unique<AppServices>(configuration);
    m_composition = std::make_unique<AppComposition>(
        *m_services, *m_scheduledRun,
        AppComposition::Options{autoLaunch, std::nullopt, QApplication::palette(), false});
    m_composition->start();
    // Handles what start has posted. Answers from the server may still be on their way;
    // waitForCatalogue() waits for those.
    QCoreApplication::processEvents();
}

// Returns only when the event loop has ended and everything is taken down; without a started
// application it does nothing. The quit is queued because a call before exec() would have no
// effect.
void ComposedApp::quit()
{
    if (!m_composition)
        return;
    // The application's own quit: the event loop ends and the model saves on the way out.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    stop();
}

// The answer starts as true and only the timeout changes it, so an event loop that ends earlier
// counts as a quit by the keys.
bool ComposedApp::quitWithKeys()
{
    if (!m_composition)
        return false;
    // Ctrl+Q as a person presses it, inside the event loop the quit ends; a quit that does
    // not come within 15 s is ended here and answered false.
    bool quitByKeys = true;
    QTimer::singleShot(0, [this] { QTest::keyClick(&root(), Qt::Key_Q, Qt::ControlModifier); });
    // A local timer: it is destroyed on return, so it cannot end a later event loop or write to
    // the captured flag after that is gone.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&quitByKeys] {
        quitByKeys = false;
        QCoreApplication::quit();
    });
    safety.start(15000);
    QCoreApplication::exec();
    stop();
    return quitByKeys;
}

// Goes from user to used: the composition first, then the services and the scheduled run it refers
// to. A second call finds empty pointers and does no harm, which matters because quit() stops
// first and the destructor stops again.
void ComposedApp::stop()
{
    m_composition.reset();
    m_services.reset();
    m_scheduledRun.reset();
    // What the windows and the services left for the next turn (deferred deletes).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // This call alone would leave deferred deletes waiting, as no event loop is running here; that
    // is why they are sent explicitly before it.
    QCoreApplication::processEvents();
}

// Dereferences m_services, which is null before start and after stop; root() and content() depend
// on m_composition in the same way.
IPSWViewModel& ComposedApp::model()
{
    return m_services->viewModel();
}

RootView& ComposedApp::root()
{
    return m_composition->windows()->root();
}

ContentView& ComposedApp::content()
{
    return *root().contentView();
}

// Reads the file and not the running model, so it shows what was really written. A file that is
// missing and one that does not parse both give an empty object.
QJsonObject ComposedApp::savedState() const
{
    QFile file(FilePersistedStateStore::defaultPrimaryPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Needs both conditions: before loading begins nothing is loading either, but the list is still
// empty. Events are handled while it waits, and false means the time ran out.
bool ComposedApp::waitForCatalogue(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !model().isLoadingDevices() && !model().devices().isEmpty(); }, timeoutMs);
}
