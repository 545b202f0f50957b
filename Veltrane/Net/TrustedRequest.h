#pragma once

#include "Downloads/MetadataRedirectDelegate.h"
#include "Support/Async/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// One catalogue GET with its redirects followed by hand: each hop goes through the
// redirect delegate as a GET (the request carries the caller's headers, TLS and cache
// attributes on every hop), at most `maximumRedirects` hops; a refused or over-limit
// redirect ends the request with its 3xx as the answer.
// Throws URLLoadingError for a transport failure (its code) or an overrun time limit
// (timedOut), and Async::CancellationError when the token is cancelled or the network
// manager or the reply goes away. Any HTTP answer, and a reply without an HTTP status
// and without an error, comes back as a MetadataRequest::Answer for the caller to judge.
class MetadataRequest
{
public:
    // How a redirect is recognised and where its target is read.
    enum class RedirectReading {
        // Statuses 301, 302, 303, 307, 308 with a non-empty "Location" header.
        locationHeader,
        // Any 3xx status with a valid Qt redirection target attribute.
        redirectionTarget,
    };

    // Which network errors that come with an HTTP status are still transport failures.
    enum class TransportFailures {
        // Every error but Qt's names for HTTP statuses (content errors, 400, server errors).
        unlessHTTPStatusError,
        // Connection and proxy errors only.
        connectionErrorsOnly,
    };

    // Where the whole-request limit applies.
    enum class TotalLimitScope {
        wholeCall, // one deadline over every hop
        eachHop,   // restarted for every hop
    };

    struct Options
    {
        RedirectReading redirects = RedirectReading::locationHeader;
        TransportFailures transportFailures = TransportFailures::unlessHTTPStatusError;
        // No progress for this long ends the request as timed out; none: no such limit here.
        std::optional<std::chrono::milliseconds> idleLimit;
        std::chrono::milliseconds totalLimit{35000};
        TotalLimitScope totalScope = TotalLimitScope::wholeCall;
        int maximumRedirects = 16;
    };

    // The facts of the final reply.
    struct Answer
    {
        std::optional<int> status; // none: the reply has no HTTP status
        QUrl url;                  // the address that answered
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QList<QNetworkReply::RawHeaderPair> rawHeaders;
        QByteArray body;

        // The first header of that name (case-insensitive), or none.
        std::optional<QByteArray> rawHeader(const QByteArray& name) const;
    };

    // GETs `first` (whose redirect policy is set to manual) and follows its redirects.
    static QCoro::Task<Answer> get(QNetworkAccessManager* network, QNetworkRequest first,
                                   MetadataRedirectDelegate redirects, Options options,
                                   Async::CancellationToken token = {});
};
