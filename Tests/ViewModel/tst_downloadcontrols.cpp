// Retry, pause, resume, cancel and remove over a real application model, with engines the
// test drives by hand and a retry wait on a manual clock.

#include "Model/IPSWError.h"
#include "Net/URLLoadingError.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/ScriptedDownloadEngine.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/DownloadQueue.h"
#include "Transfers/DownloadRetryPolicy.h"
#include "ViewModelHarness.h"

#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;
using PauseKind = FirmwareDownloadPauseResult::Kind;

namespace {

// Version 17.1 throughout. The build number tells apart the builds of one device, and the address
// is made from both arguments so that no two builds share it.
IPSWFirmware build(const QString& identifier, const QString& buildid)
{
    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = QStringLiteral("17.1");
    firmware.buildid = buildid;
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/%1/%2.ipsw").arg(identifier, buildid);
    return firmware;
}

// In echo mode this gives back the key itself, which is how the log messages compared below are
// worded.
QString key(const char* text)
{
    return L10n::tr(QString::fromLatin1(text));
}

std::exception_ptr urlError(URLLoadingError::Code code)
{
    return std::make_exception_ptr(URLLoadingError(code, QUrl(QStringLiteral("https://updates.cdn-apple.com/x"))));
}

// The exception is stored under the type the template is called with, so an error must be passed
// as its own class and not as a base class.
template<typename Error>
std::exception_ptr errorOf(Error error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

// Both types are used as columns in test data, and Qt Test needs them known to the meta-type
// system for that.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(FirmwareDownloadPauseResult)

class TestDownloadControls : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ViewModelHarness> harness;
    std::shared_ptr<ScriptedStateStore> store;
    // Retry waits sleep on this clock, so one ends when the test advances the clock or when its
    // token is cancelled.
    std::unique_ptr<Async::ManualClock> clock;
    // The length in seconds of each retry wait the queue asked for, in order.
    QList<double> sleeps;
    // Engines in the order the queue asked for them. An attempt that reaches the engine adds one,
    // so the length also shows how many transfers were started.
    QList<std::shared_ptr<ScriptedDownloadEngine>> engines;

    // Builds a fresh model with room for the given number of downloads at once. The lists are
    // emptied first, so indexes into engines count from 0 in each test.
    DownloadQueue& make(int maxDownloads)
    {
        harness = std::make_unique<ViewModelHarness>();
        // Set before the model is made, so the queue starts out with this limit.
        harness->settings->setMaxConcurrentDownloads(maxDownloads);
        store = std::make_shared<ScriptedStateStore>();
        clock = std::make_unique<Async::ManualClock>();
        sleeps.clear();
        engines.clear();
        harness->recordWebhooks();
        harness->make(store, nullptr, [this](IPSWViewModel::Dependencies& dependencies) {
            dependencies.downloads = nullptr;
            dependencies.downloaderFactory = [this] {
                auto engine = std::make_shared<ScriptedDownloadEngine>();
                engines.append(engine);
                return engine;
            };
            // Notes the length before going to sleep, so a test can see the wait while it is still
            // running. Seconds arrive as a double and are converted to the clock's own unit.
            dependencies.retrySleeper = [this](double seconds, Async::CancellationToken token) {
                sleeps.append(seconds);
                return clock->sleepFor(
                    std::chrono::duration_cast<Async::Clock::Duration>(std::chrono::duration<double>(seconds)), token);
            };
            dependencies.downloadAccessProvider = [] { return true; };
        });
        return queue();
    }
    IPSWViewModel& model() { return *harness->model; }
    DownloadQueue& queue() { return *harness->model->downloadQueue(); }
    // Returns a default-made task when there is none for this device, so a test that cares whether
    // it exists looks into downloadTasks() itself.
    DeviceDownloadTask task(const QString& id) { return model().downloadTasks().value(id); }
    // The count covers all engines made since make(), over all devices and attempts, and not just
    // those running now.
    void waitForEngines(int count) { QTRY_COMPARE(engines.size(), count); }
    void admit(const QString& id) { queue().enqueueDownload(testDevice(id), build(id, QStringLiteral("R1"))); }
    // Gives queued events a chance to run. The tests use it before checking that nothing further
    // has happened.
    void settle() { QCoreApplication::processEvents(); }

    // Counts entries whose whole message is the given text. The variants below match the start of
    // the message, for texts with arguments, or the kind of entry.
    int entries(const QString& message) const
    {
        int n = 0;
        for (const ActivityLogEntry& entry : harness->model->activityLog())
            n += entry.message == message ? 1 : 0;
        return n;
    }
    int entriesStartingWith(const QString& prefix) const
    {
        int n = 0;
        for (const ActivityLogEntry& entry : harness->model->activityLog())
            n += entry.message.startsWith(prefix) ? 1 : 0;
        return n;
    }
    int entries(ActivityLogKind kind) const
    {
        int n = 0;
        for (const ActivityLogEntry& entry : harness->model->activityLog())
            n += entry.kind == kind ? 1 : 0;
        return n;
    }
    // A running download that has reported half of its bytes.
    DownloadProgressDetails runHalfway(const QString& id, int engine)
    {
        admit(id);
        waitForEngines(engine + 1);
        DownloadProgressDetails half;
        half.fractionCompleted = 0.5;
        half.bytesWritten = 50;
        half.totalBytesExpected = 100;
        engines[engine]->sendProgress(half);
        return half;
    }

private Q_SLOTS:
    void init() { L10n::setKeyEchoMode(true); }
    // The model goes first because its callbacks use the engine list and the clock of this
    // fixture. The clock goes once nothing can sleep on it.
    void cleanup()
    {
        harness.reset();
        engines.clear();
        clock.reset();
        L10n::setKeyEchoMode(false);
    }

    // Each row gives the number of the attempt that failed, whether another follows and how long
    // the wait would be. The delay is checked for errors that are not retried too, since it is
    // worked out apart from that decision.
    void retryPolicy_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<bool>("retried");
        QTest::addColumn<double>("delay");
        const Date now = Date::now();
        using Code = URLLoadingError::Code;
        // Network trouble that may pass by itself is retried, and the first wait is 4 seconds.
        for (const Code code :
             {Code::timedOut, Code::cannotFindHost, Code::cannotConnectToHost, Code::networkConnectionLost,
              Code::dnsLookupFailed, Code::notConnectedToInternet, Code::resourceUnavailable})
            QTest::addRow("url %d", int(code)) << urlError(code) << 1 << true << 4.0;
        // The wait doubles with each attempt: 4, 8, then 16 seconds. The third row still gets its
        // 16 although the number of attempts is used up.
        QTest::newRow("url -1001, second attempt") << urlError(Code::timedOut) << 2 << true << 8.0;
        QTest::newRow("url -1001, third attempt") << urlError(Code::timedOut) << 3 << false << 16.0;
        QTest::newRow("bad server response") << urlError(Code::badServerResponse) << 1 << false << 4.0;
        QTest::newRow("our own cancel") << urlError(Code::cancelled) << 1 << false << 4.0;
        QTest::newRow("catalogue time-out") << errorOf(IPSWError::networkTimeout()) << 1 << true << 4.0;
        QTest::newRow("catalogue connection lost") << errorOf(IPSWError::connectionLost()) << 1 << true << 4.0;
        QTest::newRow("rate limit, no date") << errorOf(IPSWError::rateLimited(std::nullopt)) << 1 << true << 4.0;
        // The wait is given in whole seconds, rounded up. The half second leaves room for the time
        // between building this row and running it: 29.5 or 29.4 both give 30.
        QTest::newRow("rate limit in 30 s")
            << errorOf(IPSWError::rateLimited(now.addingSeconds(29.5))) << 1 << true << 30.0;
        // A server that asks for 150 seconds is not waited for, though the delay still reports the
        // full time.
        QTest::newRow("rate limit in 150 s")
            << errorOf(IPSWError::rateLimited(now.addingSeconds(150))) << 1 << false << 150.0;
        // A date that has passed says nothing about the wait, so the usual 4 seconds apply.
        QTest::newRow("rate limit passed")
            << errorOf(IPSWError::rateLimited(now.addingSeconds(-60))) << 1 << true << 4.0;
        // These answers mean a busy or failing server and are retried. A 404 would be the same
        // next time and is not.
        for (const int status : {408, 429, 500, 502, 503, 504})
            QTest::addRow("http %d", status) << errorOf(IPSWError::httpError(status)) << 1 << true << 4.0;
        QTest::newRow("http 404") << errorOf(IPSWError::httpError(404)) << 1 << false << 4.0;
        // The policy itself refuses this one. The single new try that the queue gives a mismatch,
        // seen in finalErrorsAreNotRetried, is decided outside it.
        QTest::newRow("checksum mismatch")
            << errorOf(IPSWError::checksumMismatch(QStringLiteral("a"), QStringLiteral("b"))) << 1 << false << 4.0;
        QTest::newRow("staging failure") << errorOf(
            IPSWError::stagingFailure(StagingFailureReason::fromError(std::runtime_error("disk"))))
                                         << 1 << false << 4.0;
        QTest::newRow("anything else") << errorOf(std::runtime_error("odd")) << 1 << false << 4.0;
    }
    void retryPolicy()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(int, attempt);
        QFETCH(bool, retried);
        QFETCH(double, delay);
        const Date now = Date::now();
        QCOMPARE(DownloadRetryPolicy::shouldRetryDownload(error, attempt, DownloadQueue::maxDownloadRetryCount, now),
                 retried);
        // The delay belongs to the attempt that comes next, hence the added 1. After a first
        // failure it is asked for attempt 2 and gives 4 seconds.
        QCOMPARE(DownloadRetryPolicy::downloadRetryDelay(error, attempt + 1, now), delay);
    }

    // A time-out on every attempt: 4 s, then 8 s, then a failure for good.
    void timeoutOnEveryAttemptRetriesTwiceThenFails()
    {
        make(1);
        const QString id = QStringLiteral("iPhone1,1");
        admit(id);
        waitForEngines(1);
        engines[0]->fail(URLLoadingError(URLLoadingError::Code::timedOut, QUrl()));
        // Waiting for the recorded sleep shows that the queue has handled the failure and is now
        // in its retry wait.
        QTRY_COMPARE(sleeps, QList<double>{4});
        // The retry says what went wrong as a sentence, not as a bare code.
        const QString text = QStringLiteral("download.error.timed_out");
        // The numbers read: attempt 2 of 3, in 4 seconds. The newest entry comes first in the log.
        QCOMPARE(model().activityLog().first().message, QStringLiteral("activity.download_retry 2 3 4 ") + text);
        QCOMPARE(model().activityLog().first().kind, ActivityLogKind::warning);
        QCOMPARE(task(id).state, DownloadState::queued());
        // The count already names the coming attempt while the wait is still on.
        QCOMPARE(task(id).attemptCount, 2);
        QCOMPARE(task(id).lastErrorDescription, std::optional<QString>(text));
        // The task is saved as queued, and the runtime phase is what tells a retry wait from a
        // download waiting for a slot.
        QCOMPARE(queue().downloadRuntime().value(id).phase, DownloadRuntimePhase::retryWaiting);

        // Moves the clock by exactly the wait, which lets the second attempt ask for its engine.
        clock->advance(4s);
        waitForEngines(2);
        engines[1]->fail(URLLoadingError(URLLoadingError::Code::timedOut, QUrl()));
        QTRY_COMPARE(sleeps, (QList<double>{4, 8}));
        clock->advance(8s);
        waitForEngines(3);
        engines[2]->fail(URLLoadingError(URLLoadingError::Code::timedOut, QUrl()));
        // The runtime entry is gone once the queue has given up, so the final state can be read
        // after this.
        QTRY_VERIFY(queue().downloadRuntime().isEmpty());

        QCOMPARE(task(id).state, DownloadState::failed(text));
        QCOMPARE(entries(ActivityLogKind::error), 1);
        // Three attempts make two retries, and the third start is logged as "3 3".
        QCOMPARE(entriesStartingWith(QStringLiteral("activity.download_retry")), 2);
        QCOMPARE(entriesStartingWith(QStringLiteral("activity.download_start 3 3")), 1);
        // The webhook reports the final failure and not the two that were retried.
        QCOMPARE(harness->webhooks->sent.size(), 1);
        QCOMPARE(harness->webhooks->sent.first().first, WebhookEvent::downloadFailed);
    }

    // A date in the near future sets the wait, one too far off ends the download at once, and one
    // in the past leaves the usual wait. An empty list means that no wait was begun.
    void rateLimitSetsTheWait_data()
    {
        QTest::addColumn<double>("ahead");
        QTest::addColumn<QList<double>>("waits");
        QTest::newRow("30 s ahead") << 29.5 << QList<double>{30};
        QTest::newRow("150 s ahead") << 150.0 << QList<double>{};
        QTest::newRow("in the past") << -30.0 << QList<double>{4};
    }
    void rateLimitSetsTheWait()
    {
        QFETCH(double, ahead);
        QFETCH(QList<double>, waits);
        make(1);
        const QString id = QStringLiteral("iPad1,1");
        admit(id);
        waitForEngines(1);
        engines[0]->fail(IPSWError::rateLimited(Date::now().addingSeconds(ahead)));
        // Waiting for an empty list of sleeps would succeed before the failure was handled, so
        // this row waits for the failed state instead.
        if (waits.isEmpty())
            QTRY_VERIFY(task(id).state.is(DownloadState::Kind::failed));
        else
            QTRY_COMPARE(sleeps, waits);
        QCOMPARE(sleeps, waits);
    }

    // Runs single errors through the queue itself, which can differ from the bare policy: a first
    // checksum mismatch is retried here.
    void finalErrorsAreNotRetried_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("retried");
        QTest::newRow("404") << errorOf(IPSWError::httpError(404)) << false;
        // A first mismatch is tried once more, from the first byte.
        QTest::newRow("checksum") << errorOf(IPSWError::checksumMismatch(QStringLiteral("a"), QStringLiteral("b")))
                                  << true;
        QTest::newRow("staging") << errorOf(
            IPSWError::stagingFailure(StagingFailureReason::fromError(std::runtime_error("disk"))))
                                 << false;
        QTest::newRow("503") << errorOf(IPSWError::httpError(503)) << true;
        QTest::newRow("408") << errorOf(IPSWError::httpError(408)) << true;
    }
    void finalErrorsAreNotRetried()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, retried);
        make(1);
        const QString id = QStringLiteral("iPod1,1");
        admit(id);
        waitForEngines(1);
        // The column holds an exception pointer, and throwing it again brings back the typed error
        // the engine is to fail with. Rows must therefore hold an IPSWError, or the exception
        // leaves the test.
        try {
            std::rethrow_exception(error);
        } catch (const IPSWError& failure) {
            engines[0]->fail(failure);
        }
        // The state leaves "downloading" when the queue has decided, whether for a retry or for
        // good.
        QTRY_VERIFY(task(id).state.kind() != DownloadState::Kind::downloading);
        QCOMPARE(task(id).state.is(DownloadState::Kind::queued), retried);
        QCOMPARE(entriesStartingWith(QStringLiteral("activity.download_retry")), retried ? 1 : 0);
        // A download that will be tried again has not failed yet, so no webhook goes out for it.
        QCOMPARE(harness->webhooks->sent.size(), retried ? 0 : 1);
    }

    // A download waiting for its retry keeps its slot; pausing it cancels the wait and
    // frees the slot for the next one.
    void retryWaitKeepsItsSlotUntilPaused()
    {
        DownloadQueue& q = make(1);
        const QString first = QStringLiteral("iPhone2,1");
        const QString second = QStringLiteral("iPhone3,1");
        admit(first);
        waitForEngines(1);
        engines[0]->fail(IPSWError::httpError(503));
        // The first download is now in its retry wait, with no transfer running.
        QTRY_COMPARE(sleeps.size(), 1);
        admit(second);
        // The second stays in line although nothing is being transferred, because the wait counts
        // as an active download and the limit is 1.
        QCOMPARE(model().pendingDownloadQueue(), QStringList{second});
        QCOMPARE(q.activeDownloadCount(), 1);

        const int saves = store->saves();
        q.pauseDownload(testDevice(first));
        QCOMPARE(task(first).state, DownloadState::paused());
        QCOMPARE(entries(key("activity.download_paused")), 1);
        // One save for the whole pause, made before the call returns.
        QCOMPARE(store->saves(), saves + 1);
        // The freed slot goes to the second download, whose engine is the second one made.
        waitForEngines(2);
        QCOMPARE(engines[1]->firmware->identifier, second);
        // The cancelled wait does nothing when its time would have come.
        clock->advance(30s);
        settle();
        // Thirty seconds is well past the 4 second wait. A third engine would mean that the
        // cancelled retry had gone ahead.
        QCOMPARE(engines.size(), 2);
        QCOMPARE(task(first).state, DownloadState::paused());
    }

    // The waiting download has no engine yet, so pausing takes it out of the line at once and
    // leaves the running one alone.
    void pausingAQueuedDownloadStartsNothing()
    {
        DownloadQueue& q = make(1);
        const QString running = QStringLiteral("iPad2,1");
        const QString waiting = QStringLiteral("iPad3,1");
        admit(running);
        admit(waiting);
        waitForEngines(1);
        const int saves = store->saves();
        q.pauseDownload(testDevice(waiting));
        QCOMPARE(task(waiting).state, DownloadState::paused());
        QVERIFY(model().pendingDownloadQueue().isEmpty());
        QVERIFY(!q.downloadRuntime().contains(waiting));
        QCOMPARE(entries(key("activity.download_paused")), 1);
        QCOMPARE(store->saves(), saves + 1);
        settle();
        // The running download still holds the single slot, so no other engine may appear.
        QCOMPARE(engines.size(), 1);
    }

    // The engine's answer decides: resume data kept, none, or too late to stop.
    void pausingATransfer_data()
    {
        // Empty data counts as none. The last two answers say that the transfer is already over,
        // so the pause comes too late.
        QTest::addColumn<FirmwareDownloadPauseResult>("answer");
        QTest::newRow("with data") << FirmwareDownloadPauseResult::paused(QByteArray("resume"));
        QTest::newRow("without data") << FirmwareDownloadPauseResult::paused(std::nullopt);
        QTest::newRow("empty data") << FirmwareDownloadPauseResult::paused(QByteArray());
        QTest::newRow("unavailable") << FirmwareDownloadPauseResult::of(PauseKind::unavailable);
        QTest::newRow("finished") << FirmwareDownloadPauseResult::of(PauseKind::finished);
        QTest::newRow("verifying") << FirmwareDownloadPauseResult::of(PauseKind::nonInterruptible);
    }
    void pausingATransfer()
    {
        QFETCH(FirmwareDownloadPauseResult, answer);
        DownloadQueue& q = make(1);
        const QString id = QStringLiteral("Mac1,1");
        const QString next = QStringLiteral("Mac2,1");
        const DownloadProgressDetails half = runHalfway(id, 0);
        // A second download stands in line, to show whether the pause frees the slot.
        admit(next);
        // Older resume data lies there already, so the test can see it replaced by new data or
        // dropped when the engine has none.
        model().setResumeDataStore({{id, QByteArray("older")}});
        engines[0]->pauseAnswer = answer;
        const int saves = store->saves();
        const int logged = int(model().activityLog().size());

        q.pauseDownload(testDevice(id));
        // The phase changes before the engine has answered, and it is what makes the second
        // request below a no-op.
        QCOMPARE(q.downloadRuntime().value(id).phase, DownloadRuntimePhase::pausing);
        // A second request while the engine answers does nothing.
        q.pauseDownload(testDevice(id));
        QTRY_COMPARE(engines[0]->pauses, 1);
        settle();
        QCOMPARE(engines[0]->pauses, 1);

        const bool late = answer.kind == PauseKind::finished || answer.kind == PauseKind::nonInterruptible;
        const bool withData = answer.resumeData && !answer.resumeData->isEmpty();
        // Too late to stop: the task moves on to verifying and keeps its slot. Nothing is logged
        // or saved, since the user's pause had no effect.
        if (late) {
            QCOMPARE(task(id).state, DownloadState::verifying());
            QCOMPARE(q.downloadRuntime().value(id).phase, DownloadRuntimePhase::verifying);
            QCOMPARE(int(model().activityLog().size()), logged);
            QCOMPARE(store->saves(), saves);
            return;
        }
        QCOMPARE(task(id).state, DownloadState::paused());
        // Live progress is cleared on every pause. It lives on as paused progress when there is
        // resume data, because without any the bytes are lost and half a bar would mislead.
        QCOMPARE(task(id).progressDetails, std::nullopt);
        QVERIFY(!q.downloadRuntime().contains(id));
        QCOMPARE(store->saves(), saves + 1);
        // The next download starts although the paused engine's call is still open, so the slot is
        // freed by the pause and not by the end of that call.
        waitForEngines(2);
        QCOMPARE(engines[1]->firmware->identifier, next);
        if (withData) {
            QCOMPARE(model().resumeDataStore().value(id), *answer.resumeData);
            QCOMPARE(task(id).pausedProgressDetails, std::optional(half));
            QCOMPARE(entries(key("activity.download_paused")), 1);
        } else {
            // The older data must be gone too, or a later resume would start from data that no
            // longer fits.
            QVERIFY(!model().resumeDataStore().contains(id));
            QCOMPARE(task(id).pausedProgressDetails, std::nullopt);
            QCOMPARE(entries(key("download.paused_without_resume")), 1);
        }
        // The paused attempt's worker stands down when its engine call ends.
        engines[0]->endCancelled();
        settle();
        // The late end of the engine call must not turn the paused task into a failed or cancelled
        // one.
        QCOMPARE(task(id).state, DownloadState::paused());
    }

    // A resume makes a new engine and does not reuse the old one, so the saved data is all that
    // links the two transfers.
    void resumeHandsTheDataToANewEngine()
    {
        DownloadQueue& q = make(1);
        const QString id = QStringLiteral("iPhone4,1");
        runHalfway(id, 0);
        engines[0]->pauseAnswer = FirmwareDownloadPauseResult::paused(QByteArray("resume"));
        q.pauseDownload(testDevice(id));
        QTRY_COMPARE(task(id).state, DownloadState::paused());
        // Ends the first attempt's call before the resume, so that its worker is out of the way.
        engines[0]->endCancelled();
        settle();

        q.resumeDownload(testDevice(id));
        waitForEngines(2);
        QCOMPARE(engines[1]->resumeData, std::optional<QByteArray>(QByteArray("resume")));
        QCOMPARE(engines[1]->firmware->buildid, QStringLiteral("R1"));
        // A resumed download counts from 1 again, so it has its full number of retries.
        QCOMPARE(task(id).attemptCount, 1);

        // Resuming what is not paused does nothing.
        engines[1]->succeed(QUrl::fromLocalFile(QStringLiteral("/library/four.ipsw")));
        // The completed state is reached before the second resume, which must neither start an
        // engine nor change that state.
        QTRY_COMPARE(task(id).state.kind(), DownloadState::Kind::completed);
        q.resumeDownload(testDevice(id));
        settle();
        QCOMPARE(engines.size(), 2);
        QCOMPARE(task(id).state.kind(), DownloadState::Kind::completed);
    }

    // A task that is not in flight: a finished one keeps its state, an interrupted one pauses.
    void pausingWithoutRuntime()
    {
        DownloadQueue& q = make(1);
        const QString done = QStringLiteral("iPad5,1");
        const QString restored = QStringLiteral("iPad6,1");
        // A task marked as downloading at 40 percent with nothing behind it, as when a saved state
        // is loaded after the application was closed in the middle of a transfer.
        DeviceDownloadTask interrupted = testTask(restored, DownloadState::downloading(0.4));
        DownloadProgressDetails details;
        details.fractionCompleted = 0.4;
        interrupted.progressDetails = details;
        // Tasks are set directly on the model and not enqueued, so the queue has no runtime for
        // them.
        model().setDownloadTasks(
            {{done, testTask(done, DownloadState::completed(QUrl::fromLocalFile(QStringLiteral("/x.ipsw"))))},
             {restored, interrupted}});
        q.pauseDownload(testDevice(done));
        q.pauseDownload(testDevice(restored));
        QCOMPARE(task(done).state.kind(), DownloadState::Kind::completed);
        QCOMPARE(task(restored).state, DownloadState::paused());
        // The last known progress moves to the paused progress even though no engine could be
        // asked.
        QCOMPARE(task(restored).pausedProgressDetails, std::optional(details));
        // No transfer was stopped, so the log gets no entry for it.
        QCOMPARE(entries(key("activity.download_paused")), 0);
    }

    // Once the bytes are in and being checked, both requests are ignored: the task, its runtime
    // and the log stay as they were.
    void cancelAndRemoveLeaveAVerifyingDownloadAlone()
    {
        DownloadQueue& q = make(1);
        const QString id = QStringLiteral("iPhone5,1");
        runHalfway(id, 0);
        // Moves the download into the verifying state, which is what shields it from the two calls
        // below.
        engines[0]->sendVerifying();
        const int logged = int(model().activityLog().size());
        q.cancelDownload(QStringLiteral("Five"), id, true);
        q.removeDownload(QStringLiteral("Five"), id, true);
        QCOMPARE(task(id).state, DownloadState::verifying());
        QVERIFY(q.downloadRuntime().contains(id));
        QCOMPARE(int(model().activityLog().size()), logged);
    }

    // Cancel keeps the task idle without resume data; remove drops it and deselects the
    // device. Without persisting, cancel saves nothing while remove asks for the throttle.
    void cancelAndRemove_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("persist");
        QTest::newRow("cancel, persisted") << false << true;
        QTest::newRow("cancel, quiet") << false << false;
        QTest::newRow("remove, persisted") << true << true;
        QTest::newRow("remove, quiet") << true << false;
    }
    void cancelAndRemove()
    {
        QFETCH(bool, remove);
        QFETCH(bool, persist);
        DownloadQueue& q = make(1);
        const QString id = QStringLiteral("iPhone6,1");
        DeviceDownloadTask paused = testTask(id, DownloadState::paused());
        paused.firmware = build(id, QStringLiteral("P1"));
        model().setDownloadTasks({{id, paused}});
        model().setResumeDataStore({{id, QByteArray("resume")}});
        model().setSelectedDeviceIDs({id});
        model().setSelectedManagedDownloadIDs({id});
        // Lets the throttled save caused by the setup go through first. Otherwise it could be
        // mistaken for one caused by the call under test.
        harness->advance(IPSWViewModel::persistenceThrottleInterval);
        const int saves = store->saves();
        // Starting clean gives the dirty flag checked at the end a meaning.
        QVERIFY(!model().isPersistedStateDirty());

        if (remove)
            q.removeDownload(QStringLiteral("Six"), id, persist);
        else
            q.cancelDownload(QStringLiteral("Six"), id, persist);
        // Both ways drop the resume data, so a later start begins at the first byte.
        QVERIFY(!model().resumeDataStore().contains(id));
        QVERIFY(model().selectedManagedDownloadIDs().isEmpty());
        // Cancelling leaves the device selected in the catalogue, and removing deselects it. The
        // selection in the download manager is emptied by both.
        QCOMPARE(model().selectedDeviceIDs().isEmpty(), remove);
        QCOMPARE(model().downloadTasks().contains(id), !remove);
        if (!remove)
            QCOMPARE(task(id).state, DownloadState::idle());
        QCOMPARE(entries(key(remove ? "activity.download_removed" : "activity.download_cancelled")), 1);
        // With persist the save is made during the call. Without it the count must not have moved
        // yet.
        QCOMPARE(store->saves(), saves + (persist ? 1 : 0));
        if (!persist) {
            // The quiet remove asked for the throttled save; the quiet cancel's own changes
            // reach it through the observed values only.
            QVERIFY(model().isPersistedStateDirty());
            harness->advance(IPSWViewModel::persistenceThrottleInterval);
            // After the throttle interval exactly one save has been made, however many values the
            // call changed.
            QCOMPARE(store->saves(), saves + 1);
        }
        settle();
        // Neither call may start a transfer, even though the slot was free the whole time.
        QVERIFY(engines.isEmpty());
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestDownloadControls)
#include "tst_downloadcontrols.moc"
