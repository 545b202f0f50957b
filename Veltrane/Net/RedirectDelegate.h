#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <functional>
#include <optional>

// The redirect rule of every request the application sends: a redirect is followed only as
// a GET to an address the check accepts. TrustedRequest uses manual redirects and asks this
// object at each hop; a refused hop ends the request with the redirect response itself.
// Answers at once; safe on any thread when the check is.
class RedirectDelegate
{
public:
    using UrlCheck = std::function<bool(const QUrl&)>;

    // `isTrusted` judges each redirect target; an empty check refuses every redirect.
    explicit RedirectDelegate(UrlCheck isTrusted = {}) : m_isTrusted(std::move(isTrusted)) {}

    // The new request unchanged when it may be followed, nothing otherwise.
    std::optional<QNetworkRequest> willPerformRedirection(const QNetworkRequest& newRequest,
                                                          const QByteArray& method) const
    {
        return acceptedRedirect(newRequest, method, m_isTrusted);
    }

    // The new request unchanged when its method is exactly "GET" and its URL passes the
    // check; nothing otherwise.
    static std::optional<QNetworkRequest> acceptedRedirect(const QNetworkRequest& newRequest, const QByteArray& method,
                                                           const UrlCheck& isTrusted);

private:
    UrlCheck m_isTrusted;
};
