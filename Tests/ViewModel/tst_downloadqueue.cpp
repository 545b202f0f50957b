// The download queue over a real application model: admission, the concurrency limit,
// the order of the waiting list, the worker's outcomes and the task writers, with engines
// the test drives by hand.

#include "Catalogue/IPSWAPIService.h"
#include "Model/IPSWError.h"
#include "Net/URLLoadingError.h"
#include "Support/Fixtures/ScriptedDownloadEngine.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/DownloadFailureText.h"
#include "Transfers/DownloadQueue.h"
#include "ViewModelHarness.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

// Exercises the queue end to end: a test builds a model with make(), enqueues devices, waits until
// the workers have asked the factory for engines, then plays engine events by index and checks
// tasks, waiting list, log, webhooks and saves. Admission shows at once in the model, but engines
// appear only after the event loop has run, so a test must wait before it indexes the engines
// list. That list, the access flag and the scripted store and catalogue are shared between the
// test and the lambdas held by the model. Expected texts are localisation keys followed by their
// arguments, because init() turns key echo on.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// The catalogue service's per-device list; every other request fails.
class ScriptedCatalogue final : public IPSWAPIService
{
public:
    // Counts deviceFirmware() calls only, which lets a test tell a build picked from the model's
    // own catalogue (0) from one that needed a request (1).
    int fetches = 0;
    // Given back for whatever identifier is asked, so a test sets it before the enqueue that
    // triggers the lookup.
    QList<IPSWFirmware> answer;

    // With no co_return in the body this is an ordinary function, not a coroutine: the exception
    // leaves at the call itself instead of being stored in the returned task. The other throwing
    // overrides behave the same way.
    QCoro::Task<QList<IPSWDevice>> devices(Async::CancellationToken) override { throw std::runtime_error("unused"); }
    QCoro::Task<IPSWDevice> device(QString, Async::CancellationToken) override { throw std::runtime_error("unused"); }
    QCoro::Task<QString> latestMobileOSVersion(Async::CancellationToken) override
    {
        throw std::runtime_error("unused");
    }
    QCoro::Task<QSet<QString>> signedDeviceIdentifiers(QString, Async::CancellationToken) override
    {
        throw std::runtime_error("unused");
    }
    QCoro::Task<QList<IPSWFirmware>> firmwares(QString, Async::CancellationToken) override
    {
        throw std::runtime_error("unused");
    }
    // The co_return makes this one a real coroutine. The device is made anew from the identifier
    // and carries the scripted list, signed and unsigned builds alike; choosing among them is left
    // to the caller.
    QCoro::Task<DeviceFirmwareAnswer> deviceFirmware(QString identifier, Async::CancellationToken) override
    {
        ++fetches;
        DeviceFirmwareAnswer reply;
        reply.device = testDevice(identifier);
        reply.device.firmwares = answer;
        co_return reply;
    }
};

// The version comes from the length of the build id, so "A1" and "K2" both give "17.2" and only
// buildid tells two builds of a device apart. The last part of the URL is the build id plus
// ".ipsw", a name the already-present test relies on. Checksum and size stay at their defaults
// unless a test sets them.
IPSWFirmware build(const QString& identifier, const QString& buildid, bool isSigned = true)
{
    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = QStringLiteral("17.%1").arg(buildid.size());
    firmware.buildid = buildid;
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/%1/%2.ipsw").arg(identifier, buildid);
    firmware.isSigned = isSigned;
    return firmware;
}

// Looks the text up as the application does, so both sides of a comparison go through the same
// table. It suits messages without arguments, since entries() compares the whole string; a message
// with arguments has to be matched by its beginning.
QString key(const char* text)
{
    return L10n::tr(QString::fromLatin1(text));
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so no model
// or engine carries over from one row to the next. The helpers in the plain private section are
// not slots and are therefore not run as tests.
class TestDownloadQueue : public QObject
{
    Q_OBJECT

private:
    // Owns the model, and with it the queue that make() and queue() hand out by reference; those
    // references end when this is reset or replaced.
    std::unique_ptr<ViewModelHarness> harness;
    std::shared_ptr<ScriptedStateStore> store;
    std::shared_ptr<ScriptedCatalogue> catalogue;
    // In the order the factory was called, so engines[1] belongs to the second worker that got as
    // far as asking for one, not to the second device enqueued. Shared ownership keeps an engine
    // readable after its worker has ended, as when cancels is checked after a restart.
    QList<std::shared_ptr<ScriptedDownloadEngine>> engines;
    // Read through a lambda on each query, so changing it after make() takes effect on the next
    // enqueue.
    bool access = true;

    // Starts from nothing on each call: new harness, store and catalogue, no engines, access
    // granted. The limit is set before the model is built, so the queue has it from its first
    // admission.
    DownloadQueue& make(int maxDownloads)
    {
        harness = std::make_unique<ViewModelHarness>();
        harness->settings->setMaxConcurrentDownloads(maxDownloads);
        store = std::make_shared<ScriptedStateStore>();
        catalogue = std::make_shared<ScriptedCatalogue>();
        engines.clear();
        access = true;
        harness->recordWebhooks();
        harness->make(store, nullptr, [this](IPSWViewModel::Dependencies& dependencies) {
            // No queue is handed in, yet the model returns one below: the tests run against the
            // queue the model sets up for itself, with only its surroundings scripted.
            dependencies.downloads = nullptr;
            dependencies.apiClient = catalogue;
            // Runs once for each engine a worker asks for. The engine is appended before it is
            // returned, so the test can already reach it when the worker starts using it.
            dependencies.downloaderFactory = [this] {
                auto engine = std::make_shared<ScriptedDownloadEngine>();
                engines.append(engine);
                return engine;
            };
            dependencies.downloadAccessProvider = [this] { return access; };
        });
        return *harness->model->downloadQueue();
    }
    IPSWViewModel& model() { return *harness->model; }
    DownloadQueue& queue() { return *harness->model->downloadQueue(); }

    // Exact match on the whole message, which lets a test assert that something was logged once
    // and not twice.
    int entries(const QString& message) const
    {
        int n = 0;
        for (const ActivityLogEntry& entry : harness->model->activityLog())
            n += entry.message == message ? 1 : 0;
        return n;
    }
    int entries(ActivityLogKind kind) const
    {
        int n = 0;
        for (const ActivityLogEntry& entry : harness->model->activityLog())
            n += entry.kind == kind ? 1 : 0;
        return n;
    }
    // Lets the admitted workers reach their engines.
    void waitForEngines(int count) { QTRY_COMPARE(engines.size(), count); }
    // Returns a copy, and a default task when the id is unknown. A value taken before an event
    // does not follow later changes, so ask again after each step.
    DeviceDownloadTask task(const QString& id) { return model().downloadTasks().value(id); }
    // Only reports a path; no file is created there. Processing events afterwards gives the
    // waiting worker its turn, so callers can check the completed state on the next line. An
    // engine for the next download may still need waitForEngines().
    void finish(int engine, const QString& name)
    {
        engines[engine]->succeed(QUrl::fromLocalFile(QStringLiteral("/library/%1.ipsw").arg(name)));
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // With echo on, texts come out as key and arguments, such as "error.http 404", so the
    // expectations do not depend on a language or on wording.
    void init() { L10n::setKeyEchoMode(true); }

    // A failed attempt reads as a sentence: transport failures by their cause (a stall by
    // its idle limit, not as the network library's "Operation canceled"), never as a bare
    // code; a digest mismatch with the catalogue's checksum first, and a repeated one as such.
    void failureTexts_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("repeated");
        QTest::addColumn<QString>("text");
        const QUrl url(QStringLiteral("https://updates.example.com/fw.ipsw"));
        using Code = URLLoadingError::Code;
        // Every code gets the same misleading library text. A row can pass only if the sentence is
        // chosen by the code, because "Operation canceled" appears in none of the expected
        // results.
        const auto transport = [&](Code code) {
            return std::make_exception_ptr(URLLoadingError(code, url, QStringLiteral("Operation canceled")));
        };
        // The idle limit of 60 seconds given here is the argument expected in the text, so the
        // sentence must take it from the error and not from a constant elsewhere.
        QTest::newRow("stalled") << std::make_exception_ptr(URLLoadingError::stalled(url, std::chrono::seconds(60)))
                                 << false << QStringLiteral("download.error.stalled 60");
        QTest::newRow("timed out") << transport(Code::timedOut) << false << QStringLiteral("download.error.timed_out");
        QTest::newRow("connection lost") << transport(Code::networkConnectionLost) << false
                                         << QStringLiteral("download.error.connection_lost");
        // This row and the refused and TLS rows expect the host alone as the argument, taken from
        // the URL without scheme or path.
        QTest::newRow("host not found") << transport(Code::cannotFindHost) << false
                                        << QStringLiteral("download.error.host_not_found updates.example.com");
        QTest::newRow("refused") << transport(Code::cannotConnectToHost) << false
                                 << QStringLiteral("download.error.cannot_connect updates.example.com");
        QTest::newRow("offline") << transport(Code::notConnectedToInternet) << false
                                 << QStringLiteral("download.error.offline");
        QTest::newRow("TLS") << transport(Code::serverCertificateUntrusted) << false
                             << QStringLiteral("download.error.secure_connection updates.example.com");
        // A code without a sentence of its own falls back to a general transport text that carries
        // the code's number.
        QTest::newRow("unknown code") << transport(Code::unknown) << false
                                      << QStringLiteral("download.error.transport -1");
        const auto mismatch =
            std::make_exception_ptr(IPSWError::checksumMismatch(QStringLiteral("aa"), QStringLiteral("bb")));
        QTest::newRow("mismatch") << mismatch << false << QStringLiteral("error.checksum_mismatch aa bb");
        QTest::newRow("mismatch again") << mismatch << true
                                        << QStringLiteral("download.error.checksum_mismatch_again aa bb");
        // Marked as repeated on purpose: describeRepeatedMismatch() may change the wording of
        // checksum errors only, and any other error must keep its usual text.
        QTest::newRow("HTTP status") << std::make_exception_ptr(IPSWError::httpError(404)) << true
                                     << QStringLiteral("error.http 404");
        // A null exception_ptr must be caught before any rethrow, since std::rethrow_exception on
        // null is undefined behaviour. It gets a general text instead.
        QTest::newRow("no text") << std::exception_ptr() << false << QStringLiteral("error.unknown_download_failure");
    }
    void failureTexts()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, repeated);
        QFETCH(QString, text);
        QCOMPARE(repeated ? DownloadFailureText::describeRepeatedMismatch(error) : DownloadFailureText::describe(error),
                 text);
    }
    // The model goes first, while the engines list and the other members its lambdas reach through
    // this still exist. Echo mode is switched off last, so texts made during teardown still echo.
    void cleanup()
    {
        harness.reset();
        engines.clear();
        L10n::setKeyEchoMode(false);
    }

    // With a limit of 2, the first two devices take the slots and the third waits, with one log
    // entry for the wait. The counts are checked before any engine exists, so a slot is taken at
    // admission and not when the transfer starts.
    void limitAdmitsTwoAndQueuesTheThird()
    {
        DownloadQueue& q = make(2);
        for (const char* id : {"iPhone1,1", "iPhone2,1", "iPhone3,1"})
            q.enqueueDownload(testDevice(QString::fromLatin1(id)),
                              build(QString::fromLatin1(id), QStringLiteral("A1")));

        QCOMPARE(q.activeDownloadCount(), 2);
        QCOMPARE(model().pendingDownloadQueue(), QStringList{QStringLiteral("iPhone3,1")});
        QCOMPARE(entries(key("activity.download_queued")), 1);
        // The tests read first() as the entry just written: the log has its newest entry in front.
        QCOMPARE(model().activityLog().first().deviceIdentifier, std::optional<QString>(QStringLiteral("iPhone3,1")));
        waitForEngines(2);
        QCOMPARE(task(QStringLiteral("iPhone1,1")).state, DownloadState::downloading(0));

        // Ending one download frees its slot and the queue refills it without another call. The
        // third device leaves the waiting list first and gets its engine later, hence the wait.
        // The active count is 2 again: the second device and the third.
        finish(0, QStringLiteral("one"));
        QCOMPARE(task(QStringLiteral("iPhone1,1")).state.kind(), DownloadState::Kind::completed);
        QVERIFY(model().pendingDownloadQueue().isEmpty());
        waitForEngines(3);
        QCOMPARE(engines[2]->firmware->identifier, QStringLiteral("iPhone3,1"));
        QCOMPARE(q.activeDownloadCount(), 2);
    }

    // One device runs and two wait under a limit of 1. Raising the limit to 3 admits both within
    // the setter call, as no events are processed before the checks.
    void raisingTheLimitStartsTheWaiting()
    {
        DownloadQueue& q = make(1);
        for (const char* id : {"iPad1,1", "iPad2,1", "iPad3,1"})
            q.enqueueDownload(testDevice(QString::fromLatin1(id)),
                              build(QString::fromLatin1(id), QStringLiteral("B1")));
        QCOMPARE(model().pendingDownloadQueue().size(), 2);

        harness->settings->setMaxConcurrentDownloads(3);
        QVERIFY(model().pendingDownloadQueue().isEmpty());
        QCOMPARE(q.activeDownloadCount(), 3);
        waitForEngines(3);

        // Lowering it stops nothing.
        harness->settings->setMaxConcurrentDownloads(1);
        // Three downloads now run under a limit of 1. The limit is consulted when a download is
        // admitted, so the active count may exceed it until enough of them end.
        QCOMPARE(q.activeDownloadCount(), 3);
    }

    // Mac1,1 holds the only slot, so the list is Mac2,1 then Mac3,1. Enqueuing Mac2,1 again, even
    // for the same build, gives Mac3,1 then Mac2,1 with no duplicate, and the generation read
    // before is no longer current.
    void admittingAWaitingDeviceAgainMovesItToTheBack()
    {
        DownloadQueue& q = make(1);
        for (const char* id : {"Mac1,1", "Mac2,1", "Mac3,1"})
            q.enqueueDownload(testDevice(QString::fromLatin1(id)),
                              build(QString::fromLatin1(id), QStringLiteral("C1")));
        const QUuid first = q.downloadRuntime().value(QStringLiteral("Mac2,1")).generation;

        q.enqueueDownload(testDevice(QStringLiteral("Mac2,1")), build(QStringLiteral("Mac2,1"), QStringLiteral("C1")));
        QCOMPARE(model().pendingDownloadQueue(), (QStringList{QStringLiteral("Mac3,1"), QStringLiteral("Mac2,1")}));
        QVERIFY(!q.isCurrentDownloadGeneration(first, QStringLiteral("Mac2,1")));
    }

    // The refusal comes within the enqueue call, before anything is counted or reserved:
    // attemptCount stays 0, no runtime entry exists and no slot or waiting place is taken. The
    // same message goes to the state, lastErrorDescription and a single error entry.
    void noAccessFailsTheTaskWithoutRuntime()
    {
        DownloadQueue& q = make(2);
        access = false;
        q.enqueueDownload(testDevice(QStringLiteral("iPhone9,9"), QStringLiteral("Phone")), std::nullopt);

        const QString message = IPSWError::fullDiskAccessRequired().errorDescription();
        const DeviceDownloadTask failed = task(QStringLiteral("iPhone9,9"));
        QCOMPARE(failed.state, DownloadState::failed(message));
        QCOMPARE(failed.lastErrorDescription, std::optional<QString>(message));
        QCOMPARE(failed.attemptCount, 0);
        QCOMPARE(entries(message), 1);
        QCOMPARE(model().activityLog().first().kind, ActivityLogKind::error);
        QVERIFY(q.downloadRuntime().isEmpty());
        QVERIFY(model().pendingDownloadQueue().isEmpty());
    }

    void runningDownloadForTheSameBuildIsLeftAlone()
    {
        DownloadQueue& q = make(2);
        const IPSWDevice device = testDevice(QStringLiteral("iPhone4,1"));
        q.enqueueDownload(device, build(device.identifier, QStringLiteral("D1")));
        waitForEngines(1);
        engines[0]->sendProgress(DownloadProgressDetails{});
        const QUuid generation = q.downloadRuntime().value(device.identifier).generation;

        // Neither the same build nor a request that names no build may disturb the transfer. An
        // unchanged generation and zero cancels show that it was not quietly restarted.
        q.enqueueDownload(device, build(device.identifier, QStringLiteral("D1")));
        q.enqueueDownload(device, std::nullopt);
        QCOMPARE(q.downloadRuntime().value(device.identifier).generation, generation);
        QCOMPARE(engines[0]->cancels, 0);
        QVERIFY(engines[0]->isRunning());

        // Another build restarts it as a first attempt without the old resume data.
        model().setResumeDataStore({{device.identifier, QByteArray("partial")}});
        // The stored bytes belong to D1 and cannot continue D2, so they are dropped, and the
        // attempt count is 1 and not 2. The old engine is cancelled within the call, while the new
        // one has to be waited for.
        q.enqueueDownload(device, build(device.identifier, QStringLiteral("D2")));
        QCOMPARE(engines[0]->cancels, 1);
        QVERIFY(q.downloadRuntime().value(device.identifier).generation != generation);
        QCOMPARE(task(device.identifier).attemptCount, 1);
        QCOMPARE(task(device.identifier).firmware.buildid, QStringLiteral("D2"));
        QVERIFY(!model().resumeDataStore().contains(device.identifier));
        waitForEngines(2);
        QCOMPARE(engines[1]->resumeData, std::nullopt);
        // The cancelled worker ended without an entry of its own.
        QCOMPARE(entries(ActivityLogKind::success), 0);
    }

    // Verification is a one-way step: once the state is verifying, a progress event of 0.9 must
    // not turn it back to downloading.
    void staleAndLateProgressChangesNothing()
    {
        DownloadQueue& q = make(2);
        const IPSWDevice device = testDevice(QStringLiteral("iPhone5,1"));
        q.enqueueDownload(device, build(device.identifier, QStringLiteral("E1")));
        waitForEngines(1);
        DownloadProgressDetails half;
        half.fractionCompleted = 0.5;
        engines[0]->sendProgress(half);
        QCOMPARE(task(device.identifier).state, DownloadState::downloading(0.5));

        engines[0]->sendVerifying();
        QCOMPARE(task(device.identifier).state, DownloadState::verifying());
        DownloadProgressDetails late;
        late.fractionCompleted = 0.9;
        engines[0]->sendProgress(late);
        QCOMPARE(task(device.identifier).state, DownloadState::verifying());

        // An engine of an earlier attempt is not heard.
        const QUuid generation = q.downloadRuntime().value(device.identifier).generation;
        // The generation passed here is the current one. What differs from a live event is the
        // last argument, null in place of the running engine.
        q.handleDownloadEvent(FirmwareDownloadEvent::progress(late), device.identifier, generation, nullptr);
        QCOMPARE(task(device.identifier).state, DownloadState::verifying());

        // Admitting it again while it verifies changes nothing and logs nothing.
        const int logged = int(model().activityLog().size());
        // A different build restarts a download that is still transferring, but not one that
        // verifies: E2 is ignored, and the generation and the log stay as they were.
        q.enqueueDownload(device, build(device.identifier, QStringLiteral("E2")));
        QCOMPARE(int(model().activityLog().size()), logged);
        QCOMPARE(q.downloadRuntime().value(device.identifier).generation, generation);
    }

    // Covers an engine that first refuses to be cancelled and then ends as cancelled all the same.
    // The task must not stay in verifying with no worker behind it, so it ends paused, with a log
    // entry that says why.
    void cancelledWhileVerifyingEndsPausedAndSaves()
    {
        DownloadQueue& q = make(2);
        const IPSWDevice device = testDevice(QStringLiteral("iPhone6,1"));
        q.enqueueDownload(device, build(device.identifier, QStringLiteral("F1")));
        waitForEngines(1);
        engines[0]->refusesCancel = true;
        // A detach the engine refuses turns the download to verifying.
        QCOMPARE(q.detachDownloadRuntime(device.identifier), std::nullopt);
        QVERIFY(q.isDownloadVerifying(device.identifier));
        QCOMPARE(task(device.identifier).state, DownloadState::verifying());

        // Taken after the detach, so the comparison counts only the save made when the worker
        // ends.
        const int saves = store->saves();
        engines[0]->endCancelled();
        // The runtime entry vanishing is the sign that the worker has finished; the state, log and
        // save checks are meaningful only after that.
        QTRY_VERIFY(!q.downloadRuntime().contains(device.identifier));
        QCOMPARE(task(device.identifier).state, DownloadState::paused());
        QCOMPARE(entries(key("download.stopped_while_verifying")), 1);
        QCOMPARE(store->saves(), saves + 1);
    }

    void failureIsRecordedOnceAndSavedOnce()
    {
        DownloadQueue& q = make(2);
        const IPSWDevice device = testDevice(QStringLiteral("iPhone7,1"), QStringLiteral("Seven"));
        q.enqueueDownload(device, build(device.identifier, QStringLiteral("G1")));
        waitForEngines(1);
        // Lets any save still held back by the throttle from the admission happen now, so it is
        // not counted against the failure.
        harness->advance(IPSWViewModel::persistenceThrottleInterval);
        const int saves = store->saves();

        engines[0]->fail(IPSWError::httpError(404));
        QTRY_VERIFY(!q.downloadRuntime().contains(device.identifier));
        const QString message = IPSWError::httpError(404).errorDescription();
        QCOMPARE(task(device.identifier).state, DownloadState::failed(message));
        QCOMPARE(task(device.identifier).lastErrorDescription, std::optional<QString>(message));
        QCOMPARE(entries(message), 1);
        QCOMPARE(harness->webhooks->sent.size(), 1);
        QCOMPARE(harness->webhooks->sent.first().first, WebhookEvent::downloadFailed);
        QCOMPARE(harness->webhooks->sent.first().second.build, QStringLiteral("G1"));
        QCOMPARE(harness->webhooks->sent.first().second.device, QStringLiteral("Seven"));

        // Two more intervals pass so that a second, delayed save would have time to show up. The
        // total must still be exactly one above the baseline.
        harness->advance(IPSWViewModel::persistenceThrottleInterval);
        harness->advance(IPSWViewModel::persistenceThrottleInterval);
        QCOMPARE(store->saves(), saves + 1);
    }

    // A batch message is for more than one success: a lone download sends none, two send one with
    // a count of 2.
    void batchCompletion_data()
    {
        QTest::addColumn<int>("downloads");
        QTest::addColumn<int>("batchMessages");
        QTest::newRow("lone") << 1 << 0;
        QTest::newRow("two") << 2 << 1;
    }
    void batchCompletion()
    {
        QFETCH(int, downloads);
        QFETCH(int, batchMessages);
        DownloadQueue& q = make(1);
        for (int i = 0; i < downloads; ++i) {
            const QString id = QStringLiteral("Watch%1,1").arg(i);
            q.enqueueDownload(testDevice(id), build(id, QStringLiteral("H1")));
        }
        // With a limit of 1 the engines come one at a time: engine i exists only after download
        // i-1 has finished, so waiting and finishing have to alternate.
        for (int i = 0; i < downloads; ++i) {
            waitForEngines(i + 1);
            finish(i, QStringLiteral("w%1").arg(i));
        }
        QCOMPARE(entries(ActivityLogKind::success), downloads);
        int sent = 0;
        int completions = 0;
        for (const auto& [event, context] : harness->webhooks->sent) {
            // Each download's own message comes first.
            if (event == WebhookEvent::downloadComplete) {
                // If the batch message had already been seen, sent would be 1 and this would fail,
                // which is how the order of the two kinds of message is checked.
                QCOMPARE(sent, 0);
                ++completions;
                continue;
            }
            QCOMPARE(event, WebhookEvent::allComplete);
            QCOMPARE(context.count, downloads);
            ++sent;
        }
        QCOMPARE(completions, downloads);
        QCOMPARE(sent, batchMessages);
        // The counter is back at zero for the lone download too, so its success cannot be added to
        // a later batch.
        QCOMPARE(q.batchSuccessCount(), 0);
    }

    void completionFollowsItsOrder()
    {
        DownloadQueue& q = make(1);
        const IPSWDevice device = testDevice(QStringLiteral("iPhone8,1"));
        QStringList order;
        // Marks the device as queued by a plan, so the test can also see that completion removes
        // the mark.
        q.planQueuedDevices().insert(device.identifier, QStringLiteral("plan"));
        // The callback looks at the calls recorded so far, which proves that the plans were
        // handled before it ran. It holds references to locals of this test, so no completion may
        // arrive after the test returns.
        q.firmwareDidDownload = [&](const IPSWDevice&, const IPSWFirmware& firmware, const QUrl&) {
            order.append(QStringLiteral("callback ") + firmware.buildid);
            order.append(harness->families->calls.contains(QStringLiteral("plans")) ? QStringLiteral("after plans")
                                                                                    : QStringLiteral("no plans"));
        };
        q.enqueueDownload(device, build(device.identifier, QStringLiteral("J1")));
        waitForEngines(1);
        finish(0, QStringLiteral("eight"));
        QCOMPARE(order, (QStringList{QStringLiteral("callback J1"), QStringLiteral("after plans")}));
        QVERIFY(q.planQueuedDevices().isEmpty());
        QVERIFY(model().activityLog().first().kind == ActivityLogKind::success);
    }

    void newestSignedBuildComesFromTheCatalogue_data()
    {
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<int>("fetches");
        QTest::newRow("fresh catalogue") << true << 0;
        QTest::newRow("stale catalogue") << false << 1;
    }
    void newestSignedBuildComesFromTheCatalogue()
    {
        QFETCH(bool, fresh);
        QFETCH(int, fetches);
        DownloadQueue& q = make(1);
        const IPSWDevice device = testDevice(QStringLiteral("iPad7,1"));
        // The signed K2 and the unsigned K1 differ in what the queue must look at: only K2 may be
        // chosen when the request names no build.
        const QList<IPSWFirmware> list{build(device.identifier, QStringLiteral("K2")),
                                       build(device.identifier, QStringLiteral("K1"), false)};
        catalogue->answer = list;
        // In the stale row the model's catalogue is simply left without an entry for the device,
        // so the queue has to fetch. The last check of the test then shows that the fetched list
        // was stored as fresh.
        if (fresh)
            model().modifyFirmwareCatalog([&](FirmwareCatalog& catalog) {
                catalog.update(device.identifier, list, Date::now(), FirmwareCatalog::Source::device);
            });

        q.enqueueDownload(device, std::nullopt);
        waitForEngines(1);
        QCOMPARE(catalogue->fetches, fetches);
        QCOMPARE(engines[0]->firmware->buildid, QStringLiteral("K2"));
        QCOMPARE(task(device.identifier).firmware.buildid, QStringLiteral("K2"));
        QVERIFY(model().firmwareCatalog().isFresh(device.identifier, Date::now()));
    }

    // The list is not empty but holds no signed build, so the worker ends before it asks for an
    // engine. As no build was ever chosen, the task and the webhook keep the placeholders "-" and
    // "pending". The entry is a warning, unlike the error logged for missing access.
    void noSignedBuildFailsWithAWarning()
    {
        DownloadQueue& q = make(1);
        const IPSWDevice device = testDevice(QStringLiteral("iPad8,1"));
        catalogue->answer = {build(device.identifier, QStringLiteral("L1"), false)};
        q.enqueueDownload(device, std::nullopt);
        QTRY_VERIFY(!q.downloadRuntime().contains(device.identifier));

        const QString message = key("error.no_signed_firmware");
        QCOMPARE(task(device.identifier).state, DownloadState::failed(message));
        QCOMPARE(task(device.identifier).firmware.version, QStringLiteral("-"));
        QCOMPARE(task(device.identifier).firmware.buildid, QStringLiteral("pending"));
        QCOMPARE(model().activityLog().first().kind, ActivityLogKind::warning);
        QCOMPARE(harness->webhooks->sent.size(), 1);
        QCOMPARE(harness->webhooks->sent.first().second.build, QStringLiteral("pending"));
        QVERIFY(engines.isEmpty());
    }

    // The request names no build, so M1 must come from the paused task. The scripted catalogue is
    // empty here and could not have supplied it.
    void pausedTaskResumesFromItsData()
    {
        DownloadQueue& q = make(1);
        const IPSWDevice device = testDevice(QStringLiteral("iPhone10,1"));
        DeviceDownloadTask paused = testTask(device.identifier, DownloadState::paused());
        paused.firmware = build(device.identifier, QStringLiteral("M1"));
        model().setDownloadTasks({{device.identifier, paused}});
        model().setResumeDataStore({{device.identifier, QByteArray("partial")}});

        q.enqueueDownload(device, std::nullopt);
        waitForEngines(1);
        QCOMPARE(engines[0]->firmware->buildid, QStringLiteral("M1"));
        QCOMPARE(engines[0]->resumeData, std::optional<QByteArray>(QByteArray("partial")));
        // Said once the server continues the file, not before.
        QCOMPARE(entries(key("activity.download_resuming")), 0);
        engines[0]->sendBegan(4096);
        QCOMPARE(entries(key("activity.download_resuming")), 1);

        finish(0, QStringLiteral("ten"));
        // Once the file is complete the partial data is of no further use, and leaving it would
        // let a later download of this device try to continue from it.
        QVERIFY(!model().resumeDataStore().contains(device.identifier));
    }

    // Sets up its own harness because it needs a scripted file check and a download folder, which
    // make() does not offer. The build is given in full, so no catalogue is wired in.
    void verifiedFileAlreadyPresentCompletesAtOnce()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        harness = std::make_unique<ViewModelHarness>();
        store = std::make_shared<ScriptedStateStore>();
        engines.clear();
        // The answer carries an empty URL, yet the finished task must name N1.ipsw, so that name
        // has to come from somewhere other than this answer.
        harness->families->checkAnswer = LocalFirmwareCheck::complete(QUrl());
        harness->recordWebhooks();
        harness->make(store, nullptr, [&](IPSWViewModel::Dependencies& dependencies) {
            dependencies.downloads = nullptr;
            dependencies.downloaderFactory = [this] {
                auto engine = std::make_shared<ScriptedDownloadEngine>();
                engines.append(engine);
                return engine;
            };
            dependencies.downloadAccessProvider = [] { return true; };
            FirmwareFolderEnvironment environment;
            // The path is copied into the lambdas. The temporary folder is a local and is removed
            // when the test returns, before cleanup() destroys the model that holds them.
            environment.customDownloadDirectory = [path = folder.path()] { return std::optional<QString>(path); };
            environment.hasFullDiskAccess = [] { return true; };
            environment.home = [path = folder.path()] { return path; };
            dependencies.firmwareFolders = environment;
        });
        DownloadQueue& q = queue();
        const IPSWDevice device = testDevice(QStringLiteral("iPhone11,2"));
        IPSWFirmware firmware = build(device.identifier, QStringLiteral("N1"));
        // build() leaves these two fields unset. Forty characters is the length of a SHA-1 digest
        // in hex, so the value has the right form without matching a real file.
        firmware.sha1 = QString(40, QLatin1Char('a'));
        firmware.filesize = 1024;

        q.enqueueDownload(device, firmware);
        QTRY_VERIFY(!q.downloadRuntime().contains(device.identifier));
        const DeviceDownloadTask done = task(device.identifier);
        QCOMPARE(done.state.kind(), DownloadState::Kind::completed);
        QCOMPARE(done.state.url().fileName(), QStringLiteral("N1.ipsw"));
        QCOMPARE(done.attemptCount, 1);
        // Nothing was transferred, so this is an info entry and not a success: no webhook is sent
        // and the batch count stays at 0, although the task is completed and counts one attempt.
        QCOMPARE(entries(ActivityLogKind::success), 0);
        QCOMPARE(model().activityLog().first().kind, ActivityLogKind::info);
        QVERIFY(model().activityLog().first().message.startsWith(QStringLiteral("activity.download_already_present")));
        QVERIFY(engines.isEmpty());
        QVERIFY(harness->webhooks->sent.isEmpty());
        QCOMPARE(q.batchSuccessCount(), 0);
    }

    void recordDownloadFailure_data()
    {
        QTest::addColumn<bool>("hasTask");
        QTest::addColumn<bool>("givesDevice");
        QTest::newRow("new task from the device") << false << true;
        QTest::newRow("nothing to mark") << false << false;
        QTest::newRow("paused task keeps its details") << true << false;
    }
    // Recording a failure changes the state and the error text and leaves the rest: the paused
    // task keeps its 2 attempts and its 0.3 progress. Without a task, a given device yields a new
    // one with 0 attempts and placeholder firmware.
    void recordDownloadFailure()
    {
        QFETCH(bool, hasTask);
        QFETCH(bool, givesDevice);
        DownloadQueue& q = make(1);
        const QString id = QStringLiteral("iPod1,1");
        DownloadProgressDetails kept;
        kept.fractionCompleted = 0.3;
        if (hasTask) {
            DeviceDownloadTask paused = testTask(id, DownloadState::paused());
            paused.pausedProgressDetails = kept;
            paused.attemptCount = 2;
            model().setDownloadTasks({{id, paused}});
        }
        q.recordDownloadFailure(id, givesDevice ? std::optional<IPSWDevice>(testDevice(id)) : std::nullopt,
                                QStringLiteral("broken"));
        // With neither a task nor a device there is nothing to build a task from, and none may be
        // invented from the bare identifier.
        if (!hasTask && !givesDevice) {
            QVERIFY(model().downloadTasks().isEmpty());
            return;
        }
        const DeviceDownloadTask failed = task(id);
        QCOMPARE(failed.state, DownloadState::failed(QStringLiteral("broken")));
        QCOMPARE(failed.lastErrorDescription, std::optional<QString>(QStringLiteral("broken")));
        QCOMPARE(failed.attemptCount, hasTask ? 2 : 0);
        QCOMPARE(failed.pausedProgressDetails, hasTask ? std::optional(kept) : std::nullopt);
        if (!hasTask)
            QCOMPARE(failed.firmware.buildid, QStringLiteral("pending"));
    }

    // Takes three devices through a limit of 1 to cover a cancel in each phase: waiting,
    // transferring and verifying.
    void cancelFreesTheSlotButNeverStopsVerification()
    {
        DownloadQueue& q = make(1);
        const QString running = QStringLiteral("iPhone5,1");
        const QString waiting = QStringLiteral("iPhone6,1");
        const QString last = QStringLiteral("iPhone7,1");
        for (const QString& id : {running, waiting, last})
            q.enqueueDownload(testDevice(id), build(id, QStringLiteral("C1")));
        waitForEngines(1);
        // Two devices are selected so that the later check can show that a cancel removes only its
        // own device from the selection.
        model().setSelectedManagedDownloadIDs({running, waiting});

        // A waiting download leaves the queue and starts nothing else.
        q.cancelDownload(QStringLiteral("Last"), last, false);
        QCOMPARE(model().pendingDownloadQueue(), QStringList{waiting});
        QCOMPARE(task(last).state, DownloadState::idle());
        QCOMPARE(q.activeDownloadCount(), 1);

        // A running one is stopped: idle, unselected, logged once, and its slot goes to the next.
        q.cancelDownload(QStringLiteral("Running"), running, true);
        QCOMPARE(task(running).state, DownloadState::idle());
        QCOMPARE(task(running).progressDetails, std::nullopt);
        QCOMPARE(model().selectedManagedDownloadIDs(), QSet<QString>{waiting});
        // Two entries in total: one for the waiting download cancelled above and one for this
        // running one.
        QCOMPARE(entries(key("activity.download_cancelled")), 2);
        waitForEngines(2);
        QCOMPARE(engines[1]->firmware->identifier, waiting);

        // Once the engine verifies, a cancel changes nothing.
        engines[1]->sendVerifying();
        QCoreApplication::processEvents();
        // The count of cancel entries stays at 2 and the runtime entry remains, so the refused
        // cancel neither logs nor frees the slot.
        q.cancelDownload(QStringLiteral("Waiting"), waiting, true);
        QCOMPARE(entries(key("activity.download_cancelled")), 2);
        QVERIFY(q.downloadRuntime().contains(waiting));
        QCOMPARE(task(waiting).state.kind(), DownloadState::Kind::verifying);
    }

    // Without a task the pause is still logged, but no task is created. With one, the state
    // becomes paused while pausedProgressDetails stays empty, even though the downloading state
    // carried a fraction of 0.2.
    void markDownloadPaused()
    {
        DownloadQueue& q = make(1);
        const QString id = QStringLiteral("iPod2,1");
        q.markDownloadPaused(QStringLiteral("Pod"), id);
        QVERIFY(model().downloadTasks().isEmpty());
        QCOMPARE(entries(key("activity.download_paused")), 1);

        model().setDownloadTasks({{id, testTask(id, DownloadState::downloading(0.2))}});
        q.markDownloadPaused(QStringLiteral("Pod"), id);
        QCOMPARE(task(id).state, DownloadState::paused());
        QCOMPARE(task(id).pausedProgressDetails, std::nullopt);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the generated moc code has to be included here,
// after the full class definition; without it the meta-object would be missing at link time.
VELTRANE_GUILESS_TEST_MAIN(TestDownloadQueue)
#include "tst_downloadqueue.moc"
