#pragma once

#include "Catalogue/IPSWAPIService.h"
#include "Catalogue/RateLimitBackoff.h"
#include "Model/IPSWReleaseGroup.h"
#include "Net/MetadataRedirectDelegate.h"
#include "Net/TrustedHosts.h"
#include "Net/TrustedRequest.h"
#include "Support/Async/SharedTask.h"
#include "Support/Json/JsonReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ProblemReporting;
class QNetworkAccessManager;

namespace Json {
class JsonReader;
}

// The client of the firmware-catalogue web service, version 4 (paths under "/v4").
// - Every address is built from the service root and must pass the trusted-metadata rule
//   (TrustedURL::isTrustedMetadataURL with the given hosts); so must every
//   redirect, which is followed by hand only as a GET to a trusted address (a refused
//   redirect ends as its own 3xx status, IPSWError::httpError).
// - After a 429 or 503 the shared RateLimitBackoff pauses every request; while paused,
//   requests fail with IPSWError::rateLimited without touching the network.
// - Concurrent device(identifier) / deviceFirmware(identifier) calls for one identifier
//   share one request; a call after it ended starts a new one (results are not kept).
// - A reply that does not decode files one catalogueUndecodable problem report with the
//   endpoint word ("devices", "device", "releases", "ipsw") and rethrows the
//   Json::DecodingError unchanged.
// - Transport failures throw URLLoadingError. A request that receives nothing for the idle
//   limit (30 s) or runs past the total limit (35 s, redirects included) ends as
//   URLLoadingError::timedOut, never as a cancellation, so callers can tell a stalled
//   service from a caller that gave up (and the resilient client falls back).
// Thread-affine like any QObject: call it from the thread it lives in (the main thread
// in the application); results come back on that thread. Nothing here retries.
class IPSWAPIClient : public QObject, public IPSWAPIService
{
    Q_OBJECT

public:
    // "https://api.ipsw.me": the production service root; requests go under "<root>/v4".
    static QUrl productionServiceRoot();

    // `problems` (not null): where undecodable replies are reported; `serviceRoot`: scheme
    // and host (and port) of the service; `tlsConfiguration`: the TLS settings of every
    // request (none: the platform's defaults); `backoff`: the pause state to share (none: a
    // new one on the live clock); `trustedHosts`: the trust rule's hosts; `limits`: how long
    // a request may wait for data and run in all.
    struct TimeLimits
    {
        std::chrono::milliseconds idle{30000};  // no data for this long: timed out
        std::chrono::milliseconds total{35000}; // the whole request, redirects included
    };
    // 30 s idle, 35 s in all.
    static TimeLimits productionTimeLimits();
    explicit IPSWAPIClient(std::shared_ptr<ProblemReporting> problems, QUrl serviceRoot = productionServiceRoot(),
                           std::optional<QSslConfiguration> tlsConfiguration = std::nullopt,
                           std::shared_ptr<RateLimitBackoff> backoff = nullptr,
                           TrustedHosts trustedHosts = TrustedHosts::defaults(),
                           TimeLimits limits = productionTimeLimits(), QObject* parent = nullptr);
    ~IPSWAPIClient() override;

    // Keeps replies in an HTTP cache in `folder` (at most `maximumSize` bytes) as their
    // caching headers allow; without one nothing is cached.
    void setDiskCache(const QString& folder, qint64 maximumSize = 104'857'600);
    // The application's cache folder: "<caches>/ipsw-api".
    static QString productionDiskCacheFolder();

    QCoro::Task<QList<IPSWDevice>> devices(Async::CancellationToken token = {}) override;
    QCoro::Task<IPSWDevice> device(QString identifier, Async::CancellationToken token = {}) override;
    QCoro::Task<QString> latestMobileOSVersion(Async::CancellationToken token = {}) override;
    QCoro::Task<QSet<QString>> signedDeviceIdentifiers(QString version, Async::CancellationToken token = {}) override;
    QCoro::Task<QList<IPSWFirmware>> firmwares(QString version, Async::CancellationToken token = {}) override;
    QCoro::Task<DeviceFirmwareAnswer> deviceFirmware(QString identifier, Async::CancellationToken token = {}) override;

    // "<root>/v4" + `path` (already percent-encoded) with the query items (no "?" when
    // there are none). Throws IPSWError::invalidURL when no URL can be built and
    // IPSWError::untrustedURL (with the address) when the rule refuses it.
    QUrl makeURL(const QString& path, const QList<std::pair<QString, QString>>& queryItems = {}) const;

    // One GET through the backoff, the redirect rule and the response check; the body.
    QCoro::Task<QByteArray> data(QUrl url, Async::CancellationToken token = {});

    // The latest mobile OS version of a releases listing (see latestMobileOSVersion()):
    // releases of type exactly "iOS" or "iPadOS" whose name holds none of "OTA", "beta",
    // "RC" (any case), read with the pattern "(?:iOS|iPadOS)\s+(\d+(?:\.\d+)*)", the
    // numerically greatest (17.10 over 17.9; the first of equals);
    // throws IPSWError::noSignedFirmware when no release qualifies.
    static QString latestMobileOSVersionOf(const QList<IPSWReleaseGroup>& groups);

    const std::shared_ptr<RateLimitBackoff>& backoff() const { return m_backoff; }
    const QUrl& baseURL() const { return m_baseURL; }
    // Identifiers with a per-device request now running.
    QList<QString> inFlightDeviceFetches() const;

    const TimeLimits& timeLimits() const { return m_limits; }
    static constexpr int maximumRedirects = 16;

private:
    // data() with the body handed to `sink` (TrustedRequest::Options::sink) as it arrives.
    QCoro::Task<QByteArray> data(QUrl url, Async::CancellationToken token, TrustedRequest::BodySink sink);
    // One GET whose body is decoded on a pool thread while it arrives (the elements of
    // `predecoding`'s array on the way); a decoding error files one problem report with the
    // endpoint word and goes on unchanged.
    template<class T>
    QCoro::Task<T> decoded(QUrl url, Async::CancellationToken token, const char* endpoint, QString where,
                           T (*decode)(const Json::JsonReader&), std::optional<Json::ArrayPredecoding> predecoding);
    QCoro::Task<IPSWDevice> fetchDevice(QString identifier);
    Async::SharedTask<IPSWDevice> deviceFetchTask(const QString& identifier);
    bool isTrusted(const QUrl& url) const;
    static QString encodedPathValue(const QString& value);

    std::shared_ptr<ProblemReporting> m_problems;
    QUrl m_baseURL;
    std::optional<QSslConfiguration> m_tlsConfiguration;
    std::shared_ptr<RateLimitBackoff> m_backoff;
    TrustedHosts m_trustedHosts;
    TimeLimits m_limits;
    MetadataRedirectDelegate m_redirectDelegate;
    QNetworkAccessManager* m_network; // a CurlAccessManager: its GETs run through libcurl
    QHash<QString, Async::SharedTask<IPSWDevice>> m_inFlightDeviceFetches;
};
