/*
 * Exercises the application's shared services as one object graph, checking that the parts point
 * at the same instances, that settings reach the folders and the problem reporter, and that
 * destruction and leftovers on disk are handled in order. A fresh home and a local HTTPS server
 * are made around each test, so the paths, the preferences and the posted reports belong to that
 * test alone. A report travels from the shared sink through the reporter to the server, and a
 * build request travels from the model through the AppleDB client and back. Both are asynchronous,
 * so those tests wait on the server or spin the event loop before they look.
 */
#include "App/AppServices.h"
#include "Catalogue/AppleDBClient.h"
#include "Catalogue/IPSWAPIClient.h"
#include "Catalogue/ResilientAPIClient.h"
#include "Downloads/LiveFirmwareDownloadEngines.h"
#include "Model/FilePersistedStateStore.h"
#include "Settings/KeychainSecretStore.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/Problems/ProblemReporting.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/IPSWViewModel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

class AppServicesTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the server, so that even without cleanup() the server is destroyed first and
    // the home last.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<LocalHttpsServer> m_server;

    // Services that post to the local server, with the user's consent to send reports.
    std::unique_ptr<AppServices> makeServices()
    {
        AppServices::Configuration configuration;
        configuration.diagnosticsEndpoint = m_server->url(QStringLiteral("/api/diagnostics"));
        configuration.diagnosticsTls = LocalHttpsServer::clientConfiguration();
        auto services = std::make_unique<AppServices>(configuration);
        // Consent is off in a fresh home, as servicesShareTheirInputs checks, so a test that
        // expects a post has to turn it on first.
        services->settings().setDiagnosticsConsent(true);
        return services;
    }

private Q_SLOTS:
    void init()
    {
        // The home has to exist before a test makes its services, because they take their file
        // paths from the environment it sets up.
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        m_server = std::make_unique<LocalHttpsServer>();
        QVERIFY(m_server->start());
        m_server->on("POST", QStringLiteral("/api/diagnostics"),
                     [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(204); });
    }

    void cleanup()
    {
        // The reverse of init(). The services are locals of the test functions, so they are
        // already gone when this runs.
        m_server.reset();
        m_home.reset();
    }

    void servicesShareTheirInputs()
    {
        AppServices services;
        QCOMPARE(services.userDefaults().path(), m_home->filePath("Library/Preferences/Brenhold.Veltrane.json"));
        // The cast gives both sides one pointer type. Equal pointers mean the very same client,
        // not merely one with the same configuration.
        QCOMPARE(services.catalogue()->primary(), std::static_pointer_cast<IPSWAPIService>(services.catalogueAPI()));
        QCOMPARE(services.catalogue()->fallback(), services.appleDB());
        QCOMPARE(services.catalogueAPI()->baseURL(), QUrl(QStringLiteral("https://api.ipsw.me/v4")));

        // The managed folders take the custom folder the settings chose; the consent the
        // problem reporter asks for is the settings' and is stored with them.
        QCOMPARE(services.firmwareFolders().customDownloadDirectory(), std::nullopt);
        // Set after the services were made: the folders answered nullopt a moment ago and must now
        // give the new path, so they may not keep a copy from their construction.
        services.settings().setCustomDownloadDirectoryPath(m_home->filePath("Firmware"));
        QCOMPARE(services.firmwareFolders().customDownloadDirectory(),
                 std::optional<QString>(m_home->filePath("Firmware")));
        QVERIFY(!services.settings().diagnosticsConsent());
        services.settings().setDiagnosticsConsent(true);
        QCOMPARE(services.userDefaults().boolValue(QStringLiteral("diagnosticsConsent")), true);
        // The settings wrote their normalised values at once; the file is the user's alone.
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(services.userDefaults().path()).constData(), &info), 0);
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
        // regular file's 0100600 becomes 0600, and a group or other bit would make the comparison
        // fail.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        // No test step set this hour, so finding 3 in the store shows that defaults are written
        // out too.
        QCOMPARE(services.userDefaults().integerValue(QStringLiteral("autoLaunchHour")), qint64(3));

        // The secrets go to the keychain under the application's service, never elsewhere.
        const auto* keychain = dynamic_cast<const KeychainSecretStore*>(services.secretStore().get());
        // The cast yields null for another kind of store, so this is the type check as well as the
        // guard for the dereference below.
        QVERIFY(keychain);
        QCOMPARE(keychain->service(), QStringLiteral("Brenhold.Veltrane.secrets"));
    }

    void aReportFiledWithTheSharedSinkReachesTheEndpoint()
    {
        const std::unique_ptr<AppServices> services = makeServices();
        services->problemReporting()->reportProblem(ProblemCode::catalogueUndecodable, QStringLiteral("devices"),
                                                    VELTRANE_HERE);
        // Filing only queues the report, so the body can't be read before the request has arrived.
        QVERIFY(m_server->waitForRequests(1));
        const QJsonObject body = QJsonDocument::fromJson(m_server->requests().first().body).object();
        QCOMPARE(body.value(QStringLiteral("code")).toString(), QStringLiteral("catalogueUndecodable"));
        QCOMPARE(body.value(QStringLiteral("variant")).toString(), QStringLiteral("devices"));
        QCOMPARE(services->settings().reportedProblemKeys().size(), 1);
    }

    void servicesGoBeforeWhatTheyWereGiven()
    {
        std::unique_ptr<AppServices> services = makeServices();
        QStringList destroyed;
        const auto record = [&destroyed](QObject* object, const QString& name) {
            // The connection has no receiver object, so the lambda runs directly inside the
            // destructor that emits the signal. It holds the list by reference and the name by
            // copy.
            connect(object, &QObject::destroyed, [&destroyed, name] { destroyed.append(name); });
        };
        // Only raw pointers are handed over; a shared pointer kept here would prolong the object's
        // life and change the order being measured.
        record(services->appleDB().get(), QStringLiteral("appleDB"));
        record(services->catalogueAPI().get(), QStringLiteral("catalogueAPI"));
        record(&services->problemReporter(), QStringLiteral("problemReporter"));
        record(&services->diagnosticsReporter(), QStringLiteral("poster"));
        // The reset must be explicit: the list is declared after the services and would be
        // destroyed before them at the end of the scope, leaving the lambdas with a dangling
        // reference.
        services.reset();
        QCOMPARE(destroyed,
                 (QStringList{QStringLiteral("appleDB"), QStringLiteral("catalogueAPI"),
                              QStringLiteral("problemReporter"), QStringLiteral("poster")}));
    }

    // Writers killed before their rename leave temporaries beside the files; a start
    // removes them and nothing else.
    void startRemovesStaleTemporaries()
    {
        // Each name is a dot, the target file's name, another dot and six letters or digits, as in
        // ".state.json" plus ".a1B2c3".
        const QStringList stale{
            "Library/Preferences/.Brenhold.Veltrane.json.Q1w2E3",
            "Library/Application Support/Veltrane/.state.json.a1B2c3",
            "Library/Application Support/Veltrane/.state.json.bak.Zz9Yy8",
            "Library/Group Containers/R3TW9PQ7XN.group.Brenhold.Veltrane/.widget-snapshot.json.k4L5m6",
        };
        // The real state file must survive, and so must a near miss: "notOurs" has seven
        // characters where the stale suffixes have six.
        const QStringList kept{
            "Library/Application Support/Veltrane/state.json",
            "Library/Application Support/Veltrane/.state.json.notOurs",
        };
        for (const QString& name : stale + kept) {
            const QString path = m_home->filePath(name);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("left behind");
            // Closed before the times are set, because text flushed later would move the
            // modification time back to now.
            file.close();
            // Stale and kept files alike are dated one hour back, so a kept file survives by its
            // name and not by being recent.
            const timespec old{::time(nullptr) - 3600, 0};
            const timespec times[2] = {old, old};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        // Construction alone has to do the removal: no event loop runs between this line and the
        // checks.
        AppServices services;
        for (const QString& name : stale)
            QVERIFY2(!QFileInfo::exists(m_home->filePath(name)), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFileInfo::exists(m_home->filePath(name)), qPrintable(name));
    }

    // The one model reads the services' catalogue, folders and clock, and saves its state
    // when the application quits.
    void theModelIsWiredToTheServices()
    {
        AppServices services;
        IPSWViewModel& model = services.viewModel();
        QCOMPARE(model.dependencies().apiClient, std::static_pointer_cast<IPSWAPIService>(services.catalogue()));
        QCOMPARE(model.dependencies().companionIndexPath,
                 std::optional<QString>(m_home->filePath(
                     QStringLiteral("Library/Application Support/Veltrane/Companion/mac-firmware.json"))));
        QCOMPARE(model.dependencies().clock, services.clock());
        QVERIFY(model.dependencies().libraryOutputs.companionIndex);
        QCOMPARE(model.dependencies().firmwareVerifier, services.firmwareVerifier());
        // Downloads run on the live engines, with their partial files under the home folder.
        const auto* engines =
            dynamic_cast<const LiveFirmwareDownloadEngines*>(model.dependencies().downloadEngines.get());
        QVERIFY(engines);
        QVERIFY(engines->transferFolder().path().startsWith(m_home->path()));

        model.appendActivity(ActivityLogKind::info, std::nullopt, QStringLiteral("Wired"), QStringLiteral("to quit"));
        // The state file is read right after the signal, without spinning the event loop, so the
        // save has to be complete when the emit returns.
        Q_EMIT services.lifecycle().willTerminate();
        QFile state(FilePersistedStateStore::defaultPrimaryPath());
        QVERIFY(state.open(QIODevice::ReadOnly));
        QVERIFY(state.readAll().contains("Wired"));
    }

    // The device inspector's build details come from AppleDB through the live client: an
    // iPad Air's iOS 12 build is asked under its document's name, "iOS;16H81".
    void buildDetailsReachAppleDB()
    {
        AppleDBClient::Configuration appleDB;
        appleDB.baseURL = QStringLiteral("https://127.0.0.1:%1").arg(m_server->port());
        appleDB.tls = LocalHttpsServer::clientConfiguration();
        appleDB.trustedHosts.firmwareDownloadHosts = {};
        // Metadata may come from the local server only, under these two paths and on its own port,
        // which replaces the client's usual hosts.
        appleDB.trustedHosts.metadataHostPaths = {
            {QStringLiteral("127.0.0.1"), {QStringLiteral("/ios"), QStringLiteral("/device")}}};
        appleDB.trustedHosts.port = m_server->port();
        // The wildcard answers whatever document is asked for under /ios/, so the exact name is
        // proved by the recorded target below and not by the route.
        m_server->on("GET", QStringLiteral("/ios/*"), [](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::Response::json(R"({"osStr":"iOS","version":"12.5.7","build":"16H81",
                "buildTrain":"PeaceH","basebandVersions":{"iPad4,1":"11.80.00"}})");
        });
        AppServices::Configuration configuration;
        configuration.appleDB = appleDB;
        AppServices services(configuration);

        IPSWFirmware firmware;
        firmware.identifier = QStringLiteral("iPad4,1");
        firmware.version = QStringLiteral("12.5.7");
        firmware.buildid = QStringLiteral("16H81");
        services.viewModel().requestAppleDBBuild(firmware);
        // The answer arrives through the event loop, which this macro keeps running until the key
        // appears or its time is up.
        QTRY_VERIFY(services.viewModel().appleDBBuilds().contains(QStringLiteral("iOS;16H81")));

        QCOMPARE(m_server->requestCount(), 1);
        // The semicolon is percent-encoded as its byte 0x3B, so "iOS;16H81" is requested as
        // "iOS%3B16H81" with ".json" added.
        QCOMPARE(m_server->requests().first().target, QByteArray("/ios/iOS%3B16H81.json"));
        const AppleDBBuild details = services.viewModel().appleDBBuilds().value(QStringLiteral("iOS;16H81"));
        QCOMPARE(details.buildTrain, std::optional<QString>(QStringLiteral("PeaceH")));
        // The document maps devices to baseband versions, so the lookup needs the device
        // identifier.
        QCOMPARE(details.basebandVersion(QStringLiteral("iPad4,1")),
                 std::optional<QString>(QStringLiteral("11.80.00")));
    }

    void reportsAfterTheServicesAreGoneAreDropped()
    {
        std::unique_ptr<AppServices> services = makeServices();
        // A client still running a call keeps the sink it was given.
        const std::shared_ptr<ProblemReporting> sink = services->problemReporting();
        sink->reportProblem(ProblemCode::artifactSizeMismatch, QString(), VELTRANE_HERE); // queued, not yet delivered
        // No event loop may run between the report above and this reset, or the queued report
        // could be delivered and the count below would no longer be zero.
        services.reset();
        sink->reportProblem(ProblemCode::artifactChecksumMismatch, QStringLiteral("sha256"), VELTRANE_HERE);
        // Waiting processes events, which gives a delivery that wrongly survived the chance to
        // reach the server before the count is taken.
        QTest::qWait(50);
        QCOMPARE(m_server->requestCount(), 0);
    }
};

VELTRANE_GUILESS_TEST_MAIN(AppServicesTest)
#include "tst_appservices.moc"
