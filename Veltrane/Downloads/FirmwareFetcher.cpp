/*
 * Runs one firmware download at a time as a state machine: idle, preparing, running, sometimes
 * pausing, verifying and back to idle. run and runAttempt lead to runPlan, which registers the
 * operation, looks for a good file at the destination, starts a transfer and waits on a one-shot
 * continuation. Transport callbacks move the shared m_lifecycle along, and finishOperation or a
 * cancellation answers that continuation. Since the lock is released between steps, later steps
 * compare identifiers and phase before they act, so a callback is ignored once its operation is
 * gone.
 */
#include "Downloads/FirmwareFetcher.h"

#include "Downloads/ActiveDownloadOperations.h"
#include "Downloads/FirmwareDownloadLifecycleError.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Downloads/FirmwareFileVerification.h"
#include "Downloads/FirmwareStaging.h"
#include "Model/IPSWError.h"
#include "Model/IPSWFirmware.h"
#include "Model/StagingFailureReason.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Suspension.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <cerrno>

// A one-shot continuation: resumed exactly once, from any thread; the waiting coroutine
// always continues on the main thread, never inside the call that resumed it.
template<class T>
struct FirmwareFetcher::OneShot
{
    // Guards the fields below, as resume and wait may run on different threads.
    std::mutex lock;
    std::optional<T> value;
    // Set while a coroutine waits without a value; empty means there is nobody to wake.
    std::function<void()> wake;
    bool resumed = false;

    // Stores the result and wakes the waiter if there is one; otherwise the value stays until wait
    // picks it up. A second call asserts in debug builds and is dropped in others, so the first
    // answer stands.
    void resume(T result)
    {
        std::function<void()> waker;
        {
            std::lock_guard guard(lock);
            Q_ASSERT(!resumed);
            if (resumed)
                return;
            resumed = true;
            value = std::move(result);
            waker = wake;
        }
        if (waker)
            QMetaObject::invokeMethod(QCoreApplication::instance(), waker, Qt::QueuedConnection);
    }

    QCoro::Task<T> wait()
    {
        // Looking for a value and registering the waker happen under one lock. A resume before
        // this block is seen through ready and a resume after it finds wake, so no wake-up is lost
        // in between.
        Async::detail::Suspension suspension([this](QObject*, const std::function<void()>& wakeUp) {
            bool ready = false;
            {
                std::lock_guard guard(lock);
                ready = value.has_value();
                if (!ready)
                    wake = wakeUp;
            }
            // Called with the lock released, because the coroutine takes the same lock once it
            // continues.
            if (ready)
                wakeUp();
        });
        co_await suspension.suspend();
        std::lock_guard guard(lock);
        wake = nullptr;
        // The value is moved out, so a OneShot can be awaited once.
        co_return std::move(*value);
    }
};

namespace {

// These kinds mean the content of the file is bad, which a new transfer can replace. Other kinds,
// such as unsafeDestination, end the operation.
bool isRedownloadable(const IPSWError& error)
{
    return error.kind() == IPSWError::Kind::fileSizeMismatch || error.kind() == IPSWError::Kind::checksumMismatch
        || error.kind() == IPSWError::Kind::invalidFirmwareContainer;
}

// Wrapped as an exception_ptr so that it fits RunResult and runPlan rethrows it like a failure.
std::exception_ptr cancellation()
{
    return std::make_exception_ptr(Async::CancellationError());
}

} // namespace

FirmwareFetcher::FirmwareFetcher(DownloadTransport& transport, FirmwareFolderEnvironment environment,
                                 ProblemReporting& problems, const Async::Clock& clock,
                                 const FirmwareFileOperations& files, TrustedHosts hosts, QObject* parent)
    : QObject(parent),
      m_transport(transport),
      m_environment(std::move(environment)),
      m_problems(problems),
      m_clock(clock),
      m_files(files),
      m_hosts(std::move(hosts))
{
}

// Destroying the engine ends what is in flight: the transfer is cancelled, the waiting run gets a
// CancellationError and waiting pauses get unavailable. A commit already running on a worker is
// not stopped.
FirmwareFetcher::~FirmwareFetcher()
{
    CancellationPayload payload;
    {
        std::lock_guard guard(m_lock);
        payload = takeCancellationPayload();
    }
    payload.perform();
}

std::optional<QUuid> FirmwareFetcher::operationID() const
{
    std::lock_guard guard(m_lock);
    return m_lifecycle.operationID;
}

FirmwareFetcher::Phase FirmwareFetcher::phase() const
{
    std::lock_guard guard(m_lock);
    return m_lifecycle.phase;
}

// Moves out everyone who still needs an answer and resets the lifecycle to idle in one step, so no
// other path can answer them again. The payload is acted on after the lock is released.
FirmwareFetcher::CancellationPayload FirmwareFetcher::takeCancellationPayload()
{
    CancellationPayload payload{std::move(m_lifecycle.transfer), std::move(m_lifecycle.completion),
                                std::move(m_lifecycle.pauseContinuations)};
    m_lifecycle = Lifecycle{};
    return payload;
}

// Members may be null or empty: a payload taken while preparing has no transfer and no completion.
// runPlan then learns of the cancellation when finishPreparing or admitTransfer returns false.
void FirmwareFetcher::CancellationPayload::perform()
{
    if (transfer)
        transfer->cancel();
    if (completion)
        completion->resume(cancellation());
    for (const PauseContinuation& waiter : pauseContinuations)
        waiter->resume(FirmwareDownloadPauseResult::of(FirmwareDownloadPauseResult::Kind::unavailable));
}

// Ends the operation if it is still this one and still preparing. False means a cancel or a pause
// took it away meanwhile, which the callers turn into a CancellationError.
bool FirmwareFetcher::finishPreparing(const QUuid& id)
{
    std::lock_guard guard(m_lock);
    if (m_lifecycle.operationID != id || m_lifecycle.phase != Phase::preparing)
        return false;
    m_lifecycle = Lifecycle{};
    return true;
}

// Gives the file when it verifies and nullopt when there is none. A file that fails verification
// leaves as an exception, which existingFileOfOperation sorts.
QCoro::Task<std::optional<QUrl>> FirmwareFetcher::existingVerifiedFile(const FirmwareDownloadPlan& plan,
                                                                       bool knownUnverified)
{
    const QByteArray path = QFile::encodeName(plan.destinationURL().toLocalFile());
    struct stat status{};
    // lstat does not follow links, so a symbolic link at the destination fails the regular-file
    // test below instead of being judged by its target.
    if (::lstat(path.constData(), &status) != 0) {
        // Only a missing entry counts as no file. After another error, such as EACCES, it is not
        // known what is there, so the destination is refused.
        if (errno == ENOENT)
            co_return std::nullopt;
        throw IPSWError::unsafeDestination();
    }
    // Tested before knownUnverified, so a directory or a link is refused even when hashing is
    // skipped.
    if (!S_ISREG(status.st_mode))
        throw IPSWError::unsafeDestination();
    // The owner has hashed this file already and found it wanting: the transfer replaces it.
    if (knownUnverified)
        co_return std::nullopt;
    const QUrl validated = FirmwareFilePolicy::validateFirmwareFile(
        plan.destinationURL(), {plan.destinationDirectory()}, FirmwareFilePolicy::firmwareFileExtensions());
    co_await FirmwareFileVerification::verifyFirmwareFile(validated, plan.expectation(), {}, m_files);
    co_return validated;
}

// The plan is made before an operation is registered, so a planning error leaves the phase as it
// was.
QCoro::Task<QUrl> FirmwareFetcher::run(IPSWFirmware firmware, std::optional<QByteArray> resumeData,
                                       EventHandler handler, Async::CancellationToken token)
{
    token.throwIfCancelled();
    FirmwareDownloadPlan plan(firmware, m_environment, m_hosts);
    co_return co_await runPlan(std::move(plan), false, std::move(resumeData), std::move(handler), std::move(token));
}

QCoro::Task<QUrl> FirmwareFetcher::runAttempt(FirmwareDownloadAttempt attempt, IPSWFirmware firmware,
                                              std::optional<QByteArray> resumeData, EventHandler handler,
                                              Async::CancellationToken token)
{
    // A plan whose source this engine does not trust is not this engine's to follow: it
    // plans for itself, and refuses the address as its own plan would.
    if (!FirmwareFilePolicy::isTrustedFirmwareDownloadURL(attempt.plan.sourceURL(), m_hosts))
        co_return co_await run(std::move(firmware), std::move(resumeData), std::move(handler), std::move(token));
    token.throwIfCancelled();
    co_return co_await runPlan(std::move(attempt.plan), attempt.destinationHasNoVerifiedFile, std::move(resumeData),
                               std::move(handler), std::move(token));
}

// Each await gives others the chance to cancel or pause, so the steps after it check the operation
// again. The result is either the existing file or what completion receives from finishOperation,
// onResumeData or a cancellation payload.
QCoro::Task<QUrl> FirmwareFetcher::runPlan(FirmwareDownloadPlan plan, bool knownUnverified,
                                           std::optional<QByteArray> resumeData, EventHandler handler,
                                           Async::CancellationToken token)
{
    // Throws when another operation is in flight; nothing has been set up by then that would need
    // undoing.
    const QUuid id = beginOperation(std::move(handler));
    // Until run returns, files this operation writes are spared by the leftover sweep.
    const ActiveDownloadOperations::Scope active;

    // Cancelling the caller cancels the operation, on this (the main) thread.
    const QPointer<FirmwareFetcher> self(this);
    // The identifier is captured so that a late cancellation cannot hit a later operation. During
    // verifying the request has no effect, and run still ends with the file or its error.
    const QMetaObject::Connection cancelled = token.onCancelled(this, [self, id] {
        if (self)
            self->cancel(id);
    });
    // Removes the connection however this coroutine ends, by return or by throw.
    struct Disconnect
    {
        QMetaObject::Connection connection;
        ~Disconnect() { QObject::disconnect(connection); }
    } disconnect{cancelled};

    const std::optional<QUrl> existing = co_await existingFileOfOperation(id, plan, knownUnverified);
    if (existing) {
        // A found file is returned only if the operation was still preparing. If finishPreparing
        // failed, the identifier is no longer current and the cancel call changes nothing.
        if (token.isCancelled() || !finishPreparing(id)) {
            cancel(id);
            throw Async::CancellationError();
        }
        co_return *existing;
    }
    if (token.isCancelled()) {
        cancel(id);
        throw Async::CancellationError();
    }

    // Made before the transfer starts and stored by admitTransfer, so that even a transfer that
    // ends at once has a continuation to answer.
    auto completion = std::make_shared<OneShot<RunResult>>();
    const std::shared_ptr<DownloadTransfer> transfer = makeTransfer(id, plan, std::move(resumeData));
    // A refused transfer was never stored in the lifecycle, so no cancellation payload can reach
    // it and it has to be cancelled here.
    if (!admitTransfer(id, plan, transfer, completion)) {
        transfer->cancel();
        throw Async::CancellationError();
    }
    // Started only after admission: the callbacks compare phase and transfer identifier with the
    // lifecycle, and earlier ones would be dropped.
    transfer->start();

    auto waiting = completion->wait();
    RunResult result = co_await std::move(waiting);
    if (const auto* error = std::get_if<std::exception_ptr>(&result))
        std::rethrow_exception(*error);
    co_return std::get<QUrl>(result);
}

// The phase check and the registration share one lock, so of two runs begun together one gets the
// engine and the other throws.
QUuid FirmwareFetcher::beginOperation(EventHandler handler)
{
    std::lock_guard guard(m_lock);
    if (m_lifecycle.phase != Phase::idle)
        throw FirmwareDownloadLifecycleError();
    m_lifecycle = Lifecycle{};
    m_lifecycle.phase = Phase::preparing;
    const QUuid id = QUuid::createUuid();
    m_lifecycle.operationID = id;
    // Shared so that events already queued keep the handler alive after the lifecycle has been
    // reset.
    m_lifecycle.sink = std::make_shared<EventHandler>(std::move(handler));
    return id;
}

QCoro::Task<std::optional<QUrl>> FirmwareFetcher::existingFileOfOperation(QUuid id, FirmwareDownloadPlan plan,
                                                                          bool knownUnverified)
{
    try {
        auto check = existingVerifiedFile(plan, knownUnverified);
        co_return co_await std::move(check);
    } catch (const IPSWError& error) {
        // A file the transfer may replace counts as none.
        if (isRedownloadable(error))
            co_return std::nullopt;
        // The operation is ended before the error leaves, so the engine is idle for the next run.
        // If it was already taken away, the caller sees a cancellation instead of this error.
        if (!finishPreparing(id))
            throw Async::CancellationError();
        throw;
    } catch (...) {
        if (!finishPreparing(id))
            throw Async::CancellationError();
        throw;
    }
}

// The callbacks hold a QPointer, so a transfer that outlives the engine calls nothing. The shared
// identifier is -1 until makeTransfer fills it in.
DownloadTransferCallbacks FirmwareFetcher::transferCallbacks(const std::shared_ptr<qint64>& transferID)
{
    const QPointer<FirmwareFetcher> self(this);
    DownloadTransferCallbacks callbacks;
    callbacks.progress = [self, transferID](qint64 written, qint64 expected) {
        if (self)
            self->onProgress(*transferID, written, expected);
    };
    callbacks.finished = [self, transferID](const std::optional<HTTPResponseHead>& head, const QUrl& file) {
        if (self)
            self->onFinished(*transferID, head, file);
    };
    callbacks.failed = [self, transferID](std::exception_ptr error) {
        if (self)
            self->onFailed(*transferID, std::move(error));
    };
    callbacks.checkpoint = [self, transferID](const QByteArray& data) {
        if (self)
            self->onCheckpoint(*transferID, data);
    };
    callbacks.began = [self, transferID](qint64 offset) {
        if (self)
            self->onBegan(*transferID, offset);
    };
    return callbacks;
}

// Leaves the lifecycle alone unless the transport throws, in which case the operation is ended
// before the staging error is raised.
std::shared_ptr<DownloadTransfer> FirmwareFetcher::makeTransfer(const QUuid& id, const FirmwareDownloadPlan& plan,
                                                                std::optional<QByteArray> resumeData)
{
    // The transfer's identifier is known once it is made; the callbacks read it then.
    const auto transferID = std::make_shared<qint64>(-1);
    const DownloadTransferCallbacks callbacks = transferCallbacks(transferID);
    // The transfer writes straight into the destination folder and hashes as it writes, so
    // the finished file is committed by a rename, without a copy or a second read.
    DownloadTarget target;
    target.folder = plan.destinationDirectory().toLocalFile();
    // Without an expected digest there is no algorithm to choose, and target.digest keeps its
    // default.
    if (plan.expectation().digest())
        target.digest = plan.expectation().digest()->algorithm;
    // The transfer is made before the lock is taken and dropped if the operation is gone.
    const auto make = [&](const std::optional<QByteArray>& data) {
        try {
            return m_transport.makeTransferInto(target, plan.sourceURL(), data, callbacks);
        } catch (const std::exception& error) {
            // No place to write the transfer to (a full or unwritable transfer folder).
            if (!finishPreparing(id))
                throw Async::CancellationError();
            throw IPSWError::stagingFailure(StagingFailureReason::fromError(error));
        }
    };
    std::shared_ptr<DownloadTransfer> transfer = make(resumeData);
    if (resumeData) {
        // Resume data is outside input: it is only followed from the plan's own source and
        // through trusted addresses; otherwise the file is fetched from the start.
        const auto trusted = [this](const QUrl& url) {
            return url.isValid() && FirmwareFilePolicy::isTrustedFirmwareDownloadURL(url, m_hosts);
        };
        // The original address must equal the plan's source, not merely be trusted; otherwise data
        // for another file on a trusted host could continue into this destination. The current
        // address may differ from the source and is checked only when it is not empty.
        if (transfer->originalURL() != plan.sourceURL() || !trusted(transfer->originalURL())
            || (!transfer->currentURL().isEmpty() && !trusted(transfer->currentURL()))) {
            transfer->cancel();
            transfer = make(std::nullopt);
        }
    }
    *transferID = transfer->identifier();
    return transfer;
}

// Moves preparing to running and stores transfer, identifier, plan and continuation under one
// lock, so pause and onFinished see all of them or none.
bool FirmwareFetcher::admitTransfer(const QUuid& id, const FirmwareDownloadPlan& plan,
                                    const std::shared_ptr<DownloadTransfer>& transfer,
                                    const RunContinuation& completion)
{
    std::lock_guard guard(m_lock);
    if (m_lifecycle.operationID != id || m_lifecycle.phase != Phase::preparing)
        return false;
    m_lifecycle.phase = Phase::running;
    m_lifecycle.transfer = transfer;
    m_lifecycle.transferID = transfer->identifier();
    m_lifecycle.plan = plan;
    m_lifecycle.completion = completion;
    return true;
}

// Decides under the lock what the phase allows and acts after releasing it. Preparing has no
// transfer to stop, so the operation is cancelled and the answer is paused without resume data.
// Running asks the transfer for resume data and waits for it.
QCoro::Task<FirmwareDownloadPauseResult> FirmwareFetcher::pause()
{
    using Kind = FirmwareDownloadPauseResult::Kind;
    auto waiter = std::make_shared<OneShot<FirmwareDownloadPauseResult>>();
    std::optional<FirmwareDownloadPauseResult> now;
    std::optional<CancellationPayload> cancelPreparing;
    std::shared_ptr<DownloadTransfer> begin;
    QUuid id;
    qint64 transferID = 0;
    {
        std::lock_guard guard(m_lock);
        switch (m_lifecycle.phase) {
        case Phase::idle: now = FirmwareDownloadPauseResult::of(Kind::unavailable); break;
        case Phase::preparing:
            cancelPreparing = takeCancellationPayload();
            now = FirmwareDownloadPauseResult::paused(std::nullopt);
            break;
        case Phase::running:
            if (!m_lifecycle.operationID || !m_lifecycle.transferID || !m_lifecycle.transfer) {
                now = FirmwareDownloadPauseResult::of(Kind::unavailable);
                break;
            }
            // Set before the transfer is told to stop: onFailed requires running, so an error
            // reported while stopping does not end the operation as a failure.
            m_lifecycle.phase = Phase::pausing;
            m_lifecycle.pauseContinuations.push_back(waiter);
            begin = m_lifecycle.transfer;
            id = *m_lifecycle.operationID;
            transferID = *m_lifecycle.transferID;
            break;
        // A further pause does not ask the transfer again; begin stays null and this waiter is
        // answered together with the first.
        case Phase::pausing: m_lifecycle.pauseContinuations.push_back(waiter); break;
        case Phase::verifying: now = FirmwareDownloadPauseResult::of(Kind::nonInterruptible); break;
        }
    }
    if (cancelPreparing)
        cancelPreparing->perform();
    if (now)
        co_return *now;
    if (begin) {
        const QPointer<FirmwareFetcher> self(this);
        // The identifiers were copied under the lock. By the time the data arrives, the lifecycle
        // may be verifying or belong to another operation, and onResumeData compares them to find
        // out.
        begin->cancelProducingResumeData([self, id, transferID](std::optional<QByteArray> data) {
            if (self)
                self->onResumeData(id, transferID, std::move(data));
        });
    }
    // The answer comes from onResumeData as paused, from onFinished as finished, or from a
    // cancellation payload as unavailable.
    auto waiting = waiter->wait();
    co_return co_await std::move(waiting);
}

// Ends a paused operation: run gets a CancellationError and each waiting pause gets the same data.
// Missing data still counts as paused, with nothing to continue from.
void FirmwareFetcher::onResumeData(const QUuid& id, qint64 transferID, std::optional<QByteArray> data)
{
    std::optional<CancellationPayload> payload;
    {
        std::lock_guard guard(m_lock);
        if (m_lifecycle.operationID == id && m_lifecycle.transferID == transferID
            && m_lifecycle.phase == Phase::pausing)
            payload = takeCancellationPayload();
    }
    // The operation completed or was cancelled first, and its waiters are answered on that path.
    if (!payload)
        return;
    // The transfer has already stopped itself while producing the data.
    if (payload->completion)
        payload->completion->resume(cancellation());
    for (const PauseContinuation& waiter : payload->pauseContinuations)
        waiter->resume(FirmwareDownloadPauseResult::paused(data));
}

// True means the operation is not in flight after the call, which includes an identifier that is
// not the current one. False means verification has begun and the operation runs to its end.
bool FirmwareFetcher::cancel(const QUuid& operationID)
{
    std::optional<CancellationPayload> payload;
    {
        std::lock_guard guard(m_lock);
        if (m_lifecycle.operationID != operationID || m_lifecycle.phase == Phase::idle)
            return true;
        if (m_lifecycle.phase == Phase::verifying)
            return false;
        payload = takeCancellationPayload();
    }
    payload->perform();
    return true;
}

void FirmwareFetcher::onProgress(qint64 transferID, qint64 written, qint64 expected)
{
    // An unknown or zero total gives no usable fraction, so such calls produce no event and never
    // reach the division.
    if (expected < 1)
        return;
    const std::chrono::nanoseconds now = m_clock.now();
    std::shared_ptr<EventHandler> sink;
    DownloadProgressDetails details;
    {
        std::lock_guard guard(m_lock);
        if (m_lifecycle.phase != Phase::running || m_lifecycle.transferID != transferID || !m_lifecycle.sink)
            return;
        const double fraction = double(written) / double(expected);
        // Sent are the first event, the first to reach 1.0 and those at least 500 ms after the
        // last one sent. With calls at 0, 200, 500 and 600 ms, the one at 200 is dropped; the one
        // at 600 goes out only if it is the first at 1.0.
        const bool due = !m_lifecycle.lastProgressTime || (fraction >= 1.0 && m_lifecycle.lastEmittedFraction < 1.0)
            || now - *m_lifecycle.lastProgressTime >= progressInterval;
        if (!due)
            return;
        // The average since the last event sent, not since the last call. From 1,000,000 to
        // 3,000,000 bytes in 0.5 s it is 2,000,000 / 0.5 = 4,000,000 bytes per second. The first
        // event has nothing to compare with and reports 0.
        double rate = 0;
        if (m_lifecycle.lastProgressTime) {
            const double elapsed = std::chrono::duration<double>(now - *m_lifecycle.lastProgressTime).count();
            if (elapsed > 0)
                rate = double(written - m_lifecycle.lastProgressBytes) / elapsed;
            // A byte count lower than the last one would give a negative rate, which is reported
            // as 0.
            if (!(rate > 0))
                rate = 0;
        }
        // Updated only when an event is sent, so dropped calls shorten neither the interval nor
        // the span the rate is measured over.
        m_lifecycle.lastProgressTime = now;
        m_lifecycle.lastProgressBytes = written;
        m_lifecycle.lastEmittedFraction = fraction;
        sink = m_lifecycle.sink;
        details = {fraction, written, expected, rate};
    }
    // Queued, so the handler never runs inside the transport's own call.
    QMetaObject::invokeMethod(
        this, [sink, details] { (*sink)(FirmwareDownloadEvent::progress(details)); }, Qt::QueuedConnection);
}

// Moves the operation to verifying, after which neither cancel nor pause stops it. A completed
// transfer wins over a pause under way: its waiters get finished, and a later onResumeData finds
// the phase changed and does nothing.
void FirmwareFetcher::onFinished(qint64 transferID, const std::optional<HTTPResponseHead>& head, const QUrl& file)
{
    QUuid id;
    std::optional<FirmwareDownloadPlan> plan;
    std::shared_ptr<EventHandler> sink;
    std::vector<PauseContinuation> waiters;
    {
        std::lock_guard guard(m_lock);
        if ((m_lifecycle.phase != Phase::running && m_lifecycle.phase != Phase::pausing)
            || m_lifecycle.transferID != transferID || !m_lifecycle.operationID || !m_lifecycle.plan
            || !m_lifecycle.sink)
            return;
        m_lifecycle.phase = Phase::verifying;
        waiters = std::move(m_lifecycle.pauseContinuations);
        // Move assignment leaves the source vector's content unspecified, so it is emptied
        // explicitly.
        m_lifecycle.pauseContinuations.clear();
        id = *m_lifecycle.operationID;
        plan = m_lifecycle.plan;
        sink = m_lifecycle.sink;
    }
    for (const PauseContinuation& waiter : waiters)
        waiter->resume(FirmwareDownloadPauseResult::of(FirmwareDownloadPauseResult::Kind::finished));
    // A refused response ends the operation here, before the file is checked or committed.
    try {
        validateHTTPResponse(
            head, [this](const QUrl& url) { return FirmwareFilePolicy::isTrustedFirmwareDownloadURL(url, m_hosts); });
    } catch (...) {
        // The phase was set to verifying above; with running as the expected phase,
        // finishOperation would ignore this error.
        finishOperation(id, transferID, Phase::verifying, std::current_exception());
        return;
    }
    // Every progress event queued so far is delivered before this one.
    QMetaObject::invokeMethod(this, [sink] { (*sink)(FirmwareDownloadEvent::verifying()); }, Qt::QueuedConnection);
    // Stays empty when the transfer has no written file to give; verify then goes through a
    // staging copy of file.
    std::optional<WrittenFile> written;
    {
        std::lock_guard guard(m_lock);
        if (m_lifecycle.transfer)
            written = m_lifecycle.transfer->writtenFile();
    }
    // The task is not awaited: it runs on by itself and reports through finishOperation.
    verify(id, transferID, *plan, file, std::move(written));
}

// Commits the file on a worker and then finishes the operation. The job captures copies and
// pointers rather than the engine, so the objects behind those pointers must outlive the job.
QCoro::Task<void> FirmwareFetcher::verify(QUuid id, qint64 transferID, FirmwareDownloadPlan plan, QUrl file,
                                          std::optional<WrittenFile> written)
{
    // The transfer (and so its file) stays in the lifecycle until the operation ends.
    ProblemReporting* problems = &m_problems;
    CommittedFirmwareFiles* committed = m_committed;
    const FirmwareFileOperations* files = &m_files;
    QFuture<RunResult> job = QtConcurrent::run([problems, committed, files, plan, file, written]() -> RunResult {
        try {
            // Written in place: checked and renamed. Anywhere else (a partial file continued
            // from the transfer folder): copied into a staging file first.
            if (written && FirmwareStaging::isInFolderOf(written->path, plan.destinationURL()))
                return FirmwareStaging::commitWrittenFile(*written, plan.destinationURL(), plan.expectation(),
                                                          *problems, committed, *files);
            return FirmwareStaging::stageAndCommit(file, plan.destinationURL(), plan.expectation(), *problems, *files);
        } catch (...) {
            // Failures travel as a value in RunResult, so finishOperation handles them the same
            // way as a committed file.
            return std::current_exception();
        }
    });
    // The engine may be destroyed while the worker runs; the result is then dropped.
    const QPointer<FirmwareFetcher> self(this);
    RunResult result = co_await job;
    if (self)
        self->finishOperation(id, transferID, Phase::verifying, std::move(result));
}

// Also accepted while pausing, because the transfer remains the current one until its resume data
// has arrived.
void FirmwareFetcher::onCheckpoint(qint64 transferID, const QByteArray& resumeData)
{
    std::shared_ptr<EventHandler> sink;
    {
        std::lock_guard guard(m_lock);
        if ((m_lifecycle.phase != Phase::running && m_lifecycle.phase != Phase::pausing)
            || m_lifecycle.transferID != transferID || !m_lifecycle.sink)
            return;
        sink = m_lifecycle.sink;
    }
    // Queued like progress, so it reaches the handler before a failure that follows it.
    QMetaObject::invokeMethod(
        this, [sink, resumeData] { (*sink)(FirmwareDownloadEvent::resumable(resumeData)); }, Qt::QueuedConnection);
}

// Takes the same phases as onCheckpoint; a report from a transfer that is not current or has
// completed is dropped.
void FirmwareFetcher::onBegan(qint64 transferID, qint64 offset)
{
    std::shared_ptr<EventHandler> sink;
    {
        std::lock_guard guard(m_lock);
        if ((m_lifecycle.phase != Phase::running && m_lifecycle.phase != Phase::pausing)
            || m_lifecycle.transferID != transferID || !m_lifecycle.sink)
            return;
        sink = m_lifecycle.sink;
    }
    // Queued like progress, so it reaches the handler before the progress that follows it.
    QMetaObject::invokeMethod(
        this, [sink, offset] { (*sink)(FirmwareDownloadEvent::began(offset)); }, Qt::QueuedConnection);
}

// Only a running transfer can fail the operation; while pausing, the answer is left to
// onResumeData.
void FirmwareFetcher::onFailed(qint64 transferID, std::exception_ptr error)
{
    QUuid id;
    {
        std::lock_guard guard(m_lock);
        if (m_lifecycle.phase != Phase::running || m_lifecycle.transferID != transferID || !m_lifecycle.operationID)
            return;
        id = *m_lifecycle.operationID;
    }
    // Called with the lock released, since finishOperation takes the same non-recursive mutex. It
    // checks phase and identifiers again, so a cancel or pause that slips in between wins.
    finishOperation(id, transferID, Phase::running, std::move(error));
}

// The common end of an operation that completed or failed with a transfer. Identifiers and phase
// must all match; a call that comes too late changes nothing, so run is answered once.
void FirmwareFetcher::finishOperation(const QUuid& id, qint64 transferID, Phase expected, RunResult result)
{
    RunContinuation completion;
    std::shared_ptr<DownloadTransfer> transfer;
    {
        std::lock_guard guard(m_lock);
        if (m_lifecycle.operationID != id || m_lifecycle.transferID != transferID || m_lifecycle.phase != expected)
            return;
        completion = std::move(m_lifecycle.completion);
        // Kept in a local so that this reference is dropped after the lock is released; resetting
        // the lifecycle would otherwise drop it with the lock held.
        transfer = std::move(m_lifecycle.transfer);
        m_lifecycle = Lifecycle{};
    }
    // The lifecycle is already idle here, so the caller can begin the next run as soon as it has
    // its answer.
    if (completion)
        completion->resume(std::move(result));
}
