#pragma once

#include "Catalogue/AppleDBBuild.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Net/MetadataRedirectDelegate.h"
#include "Net/TrustedHosts.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/SharedTask.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// The reader of the public AppleDB service: the device list and the newest signed restore
// image of a device (the catalogue's fallback source), the pre-release builds of a device,
// and single build documents.
//
// Every index is fetched at most once per client (unless its fetch fails) and the 24
// build documents stored first-most-recently are kept in memory; concurrent requests for
// the same index or document share one load, which a caller's cancellation does not stop.
// Nothing here is retried, logged or reported. Documents with caching headers survive
// between runs in the on-disk HTTP cache "appledb-metadata" (128 MiB) when one is set.
//
// Requests are GETs below the base address with "User-Agent: Veltrane/<version>" and
// "Accept: application/json". Every address, and every redirect hop, must pass the
// trusted-catalogue rule (TrustedURL::isTrustedMetadataURL); a refused redirect
// ends the request with its 3xx answer. Each request gives up after 30 s without progress
// or 35 s in all.
//
// Errors: IPSWError::untrustedURL (nothing sent), URLLoadingError (transport failures,
// unchanged), AppleDBError::notFound (404), AppleDBError::unavailable (any other status
// outside 200 to 299), Json::DecodingError (a document that does not decode) and
// Async::CancellationError.
//
// The client and its tables belong to the thread that made it (the main thread in the
// application): call it from that thread only. Documents are decoded on the worker
// pool; callers resume on their own thread.
class AppleDBClient : public QObject
{
    Q_OBJECT

public:
    struct Configuration
    {
        // HTTPS origin without a trailing slash; every address is this text and a path.
        QString baseURL = QString::fromLatin1(defaultBaseURL);
        // The TLS settings of every request; none: the system's default.
        std::optional<QSslConfiguration> tls;
        // The catalogue hosts the trust rule accepts, with their path prefixes and port.
        TrustedHosts trustedHosts = TrustedHosts::defaults();
        // The folder of the on-disk HTTP cache; empty: no disk cache.
        QString diskCacheDirectory;

        // The public service, with the disk cache in the user's cache folder
        // (Paths::caches() + "/appledb-metadata").
        static Configuration production();
    };

    static constexpr const char* defaultBaseURL = "https://api.appledb.dev";
    static constexpr int fallbackBuildDepth = 3;
    static constexpr qsizetype buildCacheLimit = 24;
    static constexpr qint64 diskCacheSize = 134217728;
    static constexpr int idleTimeoutMs = 30000;
    static constexpr int resourceTimeoutMs = 35000;
    static constexpr int maximumRedirects = 16;

    explicit AppleDBClient(Configuration configuration = Configuration::production(), QObject* parent = nullptr);
    ~AppleDBClient() override;

    // The AppleDB folder of a device identifier, by lower-cased prefix: "ipad" iPadOS,
    // "iphone" and "ipod" iOS, "appletv" tvOS, "watch" watchOS, "audioaccessory"
    // "HomePod Software" (the service's own folder name for audio-accessory builds),
    // "realitydevice" visionOS, "ibridge" bridgeOS, anything else macOS.
    static QString osFolder(const QString& identifier);

    // The name the service files a build's document under, "<name>;<build>": the device's
    // folder (osFolder), except that an iPad build from before iPadOS 13 (a build whose
    // major number is below 17) is an iOS document, "iOS;16H81" for iPad4,1. Both the
    // detail path (build()) and the index walks use it; an index that names a build's
    // document itself is followed there (documentNamesOfIndex).
    static QString documentFolder(const QString& identifier, const QString& build);
    // The first major number of iPadOS: builds "17…" are iPadOS 13.
    static constexpr qint64 firstIPadOSMajor = 17;

    // The device list, one device per identifier (the first entry that names it), in the
    // service's order, without firmware lists. Entries without a name and empty
    // identifiers are skipped. Fetched on every call.
    QCoro::Task<QList<IPSWDevice>> devices(Async::CancellationToken token = {});

    // The build document "<folder>;<key>", from memory or through the shared load.
    QCoro::Task<AppleDBBuild> build(QString folder, QString key);

    // The newest signed restore image of the device among the three newest release builds
    // of its folder, or nothing. Each build document is asked under the name its index key
    // gives (documentNamesOfIndex), else under documentFolder(). A build whose document
    // fails to load is skipped; a failure to read the index is thrown. The token is checked
    // at the start and before each build.
    QCoro::Task<std::optional<IPSWFirmware>> latestSignedFirmware(QString identifier,
                                                                  Async::CancellationToken token = {});

    // Restore images of the device among the `limit` newest pre-release builds (betas and
    // release candidates) of its folder, signed first, then newest first
    // (appleDBFirmwareOrder). Documents that fail to load are skipped.
    QCoro::Task<QList<IPSWFirmware>> firmwares(QString identifier, qsizetype limit,
                                               Async::CancellationToken token = {});

    // The release builds of an index (keys "<name>;<build>"): builds that parse without a
    // suffix. One entry per build text, newest first.
    static QStringList releaseBuildsOfIndex(const QStringList& indexKeys);
    // The pre-release builds of an index: builds with a suffix, and release candidates
    // ("21A329-RC", kept with their "-RC"). One entry per build text, newest first.
    static QStringList preReleaseBuildsOfIndex(const QStringList& indexKeys);

    // The name each build of an index is stored under: the text before ";" of the first
    // key that carries the build. The service names a document after its own system, so an
    // iPad build from before iPadOS is "iOS;<build>" although iPads use the folder iPadOS.
    // Names holding "/" or "\\", and "." and "..", are left out (documentFolder() is used then).
    static QHash<QString, QString> documentNamesOfIndex(const QStringList& indexKeys);

    // "/ios/" + the cache key percent-encoded for a URL path (";" as %3B) + ".json".
    static QString documentPath(const QString& cacheKey);

private:
    // One GET of base address + path, redirects checked hop by hop; the body of a 2xx answer.
    QCoro::Task<QByteArray> fetch(QString path, Async::CancellationToken token);

    // The value of `key`: from `cache`, else from the load of `key` in flight in `inFlight`,
    // else from a new `load` whose value `store` keeps. A load leaves `inFlight` when it
    // ends, stored or failed; one that ended at once never enters it. The caller waits
    // for the load's outcome whatever happens to its own token.
    template<typename T>
    QCoro::Task<T> sharedLoad(const QHash<QString, T> AppleDBClient::* cache,
                              QHash<QString, Async::SharedTask<T>> AppleDBClient::* inFlight, QString key,
                              QCoro::Task<T> (AppleDBClient::*load)(QString),
                              void (AppleDBClient::*store)(const QString&, const T&));

    QCoro::Task<QStringList> indexKeys(QString folder);
    QCoro::Task<QStringList> loadIndex(QString folder);
    void storeIndex(const QString& folder, const QStringList& keys);

    QCoro::Task<AppleDBBuild> loadBuild(QString cacheKey);
    void storeBuild(const QString& cacheKey, const AppleDBBuild& document);

    QString m_baseURL;
    std::optional<QSslConfiguration> m_tls;
    TrustedHosts m_trustedHosts;
    MetadataRedirectDelegate m_redirects;
    QNetworkAccessManager* m_network;

    QHash<QString, AppleDBBuild> m_buildCache;
    QStringList m_buildCacheOrder;
    QHash<QString, QStringList> m_indexKeyCache;
    QHash<QString, Async::SharedTask<AppleDBBuild>> m_inFlightBuilds;
    QHash<QString, Async::SharedTask<QStringList>> m_inFlightIndexes;
};

// The order of the firmware rows AppleDB gives (true when `a` comes first): a signed row
// before an unsigned one; otherwise, when both builds parse as Apple build numbers, the
// greater build first; otherwise the build text that is greater in numeric text order.
bool appleDBFirmwareOrder(const IPSWFirmware& a, const IPSWFirmware& b);
