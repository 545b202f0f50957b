#pragma once

#include "Downloads/FirmwareDownloadEvent.h"
#include "Downloads/FirmwareDownloadExecuting.h"
#include "Downloads/FirmwareDownloadPauseResult.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Model/ActivityLogEntry.h"
#include "Model/DeviceDownloadTask.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Settings/WebhookEvent.h"
#include "Settings/WebhookMessageContext.h"
#include "Support/Async/CancellationToken.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "Transfers/DownloadRuntime.h"
#include "Transfers/TransfersHost.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class FirmwareDownloadEngines;
class FirmwareDownloadExecuting;
class TransferList;

// The download queue of one application model: admissions, the waiting list, the
// concurrency limit and the runtime record of every download in flight, and the worker
// that carries out one attempt. Task id = the device's identifier: one task, one runtime
// and at most one queue entry per device.
//
// Every piece of asynchronous work captures its download's generation and, after each
// suspension, asks the guards below whether it still owns the download before it changes
// anything; work that no longer owns it ends without touching the task, the queue, the
// resume data or the log. What it reads and changes of the application model goes through
// its host. Main thread; owned by the model, which it must not outlive.
//
// Devices, builds, titles and identifiers come in by value: callers hand over what they
// read from the tasks or from a list drawn from them (a card, a row), and every write here
// publishes a change that may rebuild that storage before the operation is done.
class DownloadQueue final : public DownloadFamilyOperations
{
public:
    // One new engine per attempt; engines are compared by pointer.
    using EngineFactory = std::function<std::shared_ptr<FirmwareDownloadExecuting>()>;
    // Waits the given number of seconds (negative: none); ends with a cancellation error
    // when the token is cancelled.
    using RetrySleeper = std::function<QCoro::Task<void>(double seconds, Async::CancellationToken token)>;
    // True when the library folders may be used.
    using AccessProvider = std::function<bool()>;
    using FirmwareDidDownload = std::function<void(const IPSWDevice&, const IPSWFirmware&, const QUrl&)>;

    static constexpr int maxDownloadRetryCount = 2;
    static constexpr int maxDownloadAttempts = maxDownloadRetryCount + 1;

    // Engines come from `engineFactory`, else from `engines`; `engines` (may be null) also
    // drops the partial file of resume data that is dropped, and sweeps the leftovers.
    // The post-download work holds `host` weakly and ends once it is gone.
    DownloadQueue(const std::shared_ptr<TransfersHost>& host, EngineFactory engineFactory, RetrySleeper retrySleeper,
                  AccessProvider accessProvider, std::shared_ptr<FirmwareDownloadEngines> engines = nullptr);
    ~DownloadQueue() override;

    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    // --- Admission and the pump ---------------------------------------------------------
    // Admits one download (a restart when the device already has one); none: the worker
    // picks the newest signed build. A download starting, running or pausing for the same
    // build (or with no build named) is left alone; one that is verifying too.
    void enqueueDownload(IPSWDevice device, std::optional<IPSWFirmware> firmware) override;
    // Starts waiting downloads, oldest first, while fewer than `limit` hold a slot.
    void startQueuedDownloads(int limit) override;
    // The same with the settings' limit.
    void startQueuedDownloads();
    // The downloads holding a slot: every runtime not merely queued.
    int activeDownloadCount() const;

    // --- Runtime records and guards -----------------------------------------------------
    const QMap<QString, DownloadRuntime>& downloadRuntime() const { return m_runtime; }
    // Starts the worker of one attempt when the runtime has this generation and is queued
    // or waiting to retry; the worker runs on the next turn.
    void launchDownloadWorker(IPSWDevice device, QUuid generation, int attempt);
    // Stops a download: cancels its engine operation and its work, drops it from the
    // queue and returns the removed record. Nothing while it verifies; an engine that
    // refuses to cancel turns the download to verifying and nothing is removed.
    std::optional<DownloadRuntime> detachDownloadRuntime(QString id);
    // The first steps of a cancel or a remove: detaches the runtime and drops the resume
    // data (and its partial file). None, with nothing changed, while the download is being
    // verified; otherwise whether a slot came free (the runtime was past the queue).
    std::optional<bool> stopUnlessVerifying(QString identifier);
    // The end of an attempt by its owner: removes the record when the generation matches
    // and, when an engine is given, it is the registered one.
    std::optional<DownloadRuntime> releaseDownloadRuntime(QString id, QUuid generation,
                                                          const FirmwareDownloadExecuting* executor = nullptr);
    // Registers the engine of a starting attempt; null when the attempt no longer owns it.
    std::shared_ptr<FirmwareDownloadExecuting> markDownloadRunning(QString id, QUuid generation,
                                                                   std::shared_ptr<FirmwareDownloadExecuting> executor);
    bool isCurrentDownloadGeneration(const QUuid& generation, const QString& id) const;
    bool ownsDownloadRuntime(const QString& id, const QUuid& generation,
                             const FirmwareDownloadExecuting* executor) const;
    bool isDownloadVerifying(const QString& id) const;

    // --- The worker ---------------------------------------------------------------------
    // One attempt from the choice of the build to exactly one outcome; throws nothing.
    QCoro::Task<void> runDownloadWorker(IPSWDevice device, QUuid generation, int attempt,
                                        Async::CancellationToken token);
    // The engine's events (main thread); dropped unless the engine still owns the download.
    void handleDownloadEvent(const FirmwareDownloadEvent& event, QString id, QUuid generation,
                             const FirmwareDownloadExecuting* executor);

    // --- Task writers -------------------------------------------------------------------
    // Marks a download failed with `message`; creates the task when there is none and a
    // device is given. Logs nothing.
    void recordDownloadFailure(QString id, std::optional<IPSWDevice> device, QString message);
    // Puts the task into paused, keeping its last progress for display, and logs it.
    void markDownloadPaused(QString title, QString identifier);
    // Stops the download (never one being verified), forgets its resume data and leaves the
    // task idle; `persist` saves at once.
    void cancelDownload(QString title, QString identifier, bool persist) override;

    // --- Retry, pause, resume, remove ------------------------------------------------------
    // Hands a failed attempt over to the attempt numbered `attempt`, which starts after the
    // retry delay; the download keeps its slot meanwhile. Ignored unless the runtime has this
    // generation and is neither pausing nor verifying.
    void scheduleDownloadRetry(IPSWDevice device, std::optional<IPSWFirmware> firmware, QUuid generation, int attempt,
                               const std::exception_ptr& error);
    // Pauses at once what has not started transferring; asks a running engine for resume
    // data; ignores a download that is pausing or verifying.
    void pauseDownload(IPSWDevice device);
    // The engine's answer to a pause, back on the main thread.
    void applyPauseResult(const FirmwareDownloadPauseResult& result, QString title, QString identifier,
                          QUuid generation, const FirmwareDownloadExecuting* executor);
    // Admits a paused download again, with its build and its resume data.
    void resumeDownload(IPSWDevice device);
    // Stops the download (never one being verified) and takes its task off the list.
    void removeDownload(QString title, QString identifier, bool persist);

    // The transfer list's counts, orders and bulk actions.
    TransferList& transfers() const { return *m_transfers; }

    // --- Outside the queue --------------------------------------------------------------
    int batchSuccessCount() const { return m_batchSuccessCount; }
    // Downloads a download plan queued, by task id, with the plan's id.
    QMap<QString, QString>& planQueuedDevices() { return m_planQueuedDevices; }
    FirmwareDidDownload firmwareDidDownload;
    // A failure's, a completion's or a finished batch's webhook, through the model's gate.
    void sendWebhookNotification(WebhookEvent event, const WebhookMessageContext& context);
    // The newest build of `firmwares` Apple still signs; of equal builds the first listed.
    static std::optional<IPSWFirmware> latestSignedFirmware(const QList<IPSWFirmware>& firmwares);
    // The same among the builds whose version is exactly `version`.
    static std::optional<IPSWFirmware> latestSignedFirmware(const QList<IPSWFirmware>& firmwares,
                                                            const QString& version);
    // The completion's local notification and webhook (downloadComplete, through the
    // model's gate); the post-download processing.
    void notifyDownloadComplete(IPSWDevice device, IPSWFirmware firmware);
    void schedulePostDownloadProcessing(IPSWDevice device, IPSWFirmware firmware, QUrl fileURL);

    // --- A download run outside the queue (the unattended run's) --------------------------
    // Such a download takes a free slot itself, stores a runtime in phase starting with a
    // fresh generation (returned) and from then on ends like a worker's attempt, through the
    // outcomes below; each does nothing when the generation is no longer the id's.
    QUuid createStartingRuntime(QString id);
    // An attempt's one plan, over the model's firmware folders; none when the build cannot be
    // planned (the engine then plans for itself and reports the plan's own error).
    std::optional<FirmwareDownloadPlan> planDownload(const IPSWFirmware& firmware) const;
    // One run of `engine`: with `plan` the engine makes no plan of its own (and takes
    // `noVerifiedFile` as the answer of the look for a file already in place); without one
    // (a build that cannot be planned) it plans and reports the error itself.
    static QCoro::Task<QUrl> runEngine(std::shared_ptr<FirmwareDownloadExecuting> engine,
                                       std::optional<FirmwareDownloadPlan> plan, bool noVerifiedFile,
                                       IPSWFirmware firmware, std::optional<QByteArray> resumeData,
                                       FirmwareDownloadExecuting::EventHandler handler, Async::CancellationToken token);
    // Whether the library may be written to now.
    bool hasDownloadAccess() const { return !m_accessProvider || m_accessProvider(); }
    // A new engine; the leftovers are swept first (sweepLeftovers()).
    std::shared_ptr<FirmwareDownloadExecuting> makeDownloadEngine();
    // Removes our partial and staging files that no kept resume data or resume record names
    // and that no running operation may be writing: before every download, at the start of
    // an unattended run and at the end of the first catalogue load (never while the model is
    // made: another instance may own them).
    // Nothing while the state file's writes are off (another instance owns its resume data).
    void sweepLeftovers();
    // Success: the runtime goes, the task is completed, the log, the batch count, the plan
    // attribution, the notice and webhook, the superseded builds, the post-download work and
    // firmwareDidDownload; then the queue epilogue. False when the engine no longer owns
    // the download (nothing was done).
    bool completeDownload(IPSWDevice device, IPSWFirmware firmware, QUuid generation,
                          std::shared_ptr<FirmwareDownloadExecuting> executor, QUrl file);
    // Failure: the runtime and (unless `keepResumeData`: an interrupted transfer that a later
    // retry continues) the resume data go, the task fails with `message`, an entry of `kind`,
    // the downloadFailed webhook; then the queue epilogue.
    void finishWithFailure(IPSWDevice device, QUuid generation, QString message, ActivityLogKind kind,
                           bool keepResumeData = false);
    // Whether two pieces of resume data continue the same partial file (data that does not
    // decode is taken as the same: nothing is removed on its account).
    static bool namesSamePartial(const QByteArray& a, const QByteArray& b);
    // Cancelled by its own caller, whom no canceller cleans up after: the runtime and the
    // resume data go and the task fails with "activity.download_cancelled" (no entry, no
    // webhook); then the queue epilogue, so the slot serves the queue again.
    void finishCancelledDownload(IPSWDevice device, QUuid generation);

private:
    enum class WorkerEnd { silent, handled };

    void removeFromPendingQueue(QString id);
    void writeTask(QString id, const std::function<void(DeviceDownloadTask&)>& change);
    void removeResumeData(QString id);
    void log(ActivityLogKind kind, IPSWDevice device, QString message);

    void finishAlreadyPresent(IPSWDevice device, IPSWFirmware firmware, QUuid generation, int attempt, QUrl file);
    void finishStoppedWhileVerifying(IPSWDevice device, QUuid generation);
    // The queue epilogue of every end of a download: the freed slot serves the waiting list;
    // once nothing holds a slot, waits or is paused, the batch count is taken, and a batch of
    // more than one completion is announced (allComplete).
    void checkBatchCompletion();
    // The worker's steps, in order. Each answers none (or false) when it has ended the
    // attempt or the attempt no longer owns the download.
    static bool attemptOwnsDownload(const std::weak_ptr<DownloadQueue*>& alive, const QString& id,
                                    const QUuid& generation, const Async::CancellationToken& token);
    void announceAttempt(IPSWDevice device, int attempt);
    QCoro::Task<std::optional<IPSWFirmware>> chooseFirmware(IPSWDevice device, QUuid generation,
                                                            Async::CancellationToken token);
    // Ends the attempt when a verified copy is in place; otherwise whether the check found
    // no verified copy for sure (the engine then does not look again).
    QCoro::Task<std::optional<bool>> lookForExistingFile(IPSWDevice device, IPSWFirmware firmware,
                                                         std::optional<FirmwareDownloadPlan> plan, QUuid generation,
                                                         int attempt, Async::CancellationToken token);
    // The storage preflight and the cleanup before a fresh transfer; false when refused.
    QCoro::Task<bool> prepareDestination(IPSWDevice device, IPSWFirmware firmware,
                                         std::optional<FirmwareDownloadPlan> plan, QUuid generation,
                                         Async::CancellationToken token);
    QCoro::Task<void> transferFirmware(IPSWDevice device, IPSWFirmware firmware,
                                       std::optional<FirmwareDownloadPlan> plan, bool noVerifiedFile, QUuid generation,
                                       int attempt, Async::CancellationToken token);
    // The transfer's first answer: logs whether the interrupted file is continued or, when
    // resume data was given, started over from its first byte.
    void announceTransferStart(IPSWDevice device, QUuid generation, const FirmwareDownloadExecuting* executor,
                               qint64 offset, bool resuming);
    // A failed attempt: a retry when the error allows one (a digest mismatch once, from the
    // first byte), otherwise the failure.
    void handleWorkerFailure(IPSWDevice device, std::optional<IPSWFirmware> chosen, QUuid generation, int attempt,
                             const std::exception_ptr& failure);
    QCoro::Task<void> waitAndRetry(IPSWDevice device, QUuid generation, int attempt, double delay,
                                   Async::CancellationToken token);

    // The application model, seen through its host.
    TransfersHost& m_model;
    std::weak_ptr<TransfersHost> m_host;
    EngineFactory m_engineFactory;
    RetrySleeper m_retrySleeper;
    AccessProvider m_accessProvider;
    std::shared_ptr<FirmwareDownloadEngines> m_engines;
    std::unique_ptr<TransferList> m_transfers;

    QMap<QString, DownloadRuntime> m_runtime;
    int m_batchSuccessCount = 0;
    QMap<QString, QString> m_planQueuedDevices;
    // Empty once this object is being destroyed; workers look here after every suspension.
    std::shared_ptr<DownloadQueue*> m_self;
};
