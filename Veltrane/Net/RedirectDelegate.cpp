/*
 * Lets a redirect request through unchanged or refuses it, by method and target alone.
 */
#include "Net/RedirectDelegate.h"

std::optional<QNetworkRequest> RedirectDelegate::acceptedRedirect(const QNetworkRequest& newRequest,
                                                                  const QByteArray& method, const UrlCheck& isTrusted)
{
    if (method != "GET")
        return std::nullopt;
    const QUrl url = newRequest.url();
    // An empty check is tested before the call, because calling an empty std::function throws.
    if (url.isEmpty() || !isTrusted || !isTrusted(url))
        return std::nullopt;
    return newRequest;
}
