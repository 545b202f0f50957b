#include "Net/TrustedRequest.h"

#include "Net/URLLoadingError.h"
#include "Support/Async/AwaitReply.h"
#include "Support/Async/CancellationError.h"

#include <QDeadlineTimer>
#include <QFileDevice>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

bool isStandardRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Qt's names for HTTP statuses: content errors, 400 and server errors.
bool isHTTPStatusError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 200 && code < 300) || error == QNetworkReply::ProtocolInvalidOperationError
        || (code >= 400 && code < 500);
}

bool isTransportFailure(QNetworkReply::NetworkError error, bool hasStatus, TrustedRequest::TransportFailures rule)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (!hasStatus)
        return true;
    if (rule == TrustedRequest::TransportFailures::connectionErrorsOnly)
        return int(error) < int(QNetworkReply::ContentAccessDenied);
    return !isHTTPStatusError(error);
}

// The resolved target of a redirect answer, or none when it carries none.
std::optional<QUrl> redirectTarget(const QNetworkReply& reply, int status, TrustedRequest::RedirectReading reading)
{
    if (reading == TrustedRequest::RedirectReading::locationHeader) {
        if (!isStandardRedirect(status))
            return std::nullopt;
        const QByteArray location = reply.rawHeader(QByteArrayLiteral("Location"));
        if (location.isEmpty())
            return std::nullopt;
        return reply.url().resolved(QUrl::fromEncoded(location));
    }
    if (status < 300 || status > 399)
        return std::nullopt;
    const QUrl location = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!location.isValid())
        return std::nullopt;
    return reply.url().resolved(location);
}

// The answer of a reply so far: everything but the body.
TrustedRequest::Answer headOf(const QNetworkReply& reply)
{
    TrustedRequest::Answer answer;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        answer.status = status.toInt();
    answer.url = reply.url();
    answer.error = reply.error();
    for (const QByteArray& name : reply.rawHeaderList())
        answer.rawHeaders.append({name, reply.rawHeader(name)});
    return answer;
}

QNetworkRequest firstRequest(const QUrl& url, const TrustedRequest::Options& options)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : options.headers)
        request.setRawHeader(name, value);
    if (options.tls)
        request.setSslConfiguration(*options.tls);
    if (options.transferTimeout)
        request.setTransferTimeout(int(options.transferTimeout->count()));
    return request;
}

// Moves a hop's body out of the reply as it arrives: to the sink for the final answer,
// nowhere for a redirect that is followed. The hop's fate is settled once, when its
// status and headers are first seen; a device that refuses bytes aborts the reply.
class BodyStream
{
public:
    BodyStream(QNetworkReply* reply, const TrustedRequest::BodySink& sink,
               std::function<std::optional<QNetworkRequest>(const QNetworkReply&)> follow)
        : m_reply(reply), m_sink(sink), m_follow(std::move(follow))
    {
    }

    // The redirect to follow, decided at the first look at the headers.
    const std::optional<QNetworkRequest>& settle()
    {
        if (!m_settled) {
            m_settled = true;
            m_next = m_follow(*m_reply);
            if (!m_next) {
                m_device = m_sink(headOf(*m_reply));
                m_blocks = dynamic_cast<TrustedRequest::BlockSink*>(m_device);
                if (m_blocks)
                    m_source = dynamic_cast<TrustedRequest::BlockSource*>(m_reply);
            }
        }
        return m_next;
    }

    // Reads what has arrived. Returns false once the sink failed; the caller then aborts.
    // While the sink keeps up, Qt reads on without a limit; a backlog beyond
    // streamBacklogLimit (counting what this call writes) holds Qt to streamBufferSize
    // ahead until everything waiting is written.
    bool drain()
    {
        if (m_failed)
            return false;
        settle();
        if (m_blocks)
            return drainBlocks();
        if (!m_buffer)
            m_buffer = std::make_unique<char[]>(size_t(TrustedRequest::streamBufferSize));
        qint64 drained = 0;
        for (;;) {
            if (!m_limited && drained + m_reply->bytesAvailable() > TrustedRequest::streamBacklogLimit) {
                m_reply->setReadBufferSize(TrustedRequest::streamBufferSize);
                m_limited = true;
            }
            // Each read asks for a whole buffer, so the last one finds the reply empty and
            // Qt may go on reading at once.
            const qint64 count = m_reply->read(m_buffer.get(), TrustedRequest::streamBufferSize);
            if (count <= 0)
                break;
            drained += count;
            if (m_device && m_device->write(m_buffer.get(), count) != count) {
                m_failed = true;
                return false;
            }
        }
        if (m_limited) {
            m_reply->setReadBufferSize(0);
            m_limited = false;
        }
        return true;
    }

    // To a block sink: all that waits, in one read, handed over as it is rather than copied
    // through the buffer. The sink keeps what it takes, so Qt's read-ahead is not held back.
    bool drainBlocks()
    {
        if (m_source) {
            for (QByteArray& block : m_source->takeBlocks()) {
                if (!m_blocks->take(std::move(block))) {
                    m_failed = true;
                    return false;
                }
            }
            return true;
        }
        for (;;) {
            const qint64 available = m_reply->bytesAvailable();
            if (available <= 0)
                return true;
            QByteArray block = m_reply->read(available);
            if (block.isEmpty())
                return true;
            if (!m_blocks->take(std::move(block))) {
                m_failed = true;
                return false;
            }
        }
    }

    // After the last byte: a file's own buffer must reach the disk too.
    bool finish()
    {
        if (!drain())
            return false;
        if (auto* file = qobject_cast<QFileDevice*>(m_device); file && !file->flush())
            m_failed = true;
        return !m_failed;
    }

private:
    QNetworkReply* m_reply;
    const TrustedRequest::BodySink& m_sink;
    std::function<std::optional<QNetworkRequest>(const QNetworkReply&)> m_follow;
    bool m_settled = false;
    bool m_failed = false;
    std::optional<QNetworkRequest> m_next;
    QIODevice* m_device = nullptr;
    TrustedRequest::BlockSink* m_blocks = nullptr;   // m_device, when it takes blocks
    TrustedRequest::BlockSource* m_source = nullptr; // m_reply, when it hands blocks over
    std::unique_ptr<char[]> m_buffer;
    bool m_limited = false;
};

} // namespace

std::optional<QByteArray> TrustedRequest::Answer::rawHeader(const QByteArray& name) const
{
    for (const auto& [header, value] : rawHeaders) {
        if (header.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

bool TrustedRequest::Answer::isSuccess() const
{
    return status && *status >= 200 && *status <= 299;
}

std::optional<qint64> TrustedRequest::Answer::contentLength() const
{
    const std::optional<QByteArray> value = rawHeader(QByteArrayLiteral("Content-Length"));
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qint64 length = value->trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

QCoro::Task<TrustedRequest::Answer> TrustedRequest::get(QNetworkAccessManager* network, QUrl url,
                                                        RedirectDelegate redirects, Options options,
                                                        Async::CancellationToken token)
{
    return send(network, std::move(url), QByteArrayLiteral("GET"), std::nullopt, std::move(redirects),
                std::move(options), std::move(token));
}

QCoro::Task<TrustedRequest::Answer> TrustedRequest::post(QNetworkAccessManager* network, QUrl url, QByteArray body,
                                                         Options options, Async::CancellationToken token)
{
    return send(network, std::move(url), QByteArrayLiteral("POST"), std::move(body), RedirectDelegate(),
                std::move(options), std::move(token));
}

QCoro::Task<TrustedRequest::Answer> TrustedRequest::send(QNetworkAccessManager* network, QUrl url, QByteArray method,
                                                         std::optional<QByteArray> body, RedirectDelegate redirects,
                                                         Options options, Async::CancellationToken token)
{
    const QPointer<QNetworkAccessManager> manager(network);
    QNetworkRequest request = firstRequest(url, options);
    const QDeadlineTimer deadline(options.totalLimit);
    for (int hop = 0;; ++hop) {
        if (!manager)
            throw Async::CancellationError();
        const QPointer<QNetworkReply> reply = body ? manager->post(request, *body) : manager->get(request);
        const auto release = qScopeGuard([reply] {
            if (reply)
                reply->deleteLater();
        });

        // The redirect this hop leads to, if it is one to follow: the delegate judges the
        // target of a redirect answer within the hop limit.
        const auto follow = [&, hop](const QNetworkReply& answered) -> std::optional<QNetworkRequest> {
            const QVariant status = answered.attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid() || hop >= options.maximumRedirects)
                return std::nullopt;
            const std::optional<QUrl> target = redirectTarget(answered, status.toInt(), options.redirects);
            if (!target)
                return std::nullopt;
            QNetworkRequest next = request;
            next.setUrl(*target);
            return redirects.willPerformRedirection(next, method);
        };

        bool timedOut = false;
        bool stalled = false;
        bool sinkFailed = false;
        QTimer idle;
        QTimer total;
        idle.setSingleShot(true);
        total.setSingleShot(true);
        total.setTimerType(Qt::PreciseTimer);
        const auto expire = [&timedOut, reply] {
            if (reply && reply->isRunning()) {
                timedOut = true;
                reply->abort();
            }
        };
        QObject::connect(&total, &QTimer::timeout, reply.data(), expire);
        if (options.idleLimit) {
            QObject::connect(&idle, &QTimer::timeout, reply.data(), [&stalled, &timedOut, reply] {
                if (reply && reply->isRunning()) {
                    stalled = true;
                    timedOut = true;
                    reply->abort();
                }
            });
            const auto progressed = [&idle] { idle.start(); };
            QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, &idle, progressed);
            QObject::connect(reply.data(), &QNetworkReply::downloadProgress, &idle, progressed);
            QObject::connect(reply.data(), &QNetworkReply::uploadProgress, &idle, progressed);
            idle.start(int(options.idleLimit->count()));
        }
        std::optional<BodyStream> stream;
        if (options.sink) {
            // Qt reads ahead of the sink; BodyStream::drain holds it back when the sink lags.
            reply->setReadBufferSize(0);
            stream.emplace(reply.data(), options.sink, follow);
            QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), [&stream, &sinkFailed, reply] {
                if (!reply || sinkFailed || stream->drain())
                    return;
                sinkFailed = true;
                reply->abort(); // last: the coroutine may resume inside it
            });
        }
        total.start(options.totalScope == TotalLimitScope::eachHop
                        ? int(options.totalLimit.count())
                        : int(std::max<qint64>(0, deadline.remainingTime())));

        co_await Async::await(reply.data(), token);
        idle.stop();
        total.stop();
        if (!manager || !reply)
            throw Async::CancellationError();

        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (stalled && options.idleLimit)
            throw URLLoadingError::stalled(reply->url(), *options.idleLimit);
        if (timedOut)
            throw URLLoadingError(URLLoadingError::Code::timedOut, reply->url(), reply->errorString());
        if (sinkFailed)
            throw URLLoadingError(URLLoadingError::Code::cannotWriteToFile, reply->url());
        if (isTransportFailure(error, status.isValid(), options.transportFailures))
            throw URLLoadingError(URLLoadingError::codeFor(error), reply->url(), reply->errorString());

        const std::optional<QNetworkRequest> next = stream ? stream->settle() : follow(*reply);
        if (next) {
            request = *next;
            continue;
        }
        // Not a redirect, or a refused one: its answer is the final one.

        Answer answer = headOf(*reply);
        if (!stream)
            answer.body = reply->readAll();
        else if (!stream->finish())
            throw URLLoadingError(URLLoadingError::Code::cannotWriteToFile, reply->url());
        co_return answer;
    }
}
