#pragma once

#include "Library/FirmwareRemovalOutcome.h"
#include "Library/FirmwareRemover.h"
#include "Model/DownloadPlan.h"
#include "Model/LocalFirmwareRecord.h"
#include "Model/PlanFile.h"
#include "Model/PlanResolution.h"
#include "Model/PlanStatus.h"
#include "Model/PlanTemplate.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Debounce.h"
#include "Support/Async/Scheduler.h"
#include "Support/Json/Date.h"
#include "ViewModel/PlanFamilyOperations.h"
#include "ViewModel/PlanRemovalReason.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class IPSWViewModel;

// The download-plan family of one application model: the plan tables (resolution and
// status of every plan, the template previews) with their debounced refresh and the
// ledger write-back, the lookups the plan views and runs read, and the cleanup of the
// library files plans no longer need. Main thread; owned by the model, which it must not
// outlive.
//
// The tables are derived from the settings' plan list, the catalogue, the library and the
// download tasks in one synchronous pass; a table is assigned only when it changed, and
// the plan list only when a ledger changed, so a pass that changes nothing notifies no one
// and writes nothing. Ledgers are kept, and files cleaned up, only while the library can
// be trusted (a completed catalogue load with devices, a completed scan, no access denial
// and a reachable download folder): a file merely not seen yet is never forgotten.
//
// A removal runs the file work on a pool of its own and applies its outcome back on the
// main thread only while the model and this engine still exist; files already handed to
// the pool are removed either way.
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
        // none: a rescan through the model, waited for while the model reports it scanning.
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

    PlanEngine(IPSWViewModel& model, Dependencies dependencies);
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
    // the plan already has a removal running; never once the model is gone.
    void cleanupPlanFiles(const QSet<QString>& names, const DownloadPlan& plan, bool permanently,
                          PlanRemovalReason reason, Completion completion = {});
    // The plan card's actions: the orphaned files (deleted unless the plan moves to the
    // Trash) and the retained superseded files (as the settings' delete mode says).
    void removeOrphanedPlanFiles(const QUuid& planID);
    void removeRetainedPlanFiles(const QUuid& planID);
    // Rescan, resolvePlans(), applyAutomaticPlanCleanup(), then wait while removals run,
    // at most removalWaitLimit or until `token` is cancelled.
    QCoro::Task<void> settleLibraryAndPlans(Async::CancellationToken token = {});
    // Plans whose removal is running.
    const QSet<QUuid>& planCleanupInFlight() const { return m_cleanupInFlight; }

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

    static QCoro::Task<void> removeInBackground(std::weak_ptr<PlanEngine*> self, QPointer<IPSWViewModel> model,
                                                std::shared_ptr<const Removal> removal,
                                                FirmwareRemover::BeforeRemoval beforeRemoval);
    static QCoro::Task<void> rescanThroughModel(std::weak_ptr<PlanEngine*> self, std::shared_ptr<Async::Clock> clock,
                                                Async::CancellationToken token);

    IPSWViewModel& m_model;
    Dependencies m_dependencies;
    QSet<QUuid> m_cleanupInFlight;
    int m_passCount = 0;
    // Empty once this object is being destroyed; suspended work looks here before it
    // touches the engine or the model.
    std::shared_ptr<PlanEngine*> m_self;
    Async::Debounce<void> m_refresh;
};
