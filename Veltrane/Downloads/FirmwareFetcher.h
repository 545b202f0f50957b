#pragma once

#include "Downloads/DownloadTransport.h"
#include "Downloads/FirmwareDownloadExecuting.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/FirmwareFileOperations.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Net/TrustedHosts.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

class ProblemReporting;
namespace Async {
class Clock;
}

// The download engine. It lives on the main thread and so do the transport's callbacks;
// staging and hashing run on a worker and only their result comes back, so the main thread
// never waits on anything. Everything about the operation in flight is one value guarded
// by one lock: each decision takes the lock, changes the value and returns what has to be
// done, which is done after the lock is released (callers are answered, transfers stopped).
// cancel() may be called from any thread; every answer is delivered on the main thread.
class CommittedFirmwareFiles;

class FirmwareFetcher : public QObject, public FirmwareDownloadExecuting
{
public:
    enum class Phase { idle, preparing, running, pausing, verifying };

    FirmwareFetcher(DownloadTransport& transport, FirmwareFolderEnvironment environment, ProblemReporting& problems,
                    const Async::Clock& clock, const FirmwareFileOperations& files,
                    TrustedHosts hosts = TrustedHosts::defaults(), QObject* parent = nullptr);
    ~FirmwareFetcher() override;

    // Where the files this engine commits with a proven digest are recorded; none: nowhere.
    // The ledger must outlive the engine.
    void recordCommitsIn(CommittedFirmwareFiles* ledger) { m_committed = ledger; }

    QCoro::Task<QUrl> run(IPSWFirmware firmware, std::optional<QByteArray> resumeData, EventHandler handler,
                          Async::CancellationToken token = {}) override;
    QCoro::Task<QUrl> runAttempt(FirmwareDownloadAttempt attempt, IPSWFirmware firmware,
                                 std::optional<QByteArray> resumeData, EventHandler handler,
                                 Async::CancellationToken token = {}) override;
    QCoro::Task<FirmwareDownloadPauseResult> pause() override;
    bool cancel(const QUuid& operationID) override;
    std::optional<QUuid> operationID() const override;
    Phase phase() const;

    // Progress reaches the handler at most this often (the first event that reaches
    // completion excepted).
    static constexpr std::chrono::milliseconds progressInterval{500};

private:
    using RunResult = std::variant<QUrl, std::exception_ptr>;
    template<class T>
    struct OneShot;
    using RunContinuation = std::shared_ptr<OneShot<RunResult>>;
    using PauseContinuation = std::shared_ptr<OneShot<FirmwareDownloadPauseResult>>;

    struct Lifecycle
    {
        Phase phase = Phase::idle;
        std::optional<QUuid> operationID;
        std::shared_ptr<DownloadTransfer> transfer;
        std::optional<qint64> transferID;
        std::optional<FirmwareDownloadPlan> plan;
        RunContinuation completion;
        std::vector<PauseContinuation> pauseContinuations;
        std::shared_ptr<EventHandler> sink;
        std::optional<std::chrono::nanoseconds> lastProgressTime;
        qint64 lastProgressBytes = 0;
        double lastEmittedFraction = 0;
    };

    struct CancellationPayload
    {
        std::shared_ptr<DownloadTransfer> transfer;
        RunContinuation completion;
        std::vector<PauseContinuation> pauseContinuations;
        void perform();
    };

    CancellationPayload takeCancellationPayload(); // lock held
    // One operation, in its steps: the operation is registered, a verified file already at
    // the destination ends it, otherwise the transfer is made, admitted and awaited.
    QCoro::Task<QUrl> runPlan(FirmwareDownloadPlan plan, bool knownUnverified, std::optional<QByteArray> resumeData,
                              EventHandler handler, Async::CancellationToken token);
    QUuid beginOperation(EventHandler handler);
    // The verified file at the destination, or none (a file the transfer may replace counts
    // as none); refuses a destination that is not a plain file. With `knownUnverified` the
    // file is not hashed again. A refusal ends the operation.
    QCoro::Task<std::optional<QUrl>> existingFileOfOperation(QUuid id, FirmwareDownloadPlan plan, bool knownUnverified);
    QCoro::Task<std::optional<QUrl>> existingVerifiedFile(const FirmwareDownloadPlan& plan, bool knownUnverified);
    DownloadTransferCallbacks transferCallbacks(const std::shared_ptr<qint64>& transferID);
    // The transfer into the plan's folder; resume data that leads anywhere but the plan's
    // trusted source is dropped and the file fetched from the start.
    std::shared_ptr<DownloadTransfer> makeTransfer(const QUuid& id, const FirmwareDownloadPlan& plan,
                                                   std::optional<QByteArray> resumeData);
    // False when the operation is gone (cancelled while it was being prepared).
    bool admitTransfer(const QUuid& id, const FirmwareDownloadPlan& plan,
                       const std::shared_ptr<DownloadTransfer>& transfer, const RunContinuation& completion);
    bool finishPreparing(const QUuid& id);
    void onProgress(qint64 transferID, qint64 written, qint64 expected);
    void onFinished(qint64 transferID, const std::optional<HTTPResponseHead>& head, const QUrl& file);
    void onFailed(qint64 transferID, std::exception_ptr error);
    void onCheckpoint(qint64 transferID, const QByteArray& resumeData);
    void onBegan(qint64 transferID, qint64 offset);
    void onResumeData(const QUuid& id, qint64 transferID, std::optional<QByteArray> data);
    QCoro::Task<void> verify(QUuid id, qint64 transferID, FirmwareDownloadPlan plan, QUrl file,
                             std::optional<WrittenFile> written);
    void finishOperation(const QUuid& id, qint64 transferID, Phase expected, RunResult result);

    DownloadTransport& m_transport;
    FirmwareFolderEnvironment m_environment;
    ProblemReporting& m_problems;
    const Async::Clock& m_clock;
    const FirmwareFileOperations& m_files;
    TrustedHosts m_hosts;
    CommittedFirmwareFiles* m_committed = nullptr;

    mutable std::mutex m_lock;
    Lifecycle m_lifecycle;
};

template<>
struct RawValueTable<FirmwareFetcher::Phase>
{
    static constexpr const char* name = "FirmwareFetcher.Phase";
    static constexpr RawValueRow<FirmwareFetcher::Phase> rows[] = {
        {FirmwareFetcher::Phase::idle, "idle"},           {FirmwareFetcher::Phase::preparing, "preparing"},
        {FirmwareFetcher::Phase::running, "running"},     {FirmwareFetcher::Phase::pausing, "pausing"},
        {FirmwareFetcher::Phase::verifying, "verifying"},
    };
};
