#pragma once

#include "CatalogLoading/BetaFirmwarePass.h"
#include "CatalogLoading/CatalogLoadMonitor.h"
#include "CatalogLoading/CatalogLoadServices.h"
#include "CatalogLoading/CatalogLoadingHost.h"
#include "CatalogLoading/FirmwareDetailRequests.h"
#include "Catalogue/CatalogPreloader.h"
#include "Catalogue/CatalogSnapshot.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Async/SerialQueue.h"
#include "Support/Async/SharedTask.h"
#include "Support/Json/Date.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class IPSWAPIService;

// How the application model obtains its catalogue: one load at a time (a caller that
// arrives while one runs waits for it), the on-disk snapshot first while the model holds
// no device, then the device list and the newest version's builds, the per-device
// histories through the preloader, the notices, the beta pass, the snapshot write, the
// library rescan, the update check and the follow-ups that want a fresh catalogue. A load
// never throws; every way out of it ends with finishCatalogLoad().
//
// Owns the load's monitor (progress, timings, stall report) and the inspector's detail
// requests, which share the load number, and its host, through which it reads and changes
// the model. Main thread; owned by the model, which it must not outlive. Work still
// suspended when it goes (a snapshot read, a request) ends without touching the model.
class CatalogLoader
{
public:
    struct Services
    {
        std::shared_ptr<IPSWAPIService> apiClient;
        // The snapshot file; none: no snapshot is read or written.
        std::optional<QString> catalogCachePath;
        CatalogPreloader::Policy policy;
        // A device's beta builds; none: no beta pass.
        BetaFirmwarePass::Loader betaFirmwareLoader;
        // The continuous clock of time limits, timings and the progress throttle.
        std::shared_ptr<Async::Clock> clock;
        CatalogLoadServices more;
        // Whether this instance performs an unattended run (read at each use).
        std::function<bool()> isRunningUnattended;
    };

    static constexpr const char* snapshotQueueLabel = "com.brenhold.veltrane.catalog-snapshot";

    CatalogLoader(std::unique_ptr<CatalogLoadingHost> host, Services services);
    ~CatalogLoader();

    CatalogLoader(const CatalogLoader&) = delete;
    CatalogLoader& operator=(const CatalogLoader&) = delete;

    // Starts a load, or joins the one running; returns when that load has ended.
    QCoro::Task<void> loadCatalog();
    bool isLoading() const { return m_loadTask.isValid(); }

    CatalogLoadingHost& host() const { return *m_host; }
    CatalogLoadMonitor& monitor() { return m_monitor; }
    const CatalogLoadMonitor& monitor() const { return m_monitor; }
    FirmwareDetailRequests& details() { return m_details; }
    const FirmwareDetailRequests& details() const { return m_details; }

    // No device known yet while a load runs or none has ended.
    bool isAwaitingCatalog() const;
    // The number of different names among the devices.
    static int distinctModelCount(const QList<IPSWDevice>& devices);
    // "catalog.loading.rate_limited %@" with the resume time when it lies ahead, else
    // "catalog.loading.rate_limited".
    static QString rateLimitedWarning(std::optional<Date> until, Date now);

private:
    // The working values of one load.
    struct Load;

    static QCoro::Task<void> runLoad(std::weak_ptr<void> alive, CatalogLoader* self, Async::CancellationToken token);
    // The steps of one load, in order; each returns false when the load must stop.
    QCoro::Task<bool> readSnapshot(Load& load, std::weak_ptr<void> alive);
    QCoro::Task<bool> fetchDeviceList(Load& load, std::weak_ptr<void> alive);
    QCoro::Task<bool> preloadHistories(Load& load, std::weak_ptr<void> alive);
    void publish(Load& load, const CatalogPreloader::Result& result);
    void applyNotices(const Load& load, const CatalogPreloader::Result& result);
    QCoro::Task<bool> writeSnapshot(std::weak_ptr<void> alive);
    QCoro::Task<bool> refreshLocalState(const Load& load, std::weak_ptr<void> alive);
    void runFollowUps();
    void finishCatalogLoad();

    void setPhase(CatalogLoadProgress::Phase phase, qint64 total, bool initial);
    void setPhaseKeepingCounts(CatalogLoadProgress::Phase phase);
    bool isRunningUnattended() const { return m_services.isRunningUnattended && m_services.isRunningUnattended(); }
    Date now() const { return m_services.more.now(); }

    // Declared first: everything below reads the model through it.
    std::unique_ptr<CatalogLoadingHost> m_host;
    Services m_services;
    // Expires first when this object goes; suspended work looks here before it goes on.
    std::shared_ptr<void> m_alive;
    CatalogLoadMonitor m_monitor;
    FirmwareDetailRequests m_details;
    Async::SharedTask<void> m_loadTask;
    Async::CancellationToken m_token;
    // Reads, decodes and writes the snapshot off the main thread. Declared last: its
    // destructor waits for those jobs, which hold only their own data.
    Async::SerialQueue m_snapshotQueue{QString::fromLatin1(snapshotQueueLabel)};
};
