/*
 * Builds transport errors and translates Qt's network errors into their codes. The constructor
 * composes the what() text once, and stalled() goes through it before adding the idle limit.
 * codeFor() is a plain lookup that several Qt errors can leave with the same code.
 */
#include "Net/URLLoadingError.h"

URLLoadingError::URLLoadingError(Code code, QUrl url, QString message)
    : m_code(code), m_url(std::move(url)), m_message(std::move(message))
{
    m_what = "URL loading error " + std::to_string(int(m_code));
    // Reads the member, since the parameter has already been moved from. An empty message leaves
    // out the brackets.
    if (!m_message.isEmpty())
        m_what += " (" + m_message.toStdString() + ")";
}

URLLoadingError URLLoadingError::stalled(QUrl url, std::chrono::milliseconds idleLimit)
{
    // For a limit of 30000 ms, what() reads "URL loading error -1001 (Nothing was received for
    // 30000 ms)".
    URLLoadingError error(Code::timedOut, std::move(url),
                          QStringLiteral("Nothing was received for %1 ms").arg(idleLimit.count()));
    error.m_stalledAfter = idleLimit;
    return error;
}

URLLoadingError::Code URLLoadingError::codeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError: return Code::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::TemporaryNetworkFailureError: return Code::networkConnectionLost;
    case QNetworkReply::HostNotFoundError: return Code::cannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError: return Code::timedOut;
    case QNetworkReply::OperationCanceledError: return Code::cancelled;
    case QNetworkReply::SslHandshakeFailedError: return Code::secureConnectionFailed;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return Code::notConnectedToInternet;
    // A redirect refused as insecure shares -1007 with a redirect loop, so the code alone can't
    // separate them.
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return Code::httpTooManyRedirects;
    case QNetworkReply::ProtocolUnknownError: return Code::unsupportedURL;
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure: return Code::badServerResponse;
    default: return Code::unknown;
    }
}
