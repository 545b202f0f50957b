/*
 * Checks how a catalogue load runs from start to end: the device list, the latest version, the
 * per-device histories and then the follow-up work on the library and plans, including what is
 * kept or reported when a step fails. For nearly all tests init() builds a scripted service, a
 * manual clock and a settable current time, and make() wires them into a model and records its
 * progress. A test scripts the answers, starts loadCatalog() and then inspects the model, the
 * recorded calls and the snapshot file. Scripted delays end only when the test advances the clock,
 * whereas loads without delays are simply awaited by load(). One test instead uses the real client
 * against a local HTTPS server.
 */
#include "CatalogLoading/CatalogLoader.h"
#include "Catalogue/CatalogSnapshotCache.h"
#include "Catalogue/IPSWAPIClient.h"
#include "Catalogue/RateLimitBackoff.h"
#include "Platform/WorkspaceLoadGate.h"
#include "ScriptedCatalogService.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModelHarness.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>

using Phase = CatalogLoadProgress::Phase;

namespace {

// Snapshot ages and rate-limit times are offsets from this value, so freshness does not depend on
// when the tests run.
const Date start = Date{760000000}; // a fixed wall-clock moment

// The model name is built from the part before the comma, so "iPhone15,2" becomes "Model iPhone15"
// and shares that name with "iPhone15,3". An identifier without a comma is used whole.
QList<IPSWDevice> deviceList(const QStringList& identifiers)
{
    QList<IPSWDevice> devices;
    for (const QString& identifier : identifiers)
        devices.append(testDevice(identifier, QStringLiteral("Model ") + identifier.left(identifier.indexOf(u','))));
    return devices;
}

// Counts the log entries with this title. Without a kind, entries of every kind count, which lets
// a test prove that a title is absent altogether.
int countTitle(const IPSWViewModel& model, const QString& title, std::optional<ActivityLogKind> kind = std::nullopt)
{
    int n = 0;
    for (const ActivityLogEntry& entry : model.activityLog())
        n += entry.title == title && (!kind || entry.kind == *kind) ? 1 : 0;
    return n;
}

// Aborts the run when a recorded answer is missing from the resources; an empty body would
// otherwise look like an answer of the service and fail somewhere less obvious.
QByteArray sample(const QString& name)
{
    QFile file(QStringLiteral(":/catalogue-samples/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", qPrintable(name));
    return file.readAll();
}

} // namespace

class TstCatalogLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Texts come back as their key followed by the arguments, so tests compare strings such as
    // "catalog.loading.partial 4" whatever the language.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init();
    void cleanup();

    void concurrentCallsShareOneLoad();
    void snapshotAndFailingListKeepTheCachedCatalogue();
    void noSnapshotAndFailingListStillRunsTheFollowUps();
    void rateLimitedDeviceList_data();
    void rateLimitedDeviceList();
    void unresolvedHistoriesAreCountedOnce();
    void failingVersionSkipsTheBulkBuilds();
    void unattendedLoad();
    void betaPassRunsOnlyWhenShown();
    void distinctModelsAndAwaiting();
    void endToEndAgainstTheService();
    void modelWithoutASourceStillEndsItsLoad();

private:
    IPSWViewModel& make(bool withSnapshot = false);
    // Starts a load and runs the event loop until it ends or 5 seconds pass. A time-out is not
    // reported here, so a test that depends on the end must check the outcome or the model's
    // state. It never advances the manual clock, so it suits only loads without scripted delays.
    std::shared_ptr<TaskOutcome<void>> load(IPSWViewModel& model)
    {
        auto outcome = track(model.loadCatalog());
        [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return outcome->finished(); }, 5000);
        return outcome;
    }
    void writeSnapshot(const QStringList& identifiers, bool withExtraMember = false);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ViewModelHarness> m_harness;
    // Drives the scripted delays and moves only through advance(). It is separate from m_now,
    // which gives the wall-clock time used for the age of histories.
    std::shared_ptr<Async::ManualClock> m_clock;
    std::shared_ptr<ScriptedCatalogService> m_service;
    std::shared_ptr<Date> m_now;
    // Every progress change in order; an empty optional means that no load is running.
    QList<std::optional<CatalogLoadProgress>> m_progress;
    // Holds the subscriptions made in make(), so that progress is recorded for the whole test.
    std::vector<Subscription> m_subscriptions;
    QString snapshotPath() const { return m_folder->filePath(QStringLiteral("catalog-v1.json")); }
};

// Runs before every test function and every data row, so scripted errors, recorded calls and
// snapshot files do not carry over. The new folder also replaces and removes the previous one.
void TstCatalogLoader::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_harness = std::make_unique<ViewModelHarness>();
    m_clock = std::make_shared<Async::ManualClock>(std::chrono::hours(1));
    m_service = std::make_shared<ScriptedCatalogService>(m_clock);
    // A fresh object each time, since a test may change the time or replace the pointer.
    m_now = std::make_shared<Date>(start);
    m_service->rateLimitBase = start;
    m_progress.clear();
}

// The subscriptions go first, so that nothing the model reports while it is torn down reaches
// m_progress. The harness with the model follows, before the test lets go of the service and the
// clock.
void TstCatalogLoader::cleanup()
{
    m_subscriptions.clear();
    m_harness.reset();
    m_service.reset();
    m_clock.reset();
}

// Builds a model on the scripted service and clock. The snapshot path is set only on request, and
// the file need not exist, which is how the case of a first start is made.
IPSWViewModel& TstCatalogLoader::make(bool withSnapshot)
{
    IPSWViewModel& model = m_harness->make(std::make_shared<ScriptedStateStore>(), nullptr,
                                           [this, withSnapshot](IPSWViewModel::Dependencies& dependencies) {
                                               dependencies.apiClient = m_service;
                                               dependencies.clock = m_clock;
                                               // The lambda keeps its own copy of the shared
                                               // pointer. A later change to the value behind it is
                                               // seen by the model, but pointing m_now at another
                                               // object works only before make() is called.
                                               dependencies.catalogLoading.now = [now = m_now] { return *now; };
                                               if (withSnapshot)
                                                   dependencies.catalogCachePath = snapshotPath();
                                           });
    // Subscribing before any load starts lets m_progress hold the whole sequence, including the
    // first phase.
    m_subscriptions.push_back(model.catalogLoadProgressPublisher().subscribeToChanges(
        [this](const std::optional<CatalogLoadProgress>& progress) { m_progress.append(progress); }));
    return model;
}

// Saves a snapshot in which each device has one 16.0 build, marked as its own history and fetched
// a minute before the start time. Tests choose how old it looks by moving m_now.
void TstCatalogLoader::writeSnapshot(const QStringList& identifiers, bool withExtraMember)
{
    FirmwareCatalog::Entries entries;
    for (const QString& identifier : identifiers)
        entries.insert(identifier,
                       FirmwareCatalog::Entry{{ScriptedCatalogService::build(identifier, QStringLiteral("16.0"),
                                                                             QStringLiteral("20A362"))},
                                              start.addingSeconds(-60),
                                              FirmwareCatalog::Source::device});
    const CatalogSnapshot snapshot(deviceList(identifiers), entries);
    CatalogSnapshotCache::save(snapshot, snapshotPath());
    // Rewrites the file with the same content and one extra member. The member disappears once the
    // file is saved again, so its absence later proves a new write.
    if (withExtraMember) {
        QJsonObject object = snapshot.toJson();
        object.insert(QStringLiteral("writtenBy"), QStringLiteral("an earlier run"));
        QFile file(snapshotPath());
        // A failing QVERIFY returns from this helper only; the calling test is marked as failed
        // but goes on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
}

// A call made during a load joins it instead of starting another; a call made after its end starts
// a new one.
void TstCatalogLoader::concurrentCallsShareOneLoad()
{
    IPSWViewModel& model = make();
    m_service->deviceList = deviceList({QStringLiteral("iPhone15,2")});
    // Holds the device list open until the clock is advanced, so the second call is certain to
    // arrive while the first load is running.
    m_service->devicesDelay = std::chrono::seconds(1);
    auto first = track(model.loadCatalog());
    auto second = track(model.loadCatalog());
    // Already 1 with no event loop run in between: the first call starts the load at once and the
    // second does not raise the number.
    QCOMPARE(model.catalogLoader().monitor().deviceLoadSequence(), 1);
    QVERIFY(model.isLoadingDevices());
    QVERIFY(!first->finished() && !second->finished());
    m_clock->advance(std::chrono::seconds(1));
    QTRY_VERIFY(first->finished() && second->finished());
    // Two callers finished, yet the list and the history were each requested once.
    QCOMPARE(m_service->count(QStringLiteral("devices")), 1);
    QCOMPARE(m_service->count(QStringLiteral("history iPhone15,2")), 1);
    QVERIFY(!model.catalogLoader().isLoading());

    auto third = track(model.loadCatalog());
    // The finished load is not reused, so the sequence rises to 2 and the device list is requested
    // again.
    QCOMPARE(model.catalogLoader().monitor().deviceLoadSequence(), 2);
    m_clock->advance(std::chrono::seconds(1));
    QTRY_VERIFY(third->finished());
    QCOMPARE(m_service->count(QStringLiteral("devices")), 2);
}

// When the list request fails, the devices and histories of the snapshot stay in use, and the user
// sees both the error and a warning that the data is cached.
void TstCatalogLoader::snapshotAndFailingListKeepTheCachedCatalogue()
{
    writeSnapshot({QStringLiteral("iPhone15,2"), QStringLiteral("iPad14,1")}, true);
    // Checks the starting point: a snapshot with an unknown member can still be read. Otherwise
    // the rest would be testing a load without a cache.
    QVERIFY(CatalogSnapshotCache::load(snapshotPath()));
    IPSWViewModel& model = make(true);
    m_service->devicesError = std::make_exception_ptr(IPSWError::httpError(502));
    load(model);

    QCOMPARE(model.devices().size(), 2);
    QCOMPARE(model.devices().first().identifier, QStringLiteral("iPhone15,2"));
    QCOMPARE(model.deviceLoadError(), std::optional<QString>(IPSWError::httpError(502).errorDescription()));
    QCOMPARE(model.catalogLoadWarning(), std::optional<QString>(QStringLiteral("catalog.loading.cached")));
    QCOMPARE(countTitle(model, QStringLiteral("activity.devices_failed.title"), ActivityLogKind::error), 1);
    // The failure and the loaded devices are both logged, because the cached list still counts as
    // a loaded one.
    QCOMPARE(countTitle(model, QStringLiteral("activity.devices_loaded.title"), ActivityLogKind::success), 1);
    // The snapshot's histories are fresh for a first load: nothing was asked again.
    QCOMPARE(m_service->calls, QStringList({QStringLiteral("devices"), QStringLiteral("version")}));
    // The build comes from the snapshot, as the service was never asked for a history.
    QCOMPARE(model.firmwareCatalog().entries().value(QStringLiteral("iPad14,1")).firmwares.first().buildid,
             QStringLiteral("20A362"));
    // Written again: the member only the old file had is gone.
    QFile file(snapshotPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("writtenBy"));
}

// The path is set but no file exists, so the failing list leaves nothing to show. The load must
// still end properly and run the steps after it.
void TstCatalogLoader::noSnapshotAndFailingListStillRunsTheFollowUps()
{
    IPSWViewModel& model = make(true);
    m_service->devicesError = std::make_exception_ptr(IPSWError::httpError(500));
    // True even before the load begins, so a model that has not loaded yet is not mistaken for one
    // with an empty catalogue.
    QVERIFY(model.isAwaitingCatalog());
    load(model);

    QVERIFY(model.devices().isEmpty());
    // The cached warning needs cached devices; here there are none.
    QCOMPARE(model.catalogLoadWarning(), std::nullopt);
    QCOMPARE(countTitle(model, QStringLiteral("activity.devices_loaded.title")), 0);
    // A failed load without devices writes no file, so no empty catalogue is stored for the next
    // start.
    QVERIFY(!QFile::exists(snapshotPath()));
    const QStringList& calls = m_harness->families->calls;
    QVERIFY(calls.contains(QStringLiteral("library rescan lazy")));
    QVERIFY(calls.contains(QStringLiteral("watch")));
    QVERIFY(calls.contains(QStringLiteral("revalidate after 1000")));
    // The plans run after all the other follow-ups, and "automatic" marks a load that was not
    // unattended.
    QCOMPARE(calls.last(), QStringLiteral("plans after automatic"));
    QVERIFY(model.hasCompletedCatalogLoad());
    QVERIFY(!model.isLoadingDevices());
    QVERIFY(!model.isAwaitingCatalog());
    // Progress and start time are both cleared at the end, even though the device list failed.
    QCOMPARE(model.catalogLoadProgress(), std::nullopt);
    QCOMPARE(model.catalogLoadStartedAt(), std::nullopt);
}

void TstCatalogLoader::rateLimitedDeviceList_data()
{
    QTest::addColumn<std::optional<double>>("retryAfter");
    QTest::addColumn<QString>("notice");
    // The expected time is made by the function that formats such times, so the test does not
    // depend on the format of the local clock.
    const QString later = RateLimitBackoff::resumeTimeText(start.addingSeconds(2 * 3600), start);
    QTest::newRow("later today") << std::optional<double>(2 * 3600)
                                 << QStringLiteral("catalog.loading.rate_limited ") + later;
    QTest::newRow("no date") << std::optional<double>() << QStringLiteral("catalog.loading.rate_limited");
    // Five seconds before the start time: a moment already past is left out, and the notice is the
    // same as with no date.
    QTest::newRow("date passed") << std::optional<double>(-5) << QStringLiteral("catalog.loading.rate_limited");
}

// A first load succeeds and a second is rate limited. This is reported as a warning with the time
// to resume, not as a failed device list, and the earlier devices remain.
void TstCatalogLoader::rateLimitedDeviceList()
{
    QFETCH(std::optional<double>, retryAfter);
    QFETCH(QString, notice);
    IPSWViewModel& model = make();
    m_service->deviceList = deviceList({QStringLiteral("iPhone15,2"), QStringLiteral("iPhone15,3")});
    load(model);
    QCOMPARE(model.devices().size(), 2);

    m_service->devicesError = std::make_exception_ptr(
        IPSWError::rateLimited(retryAfter ? std::optional<Date>(start.addingSeconds(*retryAfter)) : std::nullopt));
    // Taken between the two loads, so the later comparison shows that the rate-limited load added
    // no entry under the failure title.
    const int errorsBefore = countTitle(model, QStringLiteral("activity.devices_failed.title"));
    load(model);

    QCOMPARE(model.devices().size(), 2); // the previous devices are kept
    QCOMPARE(model.catalogLoadWarning(), std::optional<QString>(notice));
    QCOMPARE(model.deviceLoadError(), std::optional<QString>(notice));
    QCOMPARE(countTitle(model, QStringLiteral("activity.catalog_rate_limited.title"), ActivityLogKind::warning), 1);
    QCOMPARE(countTitle(model, QStringLiteral("activity.devices_failed.title")), errorsBefore);
}

// A device whose history failed counts once in the warning, even if a fallback supplied a list for
// it: three failures and one fallback make 4.
void TstCatalogLoader::unresolvedHistoriesAreCountedOnce()
{
    IPSWViewModel& model = make();
    m_service->deviceList =
        deviceList({QStringLiteral("iPhone1,1"), QStringLiteral("iPhone2,1"), QStringLiteral("iPhone3,1"),
                    QStringLiteral("iPhone4,1"), QStringLiteral("iPhone5,1")});
    // Three fail outright; one is answered only by the fallback (failed, and without a
    // history of its own); one is answered.
    for (const char* failing : {"iPhone1,1", "iPhone2,1", "iPhone3,1"})
        m_service->outcomes.insert(QString::fromLatin1(failing), QStringLiteral("fail"));
    m_service->outcomes.insert(QStringLiteral("iPhone4,1"), QStringLiteral("fallback"));
    load(model);

    QCOMPARE(model.catalogLoadWarning(), std::optional<QString>(QStringLiteral("catalog.loading.partial 4")));
    QCOMPARE(model.catalogLoader().details().historyAttempts().size(), 4);
    QVERIFY(!model.catalogLoader().details().historyAttempts().contains(QStringLiteral("iPhone5,1")));
    QCOMPARE(model.deviceSortMetadata().size(), 2); // the answered history and the fallback's list
}

// Without a version there is nothing to ask bulk builds for, so that step is left out, and the
// user sees neither an error nor a warning.
void TstCatalogLoader::failingVersionSkipsTheBulkBuilds()
{
    IPSWViewModel& model = make();
    m_service->deviceList = deviceList({QStringLiteral("iPhone15,2")});
    m_service->version.reset();
    load(model);

    // Progress can be reported several times within a phase. Dropping the empty values and
    // consecutive repeats leaves only the order of the phases.
    QList<Phase> phases;
    for (const auto& progress : m_progress)
        if (progress && (phases.isEmpty() || phases.last() != progress->phase))
            phases.append(progress->phase);
    QCOMPARE(phases,
             QList<Phase>({Phase::devices, Phase::latestVersion, Phase::histories, Phase::library, Phase::updates}));
    QCOMPARE(m_progress.last(), std::nullopt);
    QCOMPARE(model.deviceLoadError(), std::nullopt);
    QCOMPARE(model.catalogLoadWarning(), std::nullopt);
    QCOMPARE(m_service->count(QStringLiteral("firmwares 17.1")), 0);

    // With a version its builds are merged as a bulk entry.
    m_service->version = QStringLiteral("17.1");
    m_service->versionBuilds = {
        ScriptedCatalogService::build(QStringLiteral("iPad14,1"), QStringLiteral("17.1"), QStringLiteral("21B80"))};
    load(model);
    // This iPad is not in the device list and has no history of its own, so its entry can only
    // come from the bulk answer.
    QCOMPARE(model.firmwareCatalog().entries().value(QStringLiteral("iPad14,1")).source, FirmwareCatalog::Source::bulk);
}

// An unattended load applies a stricter age limit to histories, forces the library rescan, skips
// the revalidation and ends with the scheduled plans.
void TstCatalogLoader::unattendedLoad()
{
    // Histories an hour old: fresh for a first interactive load, stale for an unattended one.
    writeSnapshot({QStringLiteral("iPhone15,2")});
    // Must come before make(), which copies the pointer. With histories stamped a minute before
    // the start time, their age becomes 3660 seconds.
    m_now = std::make_shared<Date>(start.addingSeconds(3600));
    IPSWViewModel& model = make(true);
    model.setRunningUnattended(true);
    // With the list failing, the device can only come from the snapshot, so the one history
    // request below is caused by age and not by a new device.
    m_service->devicesError = std::make_exception_ptr(IPSWError::httpError(500));
    load(model);

    QCOMPARE(m_service->count(QStringLiteral("history iPhone15,2")), 1);
    const QStringList& calls = m_harness->families->calls;
    QVERIFY(calls.contains(QStringLiteral("library rescan force")));
    QVERIFY(!calls.contains(QStringLiteral("revalidate after 1000")));
    QCOMPARE(calls.last(), QStringLiteral("plans after scheduled"));
}

void TstCatalogLoader::betaPassRunsOnlyWhenShown()
{
    int asked = 0;
    // Set before make(), so that the loader is among the dependencies when the model is built. The
    // counter is captured by reference and is used only while this test runs.
    m_harness->configure = [&asked](IPSWViewModel::Dependencies& dependencies) {
        // The identifier is taken by value because a coroutine keeps its parameters in its own
        // frame; a reference could outlive the string it names.
        dependencies.betaFirmwareLoader = [&asked](QString identifier) -> QCoro::Task<QList<IPSWFirmware>> {
            ++asked;
            co_return QList<IPSWFirmware>{
                ScriptedCatalogService::build(identifier, QStringLiteral("18.0"), QStringLiteral("22A5282m"))};
        };
    };
    IPSWViewModel& model = make();
    m_service->deviceList = deviceList({QStringLiteral("iPhone15,2"), QStringLiteral("iPhone15,3")});
    load(model);
    QCOMPARE(asked, 0);

    m_harness->settings->setShowBetaFirmware(true);
    load(model);
    // One request for each of the two devices; the load made while beta firmware was hidden added
    // none.
    QCOMPARE(asked, 2);
    QCOMPARE(model.betaFirmwares().size(), 2);
    QVERIFY(std::any_of(m_progress.cbegin(), m_progress.cend(),
                        [](const auto& progress) { return progress && progress->phase == Phase::betas; }));
}

// Also checks that the model still counts as awaiting its catalogue once the devices are known but
// their histories are not.
void TstCatalogLoader::distinctModelsAndAwaiting()
{
    IPSWViewModel& model = make();
    m_service->deviceList = {testDevice(QStringLiteral("iPad14,1"), QStringLiteral("iPad mini")),
                             testDevice(QStringLiteral("iPad14,2"), QStringLiteral("iPad mini")),
                             testDevice(QStringLiteral("iPhone15,2"), QStringLiteral("iPhone 14 Pro"))};
    m_service->devicesDelay = std::chrono::seconds(1);
    auto outcome = track(model.loadCatalog());
    QVERIFY(model.isAwaitingCatalog());
    // Set while the device list is still held back, so that it is in place before the first
    // history is requested.
    m_service->historyDelay = std::chrono::seconds(5);
    m_clock->advance(std::chrono::seconds(1));
    // The phase is awaited before the clock moves again, because a delay that begins after an
    // advance is not shortened by it.
    QTRY_VERIFY(model.catalogLoadProgress() && model.catalogLoadProgress()->phase == Phase::histories);
    QVERIFY(model.isAwaitingCatalog());
    m_clock->advance(std::chrono::seconds(5));
    QTRY_VERIFY(outcome->finished());
    QVERIFY(!model.isAwaitingCatalog());
    // Three devices but two names: both iPads are called "iPad mini" and count as one model.
    QCOMPARE(model.distinctModelCount(), 2);
    const auto loaded = std::find_if(model.activityLog().cbegin(), model.activityLog().cend(), [](const auto& entry) {
        return entry.title == QLatin1String("activity.devices_loaded.title");
    });
    // Guards the dereference that follows, since find_if returns the end when no entry matches.
    QVERIFY(loaded != model.activityLog().cend());
    // The counts are texts of their own, passed as arguments to the message, so in key echo mode
    // their keys and numbers follow the message key.
    QCOMPARE(loaded->message,
             QStringLiteral("activity.devices_loaded.message activity.devices_loaded.models 2 "
                            "activity.devices_loaded.devices 3"));
}

// The real clients against the local HTTPS server, with recorded answers of the service.
void TstCatalogLoader::endToEndAgainstTheService()
{
    LocalHttpsServer server;
    QVERIFY(server.start());
    server.on("GET", QStringLiteral("/v4/devices"), [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(sample(QStringLiteral("devices.json")));
    });
    server.on("GET", QStringLiteral("/v4/releases"), [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(sample(QStringLiteral("releases.json")));
    });
    // The newest mobile release of the recording is 11.0.1; the bulk answer is the
    // recorded list of another version, which only adds builds.
    server.on("GET", QStringLiteral("/v4/ipsw/11.0.1"), [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(sample(QStringLiteral("ipsw-10.3.3.json")));
    });
    server.on("GET", QStringLiteral("/v4/device/iPhone1,2"), [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(sample(QStringLiteral("device-iPhone1,2.json")));
    });
    // These three devices answer 404 and so have no history, which gives the 3 in the warning
    // below. The fourth is the only one with a recorded history.
    for (const char* missing : {"/v4/device/iPhone1,1", "/v4/device/iPhone2,1", "/v4/device/iPhone3,1"})
        server.on("GET", QString::fromLatin1(missing),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(404); });

    TrustedHosts hosts;
    hosts.metadataHostPaths = {{QStringLiteral("127.0.0.1"), {QStringLiteral("/v4")}}};
    // The port is known only once the server has started, so the host rules and the root address
    // are built after start().
    hosts.port = server.port();
    QUrl root;
    root.setScheme(QStringLiteral("https"));
    root.setHost(QStringLiteral("127.0.0.1"));
    root.setPort(server.port());
    auto client = std::make_shared<IPSWAPIClient>(std::make_shared<RecordingProblemReporting>(), root,
                                                  LocalHttpsServer::clientConfiguration(),
                                                  std::make_shared<RateLimitBackoff>(), hosts);
    // Calls the harness directly, because make() would put in the scripted service and the manual
    // clock, whose delays nobody would advance here.
    IPSWViewModel& model = m_harness->make(std::make_shared<ScriptedStateStore>(), nullptr,
                                           [&](IPSWViewModel::Dependencies& dependencies) {
                                               dependencies.apiClient = client;
                                               dependencies.catalogCachePath = snapshotPath();
                                           });
    auto outcome = track(model.loadCatalog());
    // Real connections take part, so the limit is longer than the 5 seconds of load().
    QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 20000);

    QCOMPARE(model.devices().size(), 4);
    QCOMPARE(model.deviceLoadError(), std::nullopt);
    QCOMPARE(model.catalogLoadWarning(), std::optional<QString>(QStringLiteral("catalog.loading.partial 3")));
    const FirmwareCatalog::Entry history = model.firmwareCatalog().entries().value(QStringLiteral("iPhone1,2"));
    // The device's own answer decides the source, although a bulk answer was served in the same
    // load.
    QCOMPARE(history.source, FirmwareCatalog::Source::device);
    QVERIFY(!history.firmwares.isEmpty());
    QVERIFY(model.deviceSortMetadata().contains(QStringLiteral("iPhone1,2")));
    // No snapshot was written beforehand, so reading one back proves that this load saved it, with
    // the same number of builds as in memory.
    const std::optional<CatalogSnapshot> written = CatalogSnapshotCache::load(snapshotPath());
    QVERIFY(written);
    QCOMPARE(written->devices.size(), 4);
    QCOMPARE(written->entries.value(QStringLiteral("iPhone1,2")).firmwares.size(), history.firmwares.size());
    QVERIFY(model.hasCompletedCatalogLoad());
}

// No catalogue client is passed in. The load must still finish, report a general failure and run
// the plans, so that nothing waiting for its end hangs.
void TstCatalogLoader::modelWithoutASourceStillEndsItsLoad()
{
    IPSWViewModel& model = m_harness->make(std::make_shared<ScriptedStateStore>());
    const auto outcome = load(model);
    // Needed because load() also returns after a time-out.
    QVERIFY(outcome->finished());
    QVERIFY(model.hasCompletedCatalogLoad());
    QCOMPARE(model.deviceLoadError(), std::optional<QString>(QStringLiteral("catalog.loading.failed")));
    QCOMPARE(m_harness->families->calls.last(), QStringLiteral("plans after automatic"));
}

VELTRANE_GUILESS_TEST_MAIN(TstCatalogLoader)
#include "tst_catalogloader.moc"
