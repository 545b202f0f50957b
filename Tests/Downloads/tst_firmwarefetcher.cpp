/*
 * Drives the firmware fetcher without a network and without waiting for real time. A fake
 * transport keeps the transfers it hands out, and the test plays the network by calling their
 * callbacks; a manual clock moves when the test advances it. The file work is real: a generated
 * IPSW in a temporary home is verified and put in place, with its true hash and size in the
 * firmware description. A test starts an operation, waits through the event loop until a transfer
 * exists, feeds it and then checks outcome, events, files and the engine's phase.
 */
#include "Downloads/DownloadTransport.h"
#include "Downloads/FirmwareDownloadLifecycleError.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/FirmwareFetcher.h"
#include "Model/IPSWError.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <system_error>

using namespace std::chrono_literals;
using Kind = FirmwareDownloadPauseResult::Kind;

namespace {

const QString sourceText = QStringLiteral("https://updates.cdn-apple.com/2024/iPad_17.1_21B80_Restore.ipsw");

// A transfer the test drives by hand.
class FakeTransfer : public DownloadTransfer
{
public:
    qint64 id = 0;
    QUrl original;
    QUrl current;
    std::optional<QByteArray> resumeData;
    DownloadTransferCallbacks callbacks;
    bool started = false;
    bool cancelled = false;
    // Empty until the engine asks for resume data. The answer is kept and not given at once, so a
    // test can hold a pause open, call a second one or let the download finish first.
    std::function<void(std::optional<QByteArray>)> resumeDataAnswer;

    qint64 identifier() const override { return id; }
    QUrl originalURL() const override { return original; }
    QUrl currentURL() const override { return current; }
    void start() override { started = true; }
    void cancel() override { cancelled = true; }
    void cancelProducingResumeData(std::function<void(std::optional<QByteArray>)> done) override
    {
        cancelled = true;
        resumeDataAnswer = std::move(done);
    }
};

// Makes FakeTransfers; resume data is "from:<original URL>" so a test can steer the
// addresses a resumed transfer would use.
class FakeTransport : public DownloadTransport
{
public:
    // Holds on to transfers the engine has dropped, so a test can still send a late callback
    // through one of them.
    std::vector<std::shared_ptr<FakeTransfer>> transfers;
    // The next transfer cannot be made (as when the transfer folder cannot be written).
    bool failNext = false;

    std::shared_ptr<DownloadTransfer> makeTransfer(const QUrl& source, const std::optional<QByteArray>& resumeData,
                                                   DownloadTransferCallbacks callbacks) override
    {
        // Reading the flag also clears it: one call fails and the next succeeds. The exception is
        // thrown before anything is recorded, so the list does not grow.
        if (std::exchange(failNext, false))
            throw std::system_error(ENOSPC, std::generic_category());
        auto transfer = std::make_shared<FakeTransfer>();
        transfer->id = qint64(transfers.size()) + 1;
        transfer->original = source;
        // The prefix has five characters and the rest is the address. "from:" alone gives an empty
        // URL, and data without the prefix, such as "resume", leaves the source as it was.
        if (resumeData && resumeData->startsWith("from:"))
            transfer->original = QUrl(QString::fromUtf8(resumeData->mid(5)));
        transfer->current = transfer->original;
        transfer->resumeData = resumeData;
        transfer->callbacks = std::move(callbacks);
        // Recorded before the engine has it, so a transfer in the list need not have been started
        // yet; tests that depend on the start look at started as well.
        transfers.push_back(transfer);
        return transfer;
    }
};

} // namespace

class tst_FirmwareFetcher : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    std::optional<IPSWFixture> m_download;
    IPSWFirmware m_firmware;
    FakeTransport m_transport;
    Async::ManualClock m_clock;
    RecordingProblemReporting m_problems;
    // Works with the transport, the problem recorder and the clock above, so it is declared after
    // them and destroyed before them.
    std::unique_ptr<FirmwareFetcher> m_engine;
    QList<FirmwareDownloadEvent> m_events;

    FirmwareFolderEnvironment environment()
    {
        FirmwareFolderEnvironment environment;
        const QString custom = m_home->filePath(QStringLiteral("custom"));
        environment.customDownloadDirectory = [custom] { return std::optional<QString>(custom); };
        environment.hasFullDiskAccess = [] { return true; };
        environment.home = [] { return qEnvironmentVariable("HOME"); };
        return environment;
    }

    // Starts an operation on the engine's own plan and collects its events in m_events. It returns
    // at once; the transfer appears later, through the event loop.
    std::shared_ptr<TaskOutcome<QUrl>> start(std::optional<QByteArray> resumeData = std::nullopt)
    {
        return track(m_engine->run(m_firmware, std::move(resumeData),
                                   [this](const FirmwareDownloadEvent& event) { m_events.append(event); }));
    }

    // Like start, but the caller brings the plan and says whether it already knows that no
    // verified file is in place. No resume data is passed.
    std::shared_ptr<TaskOutcome<QUrl>> runAttempt(const FirmwareDownloadPlan& plan, bool noVerifiedFile)
    {
        return track(m_engine->runAttempt(FirmwareDownloadAttempt{plan, noVerifiedFile}, m_firmware, std::nullopt,
                                          [this](const FirmwareDownloadEvent& event) { m_events.append(event); }));
    }

    // Needs at least one transfer: back() on an empty vector is undefined. That is why tests wait
    // for the transfer count first.
    FakeTransfer& last() { return *m_transport.transfers.back(); }

    // Ends a transfer the way a server would, with a response status and the downloaded file. The
    // same intact file is handed over for a bad status too.
    void deliverFile(FakeTransfer& transfer, int status = 200)
    {
        transfer.callbacks.finished(HTTPResponseHead{status, QUrl(sourceText)}, QUrl::fromLocalFile(m_download->path));
    }

    // Asks the plan itself for the path, so the tests do not repeat its folder rules. The cast is
    // needed because environment() is not const, although it changes no member.
    QString destination() const
    {
        return FirmwareDownloadPlan(m_firmware, const_cast<tst_FirmwareFetcher*>(this)->environment())
            .destinationURL()
            .toLocalFile();
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("custom"))));
        m_download = IPSWFixture::write(m_home->filePath(QStringLiteral("download.tmp")), 300 * 1024, 5);
        QVERIFY(m_download);
        m_firmware = {};
        m_firmware.identifier = QStringLiteral("iPad13,4");
        m_firmware.version = QStringLiteral("17.1");
        m_firmware.buildid = QStringLiteral("21B80");
        // Hash and size come from the file just written, so a delivered download passes
        // verification.
        m_firmware.sha256sum = m_download->sha256;
        m_firmware.filesize = m_download->size;
        m_firmware.url = sourceText;
        // The transport and the event list live as long as the test object and would otherwise
        // carry over into the next test.
        m_transport.transfers.clear();
        m_events.clear();
        m_engine = std::make_unique<FirmwareFetcher>(m_transport, environment(), m_problems, m_clock,
                                                     FirmwareFileOperations::live());
    }

    void cleanup()
    {
        // The engine goes first, so that it no longer exists when the folder it works in is
        // removed.
        m_engine.reset();
        m_home.reset();
    }

    // Updates every 0.1 s give an event about every 0.5 s, the first at once with no rate;
    // the first at 100% is never held back, later ones are; then verifying, then the file.
    void downloadCommitsWithThrottledEvents()
    {
        auto outcome = start();
        QTRY_COMPARE(m_transport.transfers.size(), size_t(1));
        QVERIFY(last().started);
        const qint64 total = m_download->size;
        // Step 1 comes at 0 ms, step 6 at 500 ms and step 11 at 1000 ms; these three give events.
        // Step 12 at 1100 ms is held back. The first full count at 1200 ms passes although only
        // 200 ms have gone by, and the second is held back.
        for (int step = 1; step <= 12; ++step) {
            last().callbacks.progress(total * step / 13, total);
            m_clock.advance(100ms);
        }
        last().callbacks.progress(total, total);
        last().callbacks.progress(total, total);
        deliverFile(last());
        QTRY_VERIFY(outcome->finished());
        QVERIFY(!outcome->error);
        QCOMPARE(outcome->value->toLocalFile(), destination());
        QVERIFY(QFile::exists(destination()));

        QList<qint64> written;
        // Leaves out the last event, which is the verifying one and not a progress event.
        for (qsizetype i = 0; i + 1 < m_events.size(); ++i)
            written.append(m_events[i].progressDetails()->bytesWritten);
        QCOMPARE(written, (QList<qint64>{total / 13, total * 6 / 13, total * 11 / 13, total}));
        QCOMPARE(m_events[m_events.size() - 2].progressDetails()->fractionCompleted, 1.0);
        QCOMPARE(m_events.first().progressDetails()->bytesPerSecond, 0.0);
        // From step 1 to step 6, 5/13 of the file arrived in half a second, so by now there is a
        // rate to report.
        QVERIFY(m_events[1].progressDetails()->bytesPerSecond > 0);
        QVERIFY(m_events.last().isVerifying());
        QCOMPARE(m_engine->phase(), FirmwareFetcher::Phase::idle);
    }

    // Two pauses get the same resume data in order; run ends cancelled; the engine is idle.
    void twoPausesShareTheResumeData()
    {
        auto outcome = start();
        QTRY_COMPARE(m_transport.transfers.size(), size_t(1));
        QList<int> order;
        auto first = track(m_engine->pause());
        auto second = track(m_engine->pause());
        // Both pauses are asked before the transfer has answered, so the second has to join the
        // first and must not get an answer of its own.
        QVERIFY(last().resumeDataAnswer);
        last().resumeDataAnswer(QByteArray("resume"));
        QTRY_VERIFY(first->finished() && second->finished() && outcome->finished());
        QCOMPARE(*first->value, FirmwareDownloadPauseResult::paused(QByteArray("resume")));
        QCOMPARE(*second->value, FirmwareDownloadPauseResult::paused(QByteArray("resume")));
        QVERIFY(outcome->errorAs<Async::CancellationError>());
        QCOMPARE(m_engine->phase(), FirmwareFetcher::Phase::idle);
        // A late callback of the abandoned transfer changes nothing.
        deliverFile(*m_transport.transfers.front());
        QCOMPARE(m_engine->phase(), FirmwareFetcher::Phase::idle);
    }

    // While verifying: pause is refused, cancel answers false, a second run is refused, and
    // a pause that was waiting gets `finished`; the download still completes.
    void verificationCannotBeInterrupted()
    {
        auto outcome = start();
        QTRY_COMPARE(m_transport.transfers.size(), size_t(1));
        // The transfer has been asked for resume data but never answers. The file arriving instead
        // is what settles this pause.
        auto waiting = track(m_engine->pause());
        // The id has to be read while the operation runs, since it is optional and is dereferenced
        // here.
        const QUuid id = *m_engine->operationID();
        deliverFile(last());
        // Checked without waiting: the engine enters verification inside the callback, before the
        // event loop runs again. The calls below therefore surely meet it in that phase.
        QCOMPARE(m_engine->phase(), FirmwareFetcher::Phase::verifying);
        auto refused = track(m_engine->pause());
        QVERIFY(!m_engine->cancel(id));
        auto second = track(m_engine->run(m_firmware, std::nullopt, [](const FirmwareDownloadEvent&) {}));
        QTRY_VERIFY(outcome->finished() && waiting->finished() && refused->finished() && second->finished());
        QVERIFY(!outcome->error);
        QCOMPARE(*waiting->value, FirmwareDownloadPauseResult::of(Kind::finished));
        QCOMPARE(*refused->value, FirmwareDownloadPauseResult::of(Kind::nonInterruptible));
        QVERIFY(second->errorAs<FirmwareDownloadLifecycleError>());
        // The id belongs to an operation that has ended. Cancelling it answers true, since nothing
        // is left that refuses to stop.
        QVERIFY(m_engine->cancel(id)); // stale now
    }

    void badStatusFailsWithoutVerifying()
    {
        auto outcome = start();
        QTRY_COMPARE(m_transport.transfers.size(), size_t(1));
        // The file itself is intact and would pass verification, so the status alone must fail the
        // download.
        deliverFile(last(), 404);
        QTRY_VERIFY(outcome->finished());
        const std::optional<IPSWError> error = outcome->errorAs<IPSWError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), IPSWError::Kind::httpError);
        for (const FirmwareDownloadEvent& event : m_events)
            QVERIFY(!event.isVerifying());
        QVERIFY(!QFile::exists(destination()));
    }

    void resumeDataIsFollowedOnlyFromTheSource_data()
    {
        QTest::addColumn<QByteArray>("resumeData");
        QTest::addColumn<bool>("resumed");
        QTest::newRow("own source") << ("from:" + sourceText.toUtf8()) << true;
        // Same host as the firmware's own address but another file, so a check of the host would
        // not be enough to refuse it.
        QTest::newRow("other trusted file")
            << QByteArray("from:https://updates.cdn-apple.com/2024/Other.ipsw") << false;
        QTest::newRow("untrusted host") << QByteArray("from:https://example.com/x.ipsw") << false;
        QTest::newRow("no address") << QByteArray("from:") << false;
    }

    void resumeDataIsFollowedOnlyFromTheSource()
    {
        QFETCH(QByteArray, resumeData);
        QFETCH(bool, resumed);
        auto outcome = start(resumeData);
        // The address inside resume data is known once a transfer has been made from it. A refused
        // one may therefore be in the list before its replacement; waiting for started makes sure
        // the transfer in use is examined.
        QTRY_VERIFY(!m_transport.transfers.empty() && last().started);
        QCOMPARE(last().resumeData.has_value(), resumed);
        // Accepted or not, the transfer in use loads the firmware's own address. Refused resume
        // data costs the progress, not the download.
        QCOMPARE(last().original, QUrl(sourceText));
        QVERIFY(m_engine->cancel(*m_engine->operationID()));
        QTRY_VERIFY(outcome->finished());
        QVERIFY(outcome->errorAs<Async::CancellationError>());
    }

    void verifiedFileInPlaceNeedsNoTransfer()
    {
        // The copy has the right hash. It wins even though usable resume data is offered too: no
        // transfer is made and no event is sent.
        QVERIFY(QFile::copy(m_download->path, destination()));
        auto outcome = start(QByteArray("from:" + sourceText.toUtf8()));
        QTRY_VERIFY(outcome->finished());
        QCOMPARE(outcome->value->toLocalFile(), destination());
        QVERIFY(m_transport.transfers.empty());
        QVERIFY(m_events.isEmpty());
    }

    // An attempt its owner has planned and looked at: a file the owner found wanting is not
    // hashed again but replaced; without that answer the verified file in place ends it.
    void anAttemptTakesTheOwnersLook_data()
    {
        QTest::addColumn<bool>("noVerifiedFile");
        QTest::newRow("not settled: looked at") << false;
        QTest::newRow("found wanting: replaced") << true;
    }
    void anAttemptTakesTheOwnersLook()
    {
        QFETCH(bool, noVerifiedFile);
        QVERIFY(QFile::copy(m_download->path, destination()));
        // The file in place is intact in both rows. A transfer in the second row therefore shows
        // that the engine takes the owner's word and does not look at the hash again.
        auto outcome = runAttempt(FirmwareDownloadPlan(m_firmware, environment()), noVerifiedFile);
        if (noVerifiedFile) {
            QTRY_COMPARE(m_transport.transfers.size(), size_t(1));
            deliverFile(last());
        }
        QTRY_VERIFY(outcome->finished());
        QVERIFY(!outcome->error);
        QCOMPARE(outcome->value->toLocalFile(), destination());
        QCOMPARE(m_transport.transfers.size(), size_t(noVerifiedFile ? 1 : 0));
    }

    // The owner's plan is the one followed: the file goes where it says, not where the
    // engine's own folders would put it.
    void anAttemptFollowsTheOwnersPlan()
    {
        const QString other = m_home->filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        FirmwareFolderEnvironment elsewhere = environment();
        elsewhere.customDownloadDirectory = [other] { return std::optional<QString>(other); };
        const FirmwareDownloadPlan plan(m_firmware, elsewhere);
        // If both plans led to the same place, the checks below could not tell which one was
        // followed.
        QVERIFY(plan.destinationURL().toLocalFile() != destination());
        auto outcome = runAttempt(plan, true);
        QTRY_COMPARE(m_transport.transfers.size(), size_t(1));
        deliverFile(last());
        QTRY_VERIFY(outcome->finished());
        QVERIFY(!outcome->error);
        QCOMPARE(*outcome->value, plan.destinationURL());
        QVERIFY(QFile::exists(plan.destinationURL().toLocalFile()));
        QVERIFY(!QFile::exists(destination()));
    }

    // The owner's answer spares the hash, never the refusal of a destination that is not a
    // plain file.
    void anAttemptStillRefusesALinkAtTheDestination()
    {
        // The link leads to a file with the right content, so the refusal is about the link
        // itself. It comes before a transfer is made.
        QVERIFY(QFile::link(m_download->path, destination()));
        auto outcome = runAttempt(FirmwareDownloadPlan(m_firmware, environment()), true);
        QTRY_VERIFY(outcome->finished());
        const std::optional<IPSWError> error = outcome->errorAs<IPSWError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), IPSWError::Kind::unsafeDestination);
        QVERIFY(m_transport.transfers.empty());
        QCOMPARE(m_engine->phase(), FirmwareFetcher::Phase::idle);
    }

    // A transfer that cannot be made fails the operation with a staging failure and leaves
    // the engine idle, so the next run is admitted.
    void transferThatCannotBeMadeLeavesTheEngineIdle()
    {
        m_transport.failNext = true;
        auto failed = start();
        QTRY_VERIFY(failed->finished());
        const std::optional<IPSWError> error = failed->errorAs<IPSWError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), IPSWError::Kind::stagingFailure);
        QCOMPARE(m_engine->phase(), FirmwareFetcher::Phase::idle);
        // The fake has cleared its failure flag, so this run gets a transfer. It would be refused
        // if the failed one had left the engine busy.
        auto next = start();
        QTRY_COMPARE(m_transport.transfers.size(), size_t(1));
        deliverFile(last());
        QTRY_VERIFY(next->finished());
        QVERIFY(!next->error);
    }

    void pauseWhileIdleIsUnavailable()
    {
        auto result = track(m_engine->pause());
        // With nothing running the answer still comes through the task, as a result and not as an
        // error.
        QTRY_VERIFY(result->finished());
        QCOMPARE(*result->value, FirmwareDownloadPauseResult::of(Kind::unavailable));
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_FirmwareFetcher)
#include "tst_firmwarefetcher.moc"
