/*
 * Holds the application's observable state and wires the services that work on it, from catalogue
 * loading to unattended runs. Assigning a published value runs a handler that refreshes what is
 * derived from it and then emits publishedValueChanged. Subscriptions mark the saved values dirty,
 * and throttled or immediate saves hand a snapshot to one persistence queue. Construction restores
 * the sort and the saved state before subscribing, and destruction ends the services before the
 * members go. Many of the remaining methods forward to the service concerned.
 */
#include "ViewModel/IPSWViewModel.h"

#include "CatalogLoading/CatalogLoader.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Downloads/PostDownloadCoordinator.h"
#include "LibraryUpkeep/LocalLibraryMaintenance.h"
#include "LibraryUpkeep/LocalLibraryOperations.h"
#include "Model/PersistedStateNormalizationResult.h"
#include "Model/PersistedStateStoring.h"
#include "Model/RestoreFileName.h"
#include "PlanEngine/PlanEngine.h"
#include "PlanEngine/PlanFamilyOperations.h"
#include "Platform/Paths.h"
#include "Settings/AppSettings.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Async/TimerScheduler.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Support/Numeric/SaturatingAdd.h"
#include "Support/Problems/ErrorDescription.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "Transfers/DownloadQueue.h"
#include "Transfers/InstallController.h"
#include "Transfers/TransferSummary.h"
#include "UnattendedRun/UnattendedRun.h"
#include "ViewModel/ApplicationLifecycle.h"
#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/CataloguePresentationOperations.h"
#include "ViewModel/DownloadFolderOpener.h"
#include "ViewModel/LibraryOutputs.h"
#include "ViewModel/ModelCatalogLoadingHost.h"
#include "ViewModel/ModelCatalogPresenterHost.h"
#include "ViewModel/ModelLibraryMaintenanceHost.h"
#include "ViewModel/ModelLibraryOutputsHost.h"
#include "ViewModel/ModelPlanEngineHost.h"
#include "ViewModel/ModelTransferSummaryReader.h"
#include "ViewModel/ModelTransfersHost.h"
#include "ViewModel/ModelUnattendedRunHost.h"
#include "ViewModel/NewestLocalMacFirmware.h"
#include "ViewModel/PersistedStateQuarantining.h"
#include "ViewModel/ViewModelLog.h"
#include "ViewModel/WebhookGate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QScopeGuard>

#include <exception>
#include <limits>
#include <stdexcept>

namespace {

// UTC time without colons or blanks, because it becomes part of a file name, and with its fields
// from year to second, so that the names sort by time.
QString quarantineStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// `settings` is captured by reference and must outlive the returned environment; the access
// provider is copied into it. Without a provider the environment reports no Full Disk Access.
FirmwareFolderEnvironment defaultFirmwareFolders(const AppSettings& settings,
                                                 const IPSWViewModel::Dependencies& dependencies)
{
    FirmwareFolderEnvironment environment;
    environment.customDownloadDirectory = [&settings] { return settings.storedCustomDownloadDirectory(); };
    environment.hasFullDiskAccess = dependencies.downloadAccessProvider
        ? dependencies.downloadAccessProvider
        : IPSWViewModel::DownloadAccessProvider([] { return false; });
    environment.home = [] { return Paths::home(); };
    return environment;
}


} // namespace

// The model as the library clean-up's host: the clean-up reads and changes the model's
// values and calls its operations through this, and never sees the model itself.
class IPSWViewModel::CleanupHost final : public LibraryCleanupHost
{
public:
    // The model owns this host through m_cleanupHost, so a plain reference is enough.
    explicit CleanupHost(IPSWViewModel& model) : m_model(model) {}

    const QList<LocalFirmwareRecord>& downloadedFirmware() const override { return m_model.downloadedFirmware(); }
    void modifyDownloadedFirmware(const std::function<void(QList<LocalFirmwareRecord>&)>& change) override
    {
        m_model.modifyDownloadedFirmware(change);
    }
    const TaskMap& downloadTasks() const override { return m_model.downloadTasks(); }
    void modifyDownloadTasks(const std::function<void(TaskMap&)>& change) override
    {
        m_model.modifyDownloadTasks(change);
    }
    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message) override
    {
        m_model.appendActivity(kind, deviceIdentifier, title, message);
    }
    void requestLibraryRefresh() override { m_model.requestLibraryRefresh(); }
    void forgetVerifiedFile(const QString& path) override { m_model.library().forgetVerifiedFile(path); }
    QList<QUrl> allManagedFirmwareDirectories() const override { return m_model.allManagedFirmwareDirectories(); }
    const FirmwareFolderEnvironment& firmwareFolders() const override { return m_model.firmwareFolders(); }

private:
    IPSWViewModel& m_model;
};

// Uses the services given in `dependencies` and builds defaults for many of those left empty; a
// missing required one throws std::invalid_argument. The initialisers read m_dependencies because
// the parameter has been moved into it. The order of the body matters: change handlers and hosts
// exist before the services that need them, and the restore runs before subscribe(), so the
// restored values are in place when the subscriptions first fire.
IPSWViewModel::IPSWViewModel(AppSettings& settings, Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_dependencies(std::move(dependencies)),
      m_scheduler(m_dependencies.scheduler ? m_dependencies.scheduler
                                           : std::shared_ptr<Async::Scheduler>(Async::TimerScheduler::shared())),
      m_stateStore(m_dependencies.stateStore),
      m_postDownloads(std::make_unique<PostDownloadCoordinator>()),
      m_catalog(std::make_unique<CatalogPresenter>(std::make_unique<ModelCatalogPresenterHost>(*this), m_scheduler)),
      m_firmwareFolders(m_dependencies.firmwareFolders ? *m_dependencies.firmwareFolders
                                                       : defaultFirmwareFolders(settings, m_dependencies)),
      m_persistenceThrottle(persistenceThrottleInterval, m_scheduler, [this] { persistStateInBackground(); }),
      m_presentationDebounce(presentationDebounceInterval, m_scheduler,
                             [this] {
                                 // Looked up when the debounce fires, because the default
                                 // presentation is put in place only in the constructor body.
                                 if (const auto& presentation = m_dependencies.presentation) {
                                     presentation->refreshDockBadge();
                                     presentation->refreshWidgetSnapshot();
                                 }
                             }),
      m_companionIndexDebounce(companionIndexDebounceInterval, m_scheduler, [this] {
          if (const auto& presentation = m_dependencies.presentation)
              presentation->exportCompanionIndex();
      })
{
    if (!m_stateStore)
        throw std::invalid_argument("IPSWViewModel: no state store");
    if (!m_dependencies.destinationProbing)
        throw std::invalid_argument("IPSWViewModel: no destination probe");
    // The verifier is needed only for building the default library upkeep, so a supplied library
    // does without it.
    if (!m_dependencies.library && !m_dependencies.firmwareVerifier)
        throw std::invalid_argument("IPSWViewModel: the library upkeep needs a firmware verifier");
    // The default reader has to be in place before the next statement hands libraryOutputs over.
    if (!m_dependencies.libraryOutputs.transfers)
        m_dependencies.libraryOutputs.transfers = std::make_shared<ModelTransferSummaryReader>(*this);
    m_libraryOutputs = std::make_shared<LibraryOutputs>(std::make_unique<ModelLibraryOutputsHost>(*this),
                                                        m_dependencies.libraryOutputs);
    // LibraryOutputs also serves as the presentation unless another one was supplied.
    if (!m_dependencies.presentation)
        m_dependencies.presentation = m_libraryOutputs;
    // The last service is a callback, so the loader asks for the unattended state when it needs it
    // instead of getting the value of this moment.
    m_catalogLoader = std::make_unique<CatalogLoader>(
        std::make_unique<ModelCatalogLoadingHost>(*this),
        CatalogLoader::Services{m_dependencies.apiClient, m_dependencies.catalogCachePath,
                                m_dependencies.catalogPreloadPolicy, m_dependencies.betaFirmwareLoader,
                                m_dependencies.clock ? m_dependencies.clock
                                                     : std::shared_ptr<Async::Clock>(Async::ContinuousClock::shared()),
                                m_dependencies.catalogLoading, [this] { return isRunningUnattended(); }});
    // Comes before the restore below, so that assigning the restored activity log, for example,
    // already runs its effect.
    installChangeHandlers();
    m_library = m_dependencies.library
        ? m_dependencies.library
        : std::make_shared<LocalLibraryMaintenance>(
              std::make_unique<ModelLibraryMaintenanceHost>(*this), m_firmwareFolders,
              m_dependencies.clock ? m_dependencies.clock
                                   : std::shared_ptr<Async::Clock>(Async::ContinuousClock::shared()),
              m_dependencies.firmwareVerifier, LocalLibraryRefresher::Scan{}, m_dependencies.committedFiles);
    m_cleanupHost = std::make_unique<CleanupHost>(*this);
    // The default reporter captures the probe itself and not the model, so copies of it do not
    // depend on the model's lifetime.
    if (!m_dependencies.destinationReporter)
        m_dependencies.destinationReporter =
            [probing = m_dependencies.destinationProbing](const QString& destination, const QString& scratch,
                                                          std::optional<qint64> requiredBytes) {
                return FirmwareDestinationReport::evaluate(destination, scratch, requiredBytes, *probing);
            };
    m_libraryCleanup = std::make_unique<LibraryCleanup>(
        *m_cleanupHost, m_settings, m_dependencies.destinationReporter, m_dependencies.transferFolder,
        m_dependencies.beforeFirmwareRemoval, m_dependencies.supersededScan);
    m_transfersHost = std::make_shared<ModelTransfersHost>(*this);
    m_installs = std::make_unique<InstallController>(*m_transfersHost, m_dependencies.postDownload.installer,
                                                     m_dependencies.beforeFirmwareRemoval);
    if (!m_dependencies.downloads) {
        // An engine factory or ready engines are required only when the model has to build the
        // queue itself.
        if (!m_dependencies.downloaderFactory && !m_dependencies.downloadEngines)
            throw std::invalid_argument("IPSWViewModel: the download queue needs engines or an engine factory");
        m_downloadQueue = std::make_shared<DownloadQueue>(
            m_transfersHost, m_dependencies.downloaderFactory,
            m_dependencies.retrySleeper ? m_dependencies.retrySleeper
                                        : RetrySleeper([](double seconds, Async::CancellationToken token) {
                                              // A negative wait counts as 0, and fractions of a
                                              // second are kept up to the cast to the clock's own
                                              // unit.
                                              return Async::ContinuousClock::shared()->sleepFor(
                                                  std::chrono::duration_cast<Async::Clock::Duration>(
                                                      std::chrono::duration<double>(std::max(0.0, seconds))),
                                                  token);
                                          }),
            m_dependencies.downloadAccessProvider
                ? m_dependencies.downloadAccessProvider
                : DownloadAccessProvider([this] {
                      // A custom folder is enough by itself; Full Disk Access is asked about only
                      // when none is set.
                      return m_settings.hasCustomDownloadDirectory()
                          || (m_firmwareFolders.hasFullDiskAccess && m_firmwareFolders.hasFullDiskAccess());
                  }),
            m_dependencies.downloadEngines);
        // Both pointers now name one queue: the interface serves the ordinary calls, the concrete
        // type is kept for sweepLeftovers(). With a supplied download service m_downloadQueue
        // stays null.
        m_dependencies.downloads = m_downloadQueue;
    }
    m_webhookGate = std::make_unique<WebhookGate>(m_settings, m_dependencies.libraryOutputs.webhooks);
    if (!m_dependencies.plans) {
        m_planEngineHost = std::make_unique<ModelPlanEngineHost>(*this);
        m_planEngine = std::make_shared<PlanEngine>(
            *m_planEngineHost, m_settings,
            PlanEngine::Dependencies{m_scheduler, m_dependencies.clock, {}, m_dependencies.beforeFirmwareRemoval, {}});
        m_dependencies.plans = m_planEngine;
    }
    m_unattendedRunHost = std::make_unique<ModelUnattendedRunHost>(*this);
    m_unattendedRun = std::make_unique<UnattendedRun>(
        *m_unattendedRunHost,
        UnattendedRun::Services{m_dependencies.clock ? m_dependencies.clock
                                                     : std::shared_ptr<Async::Clock>(Async::ContinuousClock::shared()),
                                m_dependencies.requestTermination, m_dependencies.destinationProbing,
                                m_dependencies.catalogLoading.now});


    applySavedSort();
    restorePersistedState();
    announceSecretMigration();
    subscribe();
    m_library->watchLibraryFolders();
}

// Ends the services in a fixed order while the model's members still exist, because their hosts
// refer back to the model. The subscriptions go before the download queue, so changes made while
// the queue is torn down no longer reach their sinks. The queue and the plan engine are each held
// by two pointers, and the model lets go of them only when both are reset.
IPSWViewModel::~IPSWViewModel()
{
    m_unattendedRun.reset(); // its runs in flight end without touching the model
    m_catalogLoader.reset(); // its load in flight ends without touching the model
    m_cancellables.clear();
    m_downloadQueue.reset(); // its workers in flight end without touching the model
    m_dependencies.downloads.reset();
    m_planEngine.reset(); // its removals in flight end without touching the model
    m_dependencies.plans.reset();
    m_library.reset(); // its work in flight ends without touching the model
}

// --- Published values ---------------------------------------------------------------------

void IPSWViewModel::installChangeHandlers()
{
#define VELTRANE_PUBLISHED_ANNOUNCE(Type, name, Name, initial)                                                         \
    m_##name.setWillChange([this] { Q_EMIT objectWillChange(); });                                                     \
    m_##name.setDidSet([this](const Type&) { Q_EMIT publishedValueChanged(PublishedProperty::name); });
    // Gives every published value its basic announcements. handle() below sets didSet again for
    // values that also need an effect, so it has to come after this.
    VELTRANE_PUBLISHED_PROPERTIES(VELTRANE_PUBLISHED_ANNOUNCE)
#undef VELTRANE_PUBLISHED_ANNOUNCE

    // What an assignment sets off, before the change is announced.
    const auto handle = [this](auto& published, PublishedProperty property, auto effect) {
        using Value = std::remove_cvref_t<decltype(published.value())>;
        // The effect runs before the signal, so a listener that reads the filtered list or the
        // totals in response finds them up to date. `previous` is the old value; the member
        // already holds the new one.
        published.setDidSet([this, property, effect](const Value& previous) {
            effect(previous);
            Q_EMIT publishedValueChanged(property);
        });
    };
    const auto presentation = [this] { return m_dependencies.presentation.get(); };

    handle(m_devices, PublishedProperty::devices, [this](const QList<IPSWDevice>&) {
        m_catalog->rebuildProductTypeIndex();
        refreshFilteredDevices();
    });
    handle(m_downloadedFirmware, PublishedProperty::downloadedFirmware,
           [this, presentation](const QList<LocalFirmwareRecord>&) {
               qint64 total = 0;
               // Negative sizes count as 0 and the sum saturates instead of overflowing: sizes 5,
               // -3 and 7 give 12.
               for (const LocalFirmwareRecord& record : m_downloadedFirmware.value())
                   total = saturatingAdd(total, qMax<qint64>(record.fileSize, 0));
               // Assigned only when it differs, so a rescan with the same total does not announce
               // a change.
               if (total != libraryTotalBytes())
                   setLibraryTotalBytes(total);
               if (auto* operations = presentation())
                   operations->libraryDidChange();
           });
    // The refresh is scheduled and not run at once, unlike that of the filters below, because this
    // value changes with every keystroke.
    handle(m_searchText, PublishedProperty::searchText, [this](const QString& previous) {
        if (previous != searchText())
            m_catalog->scheduleSearchRefresh();
    });
    handle(m_catalogFilters, PublishedProperty::catalogFilters, [this](const CatalogFilters& previous) {
        if (previous != catalogFilters())
            refreshFilteredDevices();
    });
    handle(m_sortOption, PublishedProperty::sortOption, [this](SidebarSortOption previous) {
        if (m_isRestoringSort || previous == sortOption())
            return;
        m_settings.setCatalogSortOption(sortOption());
        // A newly chosen option resets the direction: names and device types start ascending,
        // versions and dates descending. During the restore the handler has already returned,
        // since the saved direction follows.
        const bool ascending = sortOption() == SidebarSortOption::name || sortOption() == SidebarSortOption::deviceType;
        if (ascending != sortAscending())
            setSortAscending(ascending);
        refreshFilteredDevices();
    });
    handle(m_sortAscending, PublishedProperty::sortAscending, [this](bool previous) {
        if (m_isRestoringSort || previous == sortAscending())
            return;
        m_settings.setCatalogSortAscending(sortAscending());
        refreshFilteredDevices();
    });
    handle(m_activityLog, PublishedProperty::activityLog,
           [this](const QList<ActivityLogEntry>&) { refreshActivityCounts(); });
    // While clearActiveDeviceTypeFilterWithoutRefilter() runs, only the refilter is left out; the
    // change is still announced.
    handle(m_activeDeviceTypeFilter, PublishedProperty::activeDeviceTypeFilter, [this](const std::optional<QString>&) {
        if (!m_isClearingTypeFilter)
            refreshFilteredDevices();
    });
    handle(m_catalogLoadProgress, PublishedProperty::catalogLoadProgress,
           [this](const std::optional<CatalogLoadProgress>& previous) {
               // The destructor resets the loader early, so an assignment that comes during
               // teardown can meet a null pointer.
               if (m_catalogLoader)
                   m_catalogLoader->monitor().progressDidChange(previous);
           });
    handle(m_filteredDevices, PublishedProperty::filteredDevices, [this](const QList<IPSWDevice>&) {
        QSet<QString> identifiers;
        identifiers.reserve(filteredDevices().size());
        for (const IPSWDevice& device : filteredDevices())
            identifiers.insert(device.identifier);
        // Filled completely before it replaces the old set, and before the new list is announced,
        // so listeners find the list and its identifiers in step.
        m_visibleDeviceIdentifiers = std::move(identifiers);
    });
}

// The sort comes back as saved: the rule that choosing an option resets the direction is
// for the user's choice, not for this restore.
void IPSWViewModel::applySavedSort()
{
    {
        // Both sort handlers return early while this flag is set. Without it, restoring the option
        // would store the reset direction in the settings, and the line that restores the
        // direction would then read that value instead of the saved one.
        m_isRestoringSort = true;
        const auto restoring = qScopeGuard([this] { m_isRestoringSort = false; });
        setSortOption(m_settings.catalogSortOption());
        setSortAscending(m_settings.catalogSortAscending());
    }
    // The muted handlers did not refilter, so any sort other than name ascending gets its refresh
    // here.
    if (sortOption() != SidebarSortOption::name || !sortAscending())
        refreshFilteredDevices();
}

QList<IPSWFirmware> IPSWViewModel::betaFirmwares(const QString& identifier) const
{
    // The setting only hides the loaded betas: they stay in betaFirmwares() and show again when it
    // is switched on. An identifier without betas gives an empty list as well.
    if (!m_settings.showBetaFirmware())
        return {};
    return betaFirmwares().value(identifier);
}

// --- Activity log ---------------------------------------------------------------------------

void IPSWViewModel::appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                   const QString& title, const QString& message)
{
    ActivityLogEntry entry = ActivityLogEntry::make(kind, title, message, deviceIdentifier);
    // New entries go to the front, which is what lets the limit below and recentActivity() take
    // the head of the list.
    m_activityLog.modify([&entry](QList<ActivityLogEntry>& log) { log.prepend(std::move(entry)); });
    // The oldest entries stand at the end and are the ones cut off.
    if (activityLog().size() > activityLogLimit)
        setActivityLog(activityLog().first(activityLogLimit));
}

void IPSWViewModel::refreshActivityCounts()
{
    // Counted anew from the whole log instead of adjusted, so entries cut off by the limit leave
    // the counts too.
    ActivityCountMap counts;
    for (const ActivityLogEntry& entry : activityLog())
        ++counts[entry.kind];
    setActivityCounts(std::move(counts));
}

int IPSWViewModel::activityCount(ActivityLogKind kind) const
{
    return activityCounts().value(kind, 0);
}

QList<ActivityLogEntry> IPSWViewModel::recentActivity() const
{
    if (activityLog().size() <= recentActivityLimit)
        return activityLog();
    return activityLog().first(recentActivityLimit);
}

// --- Saved values outside the published ones -----------------------------------------------

void IPSWViewModel::setPendingDownloadQueue(QStringList queue)
{
    // This value is not a published one and has no subscription to mark it, so the setter marks
    // the state itself. An equal queue returns early and causes no write.
    if (queue == m_pendingDownloadQueue)
        return;
    m_pendingDownloadQueue = std::move(queue);
    markPersistedStateDirty();
}

void IPSWViewModel::setResumeDataStore(QMap<QString, QByteArray> store)
{
    // Follows the same rule as the pending queue: only a real difference leads to a save.
    if (store == m_resumeDataStore)
        return;
    m_resumeDataStore = std::move(store);
    markPersistedStateDirty();
}

// --- Restore ----------------------------------------------------------------------------------

void IPSWViewModel::restorePersistedState()
{
    // The four outcomes differ in what may be written later. A newer schema disables writing, so
    // that data this application does not understand is left alone. An unreadable state keeps
    // writing enabled but has its files set aside first, if a quarantine was supplied. A missing
    // state simply leaves the initial values.
    const PersistedStateLoadResult result = m_stateStore->load();
    switch (result.resultCase()) {
    case PersistedStateLoadResult::Case::loaded: {
        const LoadedPersistedState& loaded = *result.loadedState();
        const PersistedStateNormalizationResult normalization = loaded.snapshot.normalized();
        applyPersistedState(normalization.snapshot);
        if (loaded.source == PersistedStateSource::backup)
            qCInfo(viewModelLog, "Restored Veltrane state from backup.");
        // What was applied differs from what is stored, so it is saved without waiting for a
        // change. The flag is set by hand because applyPersistedState() suppresses the ordinary
        // dirty marks.
        if (loaded.migratedFromLegacy || normalization.didChange) {
            m_isPersistedStateDirty = true;
            if (!m_isPersistenceWriteDisabled && !m_isBatchingPersistence)
                persistStateNow();
        }
        break;
    }
    case PersistedStateLoadResult::Case::unsupportedVersion:
        m_isPersistenceWriteDisabled = true;
        qCWarning(viewModelLog,
                  "Persisted state schema version %lld is newer than this app supports; writes are disabled.",
                  static_cast<long long>(result.version()));
        break;
    case PersistedStateLoadResult::Case::notFound: break;
    case PersistedStateLoadResult::Case::unavailable:
        qCWarning(viewModelLog, "Persisted Veltrane state is unavailable; preserving existing files.");
        // The store would write over the unreadable primary (and, one save later, over
        // the backup): set both aside before the first write of this process.
        m_quarantine->pending = m_dependencies.stateQuarantine != nullptr;
        break;
    }
}

void IPSWViewModel::applyPersistedState(const PersistedAppState& state)
{
    // While this is set markPersistedStateDirty() ignores changes, so loading the state does not
    // cause it to be written back. The guard clears the flag on every way out.
    m_isRestoringPersistedState = true;
    const auto restoring = qScopeGuard([this] { m_isRestoringPersistedState = false; });
    setSelectedDeviceIDs(state.selectedDeviceIDs);
    setDownloadTasks(state.downloadTasks);
    setPendingDownloadQueue(state.pendingDownloadQueue);
    // Kept apart from the pending queue, so the saved order survives until
    // replayRestoredDownloads() even if the queue changes before that.
    m_restoredDownloadReplayOrder = state.pendingDownloadQueue;
    setActivityLog(state.activityLog);
    refreshActivityCounts();
    setResumeDataStore(state.resumeDataStore);
}

void IPSWViewModel::announceSecretMigration()
{
    const std::optional<SecretMigration::Outcome>& outcome = m_settings.secretMigrationOutcome();
    if (!outcome)
        return;
    // One migration can have moved some secrets and failed on others, so both entries may appear.
    // The failure entry lists the names of the keys, not their values.
    if (!outcome->moved.isEmpty())
        appendActivity(ActivityLogKind::info, std::nullopt, L10n::tr(QStringLiteral("secrets.migrated.title")),
                       L10n::trPlural(QStringLiteral("secrets.migrated %lld"), outcome->moved.size(),
                                      qint64(outcome->moved.size())));
    if (!outcome->failed.isEmpty()) {
        QStringList names;
        for (SecretKey key : outcome->failed)
            names.append(RawValues::text(key));
        appendActivity(ActivityLogKind::warning, std::nullopt, L10n::tr(QStringLiteral("secrets.error.title")),
                       L10n::tr(QStringLiteral("secrets.migrated.failed %@"), names.join(QStringLiteral(", "))));
    }
}

// --- Subscriptions ------------------------------------------------------------------------------

template<typename Getter, typename Signal, typename Sink>
Subscription IPSWViewModel::subscribeSetting(Getter getter, Signal signal, bool deliverCurrent, Sink sink)
{
    using Value = std::remove_cvref_t<decltype((m_settings.*getter)())>;
    // Starts with the current value, so a signal that merely repeats it is not delivered. It is
    // held through a shared pointer because the slot's lambda is not mutable and could not change
    // a captured copy.
    auto last = std::make_shared<Value>((m_settings.*getter)());
    const QMetaObject::Connection connection = connect(&m_settings, signal, this, [this, getter, last, sink] {
        Value value = (m_settings.*getter)();
        if (value == *last) // duplicates removed
            return;
        *last = value;
        // The stored value is updated before this call, so a sink that sets off the same signal
        // again finds the value unchanged and does not recurse.
        sink(value);
    });
    if (deliverCurrent)
        sink(*last);
    // The connection ends with this Subscription or with the model, which is its context object,
    // whichever goes first.
    return Subscription([connection] { QObject::disconnect(connection); });
}

void IPSWViewModel::subscribe()
{
    // 1. The custom download folder: watchers and a rescan (also once now).
    m_cancellables.push_back(subscribeSetting(&AppSettings::customDownloadDirectoryPath,
                                              &AppSettings::customDownloadDirectoryPathChanged, true,
                                              [this](const QString&) { customDownloadFolderDidChange(); }));
    // 2. Hidden families: the list again (also once now).
    m_cancellables.push_back(subscribeSetting(&AppSettings::excludedProductTypes,
                                              &AppSettings::excludedProductTypesChanged, true,
                                              [this](const QSet<QString>&) { refreshFilteredDevices(); }));
    // 3. The concurrency limit: the queue pump with the new limit. Not for the value current
    //    now: right after the restore no download runtime exists, and a pump would empty
    //    the restored queue before the first catalogue load can replay it.
    m_cancellables.push_back(subscribeSetting(
        &AppSettings::maxConcurrentDownloads, &AppSettings::maxConcurrentDownloadsChanged, false, [this](qint64 limit) {
            // The setting is a qint64 and is clamped into the range of int: -3 becomes 0, and
            // 3000000000 becomes 2147483647.
            if (const auto& downloads = m_dependencies.downloads)
                downloads->startQueuedDownloads(int(qBound<qint64>(0, limit, qint64(std::numeric_limits<int>::max()))));
        }));
    // 4. Activation: a library rescan.
    if (auto* lifecycle = m_dependencies.lifecycle) {
        const auto connection =
            connect(lifecycle, &ApplicationLifecycle::didBecomeActive, this, [this] { applicationDidBecomeActive(); });
        // Wrapped as a Subscription so that clearing m_cancellables in the destructor ends it
        // together with the others.
        m_cancellables.emplace_back([connection] { QObject::disconnect(connection); });
    }
    // 5. The tasks: the state signature (also for the restored tasks now).
    m_cancellables.push_back(
        m_downloadTasks.subscribe([this](const DownloadTaskMap& tasks) { updateTransferStateSignature(tasks); }));
    // 6. Quit: the synchronous flush.
    if (auto* lifecycle = m_dependencies.lifecycle) {
        const auto connection =
            connect(lifecycle, &ApplicationLifecycle::willTerminate, this, [this] { applicationWillTerminate(); });
        m_cancellables.emplace_back([connection] { QObject::disconnect(connection); });
    }
    // 7. Changes of the saved published values mark the state for saving.
    m_cancellables.push_back(
        m_selectedDeviceIDs.subscribeToChanges([this](const auto&) { markPersistedStateDirty(); }));
    // subscribeToChanges() is used here instead of subscribe(), which also delivers the value
    // present now; the tasks just restored would otherwise mark the state as changed.
    m_cancellables.push_back(m_downloadTasks.subscribeToChanges([this](const auto&) { markPersistedStateDirty(); }));
    m_cancellables.push_back(m_activityLog.subscribeToChanges([this](const auto&) { markPersistedStateDirty(); }));
    // 8. The change subject goes through m_persistenceThrottle (see markPersistedStateDirty).
    // 9. Dock badge and widget snapshot, 300 ms after the last change (also once now). The
    // snapshot carries the library's and the catalogue's counts too, so a finished scan or
    // catalogue load rewrites it as promptly as a download does.
    m_cancellables.push_back(m_downloadTasks.subscribe([this](const auto&) { m_presentationDebounce.send(); }));
    // Each of these subscriptions also fires once at the start, and the shared debounce merges
    // those calls.
    m_cancellables.push_back(m_downloadedFirmware.subscribe([this](const auto&) { m_presentationDebounce.send(); }));
    m_cancellables.push_back(m_devices.subscribe([this](const auto&) { m_presentationDebounce.send(); }));
    m_cancellables.push_back(
        m_firmwareUpdatesAvailable.subscribe([this](const auto&) { m_presentationDebounce.send(); }));
    m_cancellables.push_back(subscribeSetting(&AppSettings::dockBadgeMode, &AppSettings::dockBadgeModeChanged, true,
                                              [this](DockBadgeMode) { m_presentationDebounce.send(); }));
    // 10. The companion index, a second after the last change (also once now).
    m_cancellables.push_back(m_downloadedFirmware.subscribe([this](const auto&) { m_companionIndexDebounce.send(); }));
    m_cancellables.push_back(m_firmwareCatalog.subscribe([this](const auto&) { m_companionIndexDebounce.send(); }));
}

// --- Reactions ------------------------------------------------------------------------------------

void IPSWViewModel::customDownloadFolderDidChange()
{
    // The watchers are set up before the rescan is requested, so that files arriving while it runs
    // can still be noticed.
    m_library->watchLibraryFolders();
    requestLibraryRefresh();
}

void IPSWViewModel::applicationDidBecomeActive()
{
    requestLibraryRefresh();
}

// Reduces a state to its kind. Progress and other details are dropped on purpose, since
// updateTransferStateSignature() must not react to them.
int IPSWViewModel::transferStateCode(const DownloadState& state)
{
    TransferStateCode code = TransferStateCode::idle;
    switch (state.kind()) {
    case DownloadState::Kind::idle: code = TransferStateCode::idle; break;
    case DownloadState::Kind::queued: code = TransferStateCode::queued; break;
    case DownloadState::Kind::downloading: code = TransferStateCode::downloading; break;
    case DownloadState::Kind::paused: code = TransferStateCode::paused; break;
    case DownloadState::Kind::verifying: code = TransferStateCode::verifying; break;
    case DownloadState::Kind::completed: code = TransferStateCode::completed; break;
    case DownloadState::Kind::failed: code = TransferStateCode::failed; break;
    }
    return int(code);
}

// The tasks change with every progress step, but the list and the plans need a refresh only when a
// task changes kind, appears or disappears. A download going from 10 to 11 percent leaves the
// signature as it was; pausing it gives a new one.
void IPSWViewModel::updateTransferStateSignature(const DownloadTaskMap& tasks)
{
    QMap<QString, int> signature;
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it)
        signature.insert(it.key(), transferStateCode(it.value().state));
    if (signature == m_transferStateSignature)
        return;
    // Stored before the refreshes are scheduled, so a further task update set off by them is
    // compared with the new signature.
    m_transferStateSignature = std::move(signature);
    scheduleCoalescedRefresh();
    schedulePlanRefresh();
}

void IPSWViewModel::refreshFilteredDevices()
{
    m_catalog->refreshFilteredDevices();
}

void IPSWViewModel::scheduleCoalescedRefresh()
{
    m_catalog->scheduleCoalescedRefresh();
}

void IPSWViewModel::schedulePlanRefresh()
{
    if (const auto& plans = m_dependencies.plans)
        plans->schedulePlanRefresh();
}

void IPSWViewModel::sendWebhookNotification(WebhookEvent event, const WebhookMessageContext& context)
{
    m_webhookGate->announce(event, context);
}

// --- Saving -----------------------------------------------------------------------------------------

void IPSWViewModel::markPersistedStateDirty()
{
    // Changes made by the restore itself are already on disk, and with writing disabled there is
    // nothing to schedule.
    if (m_isRestoringPersistedState || m_isPersistenceWriteDisabled)
        return;
    m_isPersistedStateDirty = true;
    // The flag tells that something is unsaved, the throttle when to save it.
    // persistStateInBackground() tests the flag again, because an immediate save may have come in
    // between.
    m_persistenceThrottle.send();
}

PersistedAppState IPSWViewModel::makePersistedState() const
{
    PersistedAppState state;
    state.schemaVersion = PersistedAppState::currentSchemaVersion;
    state.selectedDeviceIDs = selectedDeviceIDs();
    state.downloadTasks = downloadTasks();
    // Built from the replay order as well as the pending queue, so a save made before the first
    // catalogue load does not lose restored downloads that are still waiting for their replay.
    state.pendingDownloadQueue =
        persistableDownloadQueue(m_restoredDownloadReplayOrder, m_pendingDownloadQueue, downloadTasks());
    state.activityLog = activityLog();
    state.resumeDataStore = m_resumeDataStore;
    return state;
}

// Merges both lists, the replay order first, keeping each id once and only while its task is
// queued. With the replay order A, B, the pending queue B, C, and A already completed, the result
// is B, C.
QStringList IPSWViewModel::persistableDownloadQueue(const QStringList& replayOrder, const QStringList& pendingQueue,
                                                    const DownloadTaskMap& tasks)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QStringList* list : {&replayOrder, &pendingQueue}) {
        for (const QString& id : *list) {
            const auto task = tasks.constFind(id);
            if (task == tasks.cend() || !task->state.is(DownloadState::Kind::queued) || seen.contains(id))
                continue;
            seen.insert(id);
            kept.append(id);
        }
    }
    return kept;
}

// The job captures copies and shared state but not the model, because it runs on the persistence
// queue and may still be running when the model is gone.
std::function<void()> IPSWViewModel::makeWriteJob(PersistedAppState snapshot) const
{
    return [snapshot = std::move(snapshot), store = m_stateStore, quarantine = m_dependencies.stateQuarantine,
            quarantineState = m_quarantine] {
        // The unreadable files are moved once, just before the first save. If setAside() throws,
        // `pending` stays true and the save below is not reached, so the files are not overwritten
        // and the next job tries again.
        if (quarantineState->pending && quarantine) {
            const QStringList moved = quarantine->setAside(quarantineStamp());
            quarantineState->pending = false;
            qCWarning(viewModelLog, "Set the unreadable Veltrane state aside: %s",
                      qUtf8Printable(moved.join(QStringLiteral(", "))));
        }
        store->save(snapshot);
    };
}

void IPSWViewModel::persistStateInBackground()
{
    if (!m_isPersistedStateDirty || m_isPersistenceWriteDisabled)
        return;
    PersistedAppState snapshot = makePersistedState();
    // Cleared before the write starts, so that a change made while it runs sets the flag again and
    // is not taken for saved. After a failure reportPersistFailure() sets it back.
    m_isPersistedStateDirty = false;
    writePersistedStateInBackground(std::move(snapshot));
}

void IPSWViewModel::writePersistedStateInBackground(PersistedAppState snapshot)
{
    // The pointer is tested only in the call delivered to the main thread. Testing it on the
    // worker could race with the model's destruction.
    QPointer<IPSWViewModel> self(this);
    m_persistenceQueue.run([job = makeWriteJob(std::move(snapshot)), self] {
        try {
            job();
        } catch (const std::exception&) {
            // Back on the main thread, where the model lives and is destroyed. Without an
            // application object there is no main thread left to tell.
            if (!QCoreApplication::instance())
                return;
            // Posted to the application object and not to the model, which may no longer exist
            // when the failure is found.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, description = describeError(std::current_exception())] {
                    if (self)
                        self->reportPersistFailure(description);
                },
                Qt::QueuedConnection);
        }
    });
}

void IPSWViewModel::reportPersistFailure(const QString& description)
{
    // persistStateInBackground() had already cleared the flag, so without this the failed changes
    // would wait for some later change to be saved.
    markPersistedStateDirty(); // the next throttle window tries again
    qCWarning(viewModelLog, "Failed to persist Veltrane state: %s", qUtf8Printable(description));
}

void IPSWViewModel::persistStateNow()
{
    // Blocks until the save is done. The job goes through the same queue as the background writes,
    // so that an older snapshot does not end up over this newer one. The result travels in a
    // shared value, as the job runs on another thread.
    auto failure = std::make_shared<std::optional<QString>>();
    // Not QFuture::waitForFinished: it may run a job that has not started yet on this
    // thread, beside a background write still running on the queue.
    m_persistenceQueue.run([job = makeWriteJob(makePersistedState()), failure] {
        try {
            job();
        } catch (const std::exception&) {
            *failure = describeError(std::current_exception());
        }
    });
    // Once this returns the job has ended, so `failure` can be read here without a lock.
    m_persistenceQueue.waitForDone();
    if (!*failure) {
        // The snapshot was taken on this thread, which has been blocked since, so no change of the
        // model can have slipped in between.
        m_isPersistedStateDirty = false;
        return;
    }
    // Remains set so that the next save or flush writes the state again.
    m_isPersistedStateDirty = true;
    qCWarning(viewModelLog, "Failed to persist Veltrane state: %s", qUtf8Printable(**failure));
}

void IPSWViewModel::persistStateAtOnce()
{
    if (m_isPersistenceWriteDisabled)
        return;
    // Within a batch noting the change is enough, because runPersistenceBatch() saves once at its
    // end.
    if (m_isBatchingPersistence) {
        m_isPersistedStateDirty = true;
        return;
    }
    persistStateNow();
}

void IPSWViewModel::runPersistenceBatch(const std::function<void()>& operations)
{
    // Batches can nest. An inner one leaves the flag set when it ends, and only the outermost
    // clears it and saves. If `operations` throws, the guard still puts the flag back, but the
    // save is skipped.
    const bool outermost = !m_isBatchingPersistence;
    {
        m_isBatchingPersistence = true;
        const auto restore = qScopeGuard([this, outermost] { m_isBatchingPersistence = !outermost; });
        operations();
    }
    if (outermost && !m_isPersistenceWriteDisabled)
        persistStateNow();
}

void IPSWViewModel::flushPersistedState()
{
    if (m_isPersistenceWriteDisabled)
        return;
    if (m_isBatchingPersistence) {
        m_isPersistedStateDirty = true;
        return;
    }
    if (m_isPersistedStateDirty) {
        persistStateNow();
        return;
    }
    // A clear flag can still mean that a background write is running, since
    // persistStateInBackground() clears it beforehand. Waiting here makes sure that write has
    // finished before the caller goes on.
    waitForBackgroundWrites();
}

void IPSWViewModel::applicationWillTerminate()
{
    flushPersistedState();
}

void IPSWViewModel::waitForBackgroundWrites()
{
    m_persistenceQueue.waitForDone();
}

// --- Replay and revalidation -------------------------------------------------------------------------

void IPSWViewModel::replayRestoredDownloads()
{
    // The replay happens once per model. The flag is set before any of the work, so later loads,
    // or a call made during the replay, return here.
    if (m_hasResumedPersistedDownloads)
        return;
    m_hasResumedPersistedDownloads = true;

    // The first load is where an ordinary start is settled: what a killed process left in
    // the library and transfer folders goes now, even when no download follows (a partial
    // file kept resume data names stays, to be continued).
    if (m_downloadQueue)
        m_downloadQueue->sweepLeftovers();

    // The restored order first, then what joined the pending queue since; each id once.
    QStringList restored;
    QSet<QString> seen;
    for (const QStringList* list : {&m_restoredDownloadReplayOrder, &m_pendingDownloadQueue})
        for (const QString& id : *list)
            if (!seen.contains(id)) {
                seen.insert(id);
                restored.append(id);
            }
    // A save made during the replay still finds these ids although the pending queue is emptied
    // next, because makePersistedState() reads the replay order too.
    m_restoredDownloadReplayOrder = restored;
    setPendingDownloadQueue({});

    for (const QString& id : restored) {
        // Looked up afresh for each id, since logging and enqueuing can change the tasks. The
        // device is copied out before either happens, and the iterator is not used afterwards.
        const auto task = downloadTasks().constFind(id);
        if (task == downloadTasks().cend() || !task->state.is(DownloadState::Kind::queued))
            continue;
        IPSWDevice device = task->device;
        // The device from the loaded catalogue is preferred to the one saved with the task. The
        // saved one serves when the catalogue does not list the identifier.
        for (const IPSWDevice& loaded : devices())
            if (loaded.identifier == id) {
                device = loaded;
                break;
            }
        appendActivity(ActivityLogKind::info, id, device.name, L10n::tr(QStringLiteral("activity.download_restored")));
        if (const auto& downloads = m_dependencies.downloads)
            downloads->enqueueDownload(device, std::nullopt);
    }
}

void IPSWViewModel::scheduleCompletedDownloadRevalidation(std::chrono::milliseconds delay)
{
    m_library->scheduleLocalFirmwareRevalidation(delay);
}

// --- Library upkeep ----------------------------------------------------------------------------------

// --- Device installs -------------------------------------------------------------------------

void IPSWViewModel::setRunningUnattended(bool unattended)
{
    if (unattended == m_isRunningUnattended)
        return;
    m_isRunningUnattended = unattended;
    Q_EMIT runningUnattendedChanged(unattended);
}

void IPSWViewModel::queueInstallRequest(const PendingInstallRequest& request)
{
    m_installs->queueInstallRequest(request);
}

void IPSWViewModel::presentNextQueuedInstall()
{
    m_installs->presentNextQueuedInstall();
}

InstallTaskHandle IPSWViewModel::startInstall(const PendingInstallRequest& request)
{
    return m_installs->startInstall(request);
}

void IPSWViewModel::cancelInstall()
{
    m_installs->cancelInstall();
}

void IPSWViewModel::dismissInstallProgress()
{
    m_installs->dismissInstallProgress();
}

QList<QUrl> IPSWViewModel::allManagedFirmwareDirectories() const
{
    return FirmwareFilePolicy::allManagedFirmwareDirectories(m_firmwareFolders);
}

void IPSWViewModel::requestLibraryRefresh()
{
    // A running catalogue load rescans the library as part of its work.
    if (catalogLoadProgress())
        return;
    refreshLocalLibrary(libraryRescanDelay);
}

void IPSWViewModel::refreshLocalLibrary(std::chrono::milliseconds delay)
{
    m_library->refreshLocalLibrary(delay);
}

void IPSWViewModel::libraryDirectoryDidChange()
{
    requestLibraryRefresh();
}

QCoro::Task<LocalFirmwareCheck> IPSWViewModel::checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                                  Async::CancellationToken token)
{
    return m_library->checkLocalFirmware(std::move(firmware), std::move(file), verifyDigest, std::move(token));
}

QCoro::Task<void> IPSWViewModel::revalidateCompletedDownloads(bool force, Async::CancellationToken token)
{
    return m_library->revalidateCompletedDownloads(force, std::move(token));
}

int IPSWViewModel::localFirmwareScanGeneration() const
{
    return m_library->localFirmwareScanGeneration();
}

bool IPSWViewModel::hasScannedLibrary() const
{
    return m_library->hasScannedLibrary();
}

// --- Catalogue list and transfers ---------------------------------------------------------------

void IPSWViewModel::setLocalVersionsByIdentifier(QHash<QString, QStringList> versions)
{
    m_localVersionsByIdentifier = std::move(versions);
}

void IPSWViewModel::clearActiveDeviceTypeFilterWithoutRefilter()
{
    // The active type filter's handler skips its refilter while this is set, so the list stays as
    // it was and the caller has to see to it. The guard clears the flag on every way out.
    m_isClearingTypeFilter = true;
    const auto clearing = qScopeGuard([this] { m_isClearingTypeFilter = false; });
    setActiveDeviceTypeFilter(std::nullopt);
}

TransferSummary IPSWViewModel::transferSummary() const
{
    // Built from the current tasks at each call, so a summary kept by a caller is a picture of
    // that moment.
    return TransferSummary(downloadTasks());
}

DownloadState IPSWViewModel::downloadState(const IPSWDevice& device) const
{
    return TransferSummary::downloadState(downloadTasks(), device);
}

void IPSWViewModel::cancelAllTransfers()
{
    const auto& downloads = m_dependencies.downloads;
    // A list of its own: every cancel rebuilds the tasks (and what is drawn from them).
    const QList<IPSWDevice> devices = transferSummary().activeTransferTasks();
    for (const IPSWDevice& device : devices)
        if (downloads)
            downloads->cancelDownload(device.name, device.identifier, false);
    // The selection is emptied and the state saved once after the loop, not for each cancelled
    // download. The save runs even when there was nothing to cancel.
    setSelectedManagedDownloadIDs({});
    persistStateAtOnce();
}

void IPSWViewModel::openDownloadFolder()
{
    const auto& folder = m_dependencies.downloadFolder;
    if (!folder)
        return;
    // A returned text means failure. Opening the folder and showing the access settings both
    // return none and leave no entry in the log.
    if (const std::optional<QString> failure = folder->open())
        appendActivity(ActivityLogKind::error, std::nullopt,
                       L10n::tr(QStringLiteral("activity.open_folder_failed.title")), *failure);
}

// --- Catalogue loading -------------------------------------------------------------------------------

QCoro::Task<void> IPSWViewModel::loadCatalog()
{
    return m_catalogLoader->loadCatalog();
}

bool IPSWViewModel::isAwaitingCatalog() const
{
    return m_catalogLoader->isAwaitingCatalog();
}

int IPSWViewModel::distinctModelCount() const
{
    return CatalogLoader::distinctModelCount(devices());
}

QCoro::Task<void> IPSWViewModel::rescanLocalLibrary(bool revalidating)
{
    return m_library->rescanLocalLibrary(revalidating);
}

void IPSWViewModel::requestAppleDBBuild(const IPSWFirmware& firmware)
{
    m_catalogLoader->details().requestAppleDBBuild(firmware);
}

// --- Library outputs ---------------------------------------------------------------------------------

QCoro::Task<void> IPSWViewModel::checkFirmwareUpdates(bool verifyDigests)
{
    return m_libraryOutputs->checkFirmwareUpdates(verifyDigests);
}

void IPSWViewModel::downloadAllUpdates()
{
    m_libraryOutputs->downloadAllUpdates();
}

std::optional<LocalFirmwareRecord> IPSWViewModel::newestLocalFirmware(const QString& identifier) const
{
    return NewestLocalMacFirmware::find(identifier, downloadedFirmware(), firmwareCatalog());
}

std::optional<QString> IPSWViewModel::firmwareVersion(const QString& fileName)
{
    return RestoreFileName::version(fileName);
}

std::optional<QString> IPSWViewModel::buildID(const QString& fileName)
{
    return RestoreFileName::buildID(fileName);
}

bool IPSWViewModel::openCompanionRequest(const QUrl& url)
{
    // A URL that is not a companion request returns false before anything is changed, so the
    // current filters, search text and request stay as they are.
    std::optional<CompanionFirmwareRequest> request = CompanionFirmwareRequest::fromURL(url);
    if (!request)
        return false;
    // Copied out first, because the request is moved from on the next line and the identifier is
    // still needed for the search.
    const QString identifier = request->identifier;
    setCompanionRequest(std::move(request));
    // The filters are reset before the search text is set, since a filter left from earlier could
    // hide the requested device.
    m_catalog->resetCatalogFilters();
    setSearchText(identifier);
    return true;
}

void IPSWViewModel::dismissCompanionRequest()
{
    // Taken as a copy, because the published request is cleared before its identifier is compared
    // below.
    const std::optional<CompanionFirmwareRequest> request = companionRequest();
    if (!request)
        return;
    setCompanionRequest(std::nullopt);
    // Cleared only while the field still holds the identifier openCompanionRequest() entered; a
    // search typed since then is kept.
    if (searchText() == request->identifier)
        setSearchText(QString());
}

// --- Unattended runs ---------------------------------------------------------------------------------

QCoro::Task<void> IPSWViewModel::runScheduledCheck(bool terminatesWhenFinished)
{
    return m_unattendedRun->runScheduledCheck(terminatesWhenFinished);
}

QCoro::Task<void> IPSWViewModel::handleScheduledRunRequest()
{
    return m_unattendedRun->handleScheduledRunRequest();
}

bool IPSWViewModel::isRunningHandedOverUpdate() const
{
    return m_unattendedRun->isRunningHandedOverUpdate();
}
