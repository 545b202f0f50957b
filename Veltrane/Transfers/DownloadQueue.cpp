/*
 * Admits devices for download, starts workers while slots are free, and takes each attempt from
 * choosing a build to completion, retry, pause or failure. The model holds what is shown and saved
 * (tasks, pending queue, resume data), while m_runtime holds one record per admitted device with
 * its phase, generation, engine and work handles. Control runs from enqueueDownload() or the pump
 * through launchDownloadWorker() to runDownloadWorker(), and an outcome releases the record before
 * the pump runs again. Coroutines here can outlive both their record and the queue, so after a
 * suspension they must check the weak self reference and the generation before touching state.
 */
#include "Transfers/DownloadQueue.h"

#include "Catalogue/IPSWAPIService.h"
#include "Downloads/DownloadResumeRecord.h"
#include "Downloads/FirmwareDownloadEngines.h"
#include "Downloads/FirmwareDownloadExecuting.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Model/DeviceClassification.h"
#include "Model/IPSWError.h"
#include "Platform/LocalNotifying.h"
#include "Settings/AppSettings.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Spawn.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/AppError.h"
#include "Support/Problems/ErrorDescription.h"
#include "Transfers/DownloadFailureText.h"
#include "Transfers/DownloadRetryPolicy.h"
#include "Transfers/PostDownloadPipeline.h"
#include "Transfers/TransferList.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace {

// The queue behind a worker's weak reference, or null once it is gone. The strong
// reference is dropped at once, so the queue's end still expires every weak one.
DownloadQueue* liveQueue(const std::weak_ptr<DownloadQueue*>& alive)
{
    // The lock covers the small cell that holds the address, not the queue's own lifetime. The
    // returned pointer is therefore good only until the next suspension, after which the weak
    // reference has to be asked again.
    const std::shared_ptr<DownloadQueue*> self = alive.lock();
    return self ? *self : nullptr;
}

using Async::isCancellation;

// The error's text for the user; one that has none reads as the generic failure.
QString describeDownloadFailure(const std::exception_ptr& error)
{
    return DownloadFailureText::describe(error);
}

// A digest that did not match after a complete transfer: the bytes or the catalogue's
// checksum are wrong, and no range is to blame.
bool isDigestMismatch(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const IPSWError& failure) {
        return failure.kind() == IPSWError::Kind::checksumMismatch;
    } catch (...) {
        return false;
    }
}

// The device identifier doubles as the task's id and its key in the task map. The placeholder
// firmware means that no build is chosen yet; chooseFirmware() looks one up when it meets it.
DeviceDownloadTask newTask(const IPSWDevice& device)
{
    DeviceDownloadTask task;
    task.id = device.identifier;
    task.device = device;
    task.firmware = IPSWFirmware::placeholder(device.identifier);
    return task;
}

// Both the address and the build id have to agree. enqueueDownload() relies on this to leave a
// running transfer alone and to decide whether stored resume data still belongs to the wanted
// file.
bool sameTarget(const IPSWFirmware& a, const IPSWFirmware& b)
{
    return a.url == b.url && a.buildid == b.buildid;
}

// One pass over the signed builds that `qualifies` accepts: a later one replaces the best
// so far only when it is strictly newer by release date, so of two equal builds the first
// listed stays.
template<typename Qualifies>
std::optional<IPSWFirmware> newestSigned(const QList<IPSWFirmware>& firmwares, Qualifies qualifies)
{
    std::optional<IPSWFirmware> newest;
    for (const IPSWFirmware& firmware : firmwares) {
        if (firmware.isSigned && qualifies(firmware)
            && (!newest || IPSWFirmware::newerByReleaseDate(firmware, *newest)))
            newest = firmware;
    }
    // Empty when the list is empty or holds no signed build that qualifies; chooseFirmware() turns
    // that into a failed download.
    return newest;
}

} // namespace

// `host` must not be null, since it is dereferenced in the initializer list. m_self holds this
// object's address and is what coroutines watch through weak references, so it must stay the only
// lasting strong reference.
DownloadQueue::DownloadQueue(const std::shared_ptr<TransfersHost>& host, EngineFactory engineFactory,
                             RetrySleeper retrySleeper, AccessProvider accessProvider,
                             std::shared_ptr<FirmwareDownloadEngines> engines)
    : m_model(*host),
      m_host(host),
      m_engineFactory(std::move(engineFactory)),
      m_retrySleeper(std::move(retrySleeper)),
      m_accessProvider(std::move(accessProvider)),
      m_engines(std::move(engines)),
      m_transfers(std::make_unique<TransferList>(*host, *this)),
      m_self(std::make_shared<DownloadQueue*>(this))
{
    // A factory passed in explicitly wins over the shared engines. The lambda holds its own
    // reference to them, so they live as long as the factory does. With neither given,
    // makeDownloadEngine() answers null and the attempt fails.
    if (!m_engineFactory && m_engines)
        m_engineFactory = [engines = m_engines] { return engines->makeEngine(); };
}

DownloadQueue::~DownloadQueue()
{
    // Work that resumes from here on finds no queue and ends without touching the model.
    m_self.reset();
    // The records move to a local first, so anything that a cancellation sets off finds an empty
    // map instead of the one being walked.
    const auto runtimes = std::exchange(m_runtime, {});
    for (const DownloadRuntime& runtime : runtimes) {
        for (const auto* work : {&runtime.controlTask, &runtime.retryTask, &runtime.workerTask})
            if (*work)
                (*work)->cancel();
    }
}

// --- Admission and the pump ---------------------------------------------------------------

void DownloadQueue::enqueueDownload(IPSWDevice device, std::optional<IPSWFirmware> firmware)
{
    const QString id = device.identifier;
    // A verifying download cannot be stopped, so a new request for it is ignored. A queued or
    // retry-waiting record is not protected: it is detached below and admitted afresh, which ends
    // a retry wait early and counts again from attempt 1.
    if (const auto it = m_runtime.constFind(id); it != m_runtime.constEnd()) {
        if (it->phase == DownloadRuntimePhase::verifying)
            return;
        // Asking again for what is already under way (no build named, or the same one)
        // leaves it alone instead of throwing the transfer away.
        const bool underWay = it->phase == DownloadRuntimePhase::starting || it->phase == DownloadRuntimePhase::running
            || it->phase == DownloadRuntimePhase::pausing;
        // With build A running, a request for A or for no particular build returns here, while a
        // request for build B goes on and detaches the running transfer. A missing task cannot
        // prove that the builds agree, so a named build then goes on too.
        if (underWay) {
            const auto task = m_model.downloadTasks().constFind(id);
            if (!firmware || (task != m_model.downloadTasks().constEnd() && sameTarget(task->firmware, *firmware)))
                return;
        }
    }

    // Detaching asks the engine to cancel, and the engine may refuse because it has begun
    // verifying; the record then stays, now in that phase, which is why it is looked up a second
    // time. `previous` is kept to tell later whether a slot was given up.
    const std::optional<DownloadRuntime> previous = detachDownloadRuntime(id);
    if (const auto it = m_runtime.constFind(id);
        it != m_runtime.constEnd() && it->phase == DownloadRuntimePhase::verifying)
        return;

    // The access test comes after the detach, so an earlier transfer has ended even when access is
    // refused. The stored resume data is left alone, and a later request for the same build can
    // still continue from it.
    if (m_accessProvider && !m_accessProvider()) {
        const QString message = IPSWError::fullDiskAccessRequired().errorDescription();
        m_model.modifyDownloadTasks([&](DownloadTaskMap& tasks) {
            DeviceDownloadTask task = tasks.value(id, newTask(device));
            task.state = DownloadState::failed(message);
            task.progressDetails.reset();
            task.lastErrorDescription = message;
            tasks.insert(id, task);
        });
        log(ActivityLogKind::error, device, message);
        // Only a record past the queued phase held a slot. If one was given up, another waiting
        // download can take it.
        if (previous && previous->phase != DownloadRuntimePhase::queued)
            startQueuedDownloads();
        return;
    }

    DeviceDownloadTask task = m_model.downloadTasks().value(id, newTask(device));
    task.device = device;
    // A failed, queued or paused task keeps its build when the caller names none. Paused on build
    // A, it continues with A; completed with A, it gets a placeholder instead, and
    // chooseFirmware() then looks for the newest signed build.
    const bool keepsTarget = task.state.is(DownloadState::Kind::failed) || task.state.is(DownloadState::Kind::queued)
        || task.state.is(DownloadState::Kind::paused);
    const IPSWFirmware target = firmware ? *firmware : keepsTarget ? task.firmware : IPSWFirmware::placeholder(id);
    // Resume data describes part of one particular file. Kept across a change of build, it would
    // make the next attempt continue the wrong download.
    if (!sameTarget(task.firmware, target))
        removeResumeData(id);
    task.firmware = target;
    task.state = DownloadState::queued();
    task.progressDetails.reset();
    task.pausedProgressDetails.reset();
    task.attemptCount = 1;
    task.lastErrorDescription.reset();
    m_model.modifyDownloadTasks([&](DownloadTaskMap& tasks) { tasks.insert(id, task); });

    DownloadRuntime runtime;
    // The new generation is what retires older work for this device: a worker, retry wait or pause
    // answer that still carries the previous id fails the generation checks and changes nothing.
    runtime.generation = QUuid::createUuid();
    m_runtime.insert(id, runtime);

    // The record has to be in m_runtime before this point, because launchDownloadWorker() looks it
    // up. With a limit of 3 and 2 downloads active the worker starts at once; with 3 active the id
    // goes to the end of the pending queue and waits for the pump.
    if (activeDownloadCount() < int(m_model.settings().maxConcurrentDownloads())) {
        launchDownloadWorker(device, runtime.generation, 1);
        return;
    }
    QStringList queue = m_model.pendingDownloadQueue();
    queue.append(id);
    m_model.setPendingDownloadQueue(queue);
    log(ActivityLogKind::info, device, L10n::tr(QStringLiteral("activity.download_queued")));
}

void DownloadQueue::startQueuedDownloads()
{
    startQueuedDownloads(int(m_model.settings().maxConcurrentDownloads()));
}

void DownloadQueue::startQueuedDownloads(int limit)
{
    // The id leaves the queue before it is examined, so stale ids cannot keep the loop going. A
    // launch moves its record to the starting phase at once, which raises the count for the next
    // test: with a limit of 2, one download running and A and B pending, A starts and B stays.
    while (activeDownloadCount() < limit && !m_model.pendingDownloadQueue().isEmpty()) {
        QStringList queue = m_model.pendingDownloadQueue();
        const QString id = queue.takeFirst();
        m_model.setPendingDownloadQueue(queue);

        const auto runtime = m_runtime.constFind(id);
        if (runtime == m_runtime.constEnd() || runtime->phase != DownloadRuntimePhase::queued)
            continue;
        const QUuid generation = runtime->generation;

        std::optional<IPSWDevice> device;
        for (const IPSWDevice& candidate : m_model.devices()) {
            if (candidate.identifier == id) {
                device = candidate;
                break;
            }
        }
        const auto task = m_model.downloadTasks().constFind(id);
        // The model's device list comes first because it may be more current than the copy in the
        // task. The copy serves a device that is no longer listed; with neither, there is nothing
        // to download for, and the record and task are both dropped.
        if (!device && task != m_model.downloadTasks().constEnd())
            device = task->device;
        if (!device) {
            m_runtime.remove(id);
            m_model.modifyDownloadTasks([&](DownloadTaskMap& tasks) { tasks.remove(id); });
            continue;
        }
        // Attempts count from 1, so a stored count of 0 or less is raised to 1. A count of 2 is
        // passed on unchanged.
        const int attempt =
            task != m_model.downloadTasks().constEnd() ? int(std::max<qint64>(1, task->attemptCount)) : 1;
        launchDownloadWorker(*device, generation, attempt);
    }
}

// Every phase but queued takes a slot. A download that waits for its retry, is being paused or is
// verifying still counts against the limit, so nothing else starts in its place until its record
// is released or detached.
int DownloadQueue::activeDownloadCount() const
{
    return int(std::count_if(m_runtime.cbegin(), m_runtime.cend(), [](const DownloadRuntime& runtime) {
        return runtime.phase != DownloadRuntimePhase::queued;
    }));
}

// --- Runtime records and guards ---------------------------------------------------------------

void DownloadQueue::launchDownloadWorker(IPSWDevice device, QUuid generation, int attempt)
{
    // Just one launch per wait gets through: the first moves the phase to starting, so a second
    // call for the same generation is turned away, as is a call made for a record that has since
    // been replaced.
    const auto it = m_runtime.find(device.identifier);
    if (it == m_runtime.end() || it->generation != generation
        || (it->phase != DownloadRuntimePhase::queued && it->phase != DownloadRuntimePhase::retryWaiting))
        return;
    it->phase = DownloadRuntimePhase::starting;
    it->retryTask.reset();
    it->controlTask.reset();
    it->executor.reset();

    DownloadRuntimeWork work;
    const std::weak_ptr<DownloadQueue*> alive = m_self;
    // Spawned for the next turn: the record below is written back before the worker runs.
    work.handle = std::make_shared<Async::TaskHandle<void>>(
        Async::spawn([alive, device, generation, attempt, token = work.token]() -> QCoro::Task<void> {
            // Only the queue's address is taken: a reference held across the wait would
            // keep `alive` from expiring when the queue goes, and the worker would go on
            // with a destroyed queue.
            if (DownloadQueue* queue = liveQueue(alive))
                co_await queue->runDownloadWorker(device, generation, attempt, token);
        }));
    it->workerTask = std::move(work);
}

// Stops the work of a record from outside and hands the removed record back. An empty answer has
// two meanings, no record at all or a download that is verifying and stays; callers that care ask
// for the verifying phase afterwards.
std::optional<DownloadRuntime> DownloadQueue::detachDownloadRuntime(QString id)
{
    const auto it = m_runtime.find(id);
    if (it == m_runtime.end() || it->phase == DownloadRuntimePhase::verifying)
        return std::nullopt;
    if (const auto executor = it->executor) {
        // An engine without an operation id has nothing to cancel and does not block the removal.
        // A false answer from cancel() is a refusal, and the record must then survive so that the
        // worker can still finish through it.
        if (const auto operation = executor->operationID(); operation && !executor->cancel(*operation)) {
            // The engine is verifying: the download goes on to its natural end.
            it->phase = DownloadRuntimePhase::verifying;
            if (m_model.downloadTasks().contains(id))
                writeTask(id, [](DeviceDownloadTask& task) {
                    task.state = DownloadState::verifying();
                    task.progressDetails.reset();
                });
            return std::nullopt;
        }
    }
    // The record leaves the map before its work is cancelled. When the worker then ends with a
    // cancellation, handleWorkerFailure() finds no verifying record and leaves the task to whoever
    // asked for the stop.
    DownloadRuntime removed = m_runtime.take(id);
    removeFromPendingQueue(id);
    for (const auto* work : {&removed.controlTask, &removed.retryTask, &removed.workerTask})
        if (*work)
            (*work)->cancel();
    return removed;
}

// The counterpart of detachDownloadRuntime() for work that has come to its own end: nothing is
// cancelled, since the caller is often the worker itself. It also acts as a gate, because the
// first outcome takes the record and a later one for the same generation gets nothing. A null
// `executor` leaves out the engine comparison.
std::optional<DownloadRuntime> DownloadQueue::releaseDownloadRuntime(QString id, QUuid generation,
                                                                     const FirmwareDownloadExecuting* executor)
{
    const auto it = m_runtime.constFind(id);
    if (it == m_runtime.constEnd() || it->generation != generation)
        return std::nullopt;
    if (executor && it->executor.get() != executor)
        return std::nullopt;
    DownloadRuntime removed = m_runtime.take(id);
    removeFromPendingQueue(id);
    return removed;
}

// Attaches the engine to the record, after which its events pass ownsDownloadRuntime(). Null means
// that the record is gone, belongs to a newer generation or has left the starting phase; the
// caller then cancels the engine it has just made.
std::shared_ptr<FirmwareDownloadExecuting>
DownloadQueue::markDownloadRunning(QString id, QUuid generation, std::shared_ptr<FirmwareDownloadExecuting> executor)
{
    const auto it = m_runtime.find(id);
    if (it == m_runtime.end() || it->generation != generation || it->phase != DownloadRuntimePhase::starting)
        return nullptr;
    it->phase = DownloadRuntimePhase::running;
    it->executor = executor;
    return executor;
}

bool DownloadQueue::isCurrentDownloadGeneration(const QUuid& generation, const QString& id) const
{
    const auto it = m_runtime.constFind(id);
    return it != m_runtime.constEnd() && it->generation == generation;
}

// The generation alone is not enough, because a retry keeps it. A late event from the engine of
// attempt 1 would match during attempt 2, but the engine pointers differ. While no engine is
// attached, the answer is false even for a null `executor`.
bool DownloadQueue::ownsDownloadRuntime(const QString& id, const QUuid& generation,
                                        const FirmwareDownloadExecuting* executor) const
{
    const auto it = m_runtime.constFind(id);
    return it != m_runtime.constEnd() && it->generation == generation && it->executor && it->executor.get() == executor;
}

bool DownloadQueue::isDownloadVerifying(const QString& id) const
{
    const auto it = m_runtime.constFind(id);
    return it != m_runtime.constEnd() && it->phase == DownloadRuntimePhase::verifying;
}

// --- The worker ------------------------------------------------------------------------------

QCoro::Task<void> DownloadQueue::runDownloadWorker(IPSWDevice device, QUuid generation, int attempt,
                                                   Async::CancellationToken token)
{
    // Taken before the first suspension, while the members can still be read. Later checks use
    // this local copy, as the queue itself may be gone by then.
    const std::weak_ptr<DownloadQueue*> alive = m_self;
    const QString id = device.identifier;
    if (!isCurrentDownloadGeneration(generation, id))
        co_return;
    announceAttempt(device, attempt);

    std::exception_ptr failure;
    // Declared outside the try so that the failure path knows the build the attempt had settled
    // on. scheduleDownloadRetry() writes it into the task, and the next attempt then uses the same
    // build instead of choosing again.
    std::optional<IPSWFirmware> chosen;
    try {
        // Each step below ends the attempt itself (or finds it no longer its own) when it
        // answers none or false; after every suspension the attempt is checked again.
        chosen = co_await chooseFirmware(device, generation, token);
        if (!chosen)
            co_return;
        // One plan for the whole attempt: the existence check, the preflight and the engine
        // all work from it. A build that cannot be planned goes to the engine, which reports
        // the plan's own error.
        const std::optional<FirmwareDownloadPlan> plan = planDownload(*chosen);
        const std::optional<bool> noVerifiedFile =
            co_await lookForExistingFile(device, *chosen, plan, generation, attempt, token);
        // This tests whether there is an answer, not whether it is true: both true and false go on
        // to the transfer, and only an empty one ends the attempt.
        if (!noVerifiedFile)
            co_return;
        const bool prepared = co_await prepareDestination(device, *chosen, plan, generation, token);
        if (!prepared)
            co_return;
        co_await transferFirmware(device, *chosen, plan, *noVerifiedFile, generation, attempt, token);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception may arrive after the queue has been destroyed, and then there is no state left
    // to record it in.
    if (alive.expired())
        co_return;
    handleWorkerFailure(device, chosen, generation, attempt, failure);
}

// Reads nothing but its arguments until the lock has succeeded, because it runs right after a
// suspension, when the queue may no longer exist. A cancelled token counts as lost ownership even
// while the generation still matches.
bool DownloadQueue::attemptOwnsDownload(const std::weak_ptr<DownloadQueue*>& alive, const QString& id,
                                        const QUuid& generation, const Async::CancellationToken& token)
{
    if (alive.expired() || token.isCancelled())
        return false;
    const auto self = alive.lock();
    return self && (*self)->isCurrentDownloadGeneration(generation, id);
}

void DownloadQueue::announceAttempt(IPSWDevice device, int attempt)
{
    // The error of the previous attempt stays in the task during the retry wait and is cleared
    // here, when the next attempt begins.
    if (m_model.downloadTasks().contains(device.identifier))
        writeTask(device.identifier, [&](DeviceDownloadTask& task) {
            task.device = device;
            task.attemptCount = attempt;
            task.lastErrorDescription.reset();
        });
    log(ActivityLogKind::info, device,
        L10n::tr(QStringLiteral("activity.download_start %lld %lld"), attempt, maxDownloadAttempts));
}

QCoro::Task<std::optional<IPSWFirmware>> DownloadQueue::chooseFirmware(IPSWDevice device, QUuid generation,
                                                                       Async::CancellationToken token)
{
    const std::weak_ptr<DownloadQueue*> alive = m_self;
    const QString id = device.identifier;
    // The build: the task's own, else the fresh catalogue's newest signed one, else the one
    // the service names now.
    const auto task = m_model.downloadTasks().constFind(id);
    if (task != m_model.downloadTasks().constEnd() && !task->firmware.isPlaceholder())
        co_return task->firmware;
    // This reference into the model is used only before the suspension below; the catalogue is
    // changed later through modifyFirmwareCatalog().
    const FirmwareCatalog& catalog = m_model.firmwareCatalog();
    const auto digest = catalog.digests().constFind(id);
    if (catalog.isFresh(id, Date::now()) && digest != catalog.digests().constEnd() && digest->newestSigned)
        co_return *digest->newestSigned;

    // Without a service the exception goes to handleWorkerFailure() like a failed request, so the
    // usual retry decision applies to it.
    const auto api = m_model.catalogService();
    if (!api)
        throw IPSWError::invalidResponse();
    const DeviceFirmwareAnswer answer = co_await api->deviceFirmware(id, token);
    // An attempt that was replaced or cancelled during the request discards its answer, and the
    // catalogue is not updated from it either.
    if (!attemptOwnsDownload(alive, id, generation, token))
        co_return std::nullopt;
    m_model.modifyFirmwareCatalog([&](FirmwareCatalog& updated) {
        updated.update(answer.device.identifier, answer.device.firmwares, Date::now(), answer.source);
    });
    // A device without a firmware list is treated as one with an empty list. In both cases no
    // build is found, the download is finished as failed here, and the empty result tells the
    // worker to stop without reporting a second time.
    std::optional<IPSWFirmware> chosen = latestSignedFirmware(answer.device.firmwares.value_or(QList<IPSWFirmware>{}));
    if (!chosen)
        finishWithFailure(device, generation, L10n::tr(QStringLiteral("error.no_signed_firmware")),
                          ActivityLogKind::warning);
    co_return chosen;
}

QCoro::Task<QUrl> DownloadQueue::runEngine(std::shared_ptr<FirmwareDownloadExecuting> engine,
                                           std::optional<FirmwareDownloadPlan> plan, bool noVerifiedFile,
                                           IPSWFirmware firmware, std::optional<QByteArray> resumeData,
                                           FirmwareDownloadExecuting::EventHandler handler,
                                           Async::CancellationToken token)
{
    // The awaited tasks are named first: no temporary lives across the suspension.
    if (plan) {
        FirmwareDownloadAttempt prepared{*plan, noVerifiedFile};
        auto running = engine->runAttempt(std::move(prepared), firmware, resumeData, handler, token);
        co_return co_await std::move(running);
    }
    // Reached without a plan. `noVerifiedFile` is not lost here: lookForExistingFile() has no
    // destination to examine in that case and leaves it false.
    auto running = engine->run(firmware, resumeData, handler, token);
    co_return co_await std::move(running);
}

std::optional<FirmwareDownloadPlan> DownloadQueue::planDownload(const IPSWFirmware& firmware) const
{
    try {
        return FirmwareDownloadPlan(firmware, m_model.firmwareFolders());
    } catch (...) {
        return std::nullopt;
    }
}

// The answer has three values. Empty means that the attempt is over, true that the check found no
// complete file at the destination, and false that nothing was established, so the engine cannot
// count on it.
QCoro::Task<std::optional<bool>> DownloadQueue::lookForExistingFile(IPSWDevice device, IPSWFirmware firmware,
                                                                    std::optional<FirmwareDownloadPlan> plan,
                                                                    QUuid generation, int attempt,
                                                                    Async::CancellationToken token)
{
    const std::weak_ptr<DownloadQueue*> alive = m_self;
    const QString id = device.identifier;
    bool noVerifiedFile = false;
    // A verified file already in the library ends the attempt.
    if (plan) {
        const QUrl destination = plan->destinationURL();
        const LocalFirmwareCheck check = co_await m_model.checkLocalFirmware(firmware, destination, true, token);
        // Tested before the result is used, since finishAlreadyPresent() is a call on the queue.
        // The generation needs no test at this point because that method releases the record by
        // generation and does nothing when it no longer matches.
        if (alive.expired() || token.isCancelled())
            co_return std::nullopt;
        if (check.kind() == LocalFirmwareCheck::Kind::complete) {
            finishAlreadyPresent(device, firmware, generation, attempt, destination);
            co_return std::nullopt;
        }
        // Missing, or there but of the wrong size or digest: the engine need not hash it again.
        noVerifiedFile = check.kind() == LocalFirmwareCheck::Kind::incomplete;
    }
    if (!attemptOwnsDownload(alive, id, generation, token))
        co_return std::nullopt;
    co_return noVerifiedFile;
}

QCoro::Task<bool> DownloadQueue::prepareDestination(IPSWDevice device, IPSWFirmware firmware,
                                                    std::optional<FirmwareDownloadPlan> plan, QUuid generation,
                                                    Async::CancellationToken token)
{
    const std::weak_ptr<DownloadQueue*> alive = m_self;
    const QString id = device.identifier;
    // Whether there is data to continue from is read before the suspension and passed on, so the
    // preparation knows if this transfer is to resume.
    const bool resuming = m_model.resumeDataStore().contains(id);
    const std::optional<IPSWError> refusal =
        co_await m_model.prepareDownloadDestination(device, firmware, plan, resuming);
    if (!attemptOwnsDownload(alive, id, generation, token))
        co_return false;
    if (!refusal)
        co_return true;
    // The reason and the advice become one message, and an empty part adds no stray space: "Disk
    // is full." and "Free some space." read as "Disk is full. Free some space.", while a reason
    // without advice stands by itself.
    QStringList parts;
    if (const QString description = refusal->errorDescription(); !description.isEmpty())
        parts.append(description);
    if (const auto suggestion = refusal->recoverySuggestionText(); suggestion && !suggestion->isEmpty())
        parts.append(*suggestion);
    finishWithFailure(device, generation, parts.join(QLatin1Char(' ')), ActivityLogKind::error);
    co_return false;
}

QCoro::Task<void> DownloadQueue::transferFirmware(IPSWDevice device, IPSWFirmware firmware,
                                                  std::optional<FirmwareDownloadPlan> plan, bool noVerifiedFile,
                                                  QUuid generation, int attempt, Async::CancellationToken token)
{
    const std::weak_ptr<DownloadQueue*> alive = m_self;
    const QString id = device.identifier;
    // The transfer starts: the task is rewritten whole.
    m_model.modifyDownloadTasks([&](DownloadTaskMap& tasks) {
        // Starting from a new task clears old errors and progress, including the progress kept
        // from a pause. The build and the attempt number have to be carried over by hand, or a
        // retry would lose both.
        DeviceDownloadTask fresh = newTask(device);
        fresh.firmware = firmware;
        fresh.state = DownloadState::downloading(0);
        fresh.attemptCount = attempt;
        tasks.insert(id, fresh);
    });

    const std::shared_ptr<FirmwareDownloadExecuting> engine = makeDownloadEngine();
    if (!engine)
        throw IPSWError::invalidResponse();
    // The record can no longer take this engine, so the attempt ends quietly. An operation the
    // engine has already opened is cancelled first, because no record will refer to it.
    if (!markDownloadRunning(id, generation, engine)) {
        if (const auto operation = engine->operationID())
            engine->cancel(*operation);
        co_return;
    }
    // Absence and an empty value are kept apart: without an entry the engine gets no resume data
    // at all, and the handler below then does not announce a restart.
    const std::optional<QByteArray> resumeData = m_model.resumeDataStore().contains(id)
        ? std::optional<QByteArray>(m_model.resumeDataStore().value(id))
        : std::nullopt;
    // The raw pointer serves only for comparison in ownsDownloadRuntime() and is not dereferenced.
    // Capturing the shared pointer instead would let a handler stored in the engine keep that same
    // engine alive.
    const FirmwareDownloadExecuting* executor = engine.get();
    auto handler = [alive, device, generation, executor,
                    resuming = resumeData.has_value()](const FirmwareDownloadEvent& event) {
        const auto self = alive.lock();
        if (!self)
            return;
        if (const FirmwareDownloadEvent::Began* began = event.beginning())
            (*self)->announceTransferStart(device, generation, executor, began->offset, resuming);
        else
            (*self)->handleDownloadEvent(event, device.identifier, generation, executor);
    };
    // The engine is held here until its run returns.
    auto running = runEngine(engine, plan, noVerifiedFile, firmware, resumeData, handler, token);
    const QUrl file = co_await std::move(running);
    if (alive.expired())
        co_return;
    // No generation check is needed before this call, as completeDownload() makes its own with
    // both the generation and the engine.
    completeDownload(device, firmware, generation, engine, file);
}

void DownloadQueue::handleWorkerFailure(IPSWDevice device, std::optional<IPSWFirmware> chosen, QUuid generation,
                                        int attempt, const std::exception_ptr& failure)
{
    const QString id = device.identifier;
    // Cancellation is handled before the generation check. Whoever cancelled has normally dealt
    // with the record already, so nothing is reported. A record still in the verifying phase is
    // the exception: no one else will end it, so it is closed here.
    if (isCancellation(failure)) {
        if (isDownloadVerifying(id))
            finishStoppedWhileVerifying(device, generation);
        return;
    }
    if (!isCurrentDownloadGeneration(generation, id))
        return;
    if (isDigestMismatch(failure)) {
        // Fetched again once, from the first byte; a second mismatch is final and says
        // that the file twice disagreed with the catalogue's checksum.
        const auto it = m_runtime.find(id);
        const bool retried = it != m_runtime.end() && it->retriedAfterDigestMismatch;
        // Trace: a mismatch on attempt 1 sets the flag, drops the resume data and schedules
        // attempt 2; a mismatch there finds the flag set and fails for good with the
        // repeated-mismatch text. A first mismatch with no retries left fails with the ordinary
        // text. The flag lives in the record, so it lasts through the retries of one generation.
        if (!retried && it != m_runtime.end() && attempt <= maxDownloadRetryCount) {
            it->retriedAfterDigestMismatch = true;
            // The engine has answered: its verification is over.
            it->phase = DownloadRuntimePhase::running;
            // Dropped before the retry is scheduled, so the next attempt finds nothing to continue
            // from and cannot reuse the bytes that failed the check.
            removeResumeData(id);
            scheduleDownloadRetry(device, chosen, generation, attempt + 1, failure);
            return;
        }
        finishWithFailure(device, generation,
                          retried ? DownloadFailureText::describeRepeatedMismatch(failure)
                                  : describeDownloadFailure(failure),
                          ActivityLogKind::error);
        return;
    }
    // `attempt` is the one that has just failed. With a maxDownloadRetryCount of 3, attempts 1 to
    // 3 may be followed by another and attempt 4 is final. A verifying download is kept out
    // because scheduleDownloadRetry() would turn it away and the record would never be released.
    if (attempt <= maxDownloadRetryCount
        && DownloadRetryPolicy::shouldRetryDownload(failure, attempt, maxDownloadRetryCount, Date::now())
        && !isDownloadVerifying(id)) {
        scheduleDownloadRetry(device, chosen, generation, attempt + 1, failure);
        return;
    }
    // An interruption keeps the resume data, so asking for the same build again can continue the
    // file. Other failures drop it together with the partial file.
    finishWithFailure(device, generation, describeDownloadFailure(failure), ActivityLogKind::error,
                      DownloadRetryPolicy::isInterruption(failure));
}

void DownloadQueue::handleDownloadEvent(const FirmwareDownloadEvent& event, QString id, QUuid generation,
                                        const FirmwareDownloadExecuting* executor)
{
    if (!ownsDownloadRuntime(id, generation, executor))
        return;
    // The ownership test has just shown that the record exists. Without that, operator[] would
    // insert an empty one and admit a device nobody asked for.
    DownloadRuntime& runtime = m_runtime[id];
    const bool hasTask = m_model.downloadTasks().contains(id);
    if (const QByteArray* resumeData = event.resumeData()) {
        // The latest point to continue from, saved with the state: a retry, a restart after
        // a quit or a crash, and a resumed pause all start here.
        if (runtime.phase != DownloadRuntimePhase::running && runtime.phase != DownloadRuntimePhase::pausing)
            return;
        // Empty data must not replace a usable resume point, and unchanged data is not written to
        // the model again.
        if (resumeData->isEmpty() || m_model.resumeDataStore().value(id) == *resumeData)
            return;
        QMap<QString, QByteArray> store = m_model.resumeDataStore();
        // The old data is set aside because its partial file may be discarded only after the store
        // has stopped naming it.
        const QByteArray previous = store.value(id);
        store.insert(id, *resumeData);
        m_model.setResumeDataStore(store);
        // The data replaced names another partial file when the transfer started over.
        if (!previous.isEmpty() && m_engines && !DownloadQueue::namesSamePartial(previous, *resumeData))
            m_engines->discardResumeData(previous);
        return;
    }
    if (event.isVerifying()) {
        // Verification is accepted during a pause as well, since the engine may get there before
        // it answers the request. applyPauseResult() expects to find this phase in that case.
        if (runtime.phase != DownloadRuntimePhase::running && runtime.phase != DownloadRuntimePhase::pausing)
            return;
        runtime.phase = DownloadRuntimePhase::verifying;
        if (hasTask)
            writeTask(id, [](DeviceDownloadTask& task) {
                task.state = DownloadState::verifying();
                task.progressDetails.reset();
            });
        return;
    }
    const DownloadProgressDetails* details = event.progressDetails();
    // Progress counts only while running. A late report during a pause or verification would
    // otherwise set the task back to downloading.
    if (!details || runtime.phase != DownloadRuntimePhase::running || !hasTask)
        return;
    writeTask(id, [details](DeviceDownloadTask& task) {
        task.state = DownloadState::downloading(details->fractionCompleted);
        task.progressDetails = *details;
    });
}

void DownloadQueue::announceTransferStart(IPSWDevice device, QUuid generation,
                                          const FirmwareDownloadExecuting* executor, qint64 offset, bool resuming)
{
    // With an offset of 4096 the log says that the download resumes. With offset 0 it warns of a
    // restart if resume data was handed over, and stays silent for an ordinary first start.
    if (!ownsDownloadRuntime(device.identifier, generation, executor))
        return;
    // Only a server that continued the file (206) resumes it; resume data that could not be
    // followed, or a file the server would not continue, starts over and says so.
    if (offset > 0)
        log(ActivityLogKind::info, device, L10n::tr(QStringLiteral("activity.download_resuming")));
    else if (resuming)
        log(ActivityLogKind::warning, device, L10n::tr(QStringLiteral("activity.download_restarting")));
}

// --- Outcomes --------------------------------------------------------------------------------

bool DownloadQueue::completeDownload(IPSWDevice device, IPSWFirmware firmware, QUuid generation,
                                     std::shared_ptr<FirmwareDownloadExecuting> executor, QUrl file)
{
    const QString id = device.identifier;
    // This check also turns away a null engine, which the release below would take as a request to
    // skip the engine comparison.
    if (!ownsDownloadRuntime(id, generation, executor.get()))
        return false;
    // The record goes first. The slot is then free for the pump further down, and a callback that
    // queues the same device again does not run into the finished download.
    if (!releaseDownloadRuntime(id, generation, executor.get()))
        return false;
    removeResumeData(id);
    if (m_model.downloadTasks().contains(id))
        writeTask(id, [&](DeviceDownloadTask& task) {
            task.state = DownloadState::completed(file);
            task.progressDetails.reset();
            task.lastErrorDescription.reset();
        });
    log(ActivityLogKind::success, device,
        L10n::tr(QStringLiteral("activity.download_completed %@ %@"), firmware.version, firmware.buildid));
    // Counted for the batch message of checkBatchCompletion(), which takes the total and sets it
    // back to zero.
    ++m_batchSuccessCount;
    if (m_planQueuedDevices.remove(id) > 0)
        m_model.schedulePlanRefresh();
    notifyDownloadComplete(device, firmware);
    m_model.removeSupersededFirmware(id, firmware, file);
    schedulePostDownloadProcessing(device, firmware, file);
    if (firmwareDidDownload)
        firmwareDidDownload(device, firmware, file);
    // The pump runs before the batch check because it can drop pending ids that have no device or
    // record. The check has to see the queue as it stands after that.
    startQueuedDownloads();
    checkBatchCompletion();
    return true;
}

void DownloadQueue::finishAlreadyPresent(IPSWDevice device, IPSWFirmware firmware, QUuid generation, int attempt,
                                         QUrl file)
{
    const QString id = device.identifier;
    // No engine is named because none has been made at this stage of the attempt. The release
    // still guards against a generation that has been replaced.
    if (!releaseDownloadRuntime(id, generation))
        return;
    m_model.modifyDownloadTasks([&](DownloadTaskMap& tasks) {
        // The file was there already, so the task goes straight to completed, without the batch
        // count, the notification and the post-download steps of a real transfer.
        DeviceDownloadTask done = newTask(device);
        done.firmware = firmware;
        done.state = DownloadState::completed(file);
        done.attemptCount = attempt;
        tasks.insert(id, done);
    });
    removeResumeData(id);
    log(ActivityLogKind::info, device,
        L10n::tr(QStringLiteral("activity.download_already_present %@ %@"), firmware.version, firmware.buildid));
    startQueuedDownloads();
}

void DownloadQueue::finishWithFailure(IPSWDevice device, QUuid generation, QString message, ActivityLogKind kind,
                                      bool keepResumeData)
{
    const QString id = device.identifier;
    // A stale generation changes nothing from here on: no task, no log entry, no webhook. Callers
    // can therefore report a failure without first checking that the attempt is still current.
    if (!releaseDownloadRuntime(id, generation))
        return;
    if (!keepResumeData)
        removeResumeData(id);
    recordDownloadFailure(id, device, message);
    log(kind, device, message);

    WebhookMessageContext context;
    context.device = device.name;
    context.os = DeviceClassification::platformName(id);
    // Read after recordDownloadFailure(), which creates the task if it was missing. The version
    // and build are whatever the task holds, so a failure before a build was chosen reports the
    // placeholder's values.
    if (const auto task = m_model.downloadTasks().constFind(id); task != m_model.downloadTasks().constEnd()) {
        context.version = task->firmware.version;
        context.build = task->firmware.buildid;
    }
    context.error = message;
    sendWebhookNotification(WebhookEvent::downloadFailed, context);
    startQueuedDownloads();
    checkBatchCompletion();
}

void DownloadQueue::finishCancelledDownload(IPSWDevice device, QUuid generation)
{
    const QString id = device.identifier;
    if (!releaseDownloadRuntime(id, generation))
        return;
    removeResumeData(id);
    recordDownloadFailure(id, device, L10n::tr(QStringLiteral("activity.download_cancelled")));
    startQueuedDownloads();
    checkBatchCompletion();
}

// Ends a download whose work was cancelled during verification. The task becomes paused so that
// the user can resume it, but its resume data and progress are dropped, so the next attempt has no
// saved point to continue from. The state is flushed at once.
void DownloadQueue::finishStoppedWhileVerifying(IPSWDevice device, QUuid generation)
{
    const QString id = device.identifier;
    if (!releaseDownloadRuntime(id, generation))
        return;
    removeResumeData(id);
    if (m_model.downloadTasks().contains(id))
        writeTask(id, [](DeviceDownloadTask& task) {
            task.state = DownloadState::paused();
            task.progressDetails.reset();
            task.pausedProgressDetails.reset();
        });
    log(ActivityLogKind::warning, device, L10n::tr(QStringLiteral("download.stopped_while_verifying")));
    startQueuedDownloads();
    checkBatchCompletion();
    m_model.flushPersistedState();
}

void DownloadQueue::checkBatchCompletion()
{
    // A download waiting for its retry counts as active, so it keeps the batch open, as do ids
    // still in the pending queue.
    if (activeDownloadCount() != 0 || !m_model.pendingDownloadQueue().isEmpty())
        return;
    const DownloadTaskMap& tasks = m_model.downloadTasks();
    // A paused task also keeps the batch open. The count is not reset on this path, so successes
    // from before the pause are added to those that follow.
    if (std::any_of(tasks.cbegin(), tasks.cend(),
                    [](const DeviceDownloadTask& task) { return task.state.is(DownloadState::Kind::paused); }))
        return;
    // The count is cleared whether or not a message goes out. Three completed downloads send one
    // message with the count 3; a single one sends none here, having had its own completion
    // message, and does not carry over into the next batch.
    const int completed = std::exchange(m_batchSuccessCount, 0);
    if (completed > 1) {
        WebhookMessageContext context;
        context.count = completed;
        sendWebhookNotification(WebhookEvent::allComplete, context);
    }
}

// --- Task writers ----------------------------------------------------------------------------

void DownloadQueue::recordDownloadFailure(QString id, std::optional<IPSWDevice> device, QString message)
{
    if (!m_model.downloadTasks().contains(id)) {
        // Without a task, the device is needed to build one that can show the failure. With
        // neither there is nowhere to record it.
        if (!device)
            return;
        m_model.modifyDownloadTasks([&](DownloadTaskMap& tasks) {
            DeviceDownloadTask task = newTask(*device);
            task.id = id;
            task.state = DownloadState::failed(message);
            tasks.insert(id, task);
        });
        writeTask(id, [&](DeviceDownloadTask& task) { task.lastErrorDescription = message; });
        return;
    }
    writeTask(id, [&](DeviceDownloadTask& task) { task.state = DownloadState::failed(message); });
    writeTask(id, [](DeviceDownloadTask& task) { task.progressDetails.reset(); });
    writeTask(id, [&](DeviceDownloadTask& task) { task.lastErrorDescription = message; });
}

void DownloadQueue::markDownloadPaused(QString title, QString identifier)
{
    if (m_model.downloadTasks().contains(identifier)) {
        writeTask(identifier, [](DeviceDownloadTask& task) { task.state = DownloadState::paused(); });
        // The progress is copied before the next write clears it; the other way round, the paused
        // task would have nothing left to show.
        writeTask(identifier, [](DeviceDownloadTask& task) { task.pausedProgressDetails = task.progressDetails; });
        writeTask(identifier, [](DeviceDownloadTask& task) { task.progressDetails.reset(); });
    }
    m_model.appendActivity(ActivityLogKind::warning, identifier, title,
                           L10n::tr(QStringLiteral("activity.download_paused")));
}

// Shared by cancelling and removing. Empty means that the download is verifying and was left
// alone, true that a slot was given up, and false that the device was merely queued or had no
// record. Callers stop on empty and start further downloads on true.
std::optional<bool> DownloadQueue::stopUnlessVerifying(QString identifier)
{
    if (isDownloadVerifying(identifier))
        return std::nullopt;
    const std::optional<DownloadRuntime> removed = detachDownloadRuntime(identifier);
    // The engine may have refused: it had begun verifying.
    if (isDownloadVerifying(identifier))
        return std::nullopt;
    // Unlike a pause, this drops the resume data and its partial file, also for a device that had
    // no record but still had stored data from earlier.
    removeResumeData(identifier);
    return removed && removed->phase != DownloadRuntimePhase::queued;
}

void DownloadQueue::cancelDownload(QString title, QString identifier, bool persist)
{
    const std::optional<bool> freedSlot = stopUnlessVerifying(identifier);
    if (!freedSlot)
        return;
    if (m_model.downloadTasks().contains(identifier)) {
        // The task stays in the list as idle, with its build, whereas removeDownload() deletes it.
        // An idle task does not keep its build when it is queued again without one.
        writeTask(identifier, [](DeviceDownloadTask& task) { task.state = DownloadState::idle(); });
        writeTask(identifier, [](DeviceDownloadTask& task) { task.progressDetails.reset(); });
    }
    QSet<QString> selected = m_model.selectedManagedDownloadIDs();
    if (selected.remove(identifier))
        m_model.setSelectedManagedDownloadIDs(selected);
    m_model.appendActivity(ActivityLogKind::warning, identifier, title,
                           L10n::tr(QStringLiteral("activity.download_cancelled")));
    if (*freedSlot)
        startQueuedDownloads();
    if (persist)
        m_model.persistStateAtOnce();
}

// --- Retry, pause, resume, remove ------------------------------------------------------------

void DownloadQueue::scheduleDownloadRetry(IPSWDevice device, std::optional<IPSWFirmware> firmware, QUuid generation,
                                          int attempt, const std::exception_ptr& error)
{
    const QString id = device.identifier;
    const auto it = m_runtime.find(id);
    // A pause in progress is settled by applyPauseResult(), and a verifying download must not be
    // started over, so neither gets a retry. handleWorkerFailure() therefore sets the phase back
    // to running before it schedules one after a digest mismatch.
    if (it == m_runtime.end() || it->generation != generation || it->phase == DownloadRuntimePhase::pausing
        || it->phase == DownloadRuntimePhase::verifying)
        return;
    // `attempt` is the number of the attempt to come, not of the one that failed, and the delay,
    // the task and the log entry all use it.
    const double delay = DownloadRetryPolicy::downloadRetryDelay(error, attempt, Date::now());
    // The failed attempt's worker is already ending; nothing is cancelled.
    it->phase = DownloadRuntimePhase::retryWaiting;
    // With the engine gone from the record, late events of the failed attempt no longer pass
    // ownsDownloadRuntime().
    it->executor.reset();
    it->workerTask.reset();
    it->controlTask.reset();

    const QString message = describeDownloadFailure(error);
    // The task reads as queued during the wait, yet its id is not put in the pending queue and its
    // record keeps the slot. The retry is started by waitAndRetry(), not by the pump.
    writeTask(id, [&](DeviceDownloadTask& task) {
        task.state = DownloadState::queued();
        task.progressDetails.reset();
        task.lastErrorDescription = message;
        task.attemptCount = attempt;
        if (firmware)
            task.firmware = *firmware;
    });
    log(ActivityLogKind::warning, device,
        L10n::tr(QStringLiteral("activity.download_retry %lld %lld %lld %@"), attempt, maxDownloadAttempts,
                 qint64(delay), message));

    DownloadRuntimeWork work;
    const std::weak_ptr<DownloadQueue*> alive = m_self;
    work.handle = std::make_shared<Async::TaskHandle<void>>(
        Async::spawn([alive, device, generation, attempt, delay, token = work.token]() -> QCoro::Task<void> {
            if (DownloadQueue* queue = liveQueue(alive))
                co_await queue->waitAndRetry(device, generation, attempt, delay, token);
        }));
    // The record may have moved while the handle was made; look it up again.
    if (const auto record = m_runtime.find(id); record != m_runtime.end() && record->generation == generation)
        record->retryTask = std::move(work);
    else
        work.cancel();
}

QCoro::Task<void> DownloadQueue::waitAndRetry(IPSWDevice device, QUuid generation, int attempt, double delay,
                                              Async::CancellationToken token)
{
    const std::weak_ptr<DownloadQueue*> alive = m_self;
    const QString id = device.identifier;
    // The exception is kept rather than handled in the catch, so the check that the queue still
    // exists comes first for both ways the wait can end.
    std::exception_ptr interruption;
    try {
        co_await m_retrySleeper(delay, token);
    } catch (...) {
        interruption = std::current_exception();
    }
    if (alive.expired())
        co_return;
    if (!interruption) {
        // A wait that ran its full time does not guarantee a retry. If the record was replaced,
        // removed or moved to another phase meanwhile, the wake-up is simply dropped.
        const auto it = m_runtime.constFind(id);
        if (it != m_runtime.constEnd() && it->generation == generation
            && it->phase == DownloadRuntimePhase::retryWaiting)
            launchDownloadWorker(device, generation, attempt);
        co_return;
    }
    // Pause, cancel, remove and re-admission remove the runtime before they stop the wait;
    // a wait that broke by itself ends the download.
    if (!isCurrentDownloadGeneration(generation, id))
        co_return;
    finishWithFailure(device, generation, describeDownloadFailure(interruption), ActivityLogKind::error);
}

void DownloadQueue::pauseDownload(IPSWDevice device)
{
    const QString id = device.identifier;
    const auto it = m_runtime.find(id);
    if (it == m_runtime.end()) {
        // Not in flight: a task restored from the state file, or one that waits for nothing.
        // A finished, failed or idle task has nothing to pause and keeps its state.
        const auto task = m_model.downloadTasks().constFind(id);
        // Three cases meet here. A completed, failed or idle task returns untouched, a task in
        // another state becomes paused, and an id without a task is only cleared from the pending
        // queue.
        const bool pausable = task != m_model.downloadTasks().constEnd()
            && !task->state.is(DownloadState::Kind::completed) && !task->state.is(DownloadState::Kind::failed)
            && !task->state.is(DownloadState::Kind::idle);
        if (task != m_model.downloadTasks().constEnd() && !pausable)
            return;
        removeFromPendingQueue(id);
        if (pausable) {
            writeTask(id, [](DeviceDownloadTask& paused) { paused.state = DownloadState::paused(); });
            // Progress has to be copied before it is cleared on the following line, as in
            // markDownloadPaused().
            writeTask(id, [](DeviceDownloadTask& paused) { paused.pausedProgressDetails = paused.progressDetails; });
            writeTask(id, [](DeviceDownloadTask& paused) { paused.progressDetails.reset(); });
        }
        m_model.flushPersistedState();
        return;
    }
    switch (it->phase) {
    // A queued record held no slot, so pausing it gives the pump nothing to start.
    case DownloadRuntimePhase::queued:
        detachDownloadRuntime(id);
        markDownloadPaused(device.name, id);
        m_model.flushPersistedState();
        return;
    // No engine is attached in these phases, so there is no one to ask for resume data: the work
    // is cancelled and the task is paused at once. Data stored by an earlier attempt stays and is
    // used on resume.
    case DownloadRuntimePhase::starting:
    case DownloadRuntimePhase::retryWaiting: {
        const std::optional<DownloadRuntime> removed = detachDownloadRuntime(id);
        markDownloadPaused(device.name, id);
        if (removed && removed->phase != DownloadRuntimePhase::queued)
            startQueuedDownloads();
        m_model.flushPersistedState();
        return;
    }
    case DownloadRuntimePhase::running: {
        const std::shared_ptr<FirmwareDownloadExecuting> engine = it->executor;
        if (!engine)
            return;
        // Set before the request goes out, so a second pause is ignored and progress events stop
        // changing the task. If the worker meanwhile ends as cancelled, handleWorkerFailure()
        // leaves this record for applyPauseResult() to settle.
        it->phase = DownloadRuntimePhase::pausing;
        DownloadRuntimeWork work;
        const std::weak_ptr<DownloadQueue*> alive = m_self;
        const QUuid generation = it->generation;
        const QString title = device.name;
        work.handle = std::make_shared<Async::TaskHandle<void>>(
            Async::spawn([alive, engine, title, id, generation, token = work.token]() -> QCoro::Task<void> {
                // The coroutine holds the engine itself, so the engine outlasts the request even
                // if the record is removed while the answer is pending.
                const FirmwareDownloadPauseResult result = co_await engine->pause();
                // Back on the main thread: only a queue that still exists takes the answer.
                if (const auto self = alive.lock(); self && !token.isCancelled())
                    (*self)->applyPauseResult(result, title, id, generation, engine.get());
            }));
        it->controlTask = std::move(work);
        return;
    }
    // A pause already under way needs no second request, and verification cannot be interrupted.
    case DownloadRuntimePhase::pausing:
    case DownloadRuntimePhase::verifying: return;
    }
}

void DownloadQueue::applyPauseResult(const FirmwareDownloadPauseResult& result, QString title, QString identifier,
                                     QUuid generation, const FirmwareDownloadExecuting* executor)
{
    using Kind = FirmwareDownloadPauseResult::Kind;
    const auto it = m_runtime.find(identifier);
    // The verifying phase is accepted next to pausing, because the engine's verifying event may
    // arrive before this answer. The worker is still waiting for the file and will complete the
    // download through the record, which is why it is not released.
    if (result.kind == Kind::finished || result.kind == Kind::nonInterruptible) {
        // Too late to stop: the download goes on to its natural end.
        if (it == m_runtime.end() || it->generation != generation
            || (it->phase != DownloadRuntimePhase::pausing && it->phase != DownloadRuntimePhase::verifying)
            || it->executor.get() != executor || !executor)
            return;
        it->phase = DownloadRuntimePhase::verifying;
        it->controlTask.reset();
        writeTask(identifier, [](DeviceDownloadTask& task) {
            task.state = DownloadState::verifying();
            task.progressDetails.reset();
        });
        return;
    }
    // A device that was cancelled, removed or queued again during the request no longer has this
    // pausing record, and the answer is dropped. The release below also compares the generation
    // and the engine.
    if (it == m_runtime.end() || it->phase != DownloadRuntimePhase::pausing)
        return;
    if (!releaseDownloadRuntime(identifier, generation, executor))
        return;
    // A pause counts as resumable only with data that is present and not empty. Otherwise older
    // stored data is dropped too, and the task is paused with a message that says so; resuming it
    // then begins a new transfer.
    const bool hasData = result.kind == Kind::paused && result.resumeData && !result.resumeData->isEmpty();
    if (!hasData) {
        removeResumeData(identifier);
        writeTask(identifier, [](DeviceDownloadTask& task) {
            task.state = DownloadState::paused();
            task.progressDetails.reset();
            task.pausedProgressDetails.reset();
        });
        m_model.appendActivity(ActivityLogKind::warning, identifier, title,
                               L10n::tr(QStringLiteral("download.paused_without_resume")));
    } else {
        QMap<QString, QByteArray> store = m_model.resumeDataStore();
        store.insert(identifier, *result.resumeData);
        m_model.setResumeDataStore(store);
        markDownloadPaused(title, identifier);
    }
    // The slot came free with the release, so waiting downloads start now. The flush comes last
    // and so covers the pause as well as what the pump changed.
    startQueuedDownloads();
    m_model.flushPersistedState();
}

void DownloadQueue::resumeDownload(IPSWDevice device)
{
    const auto task = m_model.downloadTasks().constFind(device.identifier);
    if (task == m_model.downloadTasks().constEnd() || !task->state.is(DownloadState::Kind::paused))
        return;
    // No build is named on purpose: a paused task keeps its own, so the target stays the same and
    // the stored resume data is not thrown away.
    enqueueDownload(device, std::nullopt);
}

void DownloadQueue::removeDownload(QString title, QString identifier, bool persist)
{
    const std::optional<bool> freedSlot = stopUnlessVerifying(identifier);
    if (!freedSlot)
        return;
    // The task disappears entirely, so its id is also taken out of both selections below;
    // otherwise they would go on naming a download that no longer exists.
    m_model.modifyDownloadTasks([&](DownloadTaskMap& tasks) { tasks.remove(identifier); });
    QSet<QString> devices = m_model.selectedDeviceIDs();
    if (devices.remove(identifier))
        m_model.setSelectedDeviceIDs(devices);
    QSet<QString> selected = m_model.selectedManagedDownloadIDs();
    if (selected.remove(identifier))
        m_model.setSelectedManagedDownloadIDs(selected);
    m_model.appendActivity(ActivityLogKind::info, identifier, title,
                           L10n::tr(QStringLiteral("activity.download_removed")));
    if (*freedSlot)
        startQueuedDownloads();
    if (persist)
        m_model.persistStateAtOnce();
    else
        m_model.markPersistedStateDirty();
}

// --- Outside the queue -------------------------------------------------------------------------

void DownloadQueue::sendWebhookNotification(WebhookEvent event, const WebhookMessageContext& context)
{
    m_model.sendWebhookNotification(event, context);
}

std::optional<IPSWFirmware> DownloadQueue::latestSignedFirmware(const QList<IPSWFirmware>& firmwares)
{
    return newestSigned(firmwares, [](const IPSWFirmware&) { return true; });
}

std::optional<IPSWFirmware> DownloadQueue::latestSignedFirmware(const QList<IPSWFirmware>& firmwares,
                                                                const QString& version)
{
    // The version is compared as a whole string, so a request for 17.1 does not accept 17.1.1.
    return newestSigned(firmwares, [&version](const IPSWFirmware& firmware) { return firmware.version == version; });
}

QUuid DownloadQueue::createStartingRuntime(QString id)
{
    DownloadRuntime runtime;
    runtime.generation = QUuid::createUuid();
    runtime.phase = DownloadRuntimePhase::starting;
    m_runtime.insert(id, runtime);
    return runtime.generation;
}

std::shared_ptr<FirmwareDownloadExecuting> DownloadQueue::makeDownloadEngine()
{
    // Swept before the new engine exists, so a partial file that it creates later cannot be caught
    // by this pass. Without a factory the result is null, which transferFirmware() reports as an
    // error.
    sweepLeftovers();
    return m_engineFactory ? m_engineFactory() : nullptr;
}

void DownloadQueue::notifyDownloadComplete(IPSWDevice device, IPSWFirmware firmware)
{
    const QString platform = DeviceClassification::platformName(device.identifier);
    // The setting governs the local notification only; the webhook message further down is passed
    // on either way. A missing notifier is skipped.
    if (m_model.settings().notifyOnDownloadComplete()) {
        if (const auto& notifier = m_model.postDownloadServices().notifier) {
            // One notice per device: a newer one replaces the one still shown.
            notifier->add({QStringLiteral("download-complete-") + device.identifier, device.name,
                           QStringLiteral("%1 %2 (%3)").arg(platform, firmware.version, firmware.buildid), true});
        }
    }
    WebhookMessageContext context;
    context.device = device.name;
    context.os = platform;
    context.version = firmware.version;
    context.build = firmware.buildid;
    sendWebhookNotification(WebhookEvent::downloadComplete, context);
}

void DownloadQueue::schedulePostDownloadProcessing(IPSWDevice device, IPSWFirmware firmware, QUrl fileURL)
{
    PostDownloadPipeline::schedule(m_host, device, firmware, fileURL);
}

// --- Helpers ---------------------------------------------------------------------------------

void DownloadQueue::removeFromPendingQueue(QString id)
{
    QStringList queue = m_model.pendingDownloadQueue();
    // The model is written only when the id was actually there, and repeated entries of it go in
    // one pass.
    if (queue.removeAll(id) > 0)
        m_model.setPendingDownloadQueue(queue);
}

void DownloadQueue::writeTask(QString id, const std::function<void(DeviceDownloadTask&)>& change)
{
    m_model.modifyDownloadTasks([&](DownloadTaskMap& tasks) {
        // An unknown id is ignored and no task is created for it, so a caller may use this for a
        // task that has been removed in the meantime.
        if (const auto it = tasks.find(id); it != tasks.end())
            change(*it);
    });
}

void DownloadQueue::removeResumeData(QString id)
{
    if (!m_model.resumeDataStore().contains(id))
        return;
    QMap<QString, QByteArray> store = m_model.resumeDataStore();
    // The entry leaves the store before its partial file is discarded, so the store does not name
    // a file that is already gone.
    const QByteArray dropped = store.take(id);
    m_model.setResumeDataStore(store);
    // Data dropped for good takes its partial file with it.
    if (m_engines)
        m_engines->discardResumeData(dropped);
}

void DownloadQueue::sweepLeftovers()
{
    if (!m_engines)
        return;
    // With writes off, the state file belongs to another instance (or a newer version) whose
    // resume data this one cannot see: its partial files stay.
    if (m_model.isPersistenceWriteDisabled())
        return;
    // Whatever the store still names is passed along as in use, including the data of paused and
    // interrupted downloads that are to continue later.
    m_engines->discardUnreferencedResumeData(m_model.resumeDataStore().values());
}

bool DownloadQueue::namesSamePartial(const QByteArray& a, const QByteArray& b)
{
    const std::optional<DownloadResumeRecord> first = DownloadResumeRecord::decode(a);
    const std::optional<DownloadResumeRecord> second = DownloadResumeRecord::decode(b);
    // Data that cannot be decoded counts as the same partial, so the caller keeps the file when in
    // doubt. Two readable records naming "a.part" and "b.part" give false, and
    // handleDownloadEvent() then discards the older one.
    return !first || !second || first->partialName == second->partialName;
}

void DownloadQueue::log(ActivityLogKind kind, IPSWDevice device, QString message)
{
    m_model.appendActivity(kind, device.identifier, device.name, message);
}
