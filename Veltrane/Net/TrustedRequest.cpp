#include "Catalogue/MetadataRequest.h"

#include "Catalogue/URLLoadingError.h"
#include "Support/Async/AwaitReply.h"
#include "Support/Async/CancellationError.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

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

bool isTransportFailure(QNetworkReply::NetworkError error, bool hasStatus, MetadataRequest::TransportFailures rule)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (!hasStatus)
        return true;
    if (rule == MetadataRequest::TransportFailures::connectionErrorsOnly)
        return int(error) < int(QNetworkReply::ContentAccessDenied);
    return !isHTTPStatusError(error);
}

// The resolved target of a redirect answer, or none when it carries none.
std::optional<QUrl> redirectTarget(const QNetworkReply& reply, int status, MetadataRequest::RedirectReading reading)
{
    if (reading == MetadataRequest::RedirectReading::locationHeader) {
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

} // namespace

std::optional<QByteArray> MetadataRequest::Answer::rawHeader(const QByteArray& name) const
{
    for (const auto& [header, value] : rawHeaders) {
        if (header.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QCoro::Task<MetadataRequest::Answer> MetadataRequest::get(QNetworkAccessManager* network, QNetworkRequest first,
                                                          MetadataRedirectDelegate redirects, Options options,
                                                          Async::CancellationToken token)
{
    const QPointer<QNetworkAccessManager> manager(network);
    QNetworkRequest request = std::move(first);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QDeadlineTimer deadline(options.totalLimit);
    for (int hop = 0;; ++hop) {
        if (!manager)
            throw Async::CancellationError();
        const QPointer<QNetworkReply> reply = manager->get(request);
        const auto release = qScopeGuard([reply] {
            if (reply)
                reply->deleteLater();
        });

        bool timedOut = false;
        QTimer idle;
        QTimer total;
        idle.setSingleShot(true);
        total.setSingleShot(true);
        const auto expire = [&timedOut, reply] {
            if (reply && reply->isRunning()) {
                timedOut = true;
                reply->abort();
            }
        };
        QObject::connect(&total, &QTimer::timeout, reply.data(), expire);
        if (options.idleLimit) {
            QObject::connect(&idle, &QTimer::timeout, reply.data(), expire);
            const auto progressed = [&idle] { idle.start(); };
            QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, &idle, progressed);
            QObject::connect(reply.data(), &QNetworkReply::downloadProgress, &idle, progressed);
            QObject::connect(reply.data(), &QNetworkReply::uploadProgress, &idle, progressed);
            idle.start(int(options.idleLimit->count()));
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
        if (timedOut)
            throw URLLoadingError(URLLoadingError::Code::timedOut, reply->url(), reply->errorString());
        if (isTransportFailure(error, status.isValid(), options.transportFailures))
            throw URLLoadingError(URLLoadingError::codeFor(error), reply->url(), reply->errorString());

        if (status.isValid() && hop < options.maximumRedirects) {
            if (const std::optional<QUrl> target = redirectTarget(*reply, status.toInt(), options.redirects)) {
                QNetworkRequest next = request;
                next.setUrl(*target);
                if (const std::optional<QNetworkRequest> accepted = redirects.willPerformRedirection(next, "GET")) {
                    request = *accepted;
                    continue;
                }
            }
            // A refused redirect: its 3xx is the answer.
        }

        Answer answer;
        if (status.isValid())
            answer.status = status.toInt();
        answer.url = reply->url();
        answer.error = error;
        for (const QByteArray& name : reply->rawHeaderList())
            answer.rawHeaders.append({name, reply->rawHeader(name)});
        answer.body = reply->readAll();
        co_return answer;
    }
}
