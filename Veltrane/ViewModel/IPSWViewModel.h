#pragma once

#include "CatalogLoading/CatalogLoadServices.h"
#include "Catalogue/CatalogPreloader.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Library/LocalFirmwareCheck.h"
#include "LibraryCleanup/LibraryCleanup.h"
#include "Model/ActivityLogEntry.h"
#include "Model/IPSWFirmware.h"
#include "Model/PersistedAppState.h"
#include "Settings/WebhookEvent.h"
#include "Settings/WebhookMessageContext.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Debounce.h"
#include "Support/Async/Scheduler.h"
#include "Support/Async/SerialQueue.h"
#include "Support/Async/Throttle.h"
#include "Transfers/InstallTaskHandle.h"
#include "Transfers/PostDownloadServices.h"
#include "ViewModel/LibraryOutputServices.h"
#include "ViewModel/Published.h"
#include "ViewModel/PublishedProperty.h"
#include "ViewModel/Subscription.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppSettings;
class ApplicationLifecycle;
class CatalogLoader;
class CatalogPresenter;
class DestinationCheckProbing;
class DownloadFolderOpener;
class CataloguePresentationOperations;
class DownloadFamilyOperations;
class DownloadQueue;
class FirmwareFileVerifying;
class FirmwareDownloadEngines;
class FirmwareDownloadExecuting;
class IPSWAPIService;
class InstallController;
class LibraryOutputs;
class LocalLibraryOperations;
class ModelPlanEngineHost;
class ModelTransfersHost;
class ModelUnattendedRunHost;
class PersistedStateQuarantining;
class PersistedStateStoring;
class PlanEngine;
class CommittedFirmwareFiles;
class PlanFamilyOperations;
class PostDownloadCoordinator;
class ProblemReporting;
class TransferSummary;
class UnattendedRun;
class WebhookGate;

// The one application model: the state every window, the status item and the unattended
// run read, the activity log, and the saving of the state that survives a relaunch.
// Main thread only; the composition root makes exactly one and keeps it until the end.
//
// Published values (PublishedProperty.h lists them) each have a reader, a setter and a
// stream (`namePublisher()`) that delivers the current value to a new subscriber and then
// every new value. Every assignment sends objectWillChange() first and
// publishedValueChanged() once the value is stored and its change handling has run.
//
// Construction restores the saved state, announces the secret migration, subscribes the
// model to its own values, the settings and the application's lifecycle, and starts the
// library folder watchers. From then on changes of the saved values are written in the
// background at most once per two seconds on the persistence queue; operations that must
// be on disk save synchronously on that queue, after every background write submitted
// before them; quitting flushes. Nothing is saved by the destructor.
class IPSWViewModel : public QObject
{
    Q_OBJECT

public:
    // One new engine per attempt; engines are compared by pointer.
    using DownloaderFactory = std::function<std::shared_ptr<FirmwareDownloadExecuting>()>;
    // Waits the given number of seconds; cancelling the token ends it with an error.
    using RetrySleeper = std::function<QCoro::Task<void>(double seconds, Async::CancellationToken token)>;
    using DownloadAccessProvider = std::function<bool()>;
    // Callable from any thread.
    using BetaFirmwareLoader = std::function<QCoro::Task<QList<IPSWFirmware>>(QString identifier)>;

    struct Dependencies
    {
        std::shared_ptr<IPSWAPIService> apiClient;
        // Called once for every download that starts; none: `downloadEngines` makes them.
        DownloaderFactory downloaderFactory;
        // The engines, and the partial files behind resume data; none: no partial files are
        // touched. Without `downloads`, one of the factory and the engines is required.
        std::shared_ptr<FirmwareDownloadEngines> downloadEngines;
        RetrySleeper retrySleeper;
        // True when the library folders may be read.
        DownloadAccessProvider downloadAccessProvider;
        // The state file store, required. It must be given together with `stateQuarantine`
        // when it keeps files.
        std::shared_ptr<PersistedStateStoring> stateStore;
        std::optional<QString> catalogCachePath;
        CatalogPreloader::Policy catalogPreloadPolicy;
        BetaFirmwareLoader betaFirmwareLoader;
        bool runsDownloadPlans = true;
        std::optional<QString> companionIndexPath;

        // The timers of the subscriptions (save throttle, badge and index debounces) and of
        // the delayed revalidation; none: the live timer scheduler.
        std::shared_ptr<Async::Scheduler> scheduler;
        // Activation and quit of the application; none: the model follows neither.
        ApplicationLifecycle* lifecycle = nullptr;
        // The families this core hands work to; none: that work is skipped, except the
        // downloads, whose queue is then a DownloadQueue over this model.
        std::shared_ptr<DownloadFamilyOperations> downloads;
        std::shared_ptr<PlanFamilyOperations> plans;
        std::shared_ptr<CataloguePresentationOperations> presentation;
        // Sets the state files aside when they could not be read; none with a given store:
        // nothing is set aside (a store without files).
        std::shared_ptr<PersistedStateQuarantining> stateQuarantine;
        // Where problems of the model's own are reported; none: they are dropped.
        std::shared_ptr<ProblemReporting> problems;
        // Shows the download folder; none: openDownloadFolder() does nothing.
        std::shared_ptr<DownloadFolderOpener> downloadFolder;
        // The services of the library-derived outputs (LibraryOutputs), which also serve
        // as the presentation outputs when `presentation` is none.
        LibraryOutputServices libraryOutputs;

        // The library upkeep (folder monitor, rescans, revalidation, local checks); none:
        // LocalLibraryMaintenance over this model with the three values below.
        std::shared_ptr<LocalLibraryOperations> library;
        // Where the managed firmware folders are; none: the settings' custom folder, the
        // access answer of `downloadAccessProvider` (none: no access) and the home folder.
        std::optional<FirmwareFolderEnvironment> firmwareFolders;
        // The clock the library's delays sleep on; none: the continuous clock.
        std::shared_ptr<Async::Clock> clock;
        // Hashes the files of the local checks; required without `library`.
        std::shared_ptr<const FirmwareFileVerifying> firmwareVerifier;
        // The files the download engines committed with a proven digest, which the local
        // checks take without hashing them again; none: every file is hashed.
        std::shared_ptr<CommittedFirmwareFiles> committedFiles;
        // The storage preflight's destination report; none: FirmwareDestinationReport's
        // evaluation with `destinationProbing`.
        LibraryCleanup::DestinationReporter destinationReporter;
        // Which library files a new build supersedes; none: SupersededFirmware's rule.
        LibraryCleanup::SupersededScan supersededScan;
        // Where transfers write their partial files; empty: TransferFolder::defaultPath().
        QString transferFolder;
        // Runs in a permanent delete just before the unlink (tests swap the file there).
        FirmwareRemover::BeforeRemoval beforeFirmwareRemoval;
        // The rest of what the catalogue loads use (gate, stall reports, AppleDB records,
        // wall clock, machine); they time themselves on `clock`.
        CatalogLoadServices catalogLoading;
        // The download-complete notice, the post-download steps and the device installer.
        PostDownloadServices postDownload;
        // The application's ordinary quit path (which saves), asked for at the end of an
        // unattended run started with --auto-launch; none: nothing happens.
        std::function<void()> requestTermination;
        // The write test of the destination checks (the unattended run's check of the custom
        // download folder, the storage preflight), required.
        std::shared_ptr<const DestinationCheckProbing> destinationProbing;
    };

    // Codes of a download's state in transferStateSignature().
    enum class TransferStateCode {
        idle = 0,
        queued = 1,
        downloading = 2,
        paused = 3,
        verifying = 4,
        completed = 5,
        failed = 6
    };

    static constexpr qsizetype activityLogLimit = PersistedAppState::activityLogLimit;
    static constexpr qsizetype recentActivityLimit = 30;
    static constexpr int maxDownloadRetryCount = 2;
    static constexpr int appleDBInspectorCacheLimit = 24;
    static constexpr std::chrono::milliseconds persistenceThrottleInterval{2000};
    static constexpr std::chrono::milliseconds presentationDebounceInterval{300};
    static constexpr std::chrono::milliseconds companionIndexDebounceInterval{1000};
    static constexpr std::chrono::milliseconds libraryRescanDelay{350};
    static constexpr const char* persistenceQueueLabel = "com.brenhold.veltrane.persistence";

    IPSWViewModel(AppSettings& settings, Dependencies dependencies, QObject* parent = nullptr);
    ~IPSWViewModel() override;

    IPSWViewModel(const IPSWViewModel&) = delete;
    IPSWViewModel& operator=(const IPSWViewModel&) = delete;

    // --- Published values -------------------------------------------------------------
#define VELTRANE_PUBLISHED_ACCESSORS(Type, name, Name, initial)                                                        \
    const Type& name() const { return m_##name.value(); }                                                              \
    void set##Name(Type value) { m_##name.set(std::move(value)); }                                                     \
    Published<Type>& name##Publisher() { return m_##name; }                                                            \
    template<typename F>                                                                                               \
    void modify##Name(F&& change)                                                                                      \
    {                                                                                                                  \
        m_##name.modify(std::forward<F>(change));                                                                      \
    }
    VELTRANE_PUBLISHED_PROPERTIES(VELTRANE_PUBLISHED_ACCESSORS)
#undef VELTRANE_PUBLISHED_ACCESSORS

    // Assignment through a key path (a publisher accessor): the same change handling as
    // the setter, e.g. model.assign(&IPSWViewModel::searchTextPublisher, text).
    template<typename T>
    void assign(Published<T>& (IPSWViewModel::*keyPath)(), T value)
    {
        (this->*keyPath)().set(std::move(value));
    }

    // Beta builds of the device; none while the beta setting is off.
    QList<IPSWFirmware> betaFirmwares(const QString& identifier) const;
    // Identifiers of filteredDevices(), replaced with every assignment of it.
    const QSet<QString>& visibleDeviceIdentifiers() const { return m_visibleDeviceIdentifiers; }

    // --- Activity log -------------------------------------------------------------------
    // The one way to report a user-visible event: newest first, at most activityLogLimit
    // entries. Title and message are stored as given.
    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message);
    void refreshActivityCounts();
    int activityCount(ActivityLogKind kind) const;
    // The newest recentActivityLimit entries.
    QList<ActivityLogEntry> recentActivity() const;

    // --- Saved state outside the published values ----------------------------------------
    const QStringList& pendingDownloadQueue() const { return m_pendingDownloadQueue; }
    // Marks the state for saving when the list differs (the order counts).
    void setPendingDownloadQueue(QStringList queue);
    const QMap<QString, QByteArray>& resumeDataStore() const { return m_resumeDataStore; }
    void setResumeDataStore(QMap<QString, QByteArray> store);
    const QStringList& restoredDownloadReplayOrder() const { return m_restoredDownloadReplayOrder; }

    // --- Persistence ----------------------------------------------------------------------
    bool isRestoringPersistedState() const { return m_isRestoringPersistedState; }
    bool isPersistedStateDirty() const { return m_isPersistedStateDirty; }
    bool isBatchingPersistence() const { return m_isBatchingPersistence; }
    bool isPersistenceWriteDisabled() const { return m_isPersistenceWriteDisabled; }
    bool hasResumedPersistedDownloads() const { return m_hasResumedPersistedDownloads; }

    // Sets the saved values from `state`; nothing it sets counts as a change. The restored
    // queue becomes the replay order at once, so a queue pump that empties the pending
    // queue before the first catalogue load loses none of it.
    void applyPersistedState(const PersistedAppState& state);
    // Records a change of a saved value and asks for a throttled save.
    void markPersistedStateDirty();
    PersistedAppState makePersistedState() const;
    // The queue to save: the replay order, then the pending queue; each id once, and only
    // ids whose task is queued.
    static QStringList persistableDownloadQueue(const QStringList& replayOrder, const QStringList& pendingQueue,
                                                const DownloadTaskMap& tasks);
    // The throttled save: takes the snapshot and hands it to the persistence queue.
    void persistStateInBackground();
    // Writes the current state and returns once it is written or has failed. Callers call
    // it only while writes are enabled.
    void persistStateNow();
    // For operations that must be on disk before they return: nothing while writes are
    // off, only marks the state while a batch runs, otherwise persistStateNow().
    void persistStateAtOnce();
    // Runs `operations` as one batch: their saves are put off, and the outermost batch
    // saves once at its end.
    void runPersistenceBatch(const std::function<void()>& operations);
    // Makes sure the state is on disk (or puts the save off to the end of the running batch).
    void flushPersistedState();
    // The same as flushPersistedState(); run when the application is about to quit.
    void applicationWillTerminate();
    // Blocks until every background write submitted so far has finished.
    void waitForBackgroundWrites();

    // At the end of every catalogue load; acts once per process: queues again, in their
    // order, the restored downloads still queued (the replay order united with the pending
    // queue), each with an "activity.download_restored" entry; sweeps the leftover partial
    // and staging files first.
    void replayRestoredDownloads();
    // Revalidates the finished downloads after `delay`; replaces a waiting revalidation
    // or a library refresh in flight.
    void scheduleCompletedDownloadRevalidation(std::chrono::milliseconds delay);

    // --- Library upkeep -------------------------------------------------------------------------
    const FirmwareFolderEnvironment& firmwareFolders() const { return m_firmwareFolders; }
    // The managed firmware folder of each device category that can be had, in category order.
    QList<QUrl> allManagedFirmwareDirectories() const;
    // The one way to ask for a rescan: nothing while a catalogue load runs (its end rescans
    // itself), otherwise refreshLocalLibrary(libraryRescanDelay).
    void requestLibraryRefresh();
    // Rescans after `delay`, then revalidates every task with digests; replaces the refresh
    // or delayed revalidation in flight.
    void refreshLocalLibrary(std::chrono::milliseconds delay);
    // The folder monitor's handler (main thread): requestLibraryRefresh().
    void libraryDirectoryDidChange();
    // Whether `file` is a complete copy of `firmware` (LocalFirmwareChecker::checkLocalFirmware).
    QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                       Async::CancellationToken token = {});
    QCoro::Task<void> revalidateCompletedDownloads(bool force, Async::CancellationToken token = {});
    int localFirmwareScanGeneration() const;
    bool hasScannedLibrary() const;
    LocalLibraryOperations& library() const { return *m_library; }

    // --- Deleting library files, superseded builds, storage preflight (LibraryCleanup) ------
    LibraryCleanup& libraryCleanup() const { return *m_libraryCleanup; }
    void deleteLocalFirmware(LocalFirmwareRecord record) { m_libraryCleanup->deleteLocalFirmware(record); }
    static FirmwareRemovalOutcome removeFirmwareFiles(const QList<LocalFirmwareRecord>& records, bool permanently,
                                                      const QList<QUrl>& managedDirectories)
    {
        return FirmwareRemover::removeFirmwareFiles(records, permanently, managedDirectories);
    }
    QList<LocalFirmwareRecord> supersededFirmwareCandidates(const QString& deviceIdentifier,
                                                            const IPSWFirmware& firmware,
                                                            const std::optional<QString>& excludingPath) const
    {
        return m_libraryCleanup->supersededFirmwareCandidates(deviceIdentifier, firmware, excludingPath);
    }
    void removeSupersededFirmware(QString deviceIdentifier, IPSWFirmware firmware, QUrl fileURL)
    {
        m_libraryCleanup->removeSupersededFirmware(deviceIdentifier, firmware, fileURL);
    }
    DownloadDestinationCheck checkDownloadDestination(const IPSWDevice& device, const IPSWFirmware& firmware)
    {
        return m_libraryCleanup->checkDownloadDestination(device, firmware);
    }
    QCoro::Task<void> removeSupersededFirmware(QString taskId, IPSWFirmware firmware,
                                               DownloadDestinationCheck preflight)
    {
        return m_libraryCleanup->removeSupersededFirmware(std::move(taskId), std::move(firmware), preflight);
    }

    // --- Reactions of the subscriptions -----------------------------------------------------
    void customDownloadFolderDidChange();
    void applicationDidBecomeActive();
    void updateTransferStateSignature(const DownloadTaskMap& tasks);
    const QMap<QString, int>& transferStateSignature() const { return m_transferStateSignature; }
    static int transferStateCode(const DownloadState& state);

    // --- Work handed to the other families ----------------------------------------------------
    void refreshFilteredDevices();
    void scheduleCoalescedRefresh();
    void schedulePlanRefresh();
    // The plan engine (tables, lookups, cleanup); null when another plan family was given.
    PlanEngine* planEngine() const { return m_planEngine.get(); }
    // The one gate of every download and plan event to the webhook channels (WebhookGate),
    // through `libraryOutputs.webhooks`; returns at once.
    void sendWebhookNotification(WebhookEvent event, const WebhookMessageContext& context);

    // --- Catalogue list, selection and transfers ----------------------------------------------
    // The list the catalogue shows, its chips, counts, selection and row states.
    CatalogPresenter& catalog() { return *m_catalog; }
    const CatalogPresenter& catalog() const { return *m_catalog; }
    // The versions of each device's library files, in library order (set by the library
    // change step). Not published: the refilter it schedules reads it.
    const QHash<QString, QStringList>& localVersionsByIdentifier() const { return m_localVersionsByIdentifier; }
    void setLocalVersionsByIdentifier(QHash<QString, QStringList> versions);
    // Sets no family without the refilter the setter runs (the reset of the filters).
    void clearActiveDeviceTypeFilterWithoutRefilter();
    // The counts, progress and status lines of the current download tasks.
    TransferSummary transferSummary() const;
    // The state of the device's task; idle without one.
    DownloadState downloadState(const IPSWDevice& device) const;
    // Cancels every downloading, queued or paused download (never one being verified),
    // empties the transfer selection and saves once.
    void cancelAllTransfers();
    // Shows the folder downloads go to (or the missing access's settings); logs an error
    // entry when the folder cannot be obtained.
    void openDownloadFolder();
    // --- Catalogue loading: loads, progress and stall reports, betas, inspector details ------
    CatalogLoader& catalogLoader() const { return *m_catalogLoader; }
    // Starts a catalogue load, or joins the one running; returns when that load has ended.
    QCoro::Task<void> loadCatalog();
    bool isAwaitingCatalog() const;
    int distinctModelCount() const;
    // The catalogue load's rescan (LocalLibraryOperations::rescanLocalLibrary).
    QCoro::Task<void> rescanLocalLibrary(bool revalidating);
    void requestAppleDBBuild(const IPSWFirmware& firmware);
    // --- Library outputs: local versions, update check, unsigned files, badge, widget, index ---
    LibraryOutputs& libraryOutputs() const { return *m_libraryOutputs; }
    // After the library rescan of every catalogue load that was not cancelled or superseded.
    QCoro::Task<void> checkFirmwareUpdates(bool verifyDigests);
    void downloadAllUpdates();
    // The library's Mac firmware to offer for a model the companion application asks about.
    std::optional<LocalFirmwareRecord> newestLocalFirmware(const QString& identifier) const;
    // The version and build in a restore file's name (RestoreFileName).
    static std::optional<QString> firmwareVersion(const QString& fileName);
    static std::optional<QString> buildID(const QString& fileName);
    // A veltrane://firmware link of the companion application: with a valid request, stores it
    // in companionRequest (replacing any earlier one), resets the catalogue filters and
    // searches for its identifier, and returns true; a refused link changes nothing.
    bool openCompanionRequest(const QUrl& url);
    // Clears companionRequest, and the search text while it still is that identifier.
    void dismissCompanionRequest();

    // --- Device installs (InstallController) ----------------------------------------------------
    InstallController& installs() const { return *m_installs; }
    // Set at start-up for a run started by the launch agent, and by a handed-over run for its
    // duration; a change emits runningUnattendedChanged().
    bool isRunningUnattended() const { return m_isRunningUnattended; }
    void setRunningUnattended(bool unattended);
    void queueInstallRequest(const PendingInstallRequest& request);
    void presentNextQueuedInstall();
    // The device hub's and the confirmation dialog's way to restore a device.
    InstallTaskHandle startInstall(const PendingInstallRequest& request);
    void cancelInstall();
    void dismissInstallProgress();

    AppSettings& settings() const { return m_settings; }
    bool runsDownloadPlans() const { return m_dependencies.runsDownloadPlans; }
    const std::shared_ptr<PersistedStateStoring>& stateStore() const { return m_stateStore; }
    PostDownloadCoordinator& postDownloads() const { return *m_postDownloads; }
    const Dependencies& dependencies() const { return m_dependencies; }
    // The download queue; null when another download family was given.
    DownloadQueue* downloadQueue() const { return m_downloadQueue.get(); }

    // --- Unattended runs (UnattendedRun) ------------------------------------------------------
    UnattendedRun& unattendedRun() const { return *m_unattendedRun; }
    // One unattended run; with true it ends by asking for termination (requestTermination).
    QCoro::Task<void> runScheduledCheck(bool terminatesWhenFinished);
    // A scheduled run handed to this open instance; ignored while one runs.
    QCoro::Task<void> handleScheduledRunRequest();
    bool isRunningHandedOverUpdate() const;

Q_SIGNALS:
    // Before any published value changes.
    void objectWillChange();
    // After `property` was assigned and its change handling ran.
    void publishedValueChanged(PublishedProperty property);
    void runningUnattendedChanged(bool unattended);

private:
    void installChangeHandlers();
    void applySavedSort();
    void restorePersistedState();
    void announceSecretMigration();
    void subscribe();
    template<typename Getter, typename Signal, typename Sink>
    Subscription subscribeSetting(Getter getter, Signal signal, bool deliverCurrent, Sink sink);

    // The work of one save on the persistence queue: first, once, the unreadable files are
    // set aside; then the snapshot is saved. Throws what failed.
    std::function<void()> makeWriteJob(PersistedAppState snapshot) const;
    void writePersistedStateInBackground(PersistedAppState snapshot);
    void reportPersistFailure(const QString& description);

    AppSettings& m_settings;
    Dependencies m_dependencies;
    std::shared_ptr<Async::Scheduler> m_scheduler;
    std::shared_ptr<PersistedStateStoring> m_stateStore;
    std::unique_ptr<PostDownloadCoordinator> m_postDownloads;
    std::unique_ptr<CatalogPresenter> m_catalog;
    QHash<QString, QStringList> m_localVersionsByIdentifier;
    bool m_isClearingTypeFilter = false;
    std::shared_ptr<LibraryOutputs> m_libraryOutputs;
    // Made before the change handlers, which tell it of progress; released first.
    std::unique_ptr<CatalogLoader> m_catalogLoader;

#define VELTRANE_PUBLISHED_STORAGE(Type, name, Name, initial) Published<Type> m_##name{initial};
    VELTRANE_PUBLISHED_PROPERTIES(VELTRANE_PUBLISHED_STORAGE)
#undef VELTRANE_PUBLISHED_STORAGE

    QSet<QString> m_visibleDeviceIdentifiers;
    QMap<QString, int> m_transferStateSignature;
    QStringList m_pendingDownloadQueue;
    QMap<QString, QByteArray> m_resumeDataStore;
    QStringList m_restoredDownloadReplayOrder;

    bool m_isRestoringPersistedState = false;
    bool m_isRestoringSort = false;
    bool m_isPersistedStateDirty = false;
    bool m_isBatchingPersistence = false;
    bool m_isPersistenceWriteDisabled = false;
    bool m_hasResumedPersistedDownloads = false;

    // Whether the files still wait to be set aside. Shared with the write jobs and touched
    // only on the persistence queue, whose jobs run one at a time: a job that sets them
    // aside clears it before the next job can look, so the state file this process writes
    // is never itself set aside.
    struct QuarantineState
    {
        bool pending = false;
    };
    std::shared_ptr<QuarantineState> m_quarantine = std::make_shared<QuarantineState>();

    FirmwareFolderEnvironment m_firmwareFolders;
    // Made last in the constructor, released first in the destructor.
    std::shared_ptr<LocalLibraryOperations> m_library;
    class CleanupHost;
    std::unique_ptr<CleanupHost> m_cleanupHost;
    std::unique_ptr<LibraryCleanup> m_libraryCleanup;
    // What the queue, the post-download work and the installs see of this model; made before
    // them and released after them (the post-download work holds it weakly).
    std::shared_ptr<ModelTransfersHost> m_transfersHost;
    std::unique_ptr<InstallController> m_installs;
    bool m_isRunningUnattended = false;
    std::shared_ptr<DownloadQueue> m_downloadQueue;
    std::unique_ptr<ModelPlanEngineHost> m_planEngineHost;
    std::shared_ptr<PlanEngine> m_planEngine;
    std::unique_ptr<WebhookGate> m_webhookGate;
    std::unique_ptr<ModelUnattendedRunHost> m_unattendedRunHost;
    // Released first: its runs in flight end without touching the model.
    std::unique_ptr<UnattendedRun> m_unattendedRun;

    // The change subject of the saved values, throttled to one save per window.
    Async::Throttle<void> m_persistenceThrottle;
    Async::Debounce<void> m_presentationDebounce;
    Async::Debounce<void> m_companionIndexDebounce;

    // Declared after everything the subscriptions' sinks use, so they end first.
    std::vector<Subscription> m_cancellables;

    // Declared last, destroyed first: waits for the writes already submitted, which hold
    // only their own snapshot and the store.
    Async::SerialQueue m_persistenceQueue{QString::fromLatin1(persistenceQueueLabel)};
};
