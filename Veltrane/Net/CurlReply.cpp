/*
 * Presents one libcurl GET as a QNetworkReply. The constructor turns the request into a
 * CurlTransfer and starts it on the transfer thread; head, body blocks and result come back
 * through that shared object under its lock, and its wake callback queues deliver() on the reply's
 * own thread. deliver() takes what has arrived, emits Qt's signals and copies the body to the
 * cache on the way. Completion, abort and timeout all call detach(), which cuts the link to the
 * transfer thread, and then finish through end().
 */
#include "Net/CurlReply.h"

#include "Net/CurlTransferThread.h"
#include "Net/HttpDate.h"
#include "Net/HttpHeadText.h"

#include <QPointer>
#include <QSslConfiguration>

#include <curl/curl.h>

#include <cstring>

namespace {

// The authorities a request trusts, in PEM, or none for the system's: an empty list, as in
// Qt's default configuration, whose system roots Qt loads when it needs them. The last
// list's PEM is kept, since a client sends the same one with every request.
std::optional<QByteArray> authorities(const QSslConfiguration& tls)
{
    const QList<QSslCertificate> certificates = tls.caCertificates();
    if (certificates.isEmpty())
        return std::nullopt;
    // Each thread keeps its own last list, so no lock is needed.
    thread_local QList<QSslCertificate> lastCertificates;
    thread_local QByteArray lastPem;
    if (certificates != lastCertificates) {
        QByteArray pem;
        for (const QSslCertificate& certificate : certificates)
            pem += certificate.toPem();
        lastCertificates = certificates;
        lastPem = pem;
    }
    return lastPem;
}

bool isRedirect(int status)
{
    // 304 is in this range too, but deliver() sets a target only when there is a Location header.
    return status >= 300 && status < 400;
}

// Headers that describe one connection, not the answer: never stored with it.
bool isHopByHop(const QByteArray& lowerName)
{
    static const QByteArrayList names = {"connection", "keep-alive", "proxy-authenticate", "proxy-authorization",
                                         "te",         "trailers",   "transfer-encoding",  "upgrade"};
    // An exact comparison, so the caller has to lower-case the name first, as prepareCache() does.
    return names.contains(lowerName);
}

// Qt's error for an HTTP status (NoError below 400).
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default:
        // Catches the codes without a case of their own: 429 becomes UnknownContentError and 502
        // UnknownServerError, while 200 and 302 fall through to NoError.
        if (status >= 400 && status < 500)
            return QNetworkReply::UnknownContentError;
        if (status >= 500 && status < 600)
            return QNetworkReply::UnknownServerError;
        return QNetworkReply::NoError;
    }
}

// Qt's error for a libcurl result.
QNetworkReply::NetworkError errorForResult(int code)
{
    switch (CURLcode(code)) {
    case CURLE_OK: return QNetworkReply::NoError;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return QNetworkReply::ProtocolUnknownError;
    case CURLE_COULDNT_RESOLVE_PROXY: return QNetworkReply::ProxyNotFoundError;
    case CURLE_COULDNT_RESOLVE_HOST: return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_CONNECT: return QNetworkReply::ConnectionRefusedError;
    case CURLE_OPERATION_TIMEDOUT: return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return QNetworkReply::SslHandshakeFailedError;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return QNetworkReply::RemoteHostClosedError;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return QNetworkReply::ProtocolFailure;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR: return QNetworkReply::OperationCanceledError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

CurlReply::CurlReply(const QNetworkRequest& request, std::shared_ptr<CurlTransferThread> thread,
                     QAbstractNetworkCache* cache, QObject* parent)
    : QNetworkReply(parent), m_thread(std::move(thread)), m_transfer(std::make_shared<CurlTransfer>())
{
    // When the request forbids saving, m_cache stays null and prepareCache() does nothing.
    if (request.attribute(QNetworkRequest::CacheSaveControlAttribute, true).toBool())
        m_cache = cache;
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    // Unbuffered keeps QIODevice from adding a buffer of its own: the blocks held here are the
    // buffer, and readData() copies straight out of them.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    CurlTransfer& transfer = *m_transfer;
    transfer.url = request.url().toEncoded();
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray& name : names) {
        // A header with CR or LF in it would end the request's header block early.
        const QByteArray value = request.rawHeader(name);
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n'))
            continue;
        transfer.headers.append(name + ": " + value);
        // deliver() reads this flag again: when the caller chose the encodings, a Content-Encoding
        // header does not mark the body as decoded.
        if (name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0)
            transfer.acceptEncoding = false;
        if (name.compare("User-Agent", Qt::CaseInsensitive) == 0)
            transfer.userAgent = false;
    }
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        const QSslConfiguration tls = request.sslConfiguration();
        transfer.caPem = authorities(tls);
        // Only VerifyNone clears the flag; QueryPeer, under which Qt itself tolerates a bad
        // certificate, sets it as well.
        transfer.verifyPeer = tls.peerVerifyMode() != QSslSocket::VerifyNone;
    }
    // The transfer thread calls this under the transfer's lock: this reply is alive then,
    // since the destructor clears it under the same lock.
    transfer.wake = [this] { QMetaObject::invokeMethod(this, &CurlReply::deliver, Qt::QueuedConnection); };

    if (const int timeout = request.transferTimeout(); timeout > 0) {
        m_transferTimer.setSingleShot(true);
        m_transferTimer.setInterval(timeout);
        connect(&m_transferTimer, &QTimer::timeout, this, [this] {
            if (isRunning()) {
                detach();
                end(OperationCanceledError, tr("Operation canceled"));
            }
        });
        m_transferTimer.start();
    }
    // Comes last: from here on the other thread may use the transfer, whose fields above were
    // filled without the lock.
    m_thread->start(m_transfer);
}

CurlReply::~CurlReply()
{
    // Taking the lock waits out a wake call in progress; afterwards the transfer thread shares
    // only the transfer, which outlives this object if need be.
    detach();
    // An entry still open here belongs to a body that did not complete, so it is dropped. After
    // end() there is none left and this does nothing.
    closeCache(false);
}

void CurlReply::detach()
{
    bool cancelled = false;
    {
        const std::lock_guard guard(m_transfer->lock);
        // An empty wake means already detached, so a repeated call, such as the destructor's after
        // abort(), has no effect.
        if (!m_transfer->wake)
            return;
        m_transfer->wake = nullptr;
        // With a result present the transfer is over, so there is nothing to cancel and no need to
        // wake the thread.
        cancelled = !m_transfer->result.has_value();
        m_transfer->cancelled = cancelled;
    }
    if (cancelled)
        m_thread->wakeUp();
}

void CurlReply::abort()
{
    if (isFinished())
        return;
    detach();
    close(); // first, as Qt does: a slot of finished() may delete the reply
    end(OperationCanceledError, tr("Operation canceled"));
}

void CurlReply::end(NetworkError error, const QString& text)
{
    m_transferTimer.stop();
    // Settled before any signal, since a slot may delete the reply. Only NoError keeps the entry;
    // a timeout or a broken transfer removes it.
    closeCache(error == NoError);
    // A slot of errorOccurred() may delete this reply. The pointer then turns null, and no member
    // may be touched any more.
    const QPointer<CurlReply> self(this);
    if (error != NoError) {
        setError(error, text);
        Q_EMIT errorOccurred(error);
        if (!self)
            return;
    }
    // Set before the signal, so that slots of finished() see isFinished() as true and readData()
    // can report the end.
    setFinished(true);
    Q_EMIT finished();
}

qint64 CurlReply::bytesAvailable() const
{
    return m_buffered + QNetworkReply::bytesAvailable();
}

qint64 CurlReply::readData(char* data, qint64 maxSize)
{
    qint64 copied = 0;
    // Spans blocks as needed: with unread blocks of 5 and 4 bytes and maxSize 7, it copies 5,
    // drops the first block, copies 2 and leaves m_offset and m_buffered at 2.
    while (copied < maxSize && !m_blocks.empty()) {
        const QByteArray& block = m_blocks.front();
        const qint64 count = std::min<qint64>(maxSize - copied, block.size() - m_offset);
        std::memcpy(data + copied, block.constData() + m_offset, size_t(count));
        copied += count;
        m_offset += qsizetype(count);
        if (m_offset == block.size()) {
            m_blocks.pop_front();
            m_offset = 0;
        }
    }
    m_buffered -= copied;
    // 0 means no data yet and -1 the end of the data, so -1 has to wait until the reply has
    // finished.
    if (copied == 0 && isFinished())
        return -1;
    return copied;
}

std::vector<QByteArray> CurlReply::takeBlocks()
{
    // Moves the unread blocks out instead of copying their bytes, and leaves the reply's buffer
    // empty.
    std::vector<QByteArray> blocks;
    blocks.reserve(m_blocks.size());
    for (QByteArray& block : m_blocks)
        blocks.push_back(std::move(block));
    // Cuts off what readData() has already handed out: a first block of 10 bytes with m_offset 4
    // keeps its last 6.
    if (m_offset > 0 && !blocks.empty())
        blocks.front().remove(0, m_offset);
    m_blocks.clear();
    m_offset = 0;
    m_buffered = 0;
    return blocks;
}

void CurlReply::deliver()
{
    // Everything is taken into locals under the lock and used after its release, because the
    // signals below run slots that may call abort(), and detach() takes the same lock.
    std::optional<CurlTransfer::Head> head;
    std::vector<QByteArray> blocks;
    std::optional<int> result;
    QByteArray errorText;
    qint64 received = 0;
    qint64 total = -1;
    bool resume = false;
    {
        const std::lock_guard guard(m_transfer->lock);
        if (!m_transfer->wake)
            return; // aborted meanwhile
        m_transfer->wakePending = false;
        head = std::exchange(m_transfer->head, std::nullopt);
        blocks.swap(m_transfer->blocks);
        m_transfer->waiting = 0;
        // The waiting blocks have just been taken, so a transfer that was held may go on; the
        // wake-up after the lock makes the thread notice.
        if (m_transfer->held) {
            m_transfer->held = false;
            m_transfer->resume = true;
            resume = true;
        }
        result = m_transfer->result;
        errorText = m_transfer->errorText;
        received = m_transfer->received;
        total = m_transfer->total;
    }
    if (resume)
        m_thread->wakeUp();
    const QPointer<CurlReply> self(this);
    // Each delivery starts the interval again, so a timeout of 30000 ms limits the gap between
    // deliveries and not the whole transfer.
    if (m_transferTimer.isActive())
        m_transferTimer.start();

    if (head) {
        m_status = head->status;
        m_reason = QString::fromLatin1(head->reason);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head->status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
        setAttribute(QNetworkRequest::ConnectionEncryptedAttribute,
                     url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
        // As Qt does, a body that comes decoded keeps its Content-Encoding header but loses
        // the length of the bytes sent.
        m_decoded = false;
        for (const auto& [name, value] : head->headers) {
            // "gzip" here means the body arrives decoded, while "identity" means it was not
            // encoded at all.
            if (m_transfer->acceptEncoding && name.compare("Content-Encoding", Qt::CaseInsensitive) == 0
                && value.trimmed().compare("identity", Qt::CaseInsensitive) != 0)
                m_decoded = true;
        }
        // Repeated headers are joined as Qt joins them; of several locations the last one holds.
        for (const auto& [name, value] : HttpHeadText::joinedHeaders(head->headers, m_decoded))
            setRawHeader(name, value);
        // The target is only offered as an attribute; this reply starts no second request for it.
        if (isRedirect(head->status)) {
            const QByteArray location = rawHeader("Location");
            if (!location.isEmpty())
                setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));
        }
        // Needs the headers and m_decoded set above, and must run before the first block is
        // handled so that the block reaches the cache too.
        prepareCache();
        Q_EMIT metaDataChanged();
        // Checked after every signal here: a slot may have deleted the reply or aborted it, and in
        // both cases nothing further may be delivered.
        if (!self || isFinished())
            return;
    }
    if (!blocks.empty()) {
        for (QByteArray& block : blocks) {
            // A short write gives up the cache entry only; the reader still gets the whole body.
            if (m_cacheDevice && m_cacheDevice->write(block) != block.size())
                closeCache(false);
            m_buffered += block.size();
            m_blocks.push_back(std::move(block));
        }
        Q_EMIT readyRead();
        if (!self || isFinished())
            return;
        Q_EMIT downloadProgress(received, total);
        if (!self || isFinished())
            return;
    }
    // Handled after the head and blocks of the same pass, so that finished() follows the data.
    if (result) {
        detach();
        // CURLE_OK says only that the transfer worked. A 404 also ends this way and becomes
        // ContentNotFoundError by its status; with 200 the error is NoError and end() ignores the
        // text.
        if (*result != CURLE_OK)
            end(errorForResult(*result), QString::fromUtf8(errorText));
        else
            end(errorForStatus(m_status),
                tr("Error transferring %1 - server replied: %2").arg(url().toString(QUrl::RemoveUserInfo), m_reason));
    }
}

void CurlReply::prepareCache()
{
    // Other answers, such as a 404 page or a partial 206, must not be stored as the content of
    // this address.
    if (!m_cache || m_status != 200)
        return;
    const QHash<QByteArray, QByteArray> control = HttpHeadText::cacheControl(rawHeader("Cache-Control"));
    if (control.contains("no-store"))
        return;
    QNetworkCacheMetaData metaData;
    metaData.setUrl(url());
    // The cache holds the body as it is read, decoded: it is stored without the encoding.
    QNetworkCacheMetaData::RawHeaderList headers;
    const QList<RawHeaderPair>& pairs = rawHeaderPairs();
    for (const auto& [name, value] : pairs) {
        const QByteArray key = name.toLower();
        // A stored Set-Cookie would come back with each reading of the entry.
        if (isHopByHop(key) || key == "set-cookie" || (m_decoded && key == "content-encoding"))
            continue;
        headers.append({name, value});
    }
    metaData.setRawHeaders(headers);
    const Date now = Date::now();
    bool ok = false;
    // max-age goes before Expires, which counts only when max-age is missing or not a number (ok
    // is false for the empty value). "max-age=600" sets the expiry ten minutes from now.
    if (const qint64 maxAge = control.value("max-age").toLongLong(&ok); ok) {
        metaData.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(maxAge));
    } else if (hasRawHeader("Expires")) {
        if (const auto expires = HttpDate::parse(QString::fromLatin1(rawHeader("Expires")), now))
            metaData.setExpirationDate(*expires);
    }
    if (hasRawHeader("Last-Modified")) {
        if (const auto modified = HttpDate::parse(QString::fromLatin1(rawHeader("Last-Modified")), now))
            metaData.setLastModified(*modified);
    }
    metaData.setSaveToDisk(true);
    metaData.setAttributes(
        {{QNetworkRequest::HttpStatusCodeAttribute, m_status}, {QNetworkRequest::HttpReasonPhraseAttribute, m_reason}});
    // May be null when the cache declines the entry; deliver() then writes nothing to it and
    // closeCache() returns early.
    m_cacheDevice = m_cache->prepare(metaData);
}

void CurlReply::closeCache(bool keep)
{
    // Clearing the member first makes a second call do nothing.
    QIODevice* device = std::exchange(m_cacheDevice, nullptr);
    if (!device || !m_cache)
        return;
    // The cache owns the device that prepare() returned, so either call settles it and it is not
    // deleted here.
    if (keep)
        m_cache->insert(device);
    else
        m_cache->remove(url());
}
