/*
 * Drives one FirmwareFetcher through 1000 rounds of random calls and checks the answers its
 * callers get. The engine works against RacingTransport, which moves no data: it records each
 * RacingTransfer it hands out, and the test fires the stored callbacks itself. A round takes its
 * random steps, then a settling loop answers what is still open, and finally the tracked outcomes
 * are checked and counted. The same engine serves all rounds, so each round has to leave it idle
 * before the next begins. The fixture file, the firmware record and the engine are set up once in
 * initTestCase.
 */
#include "Downloads/DownloadTransport.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/FirmwareFetcher.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <random>

using namespace std::chrono_literals;

namespace {

const QString sourceText = QStringLiteral("https://updates.cdn-apple.com/2024/iPad_17.1_21B80_Restore.ipsw");

// A transfer whose callbacks the test fires at random, also after it was abandoned.
class RacingTransfer : public DownloadTransfer
{
public:
    qint64 id = 0;
    QUrl original;
    // Kept after cancel() too, which is what lets a step call into the engine on behalf of a
    // transfer it has already given up.
    DownloadTransferCallbacks callbacks;
    bool started = false;
    bool cancelled = false;
    std::function<void(std::optional<QByteArray>)> resumeDataAnswer;

    qint64 identifier() const override { return id; }
    QUrl originalURL() const override { return original; }
    QUrl currentURL() const override { return original; }
    void start() override { started = true; }
    void cancel() override { cancelled = true; }
    // Parks the callback instead of calling it, so whoever needs the resume data keeps waiting
    // until a random step or the settling loop answers.
    void cancelProducingResumeData(std::function<void(std::optional<QByteArray>)> done) override
    {
        resumeDataAnswer = std::move(done);
    }
};

class RacingTransport : public DownloadTransport
{
public:
    std::vector<std::shared_ptr<RacingTransfer>> transfers;

    std::shared_ptr<DownloadTransfer> makeTransfer(const QUrl& source, const std::optional<QByteArray>& resumeData,
                                                   DownloadTransferCallbacks callbacks) override
    {
        auto transfer = std::make_shared<RacingTransfer>();
        // Numbers follow the length of the list: the first transfer of a round gets 1, the second
        // 2, and clearing the list starts the count again.
        transfer->id = qint64(transfers.size()) + 1;
        // Resume data "foreign" claims another address, so the engine drops it.
        transfer->original =
            resumeData && *resumeData == "foreign" ? QUrl(QStringLiteral("https://example.com/x.ipsw")) : source;
        transfer->callbacks = std::move(callbacks);
        transfers.push_back(transfer);
        return transfer;
    }
};

} // namespace

// Random interleavings of runs, pauses, cancels, cancelled callers and transfer callbacks
// (timely, late and of abandoned transfers): every caller is answered exactly once and the
// engine always ends idle.
class tst_FirmwareFetcherRaces : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    std::optional<IPSWFixture> m_download;
    IPSWFirmware m_firmware;
    RacingTransport m_transport;
    Async::ManualClock m_clock;
    RecordingProblemReporting m_problems;
    // Declared after the transport, clock and problem recorder it is built with, so it is also
    // destroyed before them.
    std::unique_ptr<FirmwareFetcher> m_engine;

    FirmwareFolderEnvironment environment() const
    {
        FirmwareFolderEnvironment environment;
        // The path is worked out here and captured by value, so the callback does not depend on
        // this object. m_home must already exist when environment() is called.
        const QString custom = m_home->filePath(QStringLiteral("custom"));
        environment.customDownloadDirectory = [custom] { return std::optional<QString>(custom); };
        environment.hasFullDiskAccess = [] { return true; };
        environment.home = [] { return qEnvironmentVariable("HOME"); };
        return environment;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("custom"))));
        m_download = IPSWFixture::write(m_home->filePath(QStringLiteral("download.tmp")), 16 * 1024, 3);
        QVERIFY(m_download);
        m_firmware.identifier = QStringLiteral("iPad13,4");
        m_firmware.version = QStringLiteral("17.1");
        m_firmware.buildid = QStringLiteral("21B80");
        // Digest and size come from the fixture itself, so the file the test later delivers
        // matches what the record promises and a run can succeed.
        m_firmware.sha256sum = m_download->sha256;
        m_firmware.filesize = m_download->size;
        m_firmware.url = sourceText;
        m_engine = std::make_unique<FirmwareFetcher>(m_transport, environment(), m_problems, m_clock,
                                                     FirmwareFileOperations::live());
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_home.reset();
    }

    void everyCallerIsAnsweredOnce()
    {
        const QString destination = FirmwareDownloadPlan(m_firmware, environment()).destinationURL().toLocalFile();
        const QUrl file = QUrl::fromLocalFile(m_download->path);
        int succeeded = 0;
        int paused = 0;
        for (int round = 0; round < 1000; ++round) {
            // The seed depends on the round number alone, so the round named in a failure message
            // draws the same numbers again when repeated. The unsigned product simply wraps
            // around.
            std::mt19937 random(quint32(round) * 2654435761u + 17);
            // Gives 0 to n - 1. n must not be 0, which is why lists are tested for emptiness
            // before an index is picked.
            const auto pick = [&random](int n) { return int(random() % quint32(n)); };
            // Each round starts without the file an earlier successful run may have left at the
            // destination.
            QFile::remove(destination);
            m_transport.transfers.clear();

            std::vector<std::shared_ptr<TaskOutcome<QUrl>>> runs;
            std::vector<std::shared_ptr<TaskOutcome<FirmwareDownloadPauseResult>>> pauses;
            std::vector<Async::CancellationToken> tokens;
            const auto anyTransfer = [&]() -> RacingTransfer* {
                if (m_transport.transfers.empty())
                    return nullptr;
                // Mostly the newest, sometimes an abandoned one.
                const size_t index =
                    pick(4) == 0 ? size_t(pick(int(m_transport.transfers.size()))) : m_transport.transfers.size() - 1;
                return m_transport.transfers[index].get();
            };

            const int steps = 4 + pick(24);
            for (int step = 0; step < steps; ++step) {
                // The raw pointer stays valid for the whole step: the list owns the transfers and
                // only grows within a round, and growing moves the shared pointers, not the
                // objects.
                RacingTransfer* transfer = anyTransfer();
                switch (pick(12)) {
                case 0: {
                    Async::CancellationToken token;
                    // The list keeps a copy and the engine gets another, so cancelling the stored
                    // one reaches the run only because copies share their state.
                    tokens.push_back(token);
                    std::optional<QByteArray> resume;
                    if (pick(3) == 0)
                        resume = pick(2) ? QByteArray("foreign") : QByteArray("own");
                    runs.push_back(
                        track(m_engine->run(m_firmware, resume, [](const FirmwareDownloadEvent&) {}, token)));
                    break;
                }
                case 1: pauses.push_back(track(m_engine->pause())); break;
                case 2:
                    if (const std::optional<QUuid> id = m_engine->operationID())
                        m_engine->cancel(*id);
                    break;
                // An id that belongs to no operation still has to be answered with true.
                case 3: QVERIFY(m_engine->cancel(QUuid::createUuid())); break;
                case 4:
                    // The received count goes up to 19999, so it can exceed the stated total of
                    // 16384, fall behind an earlier value, or come with a total of -1.
                    if (transfer && transfer->callbacks.progress)
                        transfer->callbacks.progress(pick(20000), pick(3) ? 16 * 1024 : -1);
                    break;
                case 5:
                    if (transfer && transfer->callbacks.finished)
                        transfer->callbacks.finished(HTTPResponseHead{pick(5) ? 200 : 404, QUrl(sourceText)}, file);
                    break;
                case 6:
                    if (transfer && transfer->callbacks.failed)
                        transfer->callbacks.failed(std::make_exception_ptr(std::runtime_error("lost")));
                    break;
                case 7:
                    if (transfer && transfer->resumeDataAnswer) {
                        // The stored callback is emptied before it is called, so one request for
                        // resume data is never answered twice.
                        auto answer = std::exchange(transfer->resumeDataAnswer, nullptr);
                        answer(pick(2) ? std::optional<QByteArray>("own") : std::nullopt);
                    }
                    break;
                case 8:
                    if (!tokens.empty())
                        tokens[size_t(pick(int(tokens.size())))].cancel();
                    break;
                // Time moves only here, by 0 to 799 milliseconds, so anything waiting on the clock
                // may be passed in one step or need several.
                case 9: m_clock.advance(std::chrono::milliseconds(pick(800))); break;
                default: QCoreApplication::processEvents(); break;
                }
            }

            // Let everything settle: answer what waits for resume data and deliver the file
            // of the transfer in flight, until every caller has its answer.
            const auto allAnswered = [&] {
                for (const auto& run : runs)
                    if (!run->finished())
                        return false;
                for (const auto& pause : pauses)
                    if (!pause->finished())
                        return false;
                return m_engine->phase() == FirmwareFetcher::Phase::idle;
            };
            // Bounded, so a caller that is never answered fails the check below instead of hanging
            // the test.
            for (int spin = 0; spin < 2000 && !allAnswered(); ++spin) {
                for (const auto& transfer : m_transport.transfers) {
                    if (transfer->resumeDataAnswer)
                        std::exchange(transfer->resumeDataAnswer, nullptr)(QByteArray("own"));
                }
                // Read after the answers above, since they may have changed the phase. Only a
                // running engine is handed the file, and through the newest transfer.
                const FirmwareFetcher::Phase phase = m_engine->phase();
                if ((phase == FirmwareFetcher::Phase::running) && !m_transport.transfers.empty())
                    m_transport.transfers.back()->callbacks.finished(HTTPResponseHead{200, QUrl(sourceText)}, file);
                QTest::qWait(1);
            }
            QVERIFY2(allAnswered(), qPrintable(QStringLiteral("round %1 did not settle").arg(round)));
            // Nothing is answered a second time later.
            QTest::qWait(2);
            for (const auto& run : runs) {
                QCOMPARE(run->completions, 1);
                // A run ended by an error or a cancel is a proper answer too; only those without
                // an error count as successes.
                succeeded += run->error ? 0 : 1;
            }
            for (const auto& pause : pauses) {
                QCOMPARE(pause->completions, 1);
                paused += pause->value && pause->value->kind == FirmwareDownloadPauseResult::Kind::paused;
            }
            QCOMPARE(m_engine->phase(), FirmwareFetcher::Phase::idle);
            QVERIFY(!m_engine->operationID());
        }
        // The rounds did reach both ends of the road.
        QVERIFY(succeeded > 0);
        QVERIFY(paused > 0);
    }
};

// The .moc file has to be included below because the Q_OBJECT class is defined in this source file
// and not in a header.
VELTRANE_GUILESS_TEST_MAIN(tst_FirmwareFetcherRaces)
#include "tst_firmwarefetcherraces.moc"
