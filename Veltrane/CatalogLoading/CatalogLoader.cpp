/*
 * Runs a catalogue load from start to end and lets callers that arrive meanwhile join it.
 * runLoad() passes one Load record through the steps: snapshot, device list, histories with
 * publication, snapshot write, local refresh. Network results gather in that record and reach the
 * host in publish(), so the old list stays in place until the new one is ready. A step returns
 * false when it has already finished the load or the loader is gone. Coroutines hold plain
 * pointers to the loader, so each must check `alive` after a wait before using a member.
 */
#include "CatalogLoading/CatalogLoader.h"

#include "CatalogLoading/CatalogLoadingLog.h"
#include "Catalogue/CatalogRequestRace.h"
#include "Catalogue/CatalogSnapshotCache.h"
#include "Catalogue/IPSWAPIService.h"
#include "Catalogue/RateLimitBackoff.h"
#include "Model/IPSWError.h"
#include "Support/Async/AwaitFuture.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Support/Problems/AppError.h"
#include "Support/Problems/ErrorDescription.h"

#include <QSet>

#include <exception>
#include <utility>

namespace {

using Phase = CatalogLoadProgress::Phase;

// The error's text for the user; one that has none reads as the generic failure.
QString describeLoadFailure(const std::exception_ptr& error)
{
    const QString text = describeError(error);
    // Callers show this text as it is, so it must not be empty.
    return text.isEmpty() ? L10n::tr(QStringLiteral("catalog.loading.failed")) : text;
}

// The refusal carried by `error`, when it is one.
std::optional<std::optional<Date>> rateLimitOf(const std::exception_ptr& error)
{
    // Rethrowing is how the stored error's type is found, so `error` must not be null. The outer
    // optional says whether it was a refusal, the inner one whether a retry date came with it; a
    // refusal without a date is therefore still a refusal.
    try {
        std::rethrow_exception(error);
    } catch (const IPSWError& ipswError) {
        if (const auto* refusal = ipswError.rateLimited())
            return refusal->retryAfter;
    } catch (...) {
    }
    return std::nullopt;
}

// The snapshot's devices and its entries as a catalogue, both made on the snapshot queue.
struct SnapshotContents
{
    QList<IPSWDevice> devices;
    FirmwareCatalog catalog;
};

QCoro::Task<void> forwardProgress(std::weak_ptr<void> alive, CatalogLoadMonitor* monitor, qint64 completed,
                                  qint64 total, int sequence)
{
    // The monitor is part of the loader, so a progress call that arrives after the loader is gone
    // must not reach it.
    if (!alive.expired())
        monitor->updateProgress(completed, total, sequence);
    co_return;
}

} // namespace

// The working state of one load. It lives in the frame of runLoad(), which awaits each step, so
// the steps can keep a reference to it across their own waits.
struct CatalogLoader::Load
{
    int sequence = 0;
    bool isInitialLoad = true;
    Async::CancellationToken token;
    // Starts as the host's catalogue, may be replaced by the snapshot's, takes in the latest
    // version's builds and is then the base of the preload.
    FirmwareCatalog catalog;
    // The devices to publish when the device list cannot be fetched: the host's own or those of
    // the snapshot.
    QList<IPSWDevice> fallback;
    QList<IPSWDevice> toPublish;
    bool rateLimited = false;
    std::optional<Date> resumeDate;

    void noteRateLimit(const std::optional<Date>& retryAfter)
    {
        rateLimited = true;
        // The latest known date wins, and a refusal without a date keeps the one already noted.
        // Dates of 10:05 and then 10:20 leave 10:20.
        if (retryAfter)
            resumeDate = resumeDate ? std::max(*resumeDate, *retryAfter) : *retryAfter;
    }
};

// The monitor and the detail requests are built from the host, the services and `m_alive`, so
// those three must be declared before them in the class.
CatalogLoader::CatalogLoader(std::unique_ptr<CatalogLoadingHost> host, Services services)
    : m_host(std::move(host)),
      m_services(std::move(services)),
      m_alive(std::make_shared<int>(0)),
      m_monitor(*m_host, m_services.clock, m_services.more, m_services.isRunningUnattended, m_alive),
      m_details(*m_host, m_monitor,
                FirmwareDetailRequests::Services{m_services.apiClient, m_services.betaFirmwareLoader,
                                                 m_services.more.appleDBBuildLoader, m_services.policy.requestTimeout,
                                                 m_services.clock, m_services.more.now},
                m_alive)
{
    if (!m_services.more.now)
        m_services.more.now = &Date::now;
}

CatalogLoader::~CatalogLoader()
{
    // Work that resumes from here on finds this object gone and touches nothing.
    m_alive.reset();
    // Cancelled only after `m_alive` is gone, so a step that wakes up because of it stops at its
    // `alive` check.
    m_token.cancel();
}

// --- Joining ----------------------------------------------------------------------------------------

QCoro::Task<void> CatalogLoader::loadCatalog()
{
    if (m_loadTask.isValid()) {
        // A copy of its own, because the caller that started the load clears `m_loadTask` when the
        // load ends.
        const Async::SharedTask<void> running = m_loadTask;
        co_await running.result();
        co_return;
    }
    const std::weak_ptr<void> alive = m_alive;
    const Async::CancellationToken token = m_token.child();
    const Async::SharedTask<void> task([alive, self = this, token] { return runLoad(alive, self, token); });
    m_loadTask = task;
    co_await task.result();
    // The loader may have been destroyed during the wait, and `m_loadTask` with it.
    if (alive.expired())
        co_return;
    m_loadTask = {}; // only the caller that started the load clears it
}

bool CatalogLoader::isAwaitingCatalog() const
{
    // Once a load has ended without any devices this is false, so an empty result is not taken for
    // one still on its way.
    return m_host->devices().isEmpty() && (m_host->isLoadingDevices() || !m_host->hasCompletedCatalogLoad());
}

int CatalogLoader::distinctModelCount(const QList<IPSWDevice>& devices)
{
    QSet<QString> names;
    // Counts names, not identifiers: devices named A, A and B make two models.
    for (const IPSWDevice& device : devices)
        names.insert(device.name);
    return int(names.size());
}

QString CatalogLoader::rateLimitedWarning(std::optional<Date> until, Date now)
{
    // A date that is already reached says nothing useful, so it gets the same text as no date.
    if (until && *until > now)
        return L10n::tr(QStringLiteral("catalog.loading.rate_limited %@"),
                        RateLimitBackoff::resumeTimeText(*until, now));
    return L10n::tr(QStringLiteral("catalog.loading.rate_limited"));
}

// --- One load -----------------------------------------------------------------------------------------

QCoro::Task<void> CatalogLoader::runLoad(std::weak_ptr<void> alive, CatalogLoader* self, Async::CancellationToken token)
{
    CatalogLoadingHost& host = *self->m_host;
    Load load;
    load.token = token;
    // Must come before the first setPhase(), since beginLoad() clears the timings that the phase
    // change starts to collect.
    load.sequence = self->m_monitor.beginLoad();
    // True until some load has finished, whether or not that load succeeded.
    load.isInitialLoad = !host.hasCompletedCatalogLoad();
    host.setIsLoadingDevices(true);
    host.setDeviceLoadError(std::nullopt);
    host.setCatalogLoadWarning(std::nullopt);
    self->setPhase(Phase::devices, 0, load.isInitialLoad);
    load.catalog = host.firmwareCatalog();
    load.fallback = host.devices();

    try {
        // One step per statement: each returns false when the load has already ended.
        bool goOn = co_await self->readSnapshot(load, alive);
        if (goOn)
            goOn = co_await self->fetchDeviceList(load, alive);
        if (goOn)
            goOn = co_await self->preloadHistories(load, alive);
        if (goOn)
            goOn = co_await self->writeSnapshot(alive);
        if (goOn)
            goOn = co_await self->refreshLocalState(load, alive);
        if (!goOn)
            co_return;
        self->runFollowUps();
    } catch (const std::exception& error) {
        // Nothing above throws by design; a load must still end as one.
        if (alive.expired())
            co_return;
        // Falls through to finishCatalogLoad(), so the loading flag and the progress record do not
        // stay set.
        qCWarning(catalogLoadingLog, "Catalogue load failed unexpectedly: %s", error.what());
    }
    self->finishCatalogLoad();
}

QCoro::Task<bool> CatalogLoader::readSnapshot(Load& load, std::weak_ptr<void> alive)
{
    // The snapshot only stands in for a missing list; devices the host already has are not
    // replaced by it.
    if (!m_host->devices().isEmpty() || !m_services.catalogCachePath)
        co_return true;
    std::optional<SnapshotContents> contents;
    try {
        auto read = Async::await(m_snapshotQueue.run([path = *m_services.catalogCachePath] {
            std::optional<SnapshotContents> result;
            if (std::optional<CatalogSnapshot> snapshot = CatalogSnapshotCache::load(path))
                result = SnapshotContents{std::move(snapshot->devices), FirmwareCatalog(std::move(snapshot->entries))};
            return result;
        }),
                                 load.token);
        contents = co_await std::move(read);
    } catch (...) {
        // The same path takes a read that failed for another reason; the load then goes on without
        // a snapshot.
        contents.reset(); // cancelled: the check below ends the load
    }
    if (alive.expired())
        co_return false;
    if (load.token.isCancelled()) {
        finishCatalogLoad();
        co_return false;
    }
    if (contents) {
        // Nothing is shown yet: the contents only become the base for merging and the fallback
        // list.
        load.catalog = std::move(contents->catalog);
        load.fallback = std::move(contents->devices);
    }
    co_return true;
}

QCoro::Task<bool> CatalogLoader::fetchDeviceList(Load& load, std::weak_ptr<void> alive)
{
    const std::shared_ptr<IPSWAPIService> api = m_services.apiClient;
    if (!api) {
        // A model made without a catalogue source loads what it has, as after a failure.
        const QString failure = L10n::tr(QStringLiteral("catalog.loading.failed"));
        m_host->setDeviceLoadError(failure);
        m_host->appendActivity(ActivityLogKind::error, std::nullopt,
                               L10n::tr(QStringLiteral("activity.devices_failed.title")), failure);
        // The fallback still goes through the later steps, so it is published and the local
        // refresh runs.
        load.toPublish = load.fallback;
        co_return true;
    }
    const std::chrono::milliseconds timeout = m_services.policy.requestTimeout;
    // A token of its own lets the version request be cancelled without cancelling the load.
    const Async::CancellationToken versionToken = load.token.child();
    // This request and the one for the version are both made before either is awaited. The lambdas
    // hold `api` as a shared pointer, which keeps the service in existence while they do.
    auto deviceList = CatalogRequestRace::run(
        timeout, [api](Async::CancellationToken token) { return api->devices(token); }, load.token, m_services.clock);
    auto latestVersion = CatalogRequestRace::run(
        timeout, [api](Async::CancellationToken token) { return api->latestMobileOSVersion(token); }, versionToken,
        m_services.clock);

    std::optional<QList<IPSWDevice>> devices;
    std::exception_ptr failure;
    try {
        devices = co_await std::move(deviceList);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!devices) {
        versionToken.cancel();
        try {
            // Awaited even though it is cancelled, so the request ends inside this step and its
            // error goes no further.
            co_await std::move(latestVersion);
        } catch (...) {
            // The version of a load without a device list is not wanted.
        }
    }
    if (alive.expired())
        co_return false;
    if (load.token.isCancelled())
        co_return true; // the histories step ends the load

    if (!devices) {
        m_host->setDeviceLoadError(describeLoadFailure(failure));
        // A refusal is only noted here; applyNotices() writes its activity entry later. Other
        // errors are logged at once.
        if (const auto refusal = rateLimitOf(failure))
            load.noteRateLimit(*refusal);
        else
            m_host->appendActivity(ActivityLogKind::error, std::nullopt,
                                   L10n::tr(QStringLiteral("activity.devices_failed.title")),
                                   describeLoadFailure(failure));
        load.toPublish = load.fallback;
        co_return true;
    }

    setPhaseKeepingCounts(Phase::latestVersion);
    std::optional<QString> version;
    try {
        version = co_await std::move(latestVersion);
    } catch (...) {
        version.reset(); // dropped without a message
    }
    if (alive.expired())
        co_return false;
    // From here on failures cost only the latest builds; the fetched device list is published
    // regardless.
    if (version && !load.token.isCancelled()) {
        setPhaseKeepingCounts(Phase::firmwares);
        std::optional<QList<IPSWFirmware>> builds;
        try {
            auto request = CatalogRequestRace::run(
                timeout,
                [api, version = *version](Async::CancellationToken token) { return api->firmwares(version, token); },
                load.token, m_services.clock);
            builds = co_await std::move(request);
        } catch (...) {
            builds.reset(); // dropped without a message
        }
        if (alive.expired())
            co_return false;
        // Merged before the preload, which takes this catalogue as its starting point.
        if (builds)
            load.catalog.merge(*builds, now());
    }
    load.toPublish = std::move(*devices);
    co_return true;
}

QCoro::Task<bool> CatalogLoader::preloadHistories(Load& load, std::weak_ptr<void> alive)
{
    // Also ends a load that was cancelled during the device list step, which leaves `toPublish`
    // unset in that case.
    if (load.token.isCancelled() || m_monitor.deviceLoadSequence() != load.sequence) {
        finishCatalogLoad();
        co_return false;
    }
    setPhase(Phase::histories, load.toPublish.size(), load.isInitialLoad);

    CatalogLoadMonitor* monitor = &m_monitor;
    const int sequence = load.sequence;
    // Captures the load number, so counts that arrive after a newer load has begun are dropped by
    // the monitor.
    CatalogPreloader::Progress progress = [alive, monitor, sequence](qint64 completed, qint64 total) {
        return forwardProgress(alive, monitor, completed, total, sequence);
    };
    const bool isLaunch = load.isInitialLoad && !isRunningUnattended();
    // Without a catalogue source this result stands as it is: the catalogue unchanged, with no
    // failed or incomplete devices.
    CatalogPreloader::Result result{load.catalog, {}, {}, std::nullopt};
    if (m_services.apiClient) {
        auto preload = CatalogPreloader::run(load.toPublish, load.catalog, m_services.apiClient, m_services.policy,
                                             !isLaunch, std::move(progress), load.token.child(),
                                             CatalogPreloader::Clocks{m_services.clock, m_services.more.now});
        result = co_await std::move(preload);
    }
    if (alive.expired())
        co_return false;
    if (load.token.isCancelled()) {
        finishCatalogLoad();
        co_return false;
    }

    // publish() comes first because the notices depend on the host's new device list and on a
    // refusal that the preload may have added to `load`.
    publish(load, result);
    applyNotices(load, result);

    // Runs after the notices, since the pass sets its own warning only when none is there, and
    // after publish(), since it works on the host's devices.
    if (m_host->showsBetaFirmware() && m_services.betaFirmwareLoader) {
        auto pass = BetaFirmwarePass::run(*m_host, alive, m_host->devices(), m_services.betaFirmwareLoader,
                                          m_services.policy, m_services.clock, load.token);
        co_await std::move(pass);
        if (alive.expired())
            co_return false;
    }

    if (!m_host->devices().isEmpty())
        m_host->appendActivity(ActivityLogKind::success, std::nullopt,
                               L10n::tr(QStringLiteral("activity.devices_loaded.title")),
                               L10n::tr(QStringLiteral("activity.devices_loaded.message %@ %@"),
                                        L10n::countText(QStringLiteral("activity.devices_loaded.models %lld"),
                                                        qint64(distinctModelCount(m_host->devices()))),
                                        L10n::countText(QStringLiteral("activity.devices_loaded.devices %lld"),
                                                        qint64(m_host->devices().size()))));
    co_return true;
}

void CatalogLoader::publish(Load& load, const CatalogPreloader::Result& result)
{
    m_host->setFirmwareCatalog(result.catalog);
    CatalogLoadingHost::DeviceSortMetadataMap metadata;
    const FirmwareCatalog& catalog = m_host->firmwareCatalog();
    // Entries for which the catalogue yields no sort metadata get no key in the map.
    for (auto it = catalog.entries().cbegin(); it != catalog.entries().cend(); ++it)
        if (std::optional<DeviceSortMetadata> sort = catalog.sortMetadata(it.key()))
            metadata.insert(it.key(), *sort);
    m_host->setDeviceSortMetadata(std::move(metadata));
    QHash<QString, Date> attempts;
    // One stamp for all, so every device left incomplete by this load carries the same attempt
    // time.
    const Date stamp = now();
    for (const QString& identifier : result.incompleteIdentifiers)
        attempts.insert(identifier, stamp);
    // Replaces the whole map, so attempts noted before this load do not carry over.
    m_details.replaceHistoryAttempts(std::move(attempts));
    // Set after the catalogue and the sort metadata, so the refilter works with the new values.
    m_host->setDevices(load.toPublish); // rebuilds the family index and refilters
    if (result.rateLimit)
        load.noteRateLimit(result.rateLimit->retryAfter);
}

void CatalogLoader::applyNotices(const Load& load, const CatalogPreloader::Result& result)
{
    const QString rateLimitedTitle = L10n::tr(QStringLiteral("activity.catalog_rate_limited.title"));
    // The union counts a device once even if it is in both sets: failed A and B with incomplete B
    // and C make 3.
    const qsizetype unresolved = (result.failedIdentifiers | result.incompleteIdentifiers).size();
    // Only one warning is chosen: a rate limit goes before missing histories, and those before the
    // note that an earlier list is shown.
    if (load.rateLimited) {
        const QString notice = rateLimitedWarning(load.resumeDate, now());
        if (!m_host->devices().isEmpty()) {
            m_host->setCatalogLoadWarning(notice);
            // A device list error gives way to the notice, so the error and the warning read the
            // same.
            if (m_host->deviceLoadError())
                m_host->setDeviceLoadError(notice);
            m_host->appendActivity(ActivityLogKind::warning, std::nullopt, rateLimitedTitle, notice);
        } else {
            // With no devices to show, the error of the list request stays and is preferred for
            // the activity entry.
            m_host->appendActivity(ActivityLogKind::warning, std::nullopt, rateLimitedTitle,
                                   m_host->deviceLoadError().value_or(notice));
        }
    } else if (unresolved > 0) {
        m_host->setCatalogLoadWarning(
            L10n::countText(QStringLiteral("catalog.loading.partial %lld"), qint64(unresolved)));
    } else if (m_host->deviceLoadError() && !m_host->devices().isEmpty()) {
        m_host->setCatalogLoadWarning(L10n::tr(QStringLiteral("catalog.loading.cached")));
    }
}

QCoro::Task<bool> CatalogLoader::writeSnapshot(std::weak_ptr<void> alive)
{
    // An empty list is not written, so an earlier snapshot is not overwritten by a load that
    // brought nothing.
    if (!m_services.catalogCachePath || m_host->devices().isEmpty())
        co_return true;
    try {
        // The snapshot is built here and moved into the job, so the queue never reads the host. No
        // token is passed, so cancelling the load does not cut this wait short.
        auto write = Async::await(
            m_snapshotQueue.run([snapshot = CatalogSnapshot(m_host->devices(), m_host->firmwareCatalog().entries()),
                                 path = *m_services.catalogCachePath] { CatalogSnapshotCache::save(snapshot, path); }));
        co_await std::move(write);
    } catch (const std::exception& error) {
        // A failed write is only logged; the load goes on with what it has published.
        qCInfo(catalogLoadingLog, "The catalogue snapshot was not written: %s", error.what());
    } catch (...) {
        qCInfo(catalogLoadingLog, "The catalogue snapshot was not written.");
    }
    co_return !alive.expired();
}

QCoro::Task<bool> CatalogLoader::refreshLocalState(const Load& load, std::weak_ptr<void> alive)
{
    const bool unattended = isRunningUnattended();
    // The total of 0 stands for a phase without counts, which diagnostics() then leaves out of its
    // text.
    setPhase(Phase::library, 0, load.isInitialLoad);
    auto rescan = m_host->rescanLocalLibrary(unattended);
    co_await std::move(rescan);
    if (alive.expired())
        co_return false;
    setPhase(Phase::updates, 0, load.isInitialLoad);
    auto check = m_host->checkFirmwareUpdates(unattended);
    co_await std::move(check);
    co_return !alive.expired();
}

void CatalogLoader::runFollowUps()
{
    const bool unattended = isRunningUnattended();
    m_host->refreshFilteredDevices();
    m_host->watchLibraryFolders();
    m_host->replayRestoredDownloads();
    // Unattended runs skip the revalidation, and their plans are refreshed as scheduled rather
    // than automatic.
    if (!unattended)
        m_host->scheduleCompletedDownloadRevalidation(std::chrono::seconds(1));
    // Set before the plans are refreshed, so they find the load marked as completed;
    // finishCatalogLoad() sets it again for the loads that never get here.
    m_host->setHasCompletedCatalogLoad(true);
    m_host->refreshPlansAfterCatalogLoad(unattended ? PlanTrigger::scheduled : PlanTrigger::automatic);
}

void CatalogLoader::finishCatalogLoad()
{
    // Also set for cancelled and failed loads, so the next load no longer counts as the initial
    // one.
    m_host->setHasCompletedCatalogLoad(true);
    m_host->setIsLoadingDevices(false);
    // Clearing the record closes the timing of the last phase through the progress observer, so it
    // must come before reportSlowLoad().
    m_host->setCatalogLoadProgress(std::nullopt);
    m_host->setCatalogLoadStartedAt(std::nullopt);
    m_monitor.reportSlowLoad();
}

void CatalogLoader::setPhase(Phase phase, qint64 total, bool initial)
{
    // Builds a new record, so the completed count starts again at 0.
    m_host->setCatalogLoadProgress(CatalogLoadProgress{phase, 0, total, initial});
}

void CatalogLoader::setPhaseKeepingCounts(Phase phase)
{
    // Only the phase changes and the counts stay; without a record there is nothing to change, and
    // none is created.
    if (m_host->catalogLoadProgress())
        m_host->modifyCatalogLoadProgress(
            [phase](std::optional<CatalogLoadProgress>& progress) { progress->phase = phase; });
}
