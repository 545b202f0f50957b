#pragma once

#include <QUrl>

#include <functional>
#include <optional>

class QNetworkReply;

// What the response check needs of a finished HTTP answer: its status and the address that
// finally answered (after any redirects).
struct HTTPResponseHead
{
    int statusCode = 0;
    QUrl url;

    // The head of a finished reply: its HTTP status and url(). Nothing when there is no
    // reply or it carries no HTTP status (a transport failure before any answer).
    static std::optional<HTTPResponseHead> of(const QNetworkReply* reply);

    friend bool operator==(const HTTPResponseHead&, const HTTPResponseHead&) = default;
};

// The response check of a finished transfer, for the download engine (with
// FirmwareFilePolicy::isTrustedFirmwareDownloadURL) and any other client of trusted hosts:
// - no response, or one without a valid URL: IPSWError::invalidResponse;
// - a final URL that fails `isTrusted`: untrustedURL with that URL's text, whatever the
//   status (a redirect that left the trusted hosts is refused even with 200);
// - a status outside 200 to 299: httpError(status) (206 passes, 304 does not);
// otherwise the response itself.
HTTPResponseHead validateHTTPResponse(const std::optional<HTTPResponseHead>& response,
                                      const std::function<bool(const QUrl&)>& isTrusted);
