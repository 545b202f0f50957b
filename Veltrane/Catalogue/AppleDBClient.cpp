/*
 * Fetches device lists, build indexes and build documents over HTTPS and picks firmware for a
 * device from them. The per-device operations map an identifier to a folder, read that folder's
 * index, sort its builds by number and ask for the documents one after another. Indexes and
 * documents pass through sharedLoad(), which looks in memory, then among the running loads, and
 * only then starts a load that fetches, decodes on the worker pool and stores. The device list
 * goes to fetch() directly and is not kept in memory. The tables are touched without locks, so all
 * of this relies on staying on the client's thread, and code that resumes after an await checks a
 * QPointer before it uses the client again.
 */
#include "Catalogue/AppleDBClient.h"

#include "Catalogue/AppleBuildNumber.h"
#include "Catalogue/AppleDBDevice.h"
#include "Catalogue/AppleDBError.h"
#include "Diagnostics/AppVersion.h"
#include "Model/IPSWError.h"
#include "Model/NumericStringOrder.h"
#include "Net/TrustedRequest.h"
#include "Net/TrustedURL.h"
#include "Platform/Paths.h"
#include "Support/Async/AwaitFuture.h"
#include "Support/Async/CancellationError.h"
#include "Support/Json/JsonReader.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

// Decodes a document on the worker pool; awaiting the future with Async::await brings the
// value, or the decoding error, back to the caller's thread.
template<typename Decode>
auto decodeOffThread(const QByteArray& body, Decode decode)
{
    // The lambda holds its own copies because it may run after the caller's frame has moved on.
    // QByteArray is implicitly shared, so copying the body does not duplicate its bytes.
    return QtConcurrent::run([body, decode] { return decode(Json::JsonReader::parse(body)); });
}

QStringList decodeStringList(const Json::JsonReader& reader)
{
    return reader.array([](const Json::JsonReader& element) { return element.string(); });
}

// The build text of an index key: the key split once at ";" with empty pieces dropped
// (leading ";" are skipped); the second piece, when there are exactly two.
std::optional<QString> buildOfIndexKey(const QString& key)
{
    // For ";iOS;17A577" start becomes 1, the separator is found at 4 and the rest is "17A577".
    // Later separators stay in the build text: "iOS;17A;577" gives "17A;577".
    qsizetype start = 0;
    while (start < key.size() && key[start] == u';')
        ++start;
    const qsizetype separator = key.indexOf(u';', start);
    if (separator < 0)
        return std::nullopt;
    const QString rest = key.mid(separator + 1);
    if (rest.isEmpty())
        return std::nullopt;
    return rest;
}

// The name before the build text of an index key ("iOS" of "iOS;17A577"), or nothing.
std::optional<QString> nameOfIndexKey(const QString& key)
{
    qsizetype start = 0;
    while (start < key.size() && key[start] == u';')
        ++start;
    const qsizetype separator = key.indexOf(u';', start);
    // Asking buildOfIndexKey() keeps the two functions in step: "iOS;" has no build, so it has no
    // name either.
    if (separator < 0 || !buildOfIndexKey(key))
        return std::nullopt;
    return key.mid(start, separator - start);
}

// One entry per build text (the first kept), ordered greatest build number first.
QStringList newestFirst(const QList<std::pair<QString, AppleBuildNumber>>& builds)
{
    QList<std::pair<QString, AppleBuildNumber>> unique;
    QSet<QString> seen;
    for (const auto& entry : builds) {
        if (!seen.contains(entry.first)) {
            seen.insert(entry.first);
            unique.append(entry);
        }
    }
    // Stable, so builds with equal numbers stay in index order. "21A5248v" and "21A5248v-RC" tie
    // this way, since preReleaseBuildsOfIndex() parses both from "21A5248v".
    std::stable_sort(unique.begin(), unique.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList result;
    for (const auto& entry : std::as_const(unique))
        result.append(entry.first);
    return result;
}

} // namespace

AppleDBClient::Configuration AppleDBClient::Configuration::production()
{
    // The other members keep their defaults; a Configuration made without this function differs
    // only in having no disk cache.
    Configuration configuration;
    configuration.diskCacheDirectory = QDir(Paths::caches()).filePath(QStringLiteral("appledb-metadata"));
    return configuration;
}

// trustedHosts is copied into both members, not moved: fetch() checks the first address against
// one, and the redirect delegate is built from the other. A move at the first use would leave the
// second with a moved-from value.
AppleDBClient::AppleDBClient(Configuration configuration, QObject* parent)
    : QObject(parent),
      m_baseURL(std::move(configuration.baseURL)),
      m_tls(std::move(configuration.tls)),
      m_trustedHosts(configuration.trustedHosts),
      m_redirects(configuration.trustedHosts),
      m_network(new QNetworkAccessManager(this))
{
    // The network manager takes ownership of the cache, so it needs no member or deletion here.
    if (!configuration.diskCacheDirectory.isEmpty()) {
        auto* cache = new QNetworkDiskCache(m_network);
        cache->setCacheDirectory(configuration.diskCacheDirectory);
        cache->setMaximumCacheSize(diskCacheSize);
        m_network->setCache(cache);
    }
}

AppleDBClient::~AppleDBClient() = default;

QString AppleDBClient::osFolder(const QString& identifier)
{
    // Prefixes must be written in lower case, as they are compared with the lowered identifier.
    // None is the beginning of another, so their order does not affect the result; a new entry
    // that overlaps one would have to put the longer prefix first.
    static const std::pair<const char16_t*, const char*> folders[] = {
        {u"ipad", "iPadOS"},
        {u"iphone", "iOS"},
        {u"ipod", "iOS"},
        {u"appletv", "tvOS"},
        {u"watch", "watchOS"},
        {u"audioaccessory", "HomePod Software"},
        {u"realitydevice", "visionOS"},
        {u"ibridge", "bridgeOS"},
    };
    const QString lowered = identifier.toLower();
    for (const auto& [prefix, folder] : folders) {
        if (lowered.startsWith(QStringView(prefix)))
            return QString::fromLatin1(folder);
    }
    return QStringLiteral("macOS");
}

QString AppleDBClient::documentFolder(const QString& identifier, const QString& build)
{
    const QString folder = osFolder(identifier);
    // The build matters for iPads only; other devices have one folder for all their builds.
    if (folder != u"iPadOS")
        return folder;
    // The major number is the leading digits; a pre-release or release-candidate suffix
    // ("16A5288q", "16H81-RC") does not change it.
    qsizetype digits = 0;
    // Eighteen digits always fit a qint64. A longer run could make toLongLong() fail and return 0,
    // which would pass for an old build and select iOS.
    while (digits < build.size() && digits < 18 && build[digits] >= u'0' && build[digits] <= u'9')
        ++digits;
    if (digits == 0)
        return folder;
    // "16H81" gives 16, below 17, hence "iOS"; "17A577" gives 17 and stays with "iPadOS".
    const qint64 major = QStringView(build).first(digits).toLongLong();
    return major < firstIPadOSMajor ? QStringLiteral("iOS") : folder;
}

QString AppleDBClient::documentPath(const QString& cacheKey)
{
    // The second argument lists characters left as they are; ";" is not among them and a blank is
    // encoded too. "HomePod Software;21J354" becomes "HomePod%20Software%3B21J354".
    const QByteArray encoded = QUrl::toPercentEncoding(cacheKey, QByteArrayLiteral("!$&'()*+,=:@/"));
    return QStringLiteral("/ios/") + QString::fromLatin1(encoded) + QStringLiteral(".json");
}

QCoro::Task<QByteArray> AppleDBClient::fetch(QString path, Async::CancellationToken token)
{
    const QString text = m_baseURL + path;
    // Strict mode refuses malformed text instead of repairing it, so callers must pass a path that
    // is already percent-encoded, as loadIndex() and documentPath() do.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !TrustedURL::isTrustedMetadataURL(url, m_trustedHosts))
        throw IPSWError::untrustedURL(text);
    // Comes after the address check, so a refused address is reported as such even when the token
    // is already cancelled.
    token.throwIfCancelled();

    // The client can be destroyed while the request is awaited; this pointer then turns null, and
    // the check after the await ends the fetch as cancelled.
    QPointer<AppleDBClient> self(this);
    TrustedRequest::Options options;
    options.headers = {
        {QByteArrayLiteral("User-Agent"), (QStringLiteral("Veltrane/") + AppVersion::currentVersion()).toLatin1()},
        {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
    };
    options.tls = m_tls;
    options.redirects = TrustedRequest::RedirectReading::redirectionTarget;
    options.transportFailures = TrustedRequest::TransportFailures::connectionErrorsOnly;
    // Time limits: no progress for idleTimeoutMs, or resourceTimeoutMs in all, per hop.
    options.idleLimit = std::chrono::milliseconds(idleTimeoutMs);
    options.totalLimit = std::chrono::milliseconds(resourceTimeoutMs);
    // The total limit applies to each hop anew, so a redirected fetch may take longer than
    // resourceTimeoutMs altogether.
    options.totalScope = TrustedRequest::TotalLimitScope::eachHop;
    options.maximumRedirects = maximumRedirects;
    const TrustedRequest::Answer answer = co_await TrustedRequest::get(m_network, url, m_redirects, options, token);
    if (!self)
        throw Async::CancellationError();
    if (!answer.status)
        throw AppleDBError::unavailable(); // no HTTP answer
    const int code = *answer.status;
    // Must precede the range check, which would otherwise report a missing document as an
    // unavailable service.
    if (code == 404)
        throw AppleDBError::notFound();
    // A refused redirect arrives here with its 3xx status and so counts as unavailable.
    if (code < 200 || code > 299)
        throw AppleDBError::unavailable();
    co_return answer.body;
}

QCoro::Task<QList<IPSWDevice>> AppleDBClient::devices(Async::CancellationToken token)
{
    const QByteArray body = co_await fetch(QStringLiteral("/device/main.json"), token);
    const QList<AppleDBDevice> entries = co_await Async::await(decodeOffThread(body, &AppleDBDevice::listFromJson));
    // The decoding takes no token, so a cancellation made meanwhile takes effect here.
    token.throwIfCancelled();

    QList<IPSWDevice> devices;
    QSet<QString> seen;
    for (const AppleDBDevice& entry : entries) {
        if (!entry.name || !entry.identifier)
            continue;
        // One entry may name several identifiers; each becomes a device of its own under the
        // shared name.
        for (const QString& identifier : *entry.identifier) {
            // The set spans all entries, so an identifier repeated in a later entry keeps the name
            // it got first.
            if (identifier.isEmpty() || seen.contains(identifier))
                continue;
            seen.insert(identifier);
            devices.append(IPSWDevice{*entry.name, identifier, std::nullopt});
        }
    }
    co_return devices;
}

// Shared loads -----------------------------------------------------------------------

template<typename T>
QCoro::Task<T> AppleDBClient::sharedLoad(const QHash<QString, T> AppleDBClient::* cache,
                                         QHash<QString, Async::SharedTask<T>> AppleDBClient::* inFlight, QString key,
                                         QCoro::Task<T> (AppleDBClient::*load)(QString),
                                         void (AppleDBClient::*store)(const QString&, const T&))
{
    // From this lookup to the insertion into the in-flight table nothing suspends. On the client's
    // single thread two callers therefore cannot both start a load for one key; an await added in
    // between would break that.
    if (const auto cached = (this->*cache).constFind(key); cached != (this->*cache).constEnd())
        co_return cached.value();
    // An unknown key yields a default-constructed task, which isValid() tells apart from a running
    // one.
    Async::SharedTask<T> task = (this->*inFlight).value(key);
    if (!task.isValid()) {
        // The load may outlive the client, so it captures a QPointer and the member pointers
        // instead of a bare this.
        task = Async::SharedTask<T>([self = QPointer(this), inFlight, key, load, store]() -> QCoro::Task<T> {
            if (!self)
                throw Async::CancellationError();
            try {
                T value = co_await ((*self).*load)(key);
                // Storing and leaving the in-flight table follow this check without a suspension,
                // so no caller can find the key in neither table.
                if (!self)
                    throw Async::CancellationError();
                ((*self).*store)(key, value);
                ((*self).*inFlight).remove(key);
                co_return value;
            } catch (...) {
                // Forgetting a failed load lets the next call try again; if the entry stayed,
                // later callers would keep receiving the old error. For a load that ends at once
                // this removal runs before the insertion below, which is why that insertion tests
                // isFinished().
                if (self)
                    ((*self).*inFlight).remove(key);
                // Rethrowing hands the failure to everyone waiting on the shared task.
                throw;
            }
        });
        // A load that ended at once (an address refused before sending) is not in flight.
        if (!task.isFinished())
            (this->*inFlight).insert(key, task);
    }
    // The caller's own cancellation does not end this wait: it gets the load's outcome.
    co_return co_await task.result();
}

// Build index ------------------------------------------------------------------------

QCoro::Task<QStringList> AppleDBClient::indexKeys(QString folder)
{
    // iPad builds are looked up in the iOS index. Changing the name before the shared load lets
    // iPhone and iPad callers use the same cache entry and the same request.
    if (folder == u"iPadOS")
        folder = QStringLiteral("iOS");
    return sharedLoad(&AppleDBClient::m_indexKeyCache, &AppleDBClient::m_inFlightIndexes, std::move(folder),
                      &AppleDBClient::loadIndex, &AppleDBClient::storeIndex);
}

QCoro::Task<QStringList> AppleDBClient::loadIndex(QString folder)
{
    // A folder name may hold a blank ("HomePod Software"); it is sent percent-encoded.
    const QString encodedFolder = QString::fromLatin1(QUrl::toPercentEncoding(folder));
    // The empty token is deliberate in effect: several callers may wait for this load, and one of
    // them giving up must not end it for the rest.
    const QByteArray body = co_await fetch(QStringLiteral("/ios/") + encodedFolder + QStringLiteral("/index.json"), {});
    co_return co_await Async::await(decodeOffThread(body, &decodeStringList));
}

void AppleDBClient::storeIndex(const QString& folder, const QStringList& keys)
{
    // Entries are not evicted, so a folder's index stays as first read for the life of the client.
    m_indexKeyCache.insert(folder, keys);
}

QStringList AppleDBClient::releaseBuildsOfIndex(const QStringList& indexKeys)
{
    QList<std::pair<QString, AppleBuildNumber>> builds;
    for (const QString& key : indexKeys) {
        const std::optional<QString> build = buildOfIndexKey(key);
        if (!build)
            continue;
        const std::optional<AppleBuildNumber> number = AppleBuildNumber::parse(*build);
        // A suffix, like the "q" of "16A5288q", marks a build that preReleaseBuildsOfIndex()
        // handles instead.
        if (number && number->suffix.isEmpty())
            builds.append({*build, *number});
    }
    return newestFirst(builds);
}

QStringList AppleDBClient::preReleaseBuildsOfIndex(const QStringList& indexKeys)
{
    QList<std::pair<QString, AppleBuildNumber>> builds;
    for (const QString& key : indexKeys) {
        const std::optional<QString> build = buildOfIndexKey(key);
        if (!build)
            continue;
        // The marker is removed from a copy for parsing only. The list keeps the full text,
        // because the document is requested under it.
        QString remainder = *build;
        remainder.remove(QStringLiteral("-RC"));
        // Any hyphen still left belongs to a different kind of variant, and the build is passed
        // over.
        if (remainder.contains(u'-'))
            continue;
        const std::optional<AppleBuildNumber> number = AppleBuildNumber::parse(remainder);
        if (!number)
            continue;
        // "21A329-RC" has no suffix once the marker is gone and qualifies by its ending; plain
        // "21A329" meets neither condition and is left out.
        if (!number->suffix.isEmpty() || build->endsWith(QStringLiteral("-RC")))
            builds.append({*build, *number});
    }
    return newestFirst(builds);
}

QHash<QString, QString> AppleDBClient::documentNamesOfIndex(const QStringList& indexKeys)
{
    QHash<QString, QString> names;
    for (const QString& key : indexKeys) {
        const std::optional<QString> build = buildOfIndexKey(key);
        const std::optional<QString> name = nameOfIndexKey(key);
        // The first usable key wins. A key whose name is rejected below inserts nothing, so a
        // later key for the same build can still provide one.
        if (!build || !name || names.contains(*build))
            continue;
        // The name becomes part of a request path: one that could reach another folder
        // is not used.
        if (name->contains(u'/') || name->contains(u'\\') || *name == u"." || *name == u"..")
            continue;
        names.insert(*build, *name);
    }
    return names;
}

// Build documents --------------------------------------------------------------------

QCoro::Task<AppleDBBuild> AppleDBClient::build(QString folder, QString key)
{
    // The joined text, such as "iOS;17A577", is both the key of the memory tables and the document
    // name that loadBuild() turns into a path.
    return sharedLoad(&AppleDBClient::m_buildCache, &AppleDBClient::m_inFlightBuilds, folder + u';' + key,
                      &AppleDBClient::loadBuild, &AppleDBClient::storeBuild);
}

QCoro::Task<AppleDBBuild> AppleDBClient::loadBuild(QString cacheKey)
{
    // Runs without a caller's token for the same reason as loadIndex().
    const QByteArray body = co_await fetch(documentPath(cacheKey), {});
    co_return co_await Async::await(decodeOffThread(body, &AppleDBBuild::fromJson));
}

void AppleDBClient::storeBuild(const QString& cacheKey, const AppleDBBuild& document)
{
    // The order list holds each key once. Storing a key again replaces the document but keeps its
    // old position.
    if (!m_buildCache.contains(cacheKey))
        m_buildCacheOrder.append(cacheKey);
    m_buildCache.insert(cacheKey, document);
    // Eviction goes by time of storing; a read does not renew an entry. The 25th key brings the
    // list to 25, and the oldest leaves both containers, which keeps their keys the same.
    while (m_buildCacheOrder.size() > buildCacheLimit)
        m_buildCache.remove(m_buildCacheOrder.takeFirst());
}

// Per-device operations --------------------------------------------------------------

QCoro::Task<std::optional<IPSWFirmware>> AppleDBClient::latestSignedFirmware(QString identifier,
                                                                             Async::CancellationToken token)
{
    token.throwIfCancelled();
    QPointer<AppleDBClient> self(this);
    const QString folder = osFolder(identifier);
    const QStringList keys = co_await indexKeys(folder);
    const QStringList builds = releaseBuildsOfIndex(keys);
    const QHash<QString, QString> names = documentNamesOfIndex(keys);
    // Documents are loaded one at a time, so a hit on the newest build costs a single request. An
    // index with two release builds gives two rounds, not three.
    for (qsizetype i = 0; i < std::min<qsizetype>(fallbackBuildDepth, builds.size()); ++i) {
        token.throwIfCancelled();
        // The client may have gone during the previous await, so this has to stand before self is
        // used.
        if (!self)
            throw Async::CancellationError();
        std::optional<AppleDBBuild> document;
        try {
            // The index's own name takes precedence: an iPad build listed as "iOS;17A577" is
            // requested from iOS, although documentFolder() would say iPadOS.
            document = co_await self->build(names.value(builds[i], documentFolder(identifier, builds[i])), builds[i]);
        } catch (...) {
            continue; // a document that fails to load: try the next build
        }
        if (document->signedDevices && document->signedDevices->contains(identifier)) {
            // A signed build may still lack a usable restore image, for example when its source
            // has no link; the search then goes on to the next build.
            if (std::optional<IPSWFirmware> firmware = document->firmware(identifier))
                co_return firmware;
        }
    }
    // Finding nothing within the depth is an ordinary result, not an error.
    co_return std::nullopt;
}

QCoro::Task<QList<IPSWFirmware>> AppleDBClient::firmwares(QString identifier, qsizetype limit,
                                                          Async::CancellationToken token)
{
    token.throwIfCancelled();
    QPointer<AppleDBClient> self(this);
    const QString folder = osFolder(identifier);
    const QStringList keys = co_await indexKeys(folder);
    const QStringList builds = preReleaseBuildsOfIndex(keys);
    const QHash<QString, QString> names = documentNamesOfIndex(keys);
    QList<IPSWFirmware> rows;
    // A negative limit counts as 0 and a large one stops at the list's end: -1 gives no rounds,
    // and 50 with 12 builds gives 12.
    for (qsizetype i = 0; i < std::min(std::max<qsizetype>(limit, 0), builds.size()); ++i) {
        token.throwIfCancelled();
        if (!self)
            throw Async::CancellationError();
        std::optional<AppleDBBuild> document;
        try {
            document = co_await self->build(names.value(builds[i], documentFolder(identifier, builds[i])), builds[i]);
        } catch (...) {
            // A document that fails still uses up one of the limit's places, so fewer rows than
            // the limit may come back.
            continue;
        }
        // Unsigned builds are kept too, unlike in latestSignedFirmware(); the row's isSigned tells
        // them apart.
        if (std::optional<IPSWFirmware> firmware = document->firmware(identifier))
            rows.append(*firmware);
    }
    // The rows arrive in index-number order; sorting brings the signed ones forward, and rows that
    // compare equal keep their places.
    std::stable_sort(rows.begin(), rows.end(), appleDBFirmwareOrder);
    co_return rows;
}

bool appleDBFirmwareOrder(const IPSWFirmware& a, const IPSWFirmware& b)
{
    if (a.isSigned != b.isSigned)
        return a.isSigned;
    // Parses the build text from the document, which need not match the index key it was found by.
    const std::optional<AppleBuildNumber> left = AppleBuildNumber::parse(a.buildid);
    const std::optional<AppleBuildNumber> right = AppleBuildNumber::parse(b.buildid);
    if (left && right)
        return *left > *right;
    // Used as soon as one of the two texts does not parse. Equal texts give false in both
    // directions, as a sort predicate must.
    return NumericStringOrder::compare(a.buildid, b.buildid) > 0;
}
