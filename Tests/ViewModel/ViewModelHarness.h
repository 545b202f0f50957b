#pragma once

// What the application model's tests build it from: settings over in-memory defaults, a
// manual scheduler for every timer, a lifecycle object the test drives, recording fakes of
// the other families, and state stores that count, fail or hold a save.

#include "Downloads/FirmwareFileOperations.h"
#include "Downloads/LiveDestinationCheckProbing.h"
#include "Library/LiveFirmwareFileVerifier.h"
#include "LibraryUpkeep/LocalLibraryOperations.h"
#include "Model/ActivityLogEntry.h"
#include "Model/DeviceDownloadTask.h"
#include "Model/PersistedAppState.h"
#include "Model/PersistedStateStoring.h"
#include "PlanEngine/PlanFamilyOperations.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "RecordingWebhookChannel.h"
#include "Settings/AppSettings.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/Doubles/InMemorySecretStore.h"
#include "Support/Doubles/InertSchedulingOperations.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "ViewModel/ApplicationLifecycle.h"
#include "ViewModel/CataloguePresentationOperations.h"
#include "ViewModel/IPSWViewModel.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

// Every call of the other families, in order, as text ("pump 3", "enqueue iPhone15,2").
class RecordingFamilies final : public DownloadFamilyOperations,
                                public LocalLibraryOperations,
                                public PlanFamilyOperations,
                                public CataloguePresentationOperations
{
public:
    QStringList calls;
    // What the queue pump does to the model's pending queue (the live pump drops ids that
    // have no download runtime, which is every id right after a restore).
    std::function<void(int limit)> onPump;

    int count(const QString& call) const { return int(calls.count(call)); }
    int countPrefix(const QString& prefix) const
    {
        int n = 0;
        for (const QString& call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }

    void startQueuedDownloads(int limit) override
    {
        calls.append(QStringLiteral("pump %1").arg(limit));
        if (onPump)
            onPump(limit);
    }
    void enqueueDownload(IPSWDevice device, std::optional<IPSWFirmware> firmware) override
    {
        calls.append(QStringLiteral("enqueue %1 %2").arg(device.identifier, device.name)
                     + (firmware ? QStringLiteral(" ") + firmware->buildid : QString()));
    }
    void watchLibraryFolders() override { calls.append(QStringLiteral("watch")); }
    void refreshLocalLibrary(std::chrono::milliseconds delay) override
    {
        ++generation;
        calls.append(QStringLiteral("rescan %1").arg(delay.count()));
    }
    void scheduleLocalFirmwareRevalidation(std::chrono::milliseconds delay) override
    {
        calls.append(QStringLiteral("revalidate after %1").arg(delay.count()));
    }
    QCoro::Task<void> rescanLocalLibrary(bool revalidating) override
    {
        calls.append(QStringLiteral("library rescan %1").arg(revalidating ? "force" : "lazy"));
        co_return;
    }
    QCoro::Task<void> revalidateCompletedDownloads(bool force, Async::CancellationToken) override
    {
        calls.append(QStringLiteral("revalidate %1").arg(force ? "force" : "lazy"));
        co_return;
    }
    void cancelDownload(QString title, QString identifier, bool persist) override
    {
        calls.append(QStringLiteral("cancel %1 %2 %3").arg(identifier, title, persist ? "persist" : "quiet"));
    }
    QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware, QUrl file, bool verifyDigest,
                                                       Async::CancellationToken) override
    {
        calls.append(QStringLiteral("check %1 %2").arg(file.fileName(), verifyDigest ? "digest" : "size"));
        co_return checkAnswer ? *checkAnswer : LocalFirmwareCheck::inconclusive();
    }
    // The answer of every local check; none: inconclusive.
    std::optional<LocalFirmwareCheck> checkAnswer;
    void forgetVerifiedFile(const QString& path) override { calls.append(QStringLiteral("forget %1").arg(path)); }
    int localFirmwareScanGeneration() const override { return generation; }
    bool hasScannedLibrary() const override { return false; }

    int generation = 0;
    void schedulePlanRefresh() override { calls.append(QStringLiteral("plans")); }
    void refreshPlansAfterCatalogLoad(PlanTrigger trigger) override
    {
        calls.append(QStringLiteral("plans after %1").arg(RawValues::text(trigger)));
    }
    void libraryDidChange() override { calls.append(QStringLiteral("library")); }
    void refreshDockBadge() override { calls.append(QStringLiteral("badge")); }
    void refreshWidgetSnapshot() override { calls.append(QStringLiteral("widget")); }
    void exportCompanionIndex() override { calls.append(QStringLiteral("companion")); }
};

// A state store in front of an optional inner one: counts saves, keeps the last state
// saved, can fail every save and can hold a save until the test lets it go. Safe from the
// persistence queue's thread.
class ScriptedStateStore final : public PersistedStateStoring
{
public:
    explicit ScriptedStateStore(std::shared_ptr<PersistedStateStoring> inner = nullptr,
                                PersistedStateLoadResult loadResult = PersistedStateLoadResult::notFound())
        : m_inner(std::move(inner)), m_loadResult(std::move(loadResult))
    {
    }

    PersistedStateLoadResult load() override { return m_inner ? m_inner->load() : m_loadResult; }

    void save(const PersistedAppState& state) override
    {
        bool hold = false;
        {
            QMutexLocker locker(&m_lock);
            ++m_attempts;
            hold = m_holdNext;
            m_holdNext = false;
        }
        if (hold) {
            m_entered.release();
            m_gate.acquire();
        }
        QMutexLocker locker(&m_lock);
        if (m_failing)
            throw std::runtime_error("disk full");
        if (m_inner)
            m_inner->save(state);
        m_saved.append(state);
        ++m_finished;
    }

    int attempts() const
    {
        QMutexLocker locker(&m_lock);
        return m_attempts;
    }
    int saves() const
    {
        QMutexLocker locker(&m_lock);
        return int(m_saved.size());
    }
    // Saves that ran to their end (failed ones included); read under the lock.
    int finished() const
    {
        QMutexLocker locker(&m_lock);
        return m_finished;
    }
    PersistedAppState lastSaved() const
    {
        QMutexLocker locker(&m_lock);
        return m_saved.last();
    }
    void setFailing(bool failing)
    {
        QMutexLocker locker(&m_lock);
        m_failing = failing;
    }
    // The next save waits, once it has started, until release().
    void holdNextSave()
    {
        QMutexLocker locker(&m_lock);
        m_holdNext = true;
    }
    void waitUntilHeld() { m_entered.acquire(); }
    void release() { m_gate.release(); }

private:
    std::shared_ptr<PersistedStateStoring> m_inner;
    PersistedStateLoadResult m_loadResult;
    mutable QMutex m_lock;
    int m_attempts = 0;
    int m_finished = 0;
    bool m_failing = false;
    bool m_holdNext = false;
    QList<PersistedAppState> m_saved;
    QSemaphore m_entered;
    QSemaphore m_gate;
};

// What every model is given: `store`, the live folder probe and the live file verifier.
inline IPSWViewModel::Dependencies modelDependencies(std::shared_ptr<PersistedStateStoring> store)
{
    IPSWViewModel::Dependencies dependencies;
    dependencies.stateStore = std::move(store);
    dependencies.destinationProbing = std::make_shared<LiveDestinationCheckProbing>();
    dependencies.firmwareVerifier = std::make_shared<LiveFirmwareFileVerifier>(FirmwareFileOperations::live());
    return dependencies;
}

// A model whose own queue is given neither engines nor a factory gets a factory that fails
// the attempt: such a test starts no download, and nothing of the user's transfer folder
// is touched.
inline void giveNoDownloader(IPSWViewModel::Dependencies& dependencies)
{
    if (dependencies.downloads || dependencies.downloaderFactory || dependencies.downloadEngines)
        return;
    dependencies.downloaderFactory = []() -> std::shared_ptr<FirmwareDownloadExecuting> {
        throw std::logic_error("this test gives the model no downloader");
    };
}

// The settings, the scheduler, the lifecycle and the families of one model.
class ViewModelHarness
{
public:
    // `secrets` none: an empty store in memory.
    explicit ViewModelHarness(const QVariantMap& defaults = {}, std::shared_ptr<SecretStoring> secrets = nullptr)
        : m_defaults(defaults), m_gate(m_panels)
    {
        if (!secrets)
            secrets = std::make_shared<InMemorySecretStore>();
        settings = std::make_unique<AppSettings>(AppSettings::Dependencies{
            m_defaults, std::move(secrets), m_gate, std::make_shared<InertSchedulingOperations>(), 4, false,
            DestinationCheckProbing::live(), [] { return QDateTime::currentDateTime(); }});
    }

    ~ViewModelHarness()
    {
        model.reset();
        settings.reset();
    }

    // `adjust` changes the dependencies last (e.g. drops `downloads` for the live queue).
    IPSWViewModel& make(std::shared_ptr<PersistedStateStoring> store,
                        std::shared_ptr<PersistedStateQuarantining> quarantine = nullptr,
                        const std::function<void(IPSWViewModel::Dependencies&)>& adjust = {})
    {
        IPSWViewModel::Dependencies dependencies = modelDependencies(std::move(store));
        dependencies.stateQuarantine = std::move(quarantine);
        dependencies.scheduler = scheduler;
        dependencies.lifecycle = &lifecycle;
        dependencies.downloads = families;
        dependencies.library = families;
        dependencies.plans = families;
        dependencies.presentation = families;
        if (webhooks)
            dependencies.libraryOutputs.webhooks = webhooks;
        if (configure)
            configure(dependencies);
        if (adjust)
            adjust(dependencies);
        giveNoDownloader(dependencies);
        model = std::make_unique<IPSWViewModel>(*settings, std::move(dependencies));
        return *model;
    }

    // Records every announcement that passes the model's webhook gate (webhooks->sent), with
    // every event switched on; call before make().
    RecordingWebhookChannel& recordWebhooks()
    {
        RecordingWebhookChannel::switchOn(*settings);
        webhooks = std::make_shared<RecordingWebhookChannel>();
        return *webhooks;
    }

    // Lets the timers run `by` and the main thread take what the persistence queue sent back.
    void advance(std::chrono::milliseconds by)
    {
        scheduler->advance(by);
        settle();
    }
    void settle()
    {
        if (model)
            model->waitForBackgroundWrites();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<Async::ManualScheduler> scheduler = std::make_shared<Async::ManualScheduler>();
    ApplicationLifecycle lifecycle;
    std::shared_ptr<RecordingFamilies> families = std::make_shared<RecordingFamilies>();
    std::shared_ptr<RecordingWebhookChannel> webhooks;
    std::unique_ptr<AppSettings> settings;
    // Adds to what make() gives the model (before it is made).
    std::function<void(IPSWViewModel::Dependencies&)> configure;
    std::unique_ptr<IPSWViewModel> model;

private:
    InMemoryUserDefaults m_defaults;
    ScriptedModalPanelRunner m_panels;
    WorkspaceLoadGate m_gate;
};

inline IPSWDevice testDevice(const QString& identifier, const QString& name = {})
{
    IPSWDevice device;
    device.identifier = identifier;
    device.name = name.isEmpty() ? identifier : name;
    return device;
}

inline DeviceDownloadTask testTask(const QString& identifier, DownloadState state, const QString& name = {})
{
    DeviceDownloadTask task;
    task.id = identifier;
    task.device = testDevice(identifier, name);
    task.state = std::move(state);
    return task;
}

inline ActivityLogEntry testEntry(ActivityLogKind kind, const QString& title)
{
    return ActivityLogEntry::make(kind, title, QStringLiteral("message"));
}
