#include "UnattendedRun/UnattendedRun.h"

#include "Catalogue/IPSWAPIService.h"
#include "Downloads/DestinationCheckProbing.h"
#include "Downloads/FirmwareDownloadExecuting.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Downloads/PostDownloadCoordinator.h"
#include "Library/LocalFirmwareCheck.h"
#include "Model/DownloadPlan.h"
#include "Model/IPSWError.h"
#include "PlanEngine/PlanEngine.h"
#include "Settings/AppSettings.h"
#include "Support/Async/CancellationError.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Support/Problems/ErrorDescription.h"
#include "Transfers/DownloadQueue.h"
#include "Transfers/DownloadRetryPolicy.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

using Async::isCancellation;

template<typename Duration>
Async::Clock::Duration clockDuration(Duration duration)
{
    return std::chrono::duration_cast<Async::Clock::Duration>(duration);
}

} // namespace

UnattendedRun::UnattendedRun(UnattendedRunHost& model, Services services)
    : m_model(model),
      m_services(std::move(services)),
      m_runToken(m_lifetime.child()),
      m_self(std::make_shared<UnattendedRun*>(this))
{
}

UnattendedRun::~UnattendedRun()
{
    // Work that resumes from here on finds this object gone and touches nothing.
    m_self.reset();
    m_lifetime.cancel();
}

void UnattendedRun::cancel()
{
    const Async::CancellationToken cancelled = std::exchange(m_runToken, m_lifetime.child());
    cancelled.cancel();
}

// --- The run ------------------------------------------------------------------------------------

QCoro::Task<void> UnattendedRun::runScheduledCheck(bool terminatesWhenFinished)
{
    const std::weak_ptr<UnattendedRun*> alive = m_self;
    const Async::CancellationToken token = m_runToken;
    const Date startedAt = now();
    auto counts = std::make_shared<Counts>();

    // 1. A custom folder that cannot take the files ends the run before anything else.
    if (const std::optional<QString> problem = unattendedDestinationProblem()) {
        m_model.appendActivity(ActivityLogKind::error, std::nullopt,
                               L10n::tr(QStringLiteral("activity.auto_launch.destination.title")), *problem);
        counts->failed = 1;
        storeReport(startedAt, *counts);
        stayOpen(terminatesWhenFinished);
        co_return;
    }

    // The instance runs alone now: what a killed process left in the library and transfer
    // folders goes (a partial file a resume record names stays, to be continued).
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->sweepLeftovers();

    // The webhook secrets: a secret service that has not answered yet gets a few seconds,
    // then the run goes on without them and says so.
    if (m_model.settings().areSecretsPending()) {
        const Async::Clock::Duration secretDeadline = m_services.clock->now() + clockDuration(secretWaitLimit);
        while (m_model.settings().areSecretsPending() && !token.isCancelled()
               && m_services.clock->now() < secretDeadline) {
            try {
                co_await m_services.clock->sleepFor(clockDuration(idlePollInterval), token);
            } catch (...) {
                // A cancelled sleep ends the wait through the test above.
            }
            if (alive.expired())
                co_return;
        }
        if (m_model.settings().areSecretsPending())
            m_model.appendActivity(ActivityLogKind::warning, std::nullopt,
                                   L10n::tr(QStringLiteral("activity.auto_launch.start.title")),
                                   L10n::tr(QStringLiteral("activity.auto_launch.secrets_missing")));
    }

    // Downloads an earlier process left queued or interrupted: the catalogue load below
    // starts them again (continuing their partial files), and the report counts them.
    QStringList restoredIDs;
    if (terminatesWhenFinished && !m_model.hasResumedPersistedDownloads()) {
        for (const QStringList* list : {&m_model.restoredDownloadReplayOrder(), &m_model.pendingDownloadQueue()})
            for (const QString& id : *list)
                if (!restoredIDs.contains(id))
                    restoredIDs.append(id);
    }

    // 2. A fresh catalogue; its end also runs the plans that keep themselves up to date.
    co_await m_model.loadCatalog();
    if (alive.expired())
        co_return;
    const QStringList plannedDeviceIDs = plannedDeviceIdentifiers();

    // 3. The newest release and the devices signed for it, then the targets' downloads.
    std::optional<QString> latestVersion;
    QSet<QString> signedIdentifiers;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<IPSWAPIService> api = m_model.catalogService();
        if (!api)
            throw IPSWError::invalidResponse();
        const QString version = co_await api->latestMobileOSVersion(token);
        signedIdentifiers = co_await api->signedDeviceIdentifiers(version, token);
        latestVersion = version;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    const QString startTitle = L10n::tr(QStringLiteral("activity.auto_launch.start.title"));
    // Counted at the end besides the run's own targets: the plans' downloads and the ones an
    // earlier process left (unless a target already counts them).
    const auto alsoCounted = [&plannedDeviceIDs, &restoredIDs](const QSet<QString>& targetIDs) {
        QStringList counted = plannedDeviceIDs;
        for (const QString& id : restoredIDs)
            if (!counted.contains(id) && !targetIDs.contains(id))
                counted.append(id);
        return counted;
    };
    if (failure) {
        m_model.appendActivity(ActivityLogKind::error, std::nullopt, startTitle,
                               L10n::tr(QStringLiteral("activity.auto_launch.failed %@"), describeError(failure)));
        counts->failed = 1;
    } else {
        QList<IPSWDevice> targets = chooseTargets(signedIdentifiers);
        // A download an earlier process left goes on in the queue, continuing its file:
        // starting it here again would cancel it and fetch the file from its first byte.
        targets.removeIf([&restoredIDs](const IPSWDevice& device) { return restoredIDs.contains(device.identifier); });
        for (const IPSWDevice& target : targets)
            counts->targetIDs.insert(target.identifier);
        // The number the report's "checked" will hold: the targets, the plans' downloads and
        // the restored ones, so the log and the report tell the same story.
        const qsizetype toCheck = targets.size() + alsoCounted(counts->targetIDs).size();
        m_model.appendActivity(ActivityLogKind::info, std::nullopt, startTitle,
                               L10n::trPlural(QStringLiteral("activity.auto_launch.start.message %@ %lld"), toCheck,
                                              *latestVersion, toCheck));
        counts->checked = targets.size();
        const bool byWatchList = !m_model.settings().watchedDeviceIdentifiers().isEmpty();
        co_await downloadTargets(targets, byWatchList, *latestVersion, token, counts);
        if (alive.expired())
            co_return;
    }

    // 4. Everything started anywhere has ended; then the plans' downloads are counted.
    const bool idle = co_await waitUntilIdle(token);
    if (alive.expired())
        co_return;
    if (!idle) {
        stayOpen(terminatesWhenFinished);
        co_return;
    }
    countPlannedDownloads(alsoCounted(counts->targetIDs), *counts);
    co_await settleLibraryAndPlans(token);
    if (alive.expired())
        co_return;

    // 5. The report, the summary and the save.
    storeReport(startedAt, *counts);
    m_model.appendActivity(counts->failed < 1 ? ActivityLogKind::success : ActivityLogKind::warning, std::nullopt,
                           L10n::tr(QStringLiteral("activity.auto_launch.summary.title")),
                           L10n::tr(QStringLiteral("activity.auto_launch.summary.message %lld %lld %lld %lld"),
                                    counts->checked, counts->downloaded, counts->skipped, counts->failed));
    saveState();
    if (!terminatesWhenFinished)
        co_return;

    // 6. Work the last steps set off (a plan refresh, a cleanup) gets a moment to begin and
    //    is waited for too; only then does the application quit.
    try {
        co_await m_services.clock->sleepFor(clockDuration(terminationPause), token);
    } catch (...) {
        // A cancelled pause goes on to the idle wait, which answers at once.
    }
    if (alive.expired())
        co_return;
    const bool settled = co_await waitUntilIdle(token);
    if (alive.expired())
        co_return;
    if (!settled) {
        stayOpen(terminatesWhenFinished);
        co_return;
    }
    saveState();
    if (m_services.requestTermination)
        m_services.requestTermination();
}

QCoro::Task<void> UnattendedRun::handleScheduledRunRequest()
{
    if (m_isRunningHandedOverUpdate)
        co_return;
    const std::weak_ptr<UnattendedRun*> alive = m_self;
    m_isRunningHandedOverUpdate = true;
    const bool wasUnattended = m_model.isRunningUnattended();
    m_model.setRunningUnattended(true);
    m_model.appendActivity(ActivityLogKind::info, std::nullopt,
                           L10n::tr(QStringLiteral("activity.auto_launch.start.title")),
                           L10n::tr(QStringLiteral("activity.auto_launch.handover")));
    co_await runScheduledCheck(false);
    if (alive.expired())
        co_return;
    m_model.setRunningUnattended(wasUnattended);
    m_isRunningHandedOverUpdate = false;
}

QCoro::Task<void> UnattendedRun::downloadTargets(QList<IPSWDevice> targets, bool byWatchList, QString latestVersion,
                                                 Async::CancellationToken token, std::shared_ptr<Counts> counts)
{
    const std::weak_ptr<UnattendedRun*> alive = m_self;
    const std::shared_ptr<IPSWAPIService> api = m_model.catalogService();
    for (const IPSWDevice& device : targets) {
        const auto log = [&](ActivityLogKind kind, const QString& message) {
            m_model.appendActivity(kind, device.identifier, device.name, message);
        };

        std::optional<IPSWDevice> record;
        std::exception_ptr failure;
        try {
            record = co_await api->device(device.identifier, token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.expired())
            co_return;
        if (!record) {
            ++counts->failed;
            log(ActivityLogKind::error,
                L10n::tr(QStringLiteral("activity.auto_launch.failed %@"), describeError(failure)));
            continue;
        }

        const QList<IPSWFirmware> firmwares = record->firmwares.value_or(QList<IPSWFirmware>{});
        const std::optional<IPSWFirmware> build = byWatchList
            ? DownloadQueue::latestSignedFirmware(firmwares)
            : DownloadQueue::latestSignedFirmware(firmwares, latestVersion);
        if (!build) {
            ++counts->skipped;
            log(ActivityLogKind::warning, L10n::tr(QStringLiteral("activity.auto_launch.no_signed %@"), latestVersion));
            continue;
        }
        const bool present = co_await isFirmwareAlreadyDownloaded(*build, token);
        if (alive.expired())
            co_return;
        if (present) {
            ++counts->skipped;
            log(ActivityLogKind::info,
                L10n::tr(QStringLiteral("activity.auto_launch.already_downloaded %@ %@"), build->version,
                         build->buildid));
            continue;
        }

        log(ActivityLogKind::info,
            L10n::tr(QStringLiteral("activity.auto_launch.download_started %@ %@"), build->version, build->buildid));
        const UnattendedDownloadOutcome outcome = co_await downloadAndWait(device, build, token);
        if (alive.expired())
            co_return;
        if (outcome == UnattendedDownloadOutcome::completed)
            ++counts->downloaded;
        else
            ++counts->failed;
    }
}

QList<IPSWDevice> UnattendedRun::chooseTargets(const QSet<QString>& signedIdentifiers) const
{
    const QSet<QString>& watched = m_model.settings().watchedDeviceIdentifiers();
    QList<IPSWDevice> targets;
    if (!watched.isEmpty()) {
        for (const IPSWDevice& device : m_model.devices())
            if (watched.contains(device.identifier))
                targets.append(device);
        return targets;
    }
    const QList<DownloadPlan>& plans = m_model.settings().downloadPlans();
    if (std::any_of(plans.cbegin(), plans.cend(),
                    [](const DownloadPlan& plan) { return plan.keepsUpToDate && plan.lastRun; }))
        return targets; // the plans serve the devices; their downloads are counted at the end
    for (const IPSWDevice& device : m_model.filteredDevices())
        if (device.identifier.toLower().startsWith(QLatin1String("iphone"))
            && signedIdentifiers.contains(device.identifier))
            targets.append(device);
    return targets;
}

QStringList UnattendedRun::plannedDeviceIdentifiers() const
{
    if (std::optional<QStringList> planned = m_model.planQueuedDeviceIdentifiers())
        return *planned;
    if (DownloadQueue* queue = m_model.downloadQueue())
        return queue->planQueuedDevices().keys();
    return {};
}

void UnattendedRun::countPlannedDownloads(const QStringList& identifiers, Counts& counts) const
{
    for (const QString& identifier : identifiers) {
        ++counts.checked;
        const auto task = m_model.downloadTasks().constFind(identifier);
        if (task == m_model.downloadTasks().cend())
            ++counts.skipped;
        else if (task->state.is(DownloadState::Kind::completed))
            ++counts.downloaded;
        else if (task->state.is(DownloadState::Kind::failed))
            ++counts.failed;
        else
            ++counts.skipped;
    }
}

QCoro::Task<void> UnattendedRun::settleLibraryAndPlans(Async::CancellationToken token)
{
    co_await m_model.settleLibraryAndPlans(token);
}

void UnattendedRun::storeReport(Date startedAt, const Counts& counts)
{
    AutoLaunchReport report;
    report.startedAt = startedAt;
    report.finishedAt = now();
    report.checkedCount = counts.checked;
    report.downloadedCount = counts.downloaded;
    report.skippedCount = counts.skipped;
    report.failedCount = counts.failed;
    m_model.settings().setLastAutoLaunchReport(report);
}

void UnattendedRun::saveState()
{
    m_model.persistStateAtOnce();
}

void UnattendedRun::stayOpen(bool terminatesWhenFinished)
{
    // An instance started to run once and quit that does not quit behaves like an
    // interactive one from now on (USB monitoring, plan runs as automatic).
    if (terminatesWhenFinished)
        m_model.setRunningUnattended(false);
}

Date UnattendedRun::now() const
{
    return m_services.now ? m_services.now() : Date::now();
}

// --- Its steps --------------------------------------------------------------------------------------

std::optional<QString> UnattendedRun::unattendedDestinationProblem() const
{
    const AppSettings& settings = m_model.settings();
    if (!settings.hasCustomDownloadDirectory())
        return std::nullopt;
    const std::optional<QString> folder = settings.storedCustomDownloadDirectory();
    if (!folder)
        return std::nullopt;
    const QFileInfo info(*folder);
    if (!info.exists() || !info.isDir())
        return L10n::tr(QStringLiteral("activity.auto_launch.destination.missing %@"), *folder);
    // A real write: access(W_OK) says yes to root whatever the folder's mode is.
    const DestinationCheckProbing& probing = *m_services.destinationProbing;
    if (probing.probeWrite(*folder))
        return L10n::tr(QStringLiteral("activity.auto_launch.destination.readonly %@"), *folder);
    return std::nullopt;
}

QCoro::Task<bool> UnattendedRun::isFirmwareAlreadyDownloaded(IPSWFirmware firmware, Async::CancellationToken token)
{
    std::optional<QUrl> destination;
    try {
        destination = FirmwareDownloadPlan(firmware, m_model.firmwareFolders()).destinationURL();
    } catch (...) {
        co_return false; // untrusted address, unsafe name, unusable digests or no folder
    }
    try {
        const LocalFirmwareCheck check = co_await m_model.checkLocalFirmware(firmware, *destination, true, token);
        co_return check.kind() == LocalFirmwareCheck::Kind::complete;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<UnattendedDownloadOutcome>
UnattendedRun::downloadAndWait(IPSWDevice device, std::optional<IPSWFirmware> firmware, Async::CancellationToken token)
{
    using Outcome = UnattendedDownloadOutcome;
    const std::weak_ptr<UnattendedRun*> alive = m_self;
    const QString id = device.identifier;
    if (!m_model.downloadQueue() || m_model.downloadQueue()->isDownloadVerifying(id))
        co_return Outcome::notStarted;

    // The slot. A cancelled run takes none, even when one is free.
    const Async::Clock::Duration deadline = m_services.clock->now() + clockDuration(slotWaitLimit);
    while (token.isCancelled() || !hasFreeSlot()) {
        if (token.isCancelled() || m_services.clock->now() >= deadline) {
            m_model.appendActivity(ActivityLogKind::warning, id, device.name,
                                   L10n::tr(QStringLiteral("activity.auto_launch.no_slot")));
            co_return Outcome::notStarted;
        }
        try {
            co_await m_services.clock->sleepFor(clockDuration(slotPollInterval), token);
        } catch (...) {
            // A cancelled sleep ends the wait through the test above.
        }
        if (alive.expired())
            co_return Outcome::notStarted;
    }

    // From the free slot to the own runtime without leaving the main thread: nothing else
    // can take the slot in between.
    DownloadQueue& queue = *m_model.downloadQueue();
    queue.detachDownloadRuntime(id);
    if (queue.isDownloadVerifying(id))
        co_return Outcome::notStarted;
    const QUuid generation = queue.createStartingRuntime(id);

    if (!queue.hasDownloadAccess()) {
        queue.finishWithFailure(device, generation, IPSWError::fullDiskAccessRequired().errorDescription(),
                                ActivityLogKind::error);
        co_return Outcome::failed;
    }

    if (!firmware) {
        std::exception_ptr failure;
        std::optional<IPSWDevice> record;
        try {
            const std::shared_ptr<IPSWAPIService> api = m_model.catalogService();
            if (!api)
                throw IPSWError::invalidResponse();
            record = co_await api->device(id, token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.expired())
            co_return Outcome::failed;
        DownloadQueue& current = *m_model.downloadQueue();
        if (failure) {
            // No other path stops this request: a cancellation is the caller's, and the
            // runtime is freed unless another path has replaced it meanwhile.
            if (isCancellation(failure))
                current.finishCancelledDownload(device, generation);
            else
                current.finishWithFailure(device, generation, describeError(failure), ActivityLogKind::error);
            co_return Outcome::failed;
        }
        if (!current.isCurrentDownloadGeneration(generation, id))
            co_return Outcome::notStarted;
        firmware = DownloadQueue::latestSignedFirmware(record->firmwares.value_or(QList<IPSWFirmware>{}));
        if (!firmware) {
            current.finishWithFailure(device, generation, L10n::tr(QStringLiteral("error.no_signed_firmware")),
                                      ActivityLogKind::warning);
            co_return Outcome::failed;
        }
    }
    if (!m_model.downloadQueue()->isCurrentDownloadGeneration(generation, id))
        co_return Outcome::notStarted;

    co_return co_await runEngine(device, *firmware, generation, token);
}

QCoro::Task<UnattendedDownloadOutcome> UnattendedRun::runEngine(IPSWDevice device, IPSWFirmware firmware,
                                                                QUuid generation, Async::CancellationToken token)
{
    using Outcome = UnattendedDownloadOutcome;
    const std::weak_ptr<UnattendedRun*> alive = m_self;
    const QString id = device.identifier;
    DownloadQueue& queue = *m_model.downloadQueue();

    DeviceDownloadTask task;
    task.id = id;
    task.device = device;
    task.firmware = firmware;
    task.state = DownloadState::downloading(0);
    task.attemptCount = 1;
    m_model.modifyDownloadTasks([&task](DownloadTaskMap& tasks) { tasks.insert(task.id, task); });

    const std::shared_ptr<FirmwareDownloadExecuting> engine = queue.makeDownloadEngine();
    if (!engine) {
        queue.finishWithFailure(device, generation, IPSWError::invalidResponse().errorDescription(),
                                ActivityLogKind::error);
        co_return Outcome::failed;
    }
    if (!queue.markDownloadRunning(id, generation, engine)) {
        if (const std::optional<QUuid> operation = engine->operationID())
            engine->cancel(*operation);
        co_return Outcome::notStarted;
    }

    const FirmwareDownloadExecuting* executor = engine.get();
    auto handler = [alive, id, generation, executor](const FirmwareDownloadEvent& event) {
        if (const auto self = alive.lock())
            if (DownloadQueue* current = (*self)->m_model.downloadQueue())
                current->handleDownloadEvent(event, id, generation, executor);
    };
    // A transfer interrupted earlier (a drop, a quit, a crash) continues where it stopped.
    const std::optional<QByteArray> resumeData = m_model.resumeDataStore().contains(id)
        ? std::optional<QByteArray>(m_model.resumeDataStore().value(id))
        : std::nullopt;
    if (resumeData)
        m_model.appendActivity(ActivityLogKind::info, id, device.name,
                               L10n::tr(QStringLiteral("activity.download_resuming")));
    // One plan for the transfer, as a worker's attempt makes it: the engine makes no second
    // one. The destination was looked at before the slot wait, so the engine looks again.
    const std::optional<FirmwareDownloadPlan> plan = queue.planDownload(firmware);
    QUrl file;
    std::exception_ptr failure;
    try {
        // The awaited task is named first: no temporary lives across the suspension.
        auto running = DownloadQueue::runEngine(engine, plan, false, firmware, resumeData, handler, token);
        file = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return Outcome::failed;

    DownloadQueue& current = *m_model.downloadQueue();
    if (!failure)
        co_return current.completeDownload(device, firmware, generation, engine, file) ? Outcome::completed
                                                                                       : Outcome::failed;
    if (isCancellation(failure)) {
        // Stopped by another path (cancel, remove, a new admission): that path has taken
        // the runtime and the task. Stopped by this run's own token: nobody else will.
        if (token.isCancelled())
            current.finishCancelledDownload(device, generation);
        co_return Outcome::failed;
    }
    // A failure the queue would try again goes to the queue's retries (same limits, same
    // back-off, continuing from the partial file); the run follows that download to its end.
    if (!token.isCancelled() && current.ownsDownloadRuntime(id, generation, executor)
        && DownloadRetryPolicy::shouldRetryDownload(failure, 1, DownloadQueue::maxDownloadRetryCount, Date::now())) {
        current.scheduleDownloadRetry(device, firmware, generation, 2, failure);
        co_return co_await followQueuedRetry(device, generation, token);
    }
    current.finishWithFailure(device, generation, describeError(failure), ActivityLogKind::error,
                              DownloadRetryPolicy::isInterruption(failure));
    co_return Outcome::failed;
}

QCoro::Task<UnattendedDownloadOutcome> UnattendedRun::followQueuedRetry(IPSWDevice device, QUuid generation,
                                                                        Async::CancellationToken token)
{
    using Outcome = UnattendedDownloadOutcome;
    const std::weak_ptr<UnattendedRun*> alive = m_self;
    const QString id = device.identifier;
    for (;;) {
        DownloadQueue* queue = m_model.downloadQueue();
        if (!queue)
            co_return Outcome::failed;
        if (!queue->isCurrentDownloadGeneration(generation, id)) {
            const auto task = m_model.downloadTasks().constFind(id);
            const bool completed =
                task != m_model.downloadTasks().constEnd() && task->state.is(DownloadState::Kind::completed);
            co_return completed ? Outcome::completed : Outcome::failed;
        }
        if (token.isCancelled()) {
            // The run stops its own download, as it does a transfer of its own.
            queue->detachDownloadRuntime(id);
            if (!queue->isDownloadVerifying(id)) {
                queue->recordDownloadFailure(id, device, L10n::tr(QStringLiteral("activity.download_cancelled")));
                queue->startQueuedDownloads();
            }
            co_return Outcome::failed;
        }
        try {
            co_await m_services.clock->sleepFor(clockDuration(idlePollInterval), token);
        } catch (...) {
            // A cancelled sleep is seen at the top.
        }
        if (alive.expired())
            co_return Outcome::failed;
    }
}

bool UnattendedRun::hasFreeSlot() const
{
    const DownloadQueue* queue = m_model.downloadQueue();
    const qint64 limit = m_model.settings().maxConcurrentDownloads();
    const int active = queue ? queue->activeDownloadCount() : 0;
    return limit < 1 ? active == 0 : active < limit;
}

bool UnattendedRun::isBusyWithDownloadsOrPlanStarts() const
{
    const DownloadQueue* queue = m_model.downloadQueue();
    return (queue && !queue->downloadRuntime().isEmpty()) || m_model.hasPlanStartsInFlight();
}

QCoro::Task<bool> UnattendedRun::waitUntilIdle(Async::CancellationToken token)
{
    const std::weak_ptr<UnattendedRun*> alive = m_self;
    while (true) {
        const bool postDownloadBusy = !m_model.postDownloads().isIdle();
        if (!isBusyWithDownloadsOrPlanStarts() && !postDownloadBusy)
            co_return !token.isCancelled();
        if (token.isCancelled())
            co_return false;
        try {
            if (isBusyWithDownloadsOrPlanStarts())
                co_await m_services.clock->sleepFor(clockDuration(idlePollInterval), token);
            else
                co_await m_model.postDownloads().waitUntilIdle(token);
        } catch (...) {
            co_return false;
        }
        if (alive.expired())
            co_return false;
    }
}
