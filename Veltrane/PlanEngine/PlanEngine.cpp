/*
 * Keeps the stored download plans in step with the catalogue, the library on disk and the running
 * downloads. resolvePlans() is the centre: it works out the files each plan wants, compares them
 * with what exists, and publishes resolutions and statuses to the host, from which the lookups,
 * cleanups and runs below read. Methods that edit plans therefore store the change first and
 * resolve afterwards. Deletions run on a separate pool and come back through finishRemoval(),
 * guarded by one in-flight set for removals and another for runs waiting on a removal. Coroutines
 * reach the engine through a shared slot that the destructor empties.
 */
#include "PlanEngine/PlanEngine.h"

#include "Downloads/DeviceCategory.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Model/LockedByteCountFormatter.h"
#include "Model/NumericStringOrder.h"
#include "Model/PlanResolver.h"
#include "Model/VolumeCapacity.h"
#include "PlanEngine/PlanPreview.h"
#include "Settings/AppSettings.h"
#include "Support/Async/AwaitFuture.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Async/NextTurn.h"
#include "Support/Async/TimerScheduler.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Support/Numeric/SaturatingAdd.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// Plan removals get threads of their own: a removal stuck on a slow volume must not hold
// back the hashing and scanning on the global pool, nor they it.
Q_GLOBAL_STATIC(QThreadPool, planRemovalPool)

bool isActiveDownload(const DownloadState& state)
{
    // A paused transfer counts as active, so its file still belongs to it: cleanups leave the file
    // alone and its device counts as transferring. The switch has no default, which lets the
    // compiler point out a kind added later.
    switch (state.kind()) {
    case DownloadState::Kind::queued:
    case DownloadState::Kind::downloading:
    case DownloadState::Kind::paused:
    case DownloadState::Kind::verifying: return true;
    case DownloadState::Kind::idle:
    case DownloadState::Kind::completed:
    case DownloadState::Kind::failed: return false;
    }
    return false;
}

// Returns a copy, so the result stays usable after the stored list is edited or replaced.
std::optional<DownloadPlan> findPlan(const QList<DownloadPlan>& plans, const QUuid& id)
{
    for (const DownloadPlan& plan : plans)
        if (plan.id == id)
            return plan;
    return std::nullopt;
}

QString bytes(qint64 count)
{
    return FirmwareStorage::byteCountFormatter().string(count);
}

QSet<QString> fileNames(const QList<PlanLedgerEntry>& entries)
{
    QSet<QString> names;
    for (const PlanLedgerEntry& entry : entries)
        names.insert(entry.fileName);
    return names;
}

} // namespace

// The scheduler for `m_refresh` is read from `m_dependencies` after the move, so that member has
// to be declared, and thus initialised, before `m_refresh`. `m_self` is a shared slot holding a
// plain pointer: coroutines keep a weak reference to the slot and learn from it whether the engine
// still exists.
PlanEngine::PlanEngine(PlanEngineHost& host, AppSettings& settings, Dependencies dependencies)
    : m_host(host),
      m_settings(settings),
      m_dependencies(std::move(dependencies)),
      m_self(std::make_shared<PlanEngine*>(this)),
      m_refresh(refreshDelay,
                m_dependencies.scheduler ? m_dependencies.scheduler
                                         : std::shared_ptr<Async::Scheduler>(Async::TimerScheduler::shared()),
                [this] { refreshAndClean(); })
{
    if (!m_dependencies.clock)
        m_dependencies.clock = Async::ContinuousClock::shared();
    // Two threads let one removal go on while another is stuck. The pool is shared by the whole
    // process, so the limit holds across engines.
    planRemovalPool()->setMaxThreadCount(2);
}

// Emptying the slot matters for code that has locked it at this moment: its shared pointer stays
// valid, but the engine pointer in it reads null.
PlanEngine::~PlanEngine()
{
    *m_self = nullptr;
}

// --- The tables ---------------------------------------------------------------------------------

void PlanEngine::schedulePlanRefresh()
{
    m_refresh.send();
}

void PlanEngine::refreshAndClean()
{
    // The cleanup reads the statuses the host holds, so they must be brought up to date first.
    resolvePlans();
    applyAutomaticPlanCleanup();
}

Date PlanEngine::currentDate() const
{
    return m_dependencies.now ? m_dependencies.now() : Date::now();
}

// One synchronous pass from inputs to published results: when it returns, planStatus() and
// planResolution() answer for the list just read. It deletes nothing and starts no download, so it
// can be called after any edit.
void PlanEngine::resolvePlans()
{
    ++m_passCount;

    // 1. The inputs, read once for the whole pass.
    const PlanStatus::LibrarySizes sizes = libraryFileSizes();
    QSet<QString> transferring;
    QSet<QString> failed;
    const PlanEngineHost::TaskMap& tasks = m_host.downloadTasks();
    for (auto task = tasks.cbegin(); task != tasks.cend(); ++task) {
        // An active task and a failed one go into different sets, since the status treats them
        // apart; idle and completed tasks go into neither.
        if (isActiveDownload(task->state))
            transferring.insert(task.key());
        else if (task->state.is(DownloadState::Kind::failed))
            failed.insert(task.key());
    }
    const bool trusted = isLibraryTrusted();
    const QList<DownloadPlan> plans = m_settings.downloadPlans();
    const Date now = currentDate();
    const QList<IPSWDevice>& devices = m_host.devices();
    const FirmwareCatalog& catalog = m_host.firmwareCatalog();
    // With no devices there is no resolver: plans then get the empty resolution and the template
    // previews come out as an empty map.
    std::optional<PlanResolver> resolver;
    if (!devices.isEmpty())
        resolver.emplace(devices);
    // One caching function serves the plans and the previews, so a firmware shared by several of
    // them has its name worked out once.
    const PlanFile::FileNameFunction fileName = PlanFile::cachingPlannedFileName();

    // 2. Resolutions and planned files. Every name any plan plans goes into one set: a
    // status consults the names planned elsewhere only for ledger entries its own plan
    // no longer plans, and for such a name "planned by some plan" is "planned by another".
    PlanResolutionMap resolutions;
    // Runs parallel to `plans`: entry i holds the files of plan i, which the status loop below
    // relies on.
    QList<QList<PlanFile>> files;
    files.reserve(plans.size());
    QSet<QString> plannedNames;
    for (const DownloadPlan& plan : plans) {
        PlanResolution resolution = resolver ? resolver->resolve(plan, catalog) : PlanResolution::empty();
        // Has to happen before the resolution is moved into the map, as it reads its targets.
        QList<PlanFile> planned = PlanFile::plannedFiles(resolution.targets, fileName);
        for (const PlanFile& file : planned)
            plannedNames.insert(file.fileName);
        files.append(std::move(planned));
        resolutions.insert(plan.id, std::move(resolution));
    }

    // 3. Statuses.
    PlanStatus::Inputs inputs;
    // Copied and not moved, because the previews in step 6 need the sizes again.
    inputs.librarySizes = sizes;
    inputs.transferringDevices = std::move(transferring);
    inputs.failedDevices = std::move(failed);
    inputs.otherPlansFileNames = std::move(plannedNames);
    inputs.maintainsLedger = trusted;
    inputs.now = now;
    PlanStatusMap statuses;
    for (qsizetype i = 0; i < plans.size(); ++i)
        statuses.insert(plans.at(i).id, PlanStatus::compute(plans.at(i), files.at(i), inputs));

    // 4. Publication, only of what changed.
    if (resolutions != m_host.planResolutions())
        m_host.setPlanResolutions(resolutions);
    if (statuses != m_host.planStatuses())
        m_host.setPlanStatuses(statuses);

    // 5. Ledger write-back: one assignment of the list, only when a ledger changed.
    if (m_host.runsDownloadPlans() && trusted && !plans.isEmpty()) {
        // The edits go into a copy, so the comparison with the ledgers as read stays possible and
        // the settings get a single assignment. On an untrusted library the ledgers are left
        // alone, because absent files may only mean that the folder cannot be read.
        QList<DownloadPlan> updated = plans;
        bool changed = false;
        for (DownloadPlan& plan : updated) {
            const auto status = statuses.constFind(plan.id);
            if (status == statuses.cend() || status->ledger == plan.ledger)
                continue;
            plan.ledger = status->ledger;
            changed = true;
        }
        if (changed)
            m_settings.setDownloadPlans(updated);
    }

    // 6. Template previews, against the same catalogue and library whatever the trust.
    PlanPreviewMap previews;
    if (resolver) {
        for (const auto& row : RawValueTable<PlanTemplate>::rows) {
            // A plan made just for the preview; it is not added to the settings.
            const DownloadPlan plan = DownloadPlan::make(row.value, now);
            const PlanResolution resolution = resolver->resolve(plan, catalog);
            previews.insert(row.value,
                            PlanPreview::make(resolution, PlanFile::plannedFiles(resolution.targets, fileName), sizes));
        }
    }
    if (previews != m_host.templatePreviews())
        m_host.setTemplatePreviews(previews);
}

// Starts a removal for the plans that ask for automatic cleanup. It works from the last published
// statuses and does not resolve by itself, so callers run resolvePlans() first.
void PlanEngine::applyAutomaticPlanCleanup()
{
    if (!plansCanRun())
        return;
    const QList<DownloadPlan> plans = m_settings.downloadPlans();
    for (const DownloadPlan& plan : plans) {
        // A plan whose removal is still running is passed over; its status still lists the files
        // being deleted, and they would be picked a second time.
        if (plan.cleanup == PlanCleanup::keep || m_cleanupInFlight.contains(plan.id))
            continue;
        const QSet<QString> names = fileNames(planStatus(plan).removable);
        if (!names.isEmpty())
            cleanupPlanFiles(names, plan, plan.cleanup == PlanCleanup::deletePermanently,
                             PlanRemovalReason::superseded);
    }
}

// --- Lookups ------------------------------------------------------------------------------------

PlanStatus PlanEngine::planStatus(const DownloadPlan& plan) const
{
    // A plan that has not been through a pass, such as one just added, gets the empty status and
    // so appears to miss nothing.
    return m_host.planStatuses().value(plan.id, PlanStatus::empty());
}

PlanResolution PlanEngine::planResolution(const DownloadPlan& plan) const
{
    return m_host.planResolutions().value(plan.id, PlanResolution::empty());
}

QList<PlanFile> PlanEngine::missingPlanFiles(const DownloadPlan& plan) const
{
    const PlanStatus status = planStatus(plan);
    QList<PlanFile> missing = status.missingFiles();
    // A file already on its way is not there yet but needs no second download: with files A, B and
    // C missing and B transferring, the result is A and C.
    missing.removeIf([&status](const PlanFile& file) { return status.transferring.contains(file.fileName); });
    return missing;
}

// Looks for a plan of this template that has no device list of its own; one with a list is a
// different plan and does not count.
std::optional<DownloadPlan> PlanEngine::existingPlan(PlanTemplate planTemplate) const
{
    for (const DownloadPlan& plan : m_settings.downloadPlans())
        if (plan.planTemplate == planTemplate && !plan.devices)
            return plan;
    return std::nullopt;
}

int PlanEngine::plansNeedingAttentionCount() const
{
    int count = 0;
    // A plan that has both missing files and orphans still counts once.
    for (const DownloadPlan& plan : m_settings.downloadPlans())
        if (!missingPlanFiles(plan).isEmpty() || !planStatus(plan).orphaned.isEmpty())
            ++count;
    return count;
}

// The gate for deletions: the host must run plans at all, and the library must be trusted.
bool PlanEngine::plansCanRun() const
{
    return m_host.runsDownloadPlans() && isLibraryTrusted();
}

bool PlanEngine::isLibraryReadyForPlans() const
{
    if (!m_host.hasScannedLibrary() || m_host.libraryAccessDenied())
        return false;
    const FirmwareFolderEnvironment& folders = m_host.firmwareFolders();
    // A custom folder has to exist as a directory at this moment, so an unplugged volume fails the
    // test. Full disk access is asked about only without a custom folder, and an unset callback
    // counts as no access.
    if (const std::optional<QString> custom =
            folders.customDownloadDirectory ? folders.customDownloadDirectory() : std::nullopt)
        return QFileInfo(*custom).isDir();
    return folders.hasFullDiskAccess && folders.hasFullDiskAccess();
}

bool PlanEngine::isLibraryTrusted() const
{
    // All three are needed. Without devices nothing resolves to a planned file, and without a
    // readable library nothing appears to be present; ledgers or deletions based on either would
    // be wrong.
    return m_host.hasCompletedCatalogLoad() && !m_host.devices().isEmpty() && isLibraryReadyForPlans();
}

PlanStatus::LibrarySizes PlanEngine::libraryFileSizes() const
{
    PlanStatus::LibrarySizes sizes;
    sizes.reserve(m_host.downloadedFirmware().size());
    for (const LocalFirmwareRecord& record : m_host.downloadedFirmware()) {
        // The same name may occur in several folders, and the largest copy wins: sizes 3 and 8
        // give 8 in either order, so a shorter copy does not hide a complete one.
        auto size = sizes.find(record.fileName);
        if (size == sizes.end())
            sizes.insert(record.fileName, record.fileSize);
        else if (record.fileSize > *size)
            *size = record.fileSize;
    }
    return sizes;
}

// --- Cleanup ------------------------------------------------------------------------------------

// The names the active downloads write to: a file a transfer is about to replace (or has
// just written) stays, whatever a plan's ledger says.
QSet<QString> PlanEngine::busyFileNames() const
{
    QSet<QString> busy;
    for (const DeviceDownloadTask& task : m_host.downloadTasks())
        if (isActiveDownload(task.state))
            if (const std::optional<QString> name = PlanFile::plannedFileName(task.firmware))
                busy.insert(*name);
    return busy;
}

// Deletes the library files with these names on the removal pool. The completion runs before this
// returns when there is nothing to do, else after the outcome was applied, so a caller must have
// its own state set before the call. If the engine is gone by then, the completion is not called.
void PlanEngine::cleanupPlanFiles(QSet<QString> names, DownloadPlan plan, bool permanently, PlanRemovalReason reason,
                                  Completion completion)
{
    const QSet<QString> busy = busyFileNames();
    QList<LocalFirmwareRecord> candidates;
    // Matches by name, so copies of one file in different folders become candidates together.
    for (const LocalFirmwareRecord& record : m_host.downloadedFirmware())
        if (names.contains(record.fileName) && !busy.contains(record.fileName))
            candidates.append(record);
    // Names that arrive while the plan has a removal running are dropped, not queued; a later pass
    // finds them again if they still apply.
    if (candidates.isEmpty() || m_cleanupInFlight.contains(plan.id)) {
        if (completion)
            completion();
        return;
    }

    // Marked before the coroutine starts and cleared in finishRemoval(), which keeps it to one
    // removal per plan at a time.
    m_cleanupInFlight.insert(plan.id);
    auto removal =
        std::make_shared<Removal>(Removal{std::move(candidates), permanently, m_host.allManagedFirmwareDirectories(),
                                          plan.id, plan.name, reason, std::move(completion)});
    // Runs up to its wait for the pool now; the task object may go, the coroutine keeps running.
    removeInBackground(m_self, std::move(removal), m_dependencies.beforeRemoval);
}

// Takes its arguments by value and does not touch the engine directly, because the engine may be
// destroyed during either wait. The removal record is shared, so it lives as long as the coroutine
// needs it.
QCoro::Task<void> PlanEngine::removeInBackground(std::weak_ptr<PlanEngine*> self,
                                                 std::shared_ptr<const Removal> removal,
                                                 FirmwareRemover::BeforeRemoval beforeRemoval)
{
    // The job is made outside the awaited expression: a temporary with a destructor inside
    // a co_await operand is not destroyed reliably by every compiler in use.
    QFuture<FirmwareRemovalOutcome> job = QtConcurrent::run(
        planRemovalPool(),
        [records = removal->candidates, permanently = removal->permanently, folders = removal->managedFolders,
         beforeRemoval] { return FirmwareRemover::removeFirmwareFiles(records, permanently, folders, beforeRemoval); });
    // Starts empty, so after an exception `removed` holds nothing and finishRemoval() takes its
    // short path with just the failure text.
    FirmwareRemovalOutcome outcome;
    try {
        outcome = co_await Async::await(std::move(job));
    } catch (const std::exception& error) {
        // Not one file is known to be gone; the entries stay for the next status.
        outcome.failures.append(QString::fromUtf8(error.what()));
    }
    // A job done before the wait began would resume at once, inside cleanupPlanFiles():
    // the outcome is always applied on a later turn, as callers expect.
    co_await Async::nextTurn();
    // Both checks are needed: the slot itself may be gone, or it may still be held elsewhere with
    // a null pointer inside.
    const auto engine = self.lock();
    if (!engine || !*engine)
        co_return;
    (*engine)->finishRemoval(*removal, outcome);
}

void PlanEngine::finishRemoval(const Removal& removal, const FirmwareRemovalOutcome& outcome)
{
    // Cleared first and on either path below. If it stayed set, later cleanups for this plan would
    // be skipped.
    m_cleanupInFlight.remove(removal.planID);
    for (const QString& failure : outcome.failures)
        m_host.appendActivity(ActivityLogKind::error, std::nullopt, removal.planName, failure);
    // The completion runs even when no file went away, so a run waiting to replace files still
    // queues its downloads.
    if (outcome.removed.isEmpty()) {
        if (removal.completion)
            removal.completion();
        return;
    }

    QSet<QString> removedNames;
    for (const LocalFirmwareRecord& record : outcome.removed)
        removedNames.insert(record.fileName);
    // The list is read again because the plan may have been edited or deleted while the files were
    // being removed. A deleted plan has no ledger to trim, but the removal is still reported
    // below.
    QList<DownloadPlan> plans = m_settings.downloadPlans();
    for (DownloadPlan& plan : plans) {
        if (plan.id != removal.planID)
            continue;
        if (plan.ledger.removeIf(
                [&removedNames](const PlanLedgerEntry& entry) { return removedNames.contains(entry.fileName); })
            > 0)
            m_settings.setDownloadPlans(plans);
        break;
    }

    // The host learns of the removed files before resolvePlans() reads its library list again.
    m_host.applyFirmwareRemoval(outcome.removed);
    // The count is passed twice: once to choose the plural form and once to fill the placeholder.
    m_host.appendActivity(ActivityLogKind::success, std::nullopt, removal.planName,
                          L10n::trPlural(summaryKey(removal.reason, removal.permanently),
                                         qint64(outcome.removed.size()), qint64(outcome.removed.size()),
                                         FirmwareStorage::byteCountFormatter().string(outcome.reclaimedBytes)));
    // A running catalogue load rescans the library when it ends.
    if (!m_host.isCatalogLoading())
        m_host.refreshLocalLibrary(rescanAfterRemovalDelay);
    // Runs before the completion, so the completion starts from statuses that match the trimmed
    // ledger.
    resolvePlans();
    if (removal.completion)
        removal.completion();
}

// The placeholders are part of the key, so they must match the translation table letter for
// letter. Orphans have one text for both kinds of removal.
QString PlanEngine::summaryKey(PlanRemovalReason reason, bool permanently)
{
    switch (reason) {
    case PlanRemovalReason::superseded:
        return permanently ? QStringLiteral("plan.activity.deleted %lld %@")
                           : QStringLiteral("plan.activity.trashed %lld %@");
    case PlanRemovalReason::replaced:
        return permanently ? QStringLiteral("plan.activity.replaced_deleted %lld %@")
                           : QStringLiteral("plan.activity.replaced_trashed %lld %@");
    case PlanRemovalReason::orphaned: return QStringLiteral("plan.activity.orphans_removed %lld %@");
    }
    return {};
}

void PlanEngine::removeOrphanedPlanFiles(QUuid planID)
{
    if (!plansCanRun())
        return;
    // The plan is fetched by id, so the cleanup works with the stored version and an unknown id
    // does nothing.
    const std::optional<DownloadPlan> plan = findPlan(m_settings.downloadPlans(), planID);
    if (!plan)
        return;
    cleanupPlanFiles(fileNames(planStatus(*plan).orphaned), *plan, plan->cleanup != PlanCleanup::moveToTrash,
                     PlanRemovalReason::orphaned);
}

void PlanEngine::removeRetainedPlanFiles(QUuid planID)
{
    if (!plansCanRun())
        return;
    const std::optional<DownloadPlan> plan = findPlan(m_settings.downloadPlans(), planID);
    if (!plan)
        return;
    // Whether the files go to the trash follows the general delete setting here, not the plan's
    // own cleanup choice, so this works for a plan that keeps its old files too.
    cleanupPlanFiles(fileNames(planStatus(*plan).removable), *plan, m_settings.deleteMode() != DeleteMode::trash,
                     PlanRemovalReason::superseded);
}

// --- Editing and runs ---------------------------------------------------------------------------

QUuid PlanEngine::createPlan(PlanTemplate planTemplate)
{
    // Asking twice for the same template returns the first plan's id and adds no second plan or
    // activity entry.
    if (const std::optional<DownloadPlan> existing = existingPlan(planTemplate))
        return existing->id;
    return addPlan(DownloadPlan::make(planTemplate, currentDate()));
}

QUuid PlanEngine::addPlan(DownloadPlan plan)
{
    QList<DownloadPlan> plans = m_settings.downloadPlans();
    plans.append(plan);
    m_settings.setDownloadPlans(plans);
    // Must come before the activity entry, whose target count is read from the resolution this
    // pass publishes.
    resolvePlans();
    m_host.appendActivity(ActivityLogKind::info, std::nullopt, L10n::tr(QStringLiteral("plan.activity.created.title")),
                          L10n::trPlural(QStringLiteral("plan.activity.created.message %@ %lld"),
                                         qint64(planResolution(plan).targets.size()), plan.name,
                                         qint64(planResolution(plan).targets.size())));
    return plan.id;
}

// Replaces the stored plan as a whole, including its ledger and last run, so the argument should
// be an edited copy of the current one. An id that is no longer stored is ignored, which keeps a
// late edit from bringing a deleted plan back.
void PlanEngine::updatePlan(DownloadPlan plan)
{
    QList<DownloadPlan> plans = m_settings.downloadPlans();
    const auto stored =
        std::find_if(plans.begin(), plans.end(), [&plan](const DownloadPlan& p) { return p.id == plan.id; });
    if (stored == plans.end())
        return;
    *stored = plan;
    m_settings.setDownloadPlans(plans);
    resolvePlans();
}

void PlanEngine::deletePlan(DownloadPlan plan)
{
    // The stored copy supplies the name for the activity entry, as the caller's copy may carry an
    // older one.
    const std::optional<DownloadPlan> removed = findPlan(m_settings.downloadPlans(), plan.id);
    if (!removed)
        return;
    QList<DownloadPlan> plans = m_settings.downloadPlans();
    plans.removeIf([&plan](const DownloadPlan& stored) { return stored.id == plan.id; });
    m_settings.setDownloadPlans(plans);
    // Dropping the plan's device claims also stops a run still waiting for its removal:
    // enqueuePlanDownloads() finds no claim and queues nothing.
    planQueuedDevices().removeIf([&plan](const auto& entry) { return QUuid::fromString(entry.value()) == plan.id; });
    resolvePlans();
    m_host.appendActivity(ActivityLogKind::info, std::nullopt, L10n::tr(QStringLiteral("plan.activity.deleted.title")),
                          L10n::tr(QStringLiteral("plan.activity.deleted.message %@"), removed->name));
}

std::optional<qint64> PlanEngine::availableDownloadCapacity() const
{
    const FirmwareFolderEnvironment& folders = m_host.firmwareFolders();
    QString path;
    try {
        path = FirmwareFilePolicy::managedFirmwareDirectory(DeviceCategory::iTunes(QStringLiteral("iPhone")), folders)
                   .toLocalFile();
    } catch (...) {
        // No directory means no figure, and runPlan() then goes ahead without a storage check.
        return std::nullopt;
    }
    if (const std::optional<QString> custom =
            folders.customDownloadDirectory ? folders.customDownloadDirectory() : std::nullopt)
        path = *custom;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/'); // the folder's own volume
    return m_capacityReader ? m_capacityReader(path) : VolumeCapacity::volumeAvailableCapacity(path);
}

// Uses the argument for its id alone and works with the stored plan after a fresh pass. The path
// is: find the missing files, check the space, claim the devices, remove the files to be replaced
// where the plan wants that, then queue the downloads.
PlanRunOutcome PlanEngine::runPlan(DownloadPlan requested, PlanTrigger trigger)
{
    if (!m_host.runsDownloadPlans())
        return PlanRunOutcome::unavailable();
    // An earlier run of this plan is waiting for its removal and will queue its downloads itself;
    // a second one would queue them twice.
    if (m_startsInFlight.contains(requested.id))
        return PlanRunOutcome::queued(0);
    resolvePlans();
    const std::optional<DownloadPlan> plan = findPlan(m_settings.downloadPlans(), requested.id);
    if (!plan)
        return PlanRunOutcome::unavailable();
    const PlanStatus status = planStatus(*plan);
    const PlanResolution resolution = planResolution(*plan);
    const QList<PlanFile> missing = missingPlanFiles(*plan);
    if (missing.isEmpty()) {
        // A manual run that finds nothing is still recorded, with 0 queued. An automatic one
        // leaves the last run as it was.
        if (trigger == PlanTrigger::manual)
            recordPlanRun(plan->id, trigger, resolution.releaseVersion, 0);
        return PlanRunOutcome::nothing();
    }

    qint64 needed = 0;
    // A file of unknown size adds 0, so the sum is a lower bound. The addition saturates, so huge
    // sizes cannot wrap round to a negative need.
    for (const PlanFile& file : missing)
        needed = saturatingAdd(needed, file.firmware.filesize.value_or(0));
    // A run the user started leaves the storage check to the download queue.
    if (trigger != PlanTrigger::manual) {
        // Space that the plan's cleanup will free counts as available: needing 10 GB with 4 GB
        // reclaimable passes with 7 GB free, as 7 is not below 6, and is refused with 5 GB.
        const qint64 reclaimable = status.reclaimableBytes(plan->cleanup, libraryFileSizes());
        if (const std::optional<qint64> available = availableDownloadCapacity();
            available && *available < needed - reclaimable) {
            m_host.appendActivity(
                ActivityLogKind::warning, std::nullopt, plan->name,
                L10n::tr(QStringLiteral("plan.activity.no_space %@ %@"), bytes(needed), bytes(*available)));
            return PlanRunOutcome::insufficientSpace(needed, *available);
        }
    }

    QHash<QString, IPSWDevice> devices;
    for (const IPSWDevice& device : m_host.devices())
        devices.insert(device.identifier, device); // a repeated identifier: the later one
    QList<DownloadItem> items;
    // A file whose primary device is not in the host's list is left out, so the number queued can
    // be smaller than the number missing.
    for (const PlanFile& file : missing)
        if (const auto device = devices.constFind(file.primaryIdentifier); device != devices.cend())
            items.append(DownloadItem{*device, file.firmware});
    // Claims are written before anything is queued, because enqueuePlanDownloads() checks them. A
    // device claimed by two plans goes to the one that wrote last.
    for (const DownloadItem& item : items)
        planQueuedDevices().insert(item.device.identifier, plan->id.toString());

    // Files are replaced ahead of the download only if deletion is allowed now and the plan does
    // not keep old files; otherwise the set is empty and the downloads are queued directly.
    const QSet<QString> replaced =
        plansCanRun() && plan->cleanup != PlanCleanup::keep ? fileNames(status.waiting) : QSet<QString>();
    if (replaced.isEmpty()) {
        enqueuePlanDownloads(items, plan->id);
    } else {
        // Set before the call, since the completion may run inside it, when no file qualifies or a
        // removal is already running. Set afterwards, the mark would stay and block later runs of
        // this plan.
        m_startsInFlight.insert(plan->id);
        cleanupPlanFiles(replaced, *plan, plan->cleanup == PlanCleanup::deletePermanently, PlanRemovalReason::replaced,
                         [self = std::weak_ptr<PlanEngine*>(m_self), items, id = plan->id] {
                             // The removal may outlast the engine, so the lambda holds a weak
                             // reference and its own copies of the items and the id.
                             const auto held = self.lock();
                             PlanEngine* engine = held ? *held : nullptr;
                             if (!engine)
                                 return;
                             engine->m_startsInFlight.remove(id);
                             engine->enqueuePlanDownloads(items, id);
                             engine->resolvePlans();
                         });
    }
    // Recorded now even if the downloads still wait for a removal, so the count is what was
    // planned and not what has started.
    recordPlanRun(plan->id, trigger, resolution.releaseVersion, items.size());
    m_host.appendActivity(ActivityLogKind::info, std::nullopt, plan->name,
                          L10n::trPlural(QStringLiteral("plan.activity.queued %lld %@"), qint64(items.size()),
                                         qint64(items.size()), bytes(needed)));
    resolvePlans();
    return PlanRunOutcome::queued(items.size());
}

void PlanEngine::enqueuePlanDownloads(QList<DownloadItem> items, QUuid planID)
{
    for (const DownloadItem& item : items) {
        // The plan was deleted, or another plan's run took the device over meanwhile.
        if (QUuid::fromString(planQueuedDevices().value(item.device.identifier)) != planID)
            continue;
        m_host.enqueueDownload(item.device, item.firmware);
    }
}

void PlanEngine::recordPlanRun(QUuid planID, PlanTrigger trigger, std::optional<QString> releaseVersion, qint64 queued)
{
    QList<DownloadPlan> plans = m_settings.downloadPlans();
    const auto plan =
        std::find_if(plans.begin(), plans.end(), [&planID](const DownloadPlan& p) { return p.id == planID; });
    if (plan == plans.end())
        return;
    plan->lastRun = PlanRunRecord{currentDate(), trigger, releaseVersion, queued};
    m_settings.setDownloadPlans(plans);
    // With no known version, a resolved one counts as a raise; if neither exists, nothing changes.
    // Otherwise the new version must compare higher, so a run against an older release does not
    // lower the known one.
    const bool raises = !plan->knownReleaseVersion
        ? releaseVersion.has_value()
        : releaseVersion && NumericStringOrder::compare(*releaseVersion, *plan->knownReleaseVersion) > 0;
    if (!raises)
        return;
    plan->knownReleaseVersion = releaseVersion;
    m_settings.setDownloadPlans(plans);
}

// Maps a device identifier to the id, as text, of the plan that claimed it. The host's map is used
// when it offers one, so the claims are shared with it; otherwise the engine keeps its own.
QMap<QString, QString>& PlanEngine::planQueuedDevices()
{
    if (QMap<QString, QString>* queued = m_host.queuedPlanDevices())
        return *queued;
    return m_planQueuedDevices;
}

// Adds the devices of the plan's missing files to the selection and returns how many were not
// selected before, so 0 may also mean that they already were.
int PlanEngine::selectPlanDevices(DownloadPlan plan)
{
    if (!findPlan(m_settings.downloadPlans(), plan.id))
        return 0;
    resolvePlans();
    return selectDevices(missingPlanFiles(plan));
}

int PlanEngine::selectTemplateDevices(PlanTemplate planTemplate)
{
    if (m_host.devices().isEmpty())
        return 0;
    const DownloadPlan plan = DownloadPlan::make(planTemplate, currentDate());
    // The template need not exist as a stored plan, so there is no status to read; the targets are
    // resolved here and compared with the library directly.
    const PlanResolution resolution = PlanResolution::resolve(plan, m_host.devices(), m_host.firmwareCatalog());
    const PlanStatus::LibrarySizes sizes = libraryFileSizes();
    QList<PlanFile> lacking = PlanFile::plannedFiles(resolution.targets);
    lacking.removeIf([&sizes](const PlanFile& file) {
        const auto size = sizes.constFind(file.fileName);
        // A file is present when its size matches, or when the catalogue gives no size and the
        // name alone has to do. A copy of 5 bytes for a firmware of 8 counts as lacking.
        return size != sizes.cend() && (!file.firmware.filesize || *size == *file.firmware.filesize);
    });
    return selectDevices(lacking);
}

int PlanEngine::selectDevices(QList<PlanFile> files)
{
    QSet<QString> selected = m_host.selectedDeviceIDs();
    const qsizetype before = selected.size();
    for (const PlanFile& file : files)
        selected.insert(file.primaryIdentifier);
    // The set takes in repeated devices once, and the host is left alone when nothing was added.
    if (selected.size() != before)
        m_host.setSelectedDeviceIDs(selected);
    return int(selected.size() - before);
}

// --- After a catalogue load ---------------------------------------------------------------------

void PlanEngine::refreshPlansAfterCatalogLoad(PlanTrigger trigger)
{
    // Brought up to date even after a failed load, so the statuses are current; announcements,
    // runs and cleanup need a good load and a trusted library.
    resolvePlans();
    if (m_host.catalogLoadFailed() || !plansCanRun())
        return;

    struct ReleaseChange
    {
        DownloadPlan plan;
        QString version;
        qint64 missing = 0;
    };
    const QList<DownloadPlan> stored = m_settings.downloadPlans();
    QList<DownloadPlan> plans = stored;
    QList<ReleaseChange> changes;
    const Date now = currentDate();
    for (DownloadPlan& plan : plans) {
        const auto resolution = m_host.planResolutions().constFind(plan.id);
        if (resolution == m_host.planResolutions().cend() || !resolution->releaseVersion)
            continue;
        const QString& version = *resolution->releaseVersion;
        if (!plan.knownReleaseVersion) {
            plan.knownReleaseVersion = version; // the first load after the plan was made only records it
            continue;
        }
        if (NumericStringOrder::compare(version, *plan.knownReleaseVersion) <= 0)
            continue;
        // The plan is copied before its version is raised, and the missing count comes from the
        // pass above, before a run queues anything.
        changes.append(ReleaseChange{plan, version, qint64(missingPlanFiles(plan).size())});
        plan.knownReleaseVersion = version;
        plan.releaseChangedAt = now;
    }
    // Stored before the announcements, so the next load compares against the new version and does
    // not announce the same release again.
    if (plans != stored)
        m_settings.setDownloadPlans(plans);
    for (const ReleaseChange& change : changes)
        announcePlanRelease(change.version, change.plan, change.missing);

    // Read again to include the versions just stored, and held as a copy because runPlan() changes
    // the settings inside the loop.
    const QList<DownloadPlan> current = m_settings.downloadPlans();
    for (const DownloadPlan& plan : current)
        if (plan.keepsUpToDate && plan.lastRun && !missingPlanFiles(plan).isEmpty())
            runPlan(plan, trigger);
    applyAutomaticPlanCleanup();
}

// Reports through the activity log, a local notification and the webhook. Just the notification
// depends on the setting checked here; the webhook request is handed to the host either way.
void PlanEngine::announcePlanRelease(QString version, DownloadPlan plan, qint64 missingCount)
{
    const QString message = L10n::trPlural(QStringLiteral("plan.activity.release %@ %@ %lld"), qint64(missingCount),
                                           plan.name, version, missingCount);
    m_host.appendActivity(ActivityLogKind::info, std::nullopt, L10n::tr(QStringLiteral("plan.activity.release.title")),
                          message);
    // The identifier joins plan and version, so two plans, or two releases of one plan, get
    // separate notifications.
    if (m_settings.notifyOnDownloadComplete())
        m_host.postLocalNotification(
            LocalNotificationRequest{QStringLiteral("plan-release-") + plan.id.toString(QUuid::WithoutBraces).toUpper()
                                         + QLatin1Char('-') + version,
                                     L10n::tr(QStringLiteral("plan.notification.title %@"), plan.name), message, true});
    WebhookMessageContext context;
    context.version = version;
    context.count = missingCount;
    context.plan = plan.name;
    m_host.sendWebhookNotification(WebhookEvent::planUpdated, context);
}

// Rescans the library, resolves and cleans up, then waits a limited time for the removals, so a
// caller that awaits it finds things settled where possible.
QCoro::Task<void> PlanEngine::settleLibraryAndPlans(Async::CancellationToken token)
{
    // The slot and the clock are copied into the coroutine before its first wait; afterwards
    // `this` may be gone, and the engine is reached through the lambda, which asks anew on each
    // call.
    const std::weak_ptr<PlanEngine*> self = m_self;
    const std::shared_ptr<Async::Clock> clock = m_dependencies.clock;
    const auto engine = [&self]() -> PlanEngine* {
        const auto held = self.lock();
        return held ? *held : nullptr;
    };

    try {
        if (m_dependencies.rescanLibrary)
            co_await m_dependencies.rescanLibrary(token);
        else
            co_await rescanThroughHost(self, clock, token);
    } catch (...) {
        // A rescan that failed or was cancelled leaves the library list as it was.
    }
    // The plans are resolved even after a failed rescan, from the list the host still has; only a
    // destroyed engine ends it here.
    if (!engine())
        co_return;
    engine()->resolvePlans();
    engine()->applyAutomaticPlanCleanup();

    const auto deadline = clock->now() + std::chrono::duration_cast<Async::Clock::Duration>(removalWaitLimit);
    // Polls until no removal is left, the limit passes, the token is cancelled or the engine goes.
    // Reaching the limit ends the waiting, not the removals, which still finish through
    // finishRemoval().
    while (engine() && !engine()->m_cleanupInFlight.isEmpty() && clock->now() < deadline && !token.isCancelled()) {
        try {
            co_await clock->sleepFor(removalPollInterval, token);
        } catch (...) {
            // A cancelled sleep ends the wait through the condition.
        }
    }
}

QCoro::Task<void> PlanEngine::rescanThroughHost(std::weak_ptr<PlanEngine*> self, std::shared_ptr<Async::Clock> clock,
                                                Async::CancellationToken token)
{
    const auto engine = [&self]() -> PlanEngine* {
        const auto held = self.lock();
        return held ? *held : nullptr;
    };
    engine()->m_host.refreshLocalLibrary(std::chrono::milliseconds(0));
    const auto deadline = clock->now() + std::chrono::duration_cast<Async::Clock::Duration>(removalWaitLimit);
    // Ends under the same conditions as the removal wait. An exception from a cancelled sleep is
    // not caught here but goes to settleLibraryAndPlans(), which carries on with the list as it
    // is.
    while (engine() && engine()->m_host.isScanningLibrary() && clock->now() < deadline && !token.isCancelled())
        co_await clock->sleepFor(rescanPollInterval, token);
}
