/*
 * Asks the firmware catalogue service for devices, builds and releases and turns its JSON replies
 * into records. An endpoint method builds its address with makeURL() and passes it to decoded(),
 * which streams the body that data() receives into a JsonDocumentStream and waits for the finished
 * value. data() consults the shared backoff before a request and updates it from the reply's
 * status. Per-device calls go through a table of running fetches first, so callers can join one.
 * The coroutines may resume after the client is gone, so those that use members after a wait hold
 * a QPointer and test it.
 */
#include "Catalogue/IPSWAPIClient.h"

#include "Diagnostics/DecodingErrorDescription.h"
#include "Model/IPSWError.h"
#include "Model/NumericStringOrder.h"
#include "Net/CurlAccessManager.h"
#include "Net/TrustedRequest.h"
#include "Net/TrustedURL.h"
#include "Platform/Paths.h"
#include "Support/Async/AwaitFuture.h"
#include "Support/Async/CancellationError.h"
#include "Support/Json/JsonDocumentStream.h"
#include "Support/Json/JsonReader.h"
#include "Support/Problems/ProblemReporting.h"

#include <QLoggingCategory>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QScopeGuard>
#include <QUrlQuery>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(catalogueLog, "veltrane.catalogue")

// The statuses with which the service refuses for a while.
bool isRateLimitStatus(int status)
{
    // Both statuses start a pause in data(); a 500, say, becomes a plain httpError and leaves the
    // backoff as it was.
    return status == 429 || status == 503;
}

QList<IPSWDevice> decodeDevices(const Json::JsonReader& reader)
{
    // Uses the same element function as the predecoding in devices(), so a device is read by the
    // same rules on either path.
    return reader.array(&IPSWDevice::fromJson);
}

QList<IPSWFirmware> decodeFirmwares(const Json::JsonReader& reader)
{
    return reader.array(&IPSWFirmware::fromJson);
}

QList<IPSWReleaseGroup> decodeReleaseGroups(const Json::JsonReader& reader)
{
    return reader.array(&IPSWReleaseGroup::fromJson);
}

// A body streamed into a document stream, in the blocks it arrives in.
class StreamWriter final : public QIODevice, public TrustedRequest::BlockSink
{
public:
    explicit StreamWriter(Json::JsonDocumentStream& stream) : m_stream(stream)
    {
        // QIODevice::write() refuses data on a device that is not open, so the writer opens itself
        // before anyone can hold it.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool take(QByteArray block) override
    {
        // The block is moved into the stream, whereas writeData() passes a view of a buffer that
        // stays the caller's.
        m_stream.append(std::move(block));
        return true;
    }

protected:
    // QIODevice requires this override; the device is write-only, so a read reports failure.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_stream.append(QByteArrayView(data, size));
        // The whole size is reported as written, so QIODevice::write() has no partial write to
        // pass on.
        return size;
    }

private:
    // Not owned: the stream must outlive the writer. decoded() declares the stream first, so it is
    // destroyed last.
    Json::JsonDocumentStream& m_stream;
};

const QRegularExpression& releaseVersionPattern()
{
    // Compiled on first use and then shared. Group 1 is the bare number: "iPadOS 17.4.1" gives
    // "17.4.1", and a name with no digits after the system's name gives no match.
    static const QRegularExpression pattern(QStringLiteral("(?:iOS|iPadOS)\\s+(\\d+(?:\\.\\d+)*)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

QUrl IPSWAPIClient::productionServiceRoot()
{
    return QUrl(QStringLiteral("https://") + QString::fromLatin1(TrustedHosts::catalogueHost));
}

IPSWAPIClient::TimeLimits IPSWAPIClient::productionTimeLimits()
{
    // The values are the member initialisers of TimeLimits, so a change to the defaults belongs
    // there.
    return TimeLimits{};
}

// A null `backoff` gets a private one, so pauses are shared just between clients given the same
// object. The redirect delegate is built from m_trustedHosts, which must therefore stay declared
// before it.
IPSWAPIClient::IPSWAPIClient(std::shared_ptr<ProblemReporting> problems, QUrl serviceRoot,
                             std::optional<QSslConfiguration> tlsConfiguration,
                             std::shared_ptr<RateLimitBackoff> backoff, TrustedHosts trustedHosts, TimeLimits limits,
                             QObject* parent)
    : QObject(parent),
      m_problems(std::move(problems)),
      m_tlsConfiguration(std::move(tlsConfiguration)),
      m_backoff(backoff ? std::move(backoff) : std::make_shared<RateLimitBackoff>()),
      m_trustedHosts(std::move(trustedHosts)),
      m_limits(limits),
      m_redirectDelegate(m_trustedHosts),
      m_network(new CurlAccessManager(this))
{
    m_baseURL = serviceRoot;
    QString path = serviceRoot.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Trailing slashes are gone by now, so a root path of "/mirror//" becomes "/mirror/v4" and "/"
    // becomes "/v4". The path is already percent-encoded; TolerantMode keeps "%20" as it is, where
    // the default mode would encode its percent sign again.
    m_baseURL.setPath(path + QStringLiteral("/v4"), QUrl::TolerantMode);
    Q_ASSERT(m_problems);
}

IPSWAPIClient::~IPSWAPIClient()
{
    // Requests still running end now, while the table they leave is still here; their
    // callers get Async::CancellationError.
    delete m_network;
    // Deleting the manager has also taken it off this object's child list, so ~QObject does not
    // delete it a second time.
    m_network = nullptr;
}

QString IPSWAPIClient::productionDiskCacheFolder()
{
    return Paths::caches() + QStringLiteral("/ipsw-api");
}

void IPSWAPIClient::setDiskCache(const QString& folder, qint64 maximumSize)
{
    // The manager takes ownership of the cache, which therefore ends with it in the destructor.
    auto* cache = new QNetworkDiskCache(m_network);
    cache->setCacheDirectory(folder);
    cache->setMaximumCacheSize(maximumSize);
    m_network->setCache(cache);
}

bool IPSWAPIClient::isTrusted(const QUrl& url) const
{
    return TrustedURL::isTrustedMetadataURL(url, m_trustedHosts);
}

QString IPSWAPIClient::encodedPathValue(const QString& value)
{
    // Percent-encoded once with the characters a URL path allows left as they are. ";" is
    // encoded too (as "%3B"): servers may take it for the start of path parameters.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$&'()*+,=:@/")));
}

QUrl IPSWAPIClient::makeURL(const QString& path, const QList<std::pair<QString, QString>>& queryItems) const
{
    if (!m_baseURL.isValid() || m_baseURL.scheme().isEmpty() || m_baseURL.host().isEmpty())
        throw IPSWError::invalidURL();
    QUrl url = m_baseURL;
    url.setPath(m_baseURL.path(QUrl::FullyEncoded) + path, QUrl::TolerantMode);
    if (queryItems.isEmpty()) {
        // A null query removes the "?" as well, and drops any query the service root carried.
        url.setQuery(QString());
    } else {
        QUrlQuery query;
        for (const auto& [name, value] : queryItems)
            query.addQueryItem(name, value);
        url.setQuery(query);
    }
    if (!url.isValid())
        throw IPSWError::invalidURL();
    // The rule is applied to the finished address, after path and query are in place, so nothing
    // added later escapes it.
    if (!isTrusted(url))
        throw IPSWError::untrustedURL(url.toString(QUrl::FullyEncoded));
    return url;
}

QCoro::Task<QByteArray> IPSWAPIClient::data(QUrl url, Async::CancellationToken token)
{
    // With an empty sink the body is collected and returned instead of being handed on as it
    // arrives.
    return data(std::move(url), std::move(token), TrustedRequest::BodySink());
}

QCoro::Task<QByteArray> IPSWAPIClient::data(QUrl url, Async::CancellationToken token, TrustedRequest::BodySink sink)
{
    // Throws while a pause is running, before any request is made.
    m_backoff->checkPaused();
    const QPointer<IPSWAPIClient> self(this);
    TrustedRequest::Options options;
    // Both limits are kept by the request itself, which ends an overrun as timed out. Qt's
    // own transfer time-out would abort the reply, and that reads as a cancellation.
    options.idleLimit = m_limits.idle;
    options.tls = m_tlsConfiguration;
    options.redirects = TrustedRequest::RedirectReading::locationHeader;
    options.transportFailures = TrustedRequest::TransportFailures::unlessHTTPStatusError;
    // The whole request, redirects included, may take at most the total limit.
    options.totalLimit = m_limits.total;
    // With the default limits, a redirect followed after 20 s leaves 15 s for everything that
    // remains.
    options.totalScope = TrustedRequest::TotalLimitScope::wholeCall;
    options.maximumRedirects = maximumRedirects;
    options.sink = std::move(sink);
    const TrustedRequest::Answer answer =
        co_await TrustedRequest::get(m_network, std::move(url), m_redirectDelegate, options, token);
    // The client may have been destroyed during the wait; m_backoff and the address rule below are
    // members and must not be touched then.
    if (!self)
        throw Async::CancellationError();
    if (!answer.status)
        throw IPSWError::invalidResponse(); // an answer, but not an HTTP one
    const int status = *answer.status;

    // The response check: an answer from a trusted address with a 2xx status.
    if (!answer.url.isValid())
        throw IPSWError::invalidResponse();
    if (!isTrusted(answer.url))
        throw IPSWError::untrustedURL(answer.url.toString(QUrl::FullyEncoded));
    // A redirect that was refused arrives here with its own 3xx status and ends as httpError.
    if (status < 200 || status > 299) {
        if (isRateLimitStatus(status)) {
            std::optional<QString> retryAfter;
            if (const std::optional<QByteArray> header = answer.rawHeader(QByteArrayLiteral("Retry-After")))
                retryAfter = QString::fromLatin1(*header);
            const Date now = m_backoff->now();
            // The backoff works out the pause from the header, if there was one, and the error
            // carries what it returns.
            throw IPSWError::rateLimited(m_backoff->recordRefusal(retryAfter, now));
        }
        throw IPSWError::httpError(status);
    }
    // Reached with a 2xx status alone: a 404 neither counts as a refusal nor as a success.
    m_backoff->recordSuccess();
    co_return answer.body;
}

// `endpoint` is kept as a bare pointer across the waits, so it must outlive the coroutine; the
// callers pass string literals. `decode` builds the result from the whole document, while
// `predecoding` names the array whose elements are read on the way.
template<class T>
QCoro::Task<T> IPSWAPIClient::decoded(QUrl url, Async::CancellationToken token, const char* endpoint, QString where,
                                      T (*decode)(const Json::JsonReader&),
                                      std::optional<Json::ArrayPredecoding> predecoding)
{
    auto stream = std::make_shared<Json::JsonDocumentStream>(std::move(predecoding));
    // The sink below refers to this writer and the other locals. They live in the coroutine's
    // frame, which waits for data() to end before it goes on.
    StreamWriter writer(*stream);
    bool streaming = false;
    const QPointer<IPSWAPIClient> self(this);
    // Only the body of an answer the response check will keep is decoded.
    const auto sink = [&](const TrustedRequest::Answer& head) -> QIODevice* {
        // The same tests as in data(), made before the body arrives. For a 404 with an HTML page
        // the sink returns null, the page is not parsed, and data() throws httpError(404) before
        // `streaming` is looked at.
        if (!head.status || *head.status < 200 || *head.status > 299 || !head.url.isValid() || !isTrusted(head.url))
            return nullptr;
        if (const std::optional<QByteArray> length = head.rawHeader(QByteArrayLiteral("Content-Length")))
            stream->setExpectedSize(length->toLongLong());
        streaming = true;
        return &writer;
    };
    co_await data(std::move(url), token, sink);
    if (!streaming) // a kept answer always reaches the sink
        throw IPSWError::invalidResponse();
    // The body is complete here, because data() has returned; finishing earlier would decode a
    // cut-off document.
    const QFuture<T> job = stream->finish<T>(decode);
    // Decoding errors are the one kind caught, so a cancelled wait passes through without a
    // problem report.
    try {
        co_return co_await Async::await(job, token);
    } catch (const Json::DecodingError& error) {
        qCWarning(catalogueLog).noquote()
            << "catalogue reply" << endpoint << "does not decode:" << describeDecodingError(error);
        // The client can go away while the decoding runs. The log line above needs no member, but
        // the report does.
        if (self)
            m_problems->reportProblem(ProblemCode::catalogueUndecodable, QString::fromLatin1(endpoint), where);
        throw;
    }
}

QCoro::Task<QList<IPSWDevice>> IPSWAPIClient::devices(Async::CancellationToken token)
{
    // Arguments made apart from the co_await: GCC 12 mishandles temporaries in its expression.
    QUrl url = makeURL(QStringLiteral("/devices"));
    Json::ArrayPredecoding elements(QByteArray(), &IPSWDevice::fromJson);
    co_return co_await decoded<QList<IPSWDevice>>(std::move(url), std::move(token), "devices", VELTRANE_HERE,
                                                  decodeDevices, std::move(elements));
}

QCoro::Task<IPSWDevice> IPSWAPIClient::fetchDevice(QString identifier)
{
    const QPointer<IPSWAPIClient> self(this);
    // On every way out the identifier's entry goes, so the next call asks again.
    const auto forget = qScopeGuard([self, identifier] {
        if (self)
            self->m_inFlightDeviceFetches.remove(identifier);
    });
    // Built after the guard is set, so an address that is refused also runs the clean-up.
    QUrl url = makeURL(QStringLiteral("/device/") + encodedPathValue(identifier),
                       {{QStringLiteral("type"), QStringLiteral("ipsw")}});
    Json::ArrayPredecoding builds(QByteArrayLiteral("firmwares"), &IPSWFirmware::fromJson);
    // The empty token keeps the request independent of its callers: one who gives up ends a wait,
    // not the fetch others share.
    co_return co_await decoded<IPSWDevice>(std::move(url), {}, "device", VELTRANE_HERE, &IPSWDevice::fromJson,
                                           std::move(builds));
}

// Joins the running fetch for the identifier or starts one. A new task starts at once and may end
// before this method goes on; fetchDevice()'s guard has then already run, so inserting the task
// would leave an entry nothing removes, and later calls would be given its old result.
Async::SharedTask<IPSWDevice> IPSWAPIClient::deviceFetchTask(const QString& identifier)
{
    const auto found = m_inFlightDeviceFetches.constFind(identifier);
    if (found != m_inFlightDeviceFetches.cend())
        return *found;
    Async::SharedTask<IPSWDevice> task([self = QPointer<IPSWAPIClient>(this), identifier]() -> QCoro::Task<IPSWDevice> {
        if (!self)
            throw Async::CancellationError();
        co_return co_await self->fetchDevice(identifier);
    });
    // A request that ended at once (paused, untrusted address) has already left the table.
    if (!task.isFinished())
        m_inFlightDeviceFetches.insert(identifier, task);
    return task;
}

QCoro::Task<IPSWDevice> IPSWAPIClient::device(QString identifier, Async::CancellationToken token)
{
    const Async::SharedTask<IPSWDevice> task = deviceFetchTask(identifier);
    // The caller's token applies to this wait on the shared task.
    co_return co_await task.result(token);
}

QCoro::Task<DeviceFirmwareAnswer> IPSWAPIClient::deviceFirmware(QString identifier, Async::CancellationToken token)
{
    // Uses the same table as device(), so a device() and a deviceFirmware() call for one
    // identifier can share a request.
    const Async::SharedTask<IPSWDevice> task = deviceFetchTask(identifier);
    DeviceFirmwareAnswer answer;
    answer.device = co_await task.result(token);
    answer.source = FirmwareCatalog::Source::device;
    co_return answer;
}

QCoro::Task<QString> IPSWAPIClient::latestMobileOSVersion(Async::CancellationToken token)
{
    QUrl url = makeURL(QStringLiteral("/releases"));
    Json::ArrayPredecoding elements(QByteArray(), &IPSWReleaseGroup::fromJson);
    const QList<IPSWReleaseGroup> groups = co_await decoded<QList<IPSWReleaseGroup>>(
        std::move(url), token, "releases", VELTRANE_HERE, decodeReleaseGroups, std::move(elements));
    co_return latestMobileOSVersionOf(groups);
}

// Keeps the best version seen so far. With "iOS 16.7.8", "iOS 17.4 beta" and "iPadOS 17.4.1", the
// first is taken, the second is passed over and 17.4.1 replaces 16.7.8.
QString IPSWAPIClient::latestMobileOSVersionOf(const QList<IPSWReleaseGroup>& groups)
{
    const QRegularExpression& pattern = releaseVersionPattern();
    if (!pattern.isValid())
        throw IPSWError::invalidResponse();
    std::optional<QString> best;
    for (const IPSWReleaseGroup& group : groups) {
        for (const IPSWRelease& release : group.releases) {
            if (release.type != QStringLiteral("iOS") && release.type != QStringLiteral("iPadOS"))
                continue;
            const QString& name = release.name;
            // Without this test the pattern would read 17.5 from "iOS 17.5 beta 2" and could
            // report a version not yet released.
            if (name.contains(QLatin1String("OTA"), Qt::CaseInsensitive)
                || name.contains(QLatin1String("beta"), Qt::CaseInsensitive)
                || name.contains(QLatin1String("RC"), Qt::CaseInsensitive))
                continue;
            const QRegularExpressionMatch match = pattern.match(name);
            if (!match.hasMatch() || match.capturedStart(1) < 0)
                continue;
            const QString candidate = match.captured(1);
            // Compared as numbers, since plain text order would put 17.9 above 17.10. The strict
            // comparison leaves the earlier of two equals in place.
            if (!best || NumericStringOrder::compare(candidate, *best) > 0)
                best = candidate;
        }
    }
    // An empty listing ends here too, as does one in which every release was passed over.
    if (!best)
        throw IPSWError::noSignedFirmware();
    return *best;
}

QCoro::Task<QSet<QString>> IPSWAPIClient::signedDeviceIdentifiers(QString version, Async::CancellationToken token)
{
    const QList<IPSWFirmware> builds = co_await firmwares(std::move(version), token);
    // A device with several signed builds of the version appears once; if none is signed, the set
    // is empty and no error is thrown.
    QSet<QString> identifiers;
    for (const IPSWFirmware& build : builds) {
        if (build.isSigned)
            identifiers.insert(build.identifier);
    }
    co_return identifiers;
}

QCoro::Task<QList<IPSWFirmware>> IPSWAPIClient::firmwares(QString version, Async::CancellationToken token)
{
    QUrl url = makeURL(QStringLiteral("/ipsw/") + encodedPathValue(version));
    Json::ArrayPredecoding elements(QByteArray(), &IPSWFirmware::fromJson);
    co_return co_await decoded<QList<IPSWFirmware>>(std::move(url), std::move(token), "ipsw", VELTRANE_HERE,
                                                    decodeFirmwares, std::move(elements));
}

QList<QString> IPSWAPIClient::inFlightDeviceFetches() const
{
    // Keys of a hash, so their order is unspecified.
    return m_inFlightDeviceFetches.keys();
}
