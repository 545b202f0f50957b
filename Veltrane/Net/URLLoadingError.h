#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <optional>
#include <string>

// A request that failed in transport, before any HTTP answer came back: no network, host
// not found, refused or dropped connection, TLS failure, time-out; or whose body could not
// be stored where the caller asked (cannotWriteToFile). The code follows the numbering of
// the URL-loading errors the catalogue rules are written against (-1001 timed out, -1009
// not connected, ...), so callers can decide which failures are network-class by code.
// Thrown by TrustedRequest, and passed on unchanged by the catalogue clients.
class URLLoadingError : public std::exception
{
public:
    enum class Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        httpTooManyRedirects = -1007,
        resourceUnavailable = -1008,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        secureConnectionFailed = -1200,
        serverCertificateUntrusted = -1202,
        cannotWriteToFile = -3003,
    };

    URLLoadingError(Code code, QUrl url, QString message = {});
    // A transfer that received nothing for `idleLimit`: timed out (-1001), marked as stalled
    // so it can be told apart from a request that ran out of its whole time.
    static URLLoadingError stalled(QUrl url, std::chrono::milliseconds idleLimit);

    // The code of a reply that ended without an HTTP answer (its error() is not one of the
    // HTTP status errors): refused -> cannotConnectToHost, closed -> networkConnectionLost,
    // host not found -> cannotFindHost, time-out -> timedOut, TLS handshake ->
    // secureConnectionFailed, aborted -> cancelled, ...
    static Code codeFor(QNetworkReply::NetworkError error);

    Code code() const { return m_code; }
    const QUrl& url() const { return m_url; }
    const QString& message() const { return m_message; }
    // The idle limit a stalled transfer reached; none for every other failure.
    std::optional<std::chrono::milliseconds> stalledAfter() const { return m_stalledAfter; }

    // "URL loading error -1009 (<message>)"; the address is left out (logs only).
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Code m_code;
    QUrl m_url;
    QString m_message;
    std::optional<std::chrono::milliseconds> m_stalledAfter;
    std::string m_what;
};
