#pragma once

#include "Net/RedirectDelegate.h"
#include "Support/Async/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QIODevice;
class QNetworkAccessManager;

// The one way the application sends an HTTP request: a GET with its redirects followed by
// hand, or a POST whose redirects are answers. Each GET hop goes through the redirect
// delegate as a GET (the request carries the caller's headers and TLS settings on every
// hop), at most `maximumRedirects` hops; a refused or over-limit redirect ends the request
// with its 3xx as the answer. Nothing else in the application makes a QNetworkRequest.
// Throws URLLoadingError for a transport failure (its code), an overrun time limit
// (timedOut) or a body the sink would not take (cannotWriteToFile), and
// Async::CancellationError when the token is cancelled or the network manager or the reply
// goes away. Any HTTP answer, and a reply without an HTTP status and without an error,
// comes back as a TrustedRequest::Answer for the caller to judge.
// Call it in the thread of the network manager.
class TrustedRequest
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

    struct Answer;

    // Where the final answer's body goes instead of Answer::body. Called once, as soon as
    // the final answer's status and headers are known (its `body` is empty) and before any
    // of its body: the body is written to the device returned as it arrives, never held
    // whole, or dropped when it returns nullptr. Bodies of redirects that are followed never
    // reach it. After a failure part of the body may already be written. It runs inside a
    // signal of the reply, so it must not throw; the device must outlive the request.
    using BodySink = std::function<QIODevice*(const Answer& head)>;

    // A sink's device that also takes the body as blocks read from the reply, which it keeps
    // as they are instead of copying them from a write. The blocks come in order; returning
    // false fails the request as a refused write does.
    class BlockSink
    {
    public:
        virtual ~BlockSink() = default;
        virtual bool take(QByteArray block) = 0;
    };

    // A reply that hands over the body it holds as the blocks it received, rather than
    // copying them out through read(). A block sink takes them as they are.
    class BlockSource
    {
    public:
        virtual ~BlockSource() = default;
        // Every byte received and not yet read, in order; nothing is left to read after it.
        virtual std::vector<QByteArray> takeBlocks() = 0;
    };

    struct Options
    {
        // Raw headers sent on every hop ("Accept", "Range", "If-Range", "Content-Type"...).
        QList<std::pair<QByteArray, QByteArray>> headers;
        // The TLS settings of every hop; none: the system's.
        std::optional<QSslConfiguration> tls;
        // Qt's own limit on a hop without progress; none: not set.
        std::optional<std::chrono::milliseconds> transferTimeout;

        RedirectReading redirects = RedirectReading::locationHeader;
        TransportFailures transportFailures = TransportFailures::unlessHTTPStatusError;
        // No progress for this long ends the request as timed out; none: no such limit here.
        std::optional<std::chrono::milliseconds> idleLimit;
        std::chrono::milliseconds totalLimit{35000};
        TotalLimitScope totalScope = TotalLimitScope::wholeCall;
        int maximumRedirects = 16;

        // None: the body is kept in Answer::body.
        BodySink sink;
    };

    // The facts of the final reply.
    struct Answer
    {
        std::optional<int> status; // none: the reply has no HTTP status
        QUrl url;                  // the address that answered
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QList<QNetworkReply::RawHeaderPair> rawHeaders;
        QByteArray body; // empty when Options::sink took it

        // The first header of that name (case-insensitive), or none.
        std::optional<QByteArray> rawHeader(const QByteArray& name) const;
        // Whether the answer has a 2xx status.
        bool isSuccess() const;
        // The Content-Length header as a byte count, or none when it is missing, not a
        // number or negative.
        std::optional<qint64> contentLength() const;
    };

    // While the body streams to a sink, Qt reads ahead of the sink freely, so the sink's
    // writes and the network overlap. Once more than `streamBacklogLimit` waits for the sink
    // (it writes slower than the bytes come), Qt reads no more than `streamBufferSize` ahead
    // until the sink has caught up again.
    static constexpr qint64 streamBufferSize = 512 * 1024;
    static constexpr qint64 streamBacklogLimit = qint64(16) * 1024 * 1024;

    // GETs `url` and follows its redirects as `redirects` allows.
    static QCoro::Task<Answer> get(QNetworkAccessManager* network, QUrl url, RedirectDelegate redirects,
                                   Options options, Async::CancellationToken token = {});

    // POSTs `body` to `url`; a redirect is never followed (options.redirects and
    // maximumRedirects do not apply).
    static QCoro::Task<Answer> post(QNetworkAccessManager* network, QUrl url, QByteArray body, Options options,
                                    Async::CancellationToken token = {});

private:
    static QCoro::Task<Answer> send(QNetworkAccessManager* network, QUrl url, QByteArray method,
                                    std::optional<QByteArray> body, RedirectDelegate redirects, Options options,
                                    Async::CancellationToken token);
};
