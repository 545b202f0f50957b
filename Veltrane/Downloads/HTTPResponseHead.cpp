/*
 * Reduces a finished network reply to its status and final address, then accepts or refuses it by
 * throwing an IPSWError. The host is judged before the status, so an untrusted host's error code
 * is not reported as an HTTP error.
 */
#include "Downloads/HTTPResponseHead.h"

#include "Model/IPSWError.h"

#include <QNetworkReply>
#include <QNetworkRequest>

std::optional<HTTPResponseHead> HTTPResponseHead::of(const QNetworkReply* reply)
{
    if (!reply)
        return std::nullopt;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status would convert to 0 and look like a real answer.
    if (!status.isValid())
        return std::nullopt;
    return HTTPResponseHead{status.toInt(), reply->url()};
}

HTTPResponseHead validateHTTPResponse(const std::optional<HTTPResponseHead>& response,
                                      const std::function<bool(const QUrl&)>& isTrusted)
{
    if (!response || response->url.isEmpty() || !response->url.isValid())
        throw IPSWError::invalidResponse();
    // An empty check function refuses every address.
    if (!isTrusted || !isTrusted(response->url))
        throw IPSWError::untrustedURL(response->url.toString(QUrl::FullyEncoded));
    if (response->statusCode < 200 || response->statusCode > 299)
        throw IPSWError::httpError(response->statusCode);
    return *response;
}
