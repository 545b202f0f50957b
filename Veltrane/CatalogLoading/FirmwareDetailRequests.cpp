/*
 * Fetches history, beta rows and build records for single devices or builds, and puts the answers
 * into the model through the host. Each request method applies its admission checks, marks its key
 * as in flight and starts a static coroutine without waiting for it. The coroutine turns any
 * failure into an empty optional, checks that the owner still lives, stores what it got and clears
 * the mark. History and beta answers also carry the load number read at the start, so a newer
 * catalogue load makes them void.
 */
#include "CatalogLoading/FirmwareDetailRequests.h"

#include "CatalogLoading/CatalogLoadMonitor.h"
#include "Catalogue/AppleDBClient.h"
#include "Catalogue/CatalogRequestRace.h"
#include "Catalogue/IPSWAPIService.h"

FirmwareDetailRequests::FirmwareDetailRequests(CatalogLoadingHost& host, const CatalogLoadMonitor& monitor,
                                               Services services, std::weak_ptr<void> alive)
    : m_host(host), m_monitor(monitor), m_services(std::move(services)), m_alive(std::move(alive))
{
    // Without a default, calling an empty function for the retry times would throw.
    if (!m_services.now)
        m_services.now = &Date::now;
}

bool FirmwareDetailRequests::isCatalogLoading() const
{
    // A load counts as running for as long as progress is published, so this needs no flag of its
    // own.
    return m_host.catalogLoadProgress().has_value();
}

QString FirmwareDetailRequests::appleDBKey(const IPSWFirmware& firmware)
{
    return AppleDBClient::documentFolder(firmware.identifier, firmware.buildid) + QLatin1Char(';') + firmware.buildid;
}

// --- History -------------------------------------------------------------------------------------

void FirmwareDetailRequests::requestFirmwareHistory(const QString& identifier, bool force)
{
    // `force` skips the checks for known history and recent attempts, but not those for a running
    // load, a duplicate fetch or the fetch limit.
    if (isCatalogLoading() || !m_services.apiClient)
        return;
    if (!force && m_host.firmwareCatalog().hasDeviceHistory(identifier))
        return;
    if (m_historyFetchesInFlight.contains(identifier))
        return;
    if (!force) {
        const auto attempt = m_historyAttempts.constFind(identifier);
        // After an attempt at second 100, an unforced request at 130 is refused (30 < 60) and one
        // at 160 goes on.
        if (attempt != m_historyAttempts.cend()
            && m_services.now().secondsSinceReferenceDate - attempt->secondsSinceReferenceDate < historyRetryInterval)
            return;
    }
    if (m_historyFetchesInFlight.size() >= maximumHistoryFetches)
        return; // dropped, not queued
    // Marked before the call because a QCoro task starts running at once; if it finished without
    // suspending, a later insert would leave the mark behind for good.
    m_historyFetchesInFlight.insert(identifier);
    fetchHistory(m_alive, this, identifier, m_monitor.deviceLoadSequence());
}

QCoro::Task<void> FirmwareDetailRequests::fetchHistory(std::weak_ptr<void> alive, FirmwareDetailRequests* self,
                                                       QString identifier, int sequence)
{
    std::optional<DeviceFirmwareAnswer> answer;
    try {
        auto request = CatalogRequestRace::run(
            self->m_services.requestTimeout,
            [api = self->m_services.apiClient, identifier](Async::CancellationToken token) {
                return api->deviceFirmware(identifier, token);
            },
            {}, self->m_services.clock);
        answer = co_await std::move(request);
    } catch (...) {
        answer.reset(); // a failure or the time limit: only the attempt is remembered
    }
    // `self` may dangle after the await, so this check must come before any use of it.
    if (alive.expired())
        co_return;
    CatalogLoadingHost& host = self->m_host;
    // An answer from before a newer load matches neither branch: it is not stored and not
    // remembered as an attempt.
    if (!answer) {
        self->m_historyAttempts.insert(identifier, self->m_services.now());
    } else if (self->m_monitor.deviceLoadSequence() == sequence) {
        const Date now = self->m_services.now();
        host.modifyFirmwareCatalog([&](FirmwareCatalog& catalog) {
            catalog.update(answer->device.identifier, answer->device.firmwares, now, answer->source);
        });
        // A fallback answer is stored, yet also counts as an attempt, which holds back the next
        // unforced try for the device's own history.
        if (answer->source != FirmwareCatalog::Source::device)
            self->m_historyAttempts.insert(identifier, now);
        host.deviceHistoryDidChange(identifier);
    }
    // Reached by dropped and failed answers too; a mark left here would block the device and use
    // up a fetch slot.
    self->m_historyFetchesInFlight.remove(identifier);
}

// --- AppleDB firmware rows -----------------------------------------------------------------------

void FirmwareDetailRequests::requestBetaFirmware(const QString& identifier, bool force)
{
    if (!m_host.showsBetaFirmware() || !m_services.betaFirmwareLoader)
        return;
    if (isCatalogLoading())
        return;
    // An empty list counts as known, so a device without beta rows is asked for again only with
    // `force`.
    if (!force && m_host.betaFirmwares().contains(identifier))
        return;
    if (m_betaFetchesInFlight.contains(identifier))
        return;
    m_betaFetchesInFlight.insert(identifier);
    fetchBetas(m_alive, this, identifier, m_monitor.deviceLoadSequence());
}

QCoro::Task<void> FirmwareDetailRequests::fetchBetas(std::weak_ptr<void> alive, FirmwareDetailRequests* self,
                                                     QString identifier, int sequence)
{
    std::optional<QList<IPSWFirmware>> rows;
    try {
        auto request = CatalogRequestRace::run(
            self->m_services.requestTimeout,
            [loader = self->m_services.betaFirmwareLoader, identifier] { return loader(identifier); }, {},
            self->m_services.clock);
        rows = co_await std::move(request);
    } catch (...) {
        rows.reset(); // nothing is remembered: the next request tries again
    }
    if (alive.expired())
        co_return;
    if (rows && self->m_monitor.deviceLoadSequence() == sequence)
        self->m_host.modifyBetaFirmwares(
            [&](CatalogLoadingHost::BetaFirmwareMap& betas) { betas.insert(identifier, *rows); });
    self->m_betaFetchesInFlight.remove(identifier);
}

// --- AppleDB build records -----------------------------------------------------------------------

AppleDBBuild FirmwareDetailRequests::appleDBBuildInfo(const IPSWFirmware& firmware) const
{
    return m_host.appleDBBuilds().value(appleDBKey(firmware));
}

// Runs during a catalogue load too and takes no load number, as records are filed by build. A
// cached record is not fetched again until it is evicted.
void FirmwareDetailRequests::requestAppleDBBuild(const IPSWFirmware& firmware)
{
    if (firmware.buildid == QLatin1String("pending") || !m_services.appleDBBuildLoader)
        return;
    const QString key = appleDBKey(firmware);
    if (m_host.appleDBBuilds().contains(key) || m_appleDBFetchesInFlight.contains(key))
        return;
    m_appleDBFetchesInFlight.insert(key);
    fetchAppleDBBuild(m_alive, this, key, firmware);
}

QCoro::Task<void> FirmwareDetailRequests::fetchAppleDBBuild(std::weak_ptr<void> alive, FirmwareDetailRequests* self,
                                                            QString key, IPSWFirmware firmware)
{
    std::optional<AppleDBBuild> record;
    try {
        auto request = self->m_services.appleDBBuildLoader(
            AppleDBClient::documentFolder(firmware.identifier, firmware.buildid), firmware.buildid);
        record = co_await std::move(request);
    } catch (...) {
        record.reset();
    }
    if (alive.expired())
        co_return;
    if (record)
        self->storeAppleDBBuild(key, *record);
    self->m_appleDBFetchesInFlight.remove(key);
}

void FirmwareDetailRequests::storeAppleDBBuild(const QString& key, const AppleDBBuild& record)
{
    CatalogLoadingHost::AppleDBBuildMap builds = m_host.appleDBBuilds();
    // A replaced record keeps its place in the order; a second entry for its key would later evict
    // it too early.
    if (!builds.contains(key))
        m_appleDBBuildOrder.append(key);
    builds.insert(key, record);
    // Evicts by age of insertion, not by use: storing a 25th key makes the order longer than 24,
    // so the oldest key goes. The map is published once, already trimmed.
    while (m_appleDBBuildOrder.size() > appleDBInspectorCacheLimit)
        builds.remove(m_appleDBBuildOrder.takeFirst());
    m_host.setAppleDBBuilds(std::move(builds));
}
