#pragma once

#include "Library/FirmwareRemovalOutcome.h"
#include "Library/FirmwareRemover.h"
#include "Model/DownloadPlan.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Model/LocalFirmwareRecord.h"
#include "Model/PlanFile.h"
#include "Model/PlanResolution.h"
#include "Model/PlanStatus.h"
#include "Model/PlanTemplate.h"
#include "Model/PlanTrigger.h"
#include "PlanEngine/PlanEngineHost.h"
#include "PlanEngine/PlanFamilyOperations.h"
#include "PlanEngine/PlanRemovalReason.h"
#include "PlanEngine/PlanRunOutcome.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Debounce.h"
#include "Support/Async/Scheduler.h"
#include "Support/Json/Date.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;

// The download-plan family of one application model: the plan tables (resolution and
// status of every plan, the template previews) with their debounced refresh and the
// ledger write-back, the lookups the plan views and runs read, and the cleanup of the
// library files plans no longer need. What it reads and calls of the model goes through
// its host. Main thread; owned by the host, which it must not outlive.
//
// The tables are derived from the settings' plan list, the catalogue, the library and the
// download tasks in one synchronous pass; a table is assigned only when it changed, and
// the plan list only when a ledger changed, so a pass that changes nothing notifies no one
// and writes nothing. Ledgers are kept, and files cleaned up, only while the library can
// be trusted (a completed catalogue load with devices, a completed scan, no access denial
// and a reachable download folder): a file merely not seen yet is never forgotten.
//
// A removal runs the file work on a pool of its own and applies its outcome back on the
// main thread only while this engine still exists; files already handed to the pool are
// removed either way.
class PlanEngine final : public PlanFamilyOperations
{
public:
    // Rescans the library (revalidating the downloads) and returns once that scan has ended.
    using LibraryRescan = std::function<QCoro::Task<void>(Async::CancellationToken token)>;
    using Completion = std::function<void()>;

    struct Dependencies
    {
        // The timer of the debounced refresh; none: the live timer scheduler.
        std::shared_ptr<Async::Scheduler> scheduler;
        // What the waits for removals and rescans poll on; none: the continuous clock.
        std::shared_ptr<Async::Clock> clock;
        // none: a rescan through the host, waited for while the host reports it scanning.
        LibraryRescan rescanLibrary;
        // Runs in a permanent delete just before the unlink (tests swap or hold the file there).
        FirmwareRemover::BeforeRemoval beforeRemoval;
        // The present moment of a pass; none: Date::now().
        std::function<Date()> now;
    };

    static constexpr std::chrono::milliseconds refreshDelay{600};
    static constexpr std::chrono::milliseconds rescanAfterRemovalDelay{350};
    static constexpr std::chrono::milliseconds removalPollInterval{200};
    static constexpr std::chrono::milliseconds rescanPollInterval{100};
    static constexpr std::chrono::seconds removalWaitLimit{120};

    PlanEngine(PlanEngineHost& host, AppSettings& settings, Dependencies dependencies);
    ~PlanEngine() override;

    PlanEngine(const PlanEngine&) = delete;
    PlanEngine& operator=(const PlanEngine&) = delete;

    // --- The tables ---------------------------------------------------------------------
    // A pass refreshDelay after the last of a burst of calls: resolvePlans(), then
    // applyAutomaticPlanCleanup(). Returns at once.
    void schedulePlanRefresh() override;
    bool isPlanRefreshPending() const { return m_refresh.isPending(); }
    // Recomputes the three tables now and writes changed ledgers back to the settings.
    void resolvePlans();
    // Hands the removable files of every plan that cleans up and has no removal running
    // to cleanupPlanFiles() (reason superseded). Nothing unless plansCanRun().
    void applyAutomaticPlanCleanup();
    // Passes of resolvePlans() so far.
    int passCount() const { return m_passCount; }

    // --- Lookups ------------------------------------------------------------------------
    // The plan's entry of the tables; the empty status or resolution when it has none.
    PlanStatus planStatus(const DownloadPlan& plan) const;
    PlanResolution planResolution(const DownloadPlan& plan) const;
    // The planned files neither present nor transferring, in file order (failed ones
    // included): what a run downloads.
    QList<PlanFile> missingPlanFiles(const DownloadPlan& plan) const;
    // The first plan, in list order, made from the template and not narrowed to a device list.
    std::optional<DownloadPlan> existingPlan(PlanTemplate planTemplate) const;
    // Plans with missing files or orphaned ledger entries (the Plans entry's badge).
    int plansNeedingAttentionCount() const;
    // The model runs plans and the library can be trusted.
    bool plansCanRun() const;
    // A scan completed, no access denial, and the custom folder exists as a folder or,
    // without one, the protected folders are readable.
    bool isLibraryReadyForPlans() const;
    // A completed catalogue load with devices and a ready library.
    bool isLibraryTrusted() const;
    // Library file sizes by file name; the larger one when a name occurs twice.
    PlanStatus::LibrarySizes libraryFileSizes() const;

    // --- Cleanup ------------------------------------------------------------------------
    // Removes the library files of `names` that no active download writes to: deleted
    // (`permanently`) or moved to the Trash, in the background. Then, on the main thread,
    // one error entry per failure, and when anything went: the plan's ledger loses those
    // files, the library list and the tasks pointing at them follow, a summary entry by
    // `reason`, a rescan unless a catalogue load runs, resolvePlans(). `completion` runs
    // on the main thread when the work is done, at once when there is nothing to remove or
    // the plan already has a removal running; never once the engine is gone.
    void cleanupPlanFiles(QSet<QString> names, DownloadPlan plan, bool permanently, PlanRemovalReason reason,
                          Completion completion = {});
    // The plan card's actions: the orphaned files (deleted unless the plan moves to the
    // Trash) and the retained superseded files (as the settings' delete mode says).
    void removeOrphanedPlanFiles(QUuid planID);
    void removeRetainedPlanFiles(QUuid planID);
    // Rescan, resolvePlans(), applyAutomaticPlanCleanup(), then wait while removals run,
    // at most removalWaitLimit or until `token` is cancelled.
    QCoro::Task<void> settleLibraryAndPlans(Async::CancellationToken token = {});
    // Plans whose removal is running.
    const QSet<QUuid>& planCleanupInFlight() const { return m_cleanupInFlight; }

    // --- Editing and runs ---------------------------------------------------------------
    // One download of a run: the catalogue device and the build.
    struct DownloadItem
    {
        IPSWDevice device;
        IPSWFirmware firmware;
    };

    // The id of the template's plan (existingPlan()); a new plan from the template is
    // added when there is none.
    QUuid createPlan(PlanTemplate planTemplate);
    // Appends the plan (no check for a repeated id), re-resolves and logs its creation.
    QUuid addPlan(DownloadPlan plan);
    // Replaces the first plan of the same id and re-resolves; nothing without one.
    void updatePlan(DownloadPlan plan);
    // Removes every plan of the id and its attribution of queued downloads (those stay
    // queued), re-resolves and logs it; nothing without one.
    void deletePlan(DownloadPlan plan);
    // Queues the downloads of the files the stored plan of this id misses. A run not
    // started by the user first checks the download volume's free space (counting what
    // the plan's permanent cleanup would free); a run of a plan that cleans up first
    // removes the files the new builds replace and queues once that removal has ended
    // (the outcome is returned before). Records the run and logs it.
    PlanRunOutcome runPlan(DownloadPlan plan, PlanTrigger trigger);
    // Adds the devices of the plan's missing files to the catalogue selection; the number
    // newly selected.
    int selectPlanDevices(DownloadPlan plan);
    // The same for the files a plan from the template would want and the library lacks.
    int selectTemplateDevices(PlanTemplate planTemplate);
    // Selects the primary device of every file; the number newly selected.
    int selectDevices(QList<PlanFile> files);
    // Hands each item to the download queue while its device is still attributed to the plan.
    void enqueuePlanDownloads(QList<DownloadItem> items, QUuid planID);
    // Stores the run as the plan's last run and raises its known release version (numeric
    // order) to `releaseVersion`, or sets it when it had none.
    void recordPlanRun(QUuid planID, PlanTrigger trigger, std::optional<QString> releaseVersion, qint64 queued);
    // Device identifier → id (text) of the plan whose run queued the device's download;
    // the live download queue's table, which forgets a device when its download succeeds.
    QMap<QString, QString>& planQueuedDevices();
    // Plans whose run waits for its removal of replaced files.
    const QSet<QUuid>& planStartsInFlight() const { return m_startsInFlight; }

    // --- After a catalogue load ---------------------------------------------------------
    // Re-resolves; unless the load failed or plans cannot run: records every plan's newer
    // release version (announcing each change), runs the plans that keep themselves up to
    // date, have run before and miss files, with `trigger`, then the automatic cleanup.
    void refreshPlansAfterCatalogLoad(PlanTrigger trigger) override;
    // The activity entry, the local notification (when download notifications are on) and
    // the planUpdated webhook of a plan's new release.
    void announcePlanRelease(QString version, DownloadPlan plan, qint64 missingCount);

    // Reads the free bytes of the volume holding a folder ("/"-terminated path); none: the
    // volume does not say. Tests measure a volume of their choosing.
    using CapacityReader = std::function<std::optional<qint64>(const QString& folder)>;
    void setCapacityReader(CapacityReader reader) { m_capacityReader = std::move(reader); }

private:
    struct Removal
    {
        QList<LocalFirmwareRecord> candidates;
        bool permanently = false;
        QList<QUrl> managedFolders;
        QUuid planID;
        QString planName;
        PlanRemovalReason reason = PlanRemovalReason::superseded;
        Completion completion;
    };

    void refreshAndClean();
    Date currentDate() const;
    QSet<QString> busyFileNames() const;
    void finishRemoval(const Removal& removal, const FirmwareRemovalOutcome& outcome);
    static QString summaryKey(PlanRemovalReason reason, bool permanently);
    std::optional<qint64> availableDownloadCapacity() const;

    static QCoro::Task<void> removeInBackground(std::weak_ptr<PlanEngine*> self, std::shared_ptr<const Removal> removal,
                                                FirmwareRemover::BeforeRemoval beforeRemoval);
    static QCoro::Task<void> rescanThroughHost(std::weak_ptr<PlanEngine*> self, std::shared_ptr<Async::Clock> clock,
                                               Async::CancellationToken token);

    PlanEngineHost& m_host;
    AppSettings& m_settings;
    Dependencies m_dependencies;
    QSet<QUuid> m_cleanupInFlight;
    QSet<QUuid> m_startsInFlight;
    // The attribution of queued downloads when the host has no live download queue.
    QMap<QString, QString> m_planQueuedDevices;
    CapacityReader m_capacityReader;
    int m_passCount = 0;
    // Empty once this object is being destroyed; suspended work looks here before it
    // touches the engine or the host.
    std::shared_ptr<PlanEngine*> m_self;
    Async::Debounce<void> m_refresh;
};
