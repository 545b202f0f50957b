#pragma once

#include "CatalogLoading/CatalogLoadServices.h"
#include "CatalogLoading/CatalogLoadingHost.h"
#include "Catalogue/AppleDBBuild.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/Clock.h"
#include "Support/Json/Date.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class CatalogLoadMonitor;
class IPSWAPIService;

// What the device inspector and the version picker fetch for one device or build in the
// background: the device's full history from the catalogue service, its AppleDB firmware
// rows (kept as its beta builds) and the AppleDB record of one build, with their admission
// rules. Every request returns at once; results arrive in the model's published values.
// Nothing is asked while a catalogue load runs, and an answer that arrives after a new
// load began is dropped (the load replaces what it would have changed). Main thread; owned
// by the model's CatalogLoader.
class FirmwareDetailRequests
{
public:
    using BetaFirmwareLoader = std::function<QCoro::Task<QList<IPSWFirmware>>(QString identifier)>;

    struct Services
    {
        std::shared_ptr<IPSWAPIService> apiClient;
        // A device's AppleDB firmware rows (the model's beta loader); none: not fetched.
        BetaFirmwareLoader betaFirmwareLoader;
        CatalogLoadServices::AppleDBBuildLoader appleDBBuildLoader;
        std::chrono::milliseconds requestTimeout{25000};
        std::shared_ptr<Async::Clock> clock;
        std::function<Date()> now;
    };

    static constexpr int maximumHistoryFetches = 4;
    static constexpr double historyRetryInterval = 60; // seconds
    static constexpr int appleDBInspectorCacheLimit = 24;

    FirmwareDetailRequests(CatalogLoadingHost& host, const CatalogLoadMonitor& monitor, Services services,
                           std::weak_ptr<void> alive);

    void requestFirmwareHistory(const QString& identifier, bool force);
    void requestBetaFirmware(const QString& identifier, bool force);
    // The cached record of the build, or the empty record.
    AppleDBBuild appleDBBuildInfo(const IPSWFirmware& firmware) const;
    void requestAppleDBBuild(const IPSWFirmware& firmware);

    // The AppleDB document of the firmware, "<AppleDBClient::documentFolder>;<build>": the
    // name the build is asked for and filed under ("iOS;16H81" for an iPad's iOS 12 build).
    static QString appleDBKey(const IPSWFirmware& firmware);

    const QSet<QString>& historyFetchesInFlight() const { return m_historyFetchesInFlight; }
    const QSet<QString>& betaFetchesInFlight() const { return m_betaFetchesInFlight; }
    const QSet<QString>& appleDBFetchesInFlight() const { return m_appleDBFetchesInFlight; }
    const QStringList& appleDBBuildOrder() const { return m_appleDBBuildOrder; }
    // When a device's history fetch last failed or was answered only by the fallback.
    const QHash<QString, Date>& historyAttempts() const { return m_historyAttempts; }
    // A completed catalogue load forgets the earlier attempts.
    void replaceHistoryAttempts(QHash<QString, Date> attempts) { m_historyAttempts = std::move(attempts); }

private:
    static QCoro::Task<void> fetchHistory(std::weak_ptr<void> alive, FirmwareDetailRequests* self, QString identifier,
                                          int sequence);
    static QCoro::Task<void> fetchBetas(std::weak_ptr<void> alive, FirmwareDetailRequests* self, QString identifier,
                                        int sequence);
    static QCoro::Task<void> fetchAppleDBBuild(std::weak_ptr<void> alive, FirmwareDetailRequests* self, QString key,
                                               IPSWFirmware firmware);
    void storeAppleDBBuild(const QString& key, const AppleDBBuild& record);
    bool isCatalogLoading() const;

    CatalogLoadingHost& m_host;
    const CatalogLoadMonitor& m_monitor;
    Services m_services;
    std::weak_ptr<void> m_alive;

    QSet<QString> m_historyFetchesInFlight;
    QHash<QString, Date> m_historyAttempts;
    QSet<QString> m_betaFetchesInFlight;
    QStringList m_appleDBBuildOrder;
    QSet<QString> m_appleDBFetchesInFlight;
};
