// The unattended run over a real application model and its live download queue: the
// catalogue is a scripted service, the engines are driven by hand, every wait sleeps on a
// manual clock and the destination's write test is a stand-in.

#include "Downloads/DestinationCheckProbing.h"
#include "Downloads/PostDownloadCoordinator.h"
#include "Model/IPSWError.h"
#include "Net/URLLoadingError.h"
#include "PlanEngine/PlanFamilyOperations.h"
#include "ScriptedCatalogService.h"
#include "Support/Fixtures/ScriptedDownloadEngine.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/DownloadQueue.h"
#include "UnattendedRun/UnattendedRun.h"
#include "ViewModelHarness.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>

namespace {

const Date wallClock = Date{760000000};

// The plan family at the end of a catalogue load: whatever the test wants plan runs to do.
class PlanRunsStandIn final : public PlanFamilyOperations
{
public:
    std::function<void()> onCatalogLoad;

    void schedulePlanRefresh() override {}
    void refreshPlansAfterCatalogLoad(PlanTrigger) override
    {
        if (onCatalogLoad)
            onCatalogLoad();
    }
};

// The folder's write test; refuses every folder while `refusing` is set.
class ScriptedDestinationProbing final : public DestinationCheckProbing
{
public:
    bool refusing = false;

    std::optional<VolumeCapability> capability(const QString&) const override { return std::nullopt; }
    std::optional<StagingFailureReason> probeWrite(const QString&) const override
    {
        if (refusing)
            return StagingFailureReason::fromPosixErrorCode(EROFS);
        return std::nullopt;
    }
    std::optional<qint64> availableCapacity(const QString&) const override { return std::nullopt; }
};

// A build with what a download plan needs (digest, size, trusted address).
IPSWFirmware build(const QString& identifier, const QString& version, const QString& buildid, bool isSigned = true,
                   const QString& released = QStringLiteral("2023-10-25T17:00:00Z"))
{
    IPSWFirmware firmware = ScriptedCatalogService::build(identifier, version, buildid);
    firmware.isSigned = isSigned;
    firmware.sha256sum = QString(64, QLatin1Char('a'));
    firmware.filesize = 1024;
    firmware.releasedate = released;
    return firmware;
}

// Each device's record: 18.0 (signed, newest by any measure), 17.1 twice (the earlier
// listed wins the tie), 17.0 unsigned.
QList<IPSWFirmware> history(const QString& identifier)
{
    return {build(identifier, QStringLiteral("17.0"), QStringLiteral("21A329"), false),
            build(identifier, QStringLiteral("17.1"), QStringLiteral("21B80")),
            build(identifier, QStringLiteral("17.1"), QStringLiteral("21B80")),
            build(identifier, QStringLiteral("18.0"), QStringLiteral("22A3354"), true,
                  QStringLiteral("2024-09-16T17:00:00Z"))};
}

// A secret service that keeps every read waiting until it is told to answer (nothing stored).
class GatedSecretStore final : public SecretStoring
{
public:
    explicit GatedSecretStore(std::shared_future<void> answer) : m_answer(std::move(answer)) {}

    std::optional<QString> value(SecretKey) override
    {
        m_answer.wait();
        return std::nullopt;
    }
    void setValue(const std::optional<QString>&, SecretKey) override {}

private:
    std::shared_future<void> m_answer;
};

QString key(const char* text)
{
    return L10n::tr(QString::fromLatin1(text));
}

} // namespace

class TestUnattendedRun : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<ViewModelHarness> harness;
    std::shared_ptr<Async::ManualClock> clock;
    std::shared_ptr<ScriptedCatalogService> service;
    std::shared_ptr<PlanRunsStandIn> plans;
    std::shared_ptr<ScriptedDestinationProbing> probing;
    std::shared_ptr<ScriptedStateStore> store;
    QList<std::shared_ptr<ScriptedDownloadEngine>> engines;
    int terminations = 0;
    bool access = true;
    std::shared_ptr<SecretStoring> secrets; // none: an empty store in memory

    // A model with the live queue, the catalogue of `identifiers` (each with history()) and
    // a library folder for the download plans.
    IPSWViewModel& make(const QStringList& identifiers, int maxDownloads = 2)
    {
        harness = std::make_unique<ViewModelHarness>(QVariantMap{}, secrets);
        harness->settings->setMaxConcurrentDownloads(maxDownloads);
        service->deviceList.clear();
        for (const QString& identifier : identifiers) {
            // Names sort like the identifiers, so the filtered list keeps this order.
            IPSWDevice device = testDevice(identifier, QStringLiteral("Device ") + identifier);
            service->deviceList.append(device);
            device.firmwares = history(identifier);
            service->records.insert(identifier, device);
        }
        harness->recordWebhooks();
        harness->make(store, nullptr, [this](IPSWViewModel::Dependencies& dependencies) {
            dependencies.downloads = nullptr;
            dependencies.plans = plans;
            dependencies.apiClient = service;
            dependencies.clock = clock;
            dependencies.catalogLoading.now = [] { return wallClock; };
            dependencies.downloadAccessProvider = [this] { return access; };
            // The queue's retries wait on the test's clock too.
            dependencies.retrySleeper = [this](double seconds, Async::CancellationToken token) {
                return clock->sleepFor(std::chrono::duration_cast<Async::Clock::Duration>(
                                           std::chrono::duration<double>(std::max(0.0, seconds))),
                                       token);
            };
            dependencies.downloaderFactory = [this] {
                auto engine = std::make_shared<ScriptedDownloadEngine>();
                engines.append(engine);
                return engine;
            };
            FirmwareFolderEnvironment folders;
            folders.customDownloadDirectory = [path = folder->path()] { return std::optional<QString>(path); };
            folders.hasFullDiskAccess = [] { return true; };
            folders.home = [path = folder->path()] { return path; };
            dependencies.firmwareFolders = folders;
            dependencies.requestTermination = [this] { ++terminations; };
            dependencies.destinationProbing = probing;
        });
        return *harness->model;
    }
    IPSWViewModel& model() { return *harness->model; }
    DownloadQueue& queue() { return *harness->model->downloadQueue(); }
    UnattendedRun& run() { return harness->model->unattendedRun(); }
    DeviceDownloadTask task(const QString& id) { return model().downloadTasks().value(id); }

    // Lets the run reach its next wait.
    void settle()
    {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }
    // Ends every engine still running with a file, until the run has ended.
    template<typename Outcome>
    void completeEveryDownload(const Outcome& outcome)
    {
        for (int round = 0; round < 200 && !outcome->finished(); ++round) {
            settle();
            for (const auto& engine : engines)
                if (engine->isRunning())
                    engine->succeed(QUrl::fromLocalFile(folder->filePath(engine->firmware->buildid + ".ipsw")));
            clock->advance(UnattendedRun::idlePollInterval);
        }
    }
    QList<ActivityLogEntry> entries(const QString& message) const
    {
        QList<ActivityLogEntry> found;
        for (const ActivityLogEntry& entry : harness->model->activityLog())
            if (entry.message == message)
                found.prepend(entry); // oldest first
        return found;
    }
    QList<ActivityLogEntry> entriesTitled(const QString& title) const
    {
        QList<ActivityLogEntry> found;
        for (const ActivityLogEntry& entry : harness->model->activityLog())
            if (entry.title == title)
                found.prepend(entry);
        return found;
    }
    void compareReport(qint64 checked, qint64 downloaded, qint64 skipped, qint64 failed)
    {
        const std::optional<AutoLaunchReport> report = harness->settings->lastAutoLaunchReport();
        QVERIFY(report);
        QCOMPARE(report->checkedCount, checked);
        QCOMPARE(report->downloadedCount, downloaded);
        QCOMPARE(report->skippedCount, skipped);
        QCOMPARE(report->failedCount, failed);
        QCOMPARE(report->startedAt, wallClock);
        QCOMPARE(report->finishedAt, wallClock);
    }
    QString summary(qint64 checked, qint64 downloaded, qint64 skipped, qint64 failed) const
    {
        return L10n::tr(QStringLiteral("activity.auto_launch.summary.message %lld %lld %lld %lld"), checked, downloaded,
                        skipped, failed);
    }
    // An ordinary download the queue starts for `identifier`, running on its engine.
    std::shared_ptr<ScriptedDownloadEngine> startOrdinaryDownload(const QString& identifier)
    {
        const qsizetype before = engines.size();
        queue().enqueueDownload(testDevice(identifier, QStringLiteral("Device ") + identifier),
                                build(identifier, QStringLiteral("17.1"), QStringLiteral("21B80")));
        if (!QTest::qWaitFor([&] { return engines.size() > before && engines.last()->isRunning(); }, 5000))
            return nullptr;
        return engines.last();
    }
    int webhooks(WebhookEvent event) const
    {
        int n = 0;
        for (const auto& [sent, context] : harness->webhooks->sent)
            n += sent == event ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    // Before the tables are filled: their texts are keys too.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void cleanupTestCase() { L10n::setKeyEchoMode(false); }
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        clock = std::make_shared<Async::ManualClock>(std::chrono::hours(1));
        service = std::make_shared<ScriptedCatalogService>(clock);
        service->signedIdentifiers.clear();
        plans = std::make_shared<PlanRunsStandIn>();
        probing = std::make_shared<ScriptedDestinationProbing>();
        store = std::make_shared<ScriptedStateStore>();
        engines.clear();
        terminations = 0;
        access = true;
        secrets.reset();
    }
    void cleanup()
    {
        harness.reset();
        engines.clear();
        clock.reset();
    }

    // Who is downloaded, and which build: the watched devices (newest signed build of any
    // version), nobody when a plan that keeps up to date has run, else the signed iPhones of
    // the filtered catalogue (any letter case) with exactly the latest version.
    void targets_data()
    {
        QTest::addColumn<QStringList>("watched");
        QTest::addColumn<bool>("planHasRun");
        QTest::addColumn<QStringList>("expected"); // "identifier build", in download order

        const QStringList none;
        QTest::newRow("watched devices, whatever the plans say")
            << QStringList{QStringLiteral("iPad13,4"), QStringLiteral("iPhone15,2"), QStringLiteral("Mac14,2")} << true
            << QStringList{QStringLiteral("Mac14,2 22A3354"), QStringLiteral("iPad13,4 22A3354"),
                           QStringLiteral("iPhone15,2 22A3354")};
        QTest::newRow("a plan that keeps up to date has run") << none << true << QStringList{};
        // In the filtered list's order (by name: "Device iPhone15,2" before "Device IPHONE9,9").
        QTest::newRow("signed iPhones of the latest version")
            << none << false << QStringList{QStringLiteral("iPhone15,2 21B80"), QStringLiteral("IPHONE9,9 21B80")};
    }
    void targets()
    {
        QFETCH(QStringList, watched);
        QFETCH(bool, planHasRun);
        QFETCH(QStringList, expected);

        service->signedIdentifiers = {QStringLiteral("IPHONE9,9"), QStringLiteral("iPhone15,2"),
                                      QStringLiteral("iPad13,4"), QStringLiteral("iPod9,1"), QStringLiteral("Mac14,2")};
        IPSWViewModel& m =
            make({QStringLiteral("IPHONE9,9"), QStringLiteral("Mac14,2"), QStringLiteral("iPad13,4"),
                  QStringLiteral("iPhone12,1"), QStringLiteral("iPhone15,2"), QStringLiteral("iPod9,1")});
        harness->settings->setWatchedDeviceIdentifiers(QSet<QString>(watched.cbegin(), watched.cend()));
        DownloadPlan plan = DownloadPlan::make(PlanTemplate::latestIPhone, wallClock);
        if (planHasRun)
            plan.lastRun = PlanRunRecord{wallClock.addingSeconds(-86400), PlanTrigger::scheduled, std::nullopt, 0};
        harness->settings->setDownloadPlans({plan});

        auto outcome = track(m.runScheduledCheck(false));
        completeEveryDownload(outcome);
        QVERIFY(outcome->finished());

        QStringList downloaded;
        for (const auto& engine : engines)
            downloaded.append(engine->firmware->identifier + QLatin1Char(' ') + engine->firmware->buildid);
        QCOMPARE(downloaded, expected);
        QCOMPARE(entries(L10n::tr(QStringLiteral("activity.auto_launch.start.message %@ %lld"), QStringLiteral("17.1"),
                                  qint64(expected.size())))
                     .size(),
                 1);
        const qint64 count = expected.size();
        compareReport(count, count, 0, 0);
        const QList<ActivityLogEntry> ends = entries(summary(count, count, 0, 0));
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends.first().kind, ActivityLogKind::success); // also when nobody was handled
        QCOMPARE(terminations, 0);
    }

    // A secret service that has not answered holds the run up for at most its limit: then
    // the run goes on without the secrets, says so, and finishes; secrets that come within
    // the limit raise no warning.
    void aHangingSecretServiceDelaysTheRunAtMostItsLimit_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("never answers") << false;
        QTest::newRow("answers within the limit") << true;
    }
    void aHangingSecretServiceDelaysTheRunAtMostItsLimit()
    {
        QFETCH(bool, answers);
        std::promise<void> answer;
        secrets = std::make_shared<GatedSecretStore>(answer.get_future().share());
        // Answered on every way out, so the reading thread ends before the settings go.
        auto release = qScopeGuard([&answer] { answer.set_value(); });
        IPSWViewModel& m = make({QStringLiteral("iPhone15,2")});
        QVERIFY(harness->settings->areSecretsPending());

        auto outcome = track(m.runScheduledCheck(false));
        settle();
        QVERIFY(!outcome->finished());
        const auto waitStarted = clock->now();
        if (answers) {
            clock->advance(UnattendedRun::secretWaitLimit / 2);
            release.dismiss();
            answer.set_value();
            QTRY_VERIFY(!harness->settings->areSecretsPending());
        }
        completeEveryDownload(outcome);
        QVERIFY(outcome->finished());
        QVERIFY(clock->now() - waitStarted >= UnattendedRun::secretWaitLimit / 2);
        QCOMPARE(entries(key("activity.auto_launch.secrets_missing")).size(), answers ? 0 : 1);
        QCOMPARE(harness->settings->areSecretsPending(), !answers);
        QVERIFY(harness->settings->lastAutoLaunchReport());
    }

    // What happens to one target device, and how it is counted.
    void oneDevice_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message"); // the device's last entry
        QTest::addColumn<QList<qint64>>("counts");

        QTest::newRow("completed") << "completed" << "activity.download_completed 18.0 22A3354"
                                   << QList<qint64>{1, 1, 0, 0};
        QTest::newRow("engine error") << "engine error" << IPSWError::httpError(404).errorDescription()
                                      << QList<qint64>{1, 0, 0, 1};
        // A dropped connection is retried by the queue's rules within the same run, from
        // where the transfer stopped.
        QTest::newRow("one drop, then completed")
            << "drop" << "activity.download_completed 18.0 22A3354" << QList<qint64>{1, 1, 0, 0};
        QTest::newRow("server errors until the retries are spent")
            << "server error" << IPSWError::httpError(503).errorDescription() << QList<qint64>{1, 0, 0, 1};
        QTest::newRow("record not available") << "no record"
                                              << L10n::tr(QStringLiteral("activity.auto_launch.failed %@"),
                                                          IPSWError::invalidResponse().errorDescription())
                                              << QList<qint64>{1, 0, 0, 1};
        QTest::newRow("no signed build") << "unsigned" << "activity.auto_launch.no_signed 17.1"
                                         << QList<qint64>{1, 0, 1, 0};
        QTest::newRow("already in the library")
            << "present" << "activity.auto_launch.already_downloaded 18.0 22A3354" << QList<qint64>{1, 0, 1, 0};
    }
    void oneDevice()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        QFETCH(QList<qint64>, counts);

        const QString id = QStringLiteral("iPhone15,2");
        IPSWViewModel& m = make({id});
        harness->settings->setWatchedDeviceIdentifiers({id});
        if (situation == QLatin1String("no record"))
            service->records.remove(id);
        if (situation == QLatin1String("unsigned")) {
            harness->settings->setWatchedDeviceIdentifiers({});
            service->signedIdentifiers = {id};
            service->records[id].firmwares =
                QList<IPSWFirmware>{build(id, QStringLiteral("17.1"), QStringLiteral("21B80"), false)};
        }
        if (situation == QLatin1String("present"))
            harness->families->checkAnswer =
                LocalFirmwareCheck::complete(QUrl::fromLocalFile(folder->filePath(QStringLiteral("present.ipsw"))));

        auto outcome = track(m.runScheduledCheck(false));
        for (int round = 0; round < 200 && !outcome->finished(); ++round) {
            settle();
            for (const auto& engine : engines) {
                if (!engine->isRunning())
                    continue;
                if (situation == QLatin1String("engine error")) {
                    engine->fail(IPSWError::httpError(404));
                } else if (situation == QLatin1String("server error")) {
                    engine->fail(IPSWError::httpError(503));
                } else if (situation == QLatin1String("drop") && engine == engines.first()) {
                    engine->sendResumeData("resume after 10 MiB");
                    engine->fail(URLLoadingError(URLLoadingError::Code::networkConnectionLost, QUrl()));
                } else {
                    engine->succeed(QUrl::fromLocalFile(folder->filePath(QStringLiteral("done.ipsw"))));
                }
            }
            clock->advance(UnattendedRun::idlePollInterval);
        }
        QVERIFY(outcome->finished());
        if (situation == QLatin1String("drop")) {
            QCOMPARE(engines.size(), 2);
            QVERIFY(!engines.first()->resumeData);
            QCOMPARE(engines.last()->resumeData, std::optional<QByteArray>("resume after 10 MiB"));
            QVERIFY(m.resumeDataStore().isEmpty());
        }
        if (situation == QLatin1String("server error"))
            QCOMPARE(engines.size(), DownloadQueue::maxDownloadAttempts);

        QList<ActivityLogEntry> own;
        for (const ActivityLogEntry& entry : m.activityLog())
            if (entry.deviceIdentifier == id)
                own.append(entry);
        QVERIFY(!own.isEmpty());
        QCOMPARE(own.first().message, message);
        compareReport(counts[0], counts[1], counts[2], counts[3]);
        QCOMPARE(webhooks(WebhookEvent::downloadFailed),
                 counts[3] > 0 && situation != QLatin1String("no record") ? 1 : 0);
        QCOMPARE(entries(summary(counts[0], counts[1], counts[2], counts[3])).first().kind,
                 counts[3] > 0 ? ActivityLogKind::warning : ActivityLogKind::success);
    }

    // No slot frees within 30 minutes: the warning, no download, and the device counts as
    // failed although its task from yesterday says completed.
    void noSlotCountsFailedDespiteAnOldCompletedTask()
    {
        const QString id = QStringLiteral("iPhone15,2");
        const QString other = QStringLiteral("iPad13,4");
        IPSWViewModel& m = make({id, other}, 1);
        harness->settings->setWatchedDeviceIdentifiers({id});
        DeviceDownloadTask yesterday = testTask(id, DownloadState::completed(QUrl::fromLocalFile("/old.ipsw")));
        m.setDownloadTasks({{id, yesterday}});
        const auto busy = startOrdinaryDownload(other);
        QVERIFY(busy);
        yesterday = task(id);

        auto outcome = track(m.runScheduledCheck(false));
        QTRY_COMPARE(entries(key("activity.auto_launch.download_started 18.0 22A3354")).size(), 1);
        clock->advance(UnattendedRun::slotWaitLimit - std::chrono::seconds(2));
        QVERIFY(entries(key("activity.auto_launch.no_slot")).isEmpty());
        clock->advance(std::chrono::seconds(2));
        const QList<ActivityLogEntry> noSlot = entries(key("activity.auto_launch.no_slot"));
        QCOMPARE(noSlot.size(), 1);
        QCOMPARE(noSlot.first().kind, ActivityLogKind::warning);
        QCOMPARE(noSlot.first().deviceIdentifier, std::optional<QString>(id));
        QCOMPARE(engines.size(), 1);
        QCOMPARE(task(id), yesterday);

        // The run waits for the other download before it reports.
        settle();
        QVERIFY(!outcome->finished());
        busy->succeed(QUrl::fromLocalFile(folder->filePath(QStringLiteral("other.ipsw"))));
        clock->advance(UnattendedRun::idlePollInterval);
        QTRY_VERIFY(outcome->finished());
        compareReport(1, 0, 0, 1);
    }

    // Cancelling the caller mid-transfer: the task fails with the cancellation text, no
    // webhook goes out, the slot serves the waiting queue, and the idle wait ends.
    void cancellingMidTransferFreesTheSlot()
    {
        const QString id = QStringLiteral("iPhone15,2");
        const QString waiting = QStringLiteral("iPad13,4");
        make({id, waiting}, 1);
        Async::CancellationToken token;
        auto download = track(
            run().downloadAndWait(testDevice(id), build(id, QStringLiteral("17.1"), QStringLiteral("21B80")), token));
        QTRY_VERIFY(!engines.isEmpty() && engines.first()->isRunning());
        queue().enqueueDownload(testDevice(waiting), build(waiting, QStringLiteral("17.1"), QStringLiteral("21B80")));
        QCOMPARE(model().pendingDownloadQueue(), QStringList{waiting});

        token.cancel();
        QVERIFY(download->finished());
        QCOMPARE(*download->value, UnattendedDownloadOutcome::failed);
        QCOMPARE(task(id).state, DownloadState::failed(key("activity.download_cancelled")));
        QCOMPARE(webhooks(WebhookEvent::downloadFailed), 0);
        QVERIFY(model().pendingDownloadQueue().isEmpty());
        QTRY_COMPARE(engines.size(), 2);
        QVERIFY(!queue().downloadRuntime().contains(id));

        engines[1]->succeed(QUrl::fromLocalFile(folder->filePath(QStringLiteral("waiting.ipsw"))));
        settle();
        auto idle = track(run().waitUntilIdle());
        QVERIFY(idle->finished());
        QCOMPARE(*idle->value, true);
    }

    // A download an earlier process left interrupted is started again by the run's catalogue
    // load and counted in the report with the run's own; the run's first entry announces the
    // same number of devices to check as the report's summary counts, also when the restored
    // download is all the run has to do.
    void restoredDownloadIsCounted_data()
    {
        QTest::addColumn<bool>("ownTarget");
        QTest::newRow("besides a target of the run") << true;
        QTest::newRow("only the restored download") << false;
    }
    void restoredDownloadIsCounted()
    {
        QFETCH(bool, ownTarget);
        const QString watched = QStringLiteral("iPhone15,2");
        const QString restored = QStringLiteral("iPhone14,7");
        IPSWViewModel& m = make({watched, restored});
        harness->settings->setWatchedDeviceIdentifiers({ownTarget ? watched : restored});
        DeviceDownloadTask interrupted = testTask(restored, DownloadState::queued());
        interrupted.firmware = build(restored, QStringLiteral("17.1"), QStringLiteral("21B80"));
        m.setDownloadTasks({{restored, interrupted}});
        m.setPendingDownloadQueue({restored});
        m.setRunningUnattended(true);

        auto outcome = track(m.runScheduledCheck(true));
        completeEveryDownload(outcome);
        QVERIFY(outcome->finished());
        QCOMPARE(terminations, 1);
        QVERIFY(task(restored).state.is(DownloadState::Kind::completed));
        const qint64 count = ownTarget ? 2 : 1;
        QCOMPARE(entries(L10n::tr(QStringLiteral("activity.auto_launch.start.message %@ %lld"), QStringLiteral("17.1"),
                                  count))
                     .size(),
                 1);
        compareReport(count, count, 0, 0);
        QCOMPARE(entries(summary(count, count, 0, 0)).size(), 1);
    }

    // A run cancelled during its transfer stores no report, does not quit, and an
    // --auto-launch instance that stays open is no longer unattended.
    void cancelledRunStaysOpen()
    {
        const QString id = QStringLiteral("iPhone15,2");
        IPSWViewModel& m = make({id});
        m.setRunningUnattended(true);
        QSignalSpy changes(&m, &IPSWViewModel::runningUnattendedChanged);
        harness->settings->setWatchedDeviceIdentifiers({id});
        auto outcome = track(m.runScheduledCheck(true));
        QTRY_VERIFY(!engines.isEmpty() && engines.first()->isRunning());

        run().cancel();
        settle();
        QVERIFY(outcome->finished());
        QVERIFY(!harness->settings->lastAutoLaunchReport());
        QVERIFY(entriesTitled(key("activity.auto_launch.summary.title")).isEmpty());
        QCOMPARE(terminations, 0);
        QVERIFY(queue().downloadRuntime().isEmpty());
        QCOMPARE(task(id).state, DownloadState::failed(key("activity.download_cancelled")));
        QVERIFY(!m.isRunningUnattended());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().toBool(), false);

        // A later run is not cancelled.
        QVERIFY(!run().runToken().isCancelled());
    }

    // A cancelled idle wait answers false at once, busy or not.
    void cancelledIdleWaitAnswersFalse_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("idle") << false;
        QTest::newRow("busy") << true;
    }
    void cancelledIdleWaitAnswersFalse()
    {
        QFETCH(bool, busy);
        make({QStringLiteral("iPad13,4")});
        if (busy)
            QVERIFY(startOrdinaryDownload(QStringLiteral("iPad13,4")));
        Async::CancellationToken token;
        token.cancel();
        auto idle = track(run().waitUntilIdle(token));
        QVERIFY(idle->finished());
        QCOMPARE(*idle->value, false);

        if (busy) {
            // Cancelled while it polls: false at once too.
            Async::CancellationToken later;
            auto waiting = track(run().waitUntilIdle(later));
            QVERIFY(!waiting->finished());
            later.cancel();
            QVERIFY(waiting->finished());
            QCOMPARE(*waiting->value, false);
        }
    }

    // Post-download jobs are awaited, not polled: while one runs, nothing sleeps on the clock
    // but the job itself.
    void idleWaitAwaitsPostDownloadJobs()
    {
        make({QStringLiteral("iPad13,4")});
        const auto jobClock = clock;
        model().postDownloads().schedule(
            [jobClock]() -> QCoro::Task<void> { co_await jobClock->sleepFor(std::chrono::seconds(5), {}); });
        auto idle = track(run().waitUntilIdle());
        settle();
        QVERIFY(!idle->finished());
        QCOMPARE(clock->sleeperCount(), 1);

        clock->advance(std::chrono::seconds(5));
        QTRY_VERIFY(idle->finished());
        QCOMPARE(*idle->value, true);
    }

    // A custom folder that is gone, a file, or refuses the write test: the error entry, the
    // report {0,0,0,1}, nothing loaded, no termination, and the instance stays open.
    void destinationProblemEndsTheRun_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("messageKey");
        QTest::newRow("removed") << "removed" << "activity.auto_launch.destination.missing %@";
        QTest::newRow("a file") << "file" << "activity.auto_launch.destination.missing %@";
        QTest::newRow("read-only") << "readonly" << "activity.auto_launch.destination.readonly %@";
    }
    void destinationProblemEndsTheRun()
    {
        QFETCH(QString, kind);
        QFETCH(QString, messageKey);

        IPSWViewModel& m = make({QStringLiteral("iPhone15,2")});
        QVERIFY(!run().unattendedDestinationProblem()); // no custom folder: nothing checked
        QString path = folder->filePath(QStringLiteral("custom"));
        if (kind == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("readonly")) {
            QVERIFY(QDir().mkpath(path));
            probing->refusing = true;
        }
        harness->settings->setCustomDownloadDirectoryPath(path);
        m.setRunningUnattended(true);
        QSignalSpy changes(&m, &IPSWViewModel::runningUnattendedChanged);
        service->calls.clear();

        auto outcome = track(m.runScheduledCheck(true));
        QVERIFY(outcome->finished());
        const QList<ActivityLogEntry> problems = entriesTitled(key("activity.auto_launch.destination.title"));
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first().kind, ActivityLogKind::error);
        QCOMPARE(problems.first().message, L10n::tr(messageKey, path));
        compareReport(0, 0, 0, 1);
        QVERIFY(service->calls.isEmpty());
        QVERIFY(entriesTitled(key("activity.auto_launch.summary.title")).isEmpty());
        QCOMPARE(terminations, 0);
        QVERIFY(!m.isRunningUnattended());
        QCOMPARE(changes.size(), 1);
    }

    // No latest version: no start entry, the failure counted, a warning summary, the state
    // saved; the termination comes only after the 2 s pause and a second idle wait, and
    // saves again.
    void failedVersionRequestStillReportsAndQuitsLate()
    {
        IPSWViewModel& m = make({QStringLiteral("iPhone15,2")});
        service->version.reset();
        m.setRunningUnattended(true);

        auto outcome = track(m.runScheduledCheck(true));
        QTRY_COMPARE(entriesTitled(key("activity.auto_launch.summary.title")).size(), 1);
        const int savesAtSummary = store->saves();
        QVERIFY(savesAtSummary >= 1);
        QVERIFY(entries(L10n::tr(QStringLiteral("activity.auto_launch.start.message %@ %lld"), QStringLiteral("17.1"),
                                 qint64(0)))
                    .isEmpty());
        const QList<ActivityLogEntry> failures = entriesTitled(key("activity.auto_launch.start.title"));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().kind, ActivityLogKind::error);
        QCOMPARE(failures.first().message,
                 L10n::tr(QStringLiteral("activity.auto_launch.failed %@"),
                          IPSWError::noSignedFirmware().errorDescription()));
        compareReport(0, 0, 0, 1);
        QCOMPARE(entries(summary(0, 0, 0, 1)).first().kind, ActivityLogKind::warning);
        QCOMPARE(service->count(QStringLiteral("device iPhone15,2")), 0);

        // A job the last steps set off keeps the application open past the pause.
        const auto jobClock = clock;
        m.postDownloads().schedule(
            [jobClock]() -> QCoro::Task<void> { co_await jobClock->sleepFor(std::chrono::seconds(3), {}); });
        clock->advance(UnattendedRun::terminationPause - std::chrono::milliseconds(1));
        settle();
        QCOMPARE(terminations, 0);
        clock->advance(std::chrono::milliseconds(1));
        settle();
        QCOMPARE(terminations, 0);
        QVERIFY(!outcome->finished());
        clock->advance(std::chrono::seconds(3));
        QTRY_VERIFY(outcome->finished());
        QCOMPARE(terminations, 1);
        QCOMPARE(store->saves(), savesAtSummary + 1);
        QVERIFY(m.isRunningUnattended()); // it quits as an unattended instance
    }

    // A device that is a target and was queued by a plan counts twice; the unattended
    // download replaces the plan's ordinary one, whether that waits or already transfers.
    void targetAndPlanQueuedCountsTwice_data()
    {
        QTest::addColumn<bool>("transferring");
        QTest::newRow("queued by the catalogue load") << false;
        QTest::newRow("already transferring") << true;
    }
    void targetAndPlanQueuedCountsTwice()
    {
        QFETCH(bool, transferring);
        const QString id = QStringLiteral("iPhone15,2");
        make({id});
        harness->settings->setWatchedDeviceIdentifiers({id});
        const auto queueForPlan = [this, id] {
            queue().planQueuedDevices().insert(id, QUuid::createUuid().toString());
            queue().enqueueDownload(testDevice(id), build(id, QStringLiteral("17.1"), QStringLiteral("21B80")));
        };
        std::shared_ptr<ScriptedDownloadEngine> planned;
        if (transferring) {
            queueForPlan();
            QTRY_VERIFY(!engines.isEmpty() && engines.first()->isRunning());
            planned = engines.first();
        } else {
            plans->onCatalogLoad = queueForPlan;
        }

        auto outcome = track(model().runScheduledCheck(false));
        completeEveryDownload(outcome);
        QVERIFY(outcome->finished());
        QCOMPARE(engines.size(), transferring ? 2 : 1);
        if (planned)
            QCOMPARE(planned->cancels, 1);
        QCOMPARE(engines.last()->firmware->buildid, QStringLiteral("22A3354"));
        QCOMPARE(task(id).firmware.buildid, QStringLiteral("22A3354"));
        QVERIFY(queue().planQueuedDevices().isEmpty());
        compareReport(2, 2, 0, 0);
    }

    // A download of the device being verified is left alone and the device counts failed,
    // even though that download completes afterwards.
    void verifyingDeviceIsLeftAlone()
    {
        const QString id = QStringLiteral("iPhone15,2");
        IPSWViewModel& m = make({id});
        harness->settings->setWatchedDeviceIdentifiers({id});
        const auto verifying = startOrdinaryDownload(id);
        QVERIFY(verifying);
        verifying->sendVerifying();
        QCOMPARE(task(id).state, DownloadState::verifying());

        auto outcome = track(m.runScheduledCheck(false));
        QTRY_COMPARE(entries(key("activity.auto_launch.download_started 18.0 22A3354")).size(), 1);
        settle();
        QCOMPARE(engines.size(), 1);
        QVERIFY(!outcome->finished());
        verifying->succeed(QUrl::fromLocalFile(folder->filePath(QStringLiteral("verified.ipsw"))));
        clock->advance(UnattendedRun::idlePollInterval);
        QTRY_VERIFY(outcome->finished());
        QCOMPARE(task(id).state.kind(), DownloadState::Kind::completed);
        compareReport(1, 0, 0, 1);
    }

    // allComplete goes out when the last of several completions leaves the queue idle, never
    // after a single one; the count is reset either way.
    void allCompleteOnlyForSeveralCompletions_data()
    {
        QTest::addColumn<bool>("withOrdinary");
        QTest::newRow("single completion") << false;
        QTest::newRow("two completions") << true;
    }
    void allCompleteOnlyForSeveralCompletions()
    {
        QFETCH(bool, withOrdinary);
        const QString id = QStringLiteral("iPhone15,2");
        make({id, QStringLiteral("iPad13,4")});
        std::shared_ptr<ScriptedDownloadEngine> ordinary;
        if (withOrdinary)
            QVERIFY(ordinary = startOrdinaryDownload(QStringLiteral("iPad13,4")));
        auto download =
            track(run().downloadAndWait(testDevice(id), build(id, QStringLiteral("17.1"), QStringLiteral("21B80"))));
        QTRY_VERIFY(engines.last()->isRunning() && engines.last() != ordinary);
        const auto own = engines.last();
        if (ordinary)
            ordinary->succeed(QUrl::fromLocalFile(folder->filePath(QStringLiteral("ordinary.ipsw"))));
        QCOMPARE(webhooks(WebhookEvent::allComplete), 0);
        own->succeed(QUrl::fromLocalFile(folder->filePath(QStringLiteral("own.ipsw"))));
        QVERIFY(download->finished());
        QCOMPARE(*download->value, UnattendedDownloadOutcome::completed);
        QCOMPARE(webhooks(WebhookEvent::allComplete), withOrdinary ? 1 : 0);
        if (withOrdinary)
            QCOMPARE(harness->webhooks->sent.last().second.count, 2);
        QCOMPARE(queue().batchSuccessCount(), 0);
        QCOMPARE(task(id).state,
                 DownloadState::completed(QUrl::fromLocalFile(folder->filePath(QStringLiteral("own.ipsw")))));
    }

    // The hand-over: a second request meanwhile is ignored without an entry, and both flags
    // return to what they were; the application does not quit.
    void handOverRestoresTheFlags_data()
    {
        QTest::addColumn<bool>("wasUnattended");
        QTest::newRow("interactive") << false;
        QTest::newRow("unattended") << true;
    }
    void handOverRestoresTheFlags()
    {
        QFETCH(bool, wasUnattended);
        IPSWViewModel& m = make({QStringLiteral("iPhone15,2")});
        m.setRunningUnattended(wasUnattended);
        service->devicesDelay = std::chrono::seconds(1);

        auto first = track(m.handleScheduledRunRequest());
        QVERIFY(!first->finished());
        QVERIFY(m.isRunningHandedOverUpdate());
        QVERIFY(m.isRunningUnattended());
        auto second = track(m.handleScheduledRunRequest());
        QVERIFY(second->finished());
        QCOMPARE(entries(key("activity.auto_launch.handover")).size(), 1);

        clock->advance(std::chrono::seconds(1));
        completeEveryDownload(first);
        QVERIFY(first->finished());
        QVERIFY(!m.isRunningHandedOverUpdate());
        QCOMPARE(m.isRunningUnattended(), wasUnattended);
        QCOMPARE(entriesTitled(key("activity.auto_launch.summary.title")).size(), 1);
        QCOMPARE(terminations, 0);
    }

    // The slot: taken once fewer downloads than the limit hold one, looked for every 2 s.
    void waitsForAFreeSlot()
    {
        const QString id = QStringLiteral("iPhone15,2");
        make({id, QStringLiteral("iPad13,4")}, 1);
        const auto busy = startOrdinaryDownload(QStringLiteral("iPad13,4"));
        QVERIFY(busy);

        auto download =
            track(run().downloadAndWait(testDevice(id), build(id, QStringLiteral("17.1"), QStringLiteral("21B80"))));
        settle();
        QCOMPARE(engines.size(), 1);
        busy->succeed(QUrl::fromLocalFile(folder->filePath(QStringLiteral("busy.ipsw"))));
        settle();
        QCOMPARE(engines.size(), 1); // not before the next look
        clock->advance(UnattendedRun::slotPollInterval);
        QTRY_COMPARE(engines.size(), 2);
        QCOMPARE(engines.last()->firmware->identifier, id);
        QVERIFY(!engines.last()->resumeData);
        engines.last()->succeed(QUrl::fromLocalFile(folder->filePath(QStringLiteral("own.ipsw"))));
        QVERIFY(download->finished());
        QCOMPARE(*download->value, UnattendedDownloadOutcome::completed);
    }

    // Without a build the device's newest signed one is fetched; failures before the engine
    // are booked like the queue's (entry, failed task, downloadFailed) and free the slot.
    void downloadWithoutABuild_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("failure"); // empty: completes
        QTest::addColumn<int>("kind");        // of the failure's entry

        QTest::newRow("newest signed build") << "record" << QString() << 0;
        QTest::newRow("no library access")
            << "no access" << IPSWError::fullDiskAccessRequired().errorDescription() << int(ActivityLogKind::error);
        QTest::newRow("record not available")
            << "no record" << IPSWError::invalidResponse().errorDescription() << int(ActivityLogKind::error);
        QTest::newRow("no signed build") << "unsigned" << key("error.no_signed_firmware")
                                         << int(ActivityLogKind::warning);
    }
    void downloadWithoutABuild()
    {
        QFETCH(QString, situation);
        QFETCH(QString, failure);
        QFETCH(int, kind);
        const QString id = QStringLiteral("iPhone15,2");
        make({id});
        access = situation != QLatin1String("no access");
        if (situation == QLatin1String("no record"))
            service->records.remove(id);
        if (situation == QLatin1String("unsigned"))
            service->records[id].firmwares = QList<IPSWFirmware>{};

        auto download = track(run().downloadAndWait(testDevice(id), std::nullopt));
        if (failure.isEmpty()) {
            QTRY_VERIFY(!engines.isEmpty() && engines.first()->isRunning());
            QCOMPARE(engines.first()->firmware->buildid, QStringLiteral("22A3354"));
            QCOMPARE(task(id).state, DownloadState::downloading(0));
            QCOMPARE(task(id).attemptCount, 1);
            engines.first()->succeed(QUrl::fromLocalFile(folder->filePath(QStringLiteral("own.ipsw"))));
            QVERIFY(download->finished());
            QCOMPARE(*download->value, UnattendedDownloadOutcome::completed);
            return;
        }
        QTRY_VERIFY(download->finished());
        QCOMPARE(*download->value, UnattendedDownloadOutcome::failed);
        QVERIFY(engines.isEmpty());
        QVERIFY(queue().downloadRuntime().isEmpty());
        QCOMPARE(task(id).state, DownloadState::failed(failure));
        QCOMPARE(model().activityLog().first().message, failure);
        QCOMPARE(int(model().activityLog().first().kind), kind);
        QCOMPARE(webhooks(WebhookEvent::downloadFailed), 1);
    }

    // The build choice: signed only, exactly the version when one is given, and of two
    // equal builds the first listed.
    void latestSignedFirmware()
    {
        const QString id = QStringLiteral("iPhone15,2");
        QList<IPSWFirmware> builds = history(id);
        builds[2].url += QStringLiteral("?second");
        QCOMPARE(DownloadQueue::latestSignedFirmware(builds)->buildid, QStringLiteral("22A3354"));
        QVERIFY(DownloadQueue::latestSignedFirmware(builds, QStringLiteral("17.1")) == builds[1]);
        QVERIFY(!DownloadQueue::latestSignedFirmware(builds, QStringLiteral("17.0")));
        QVERIFY(!DownloadQueue::latestSignedFirmware(builds, QStringLiteral("17.1.0")));
        QVERIFY(!DownloadQueue::latestSignedFirmware({}, QStringLiteral("17.1")));

        // Newest means last released: a security update of an older version, published
        // after the newer version, is the build to have.
        IPSWFirmware newer = builds[1];
        newer.version = QStringLiteral("17.1");
        newer.buildid = QStringLiteral("21B80");
        newer.releasedate = QStringLiteral("2023-10-25T17:00:00Z");
        IPSWFirmware later = newer;
        later.version = QStringLiteral("16.7.2");
        later.buildid = QStringLiteral("20H115");
        later.releasedate = QStringLiteral("2023-10-26T17:00:00Z");
        QCOMPARE(DownloadQueue::latestSignedFirmware({newer, later})->buildid, QStringLiteral("20H115"));
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestUnattendedRun)
#include "tst_unattendedrun.moc"
