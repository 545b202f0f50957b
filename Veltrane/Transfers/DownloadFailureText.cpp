/*
 * Turns the exception of a failed download into the sentence the user reads, by rethrowing it and
 * choosing on its type. Transport failures go through transportSentence(), other errors through
 * describeError(), with a generic sentence when that gives no text. A repeated checksum mismatch
 * gets its own sentence first and otherwise joins the same path. Nothing is kept between calls.
 */
#include "Transfers/DownloadFailureText.h"

#include "Model/IPSWError.h"
#include "Net/URLLoadingError.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/ErrorDescription.h"

namespace {

QString transportSentence(const URLLoadingError& failure)
{
    using Code = URLLoadingError::Code;
    const QString host = failure.url().host();
    // The idle time is tested before the code, so a stall reads as a stall whatever code came with
    // it. The cast to seconds truncates: 59,999 ms is shown as 59.
    if (const std::optional<std::chrono::milliseconds> idle = failure.stalledAfter())
        return L10n::tr(QStringLiteral("download.error.stalled %lld"),
                        qint64(std::chrono::duration_cast<std::chrono::seconds>(*idle).count()));
    switch (failure.code()) {
    case Code::timedOut: return L10n::tr(QStringLiteral("download.error.timed_out"));
    case Code::cannotFindHost:
    case Code::dnsLookupFailed: return L10n::tr(QStringLiteral("download.error.host_not_found %@"), host);
    case Code::cannotConnectToHost: return L10n::tr(QStringLiteral("download.error.cannot_connect %@"), host);
    case Code::networkConnectionLost: return L10n::tr(QStringLiteral("download.error.connection_lost"));
    case Code::notConnectedToInternet: return L10n::tr(QStringLiteral("download.error.offline"));
    case Code::resourceUnavailable: return L10n::tr(QStringLiteral("download.error.unavailable"));
    case Code::secureConnectionFailed:
    case Code::serverCertificateUntrusted: return L10n::tr(QStringLiteral("download.error.secure_connection %@"), host);
    case Code::httpTooManyRedirects: return L10n::tr(QStringLiteral("download.error.redirects"));
    case Code::badServerResponse: return L10n::tr(QStringLiteral("download.error.bad_response"));
    case Code::cannotWriteToFile: return L10n::tr(QStringLiteral("download.error.cannot_write"));
    // These codes have no sentence of their own; they leave the switch for the general transport
    // text, which shows the numeric code.
    case Code::unknown:
    case Code::cancelled:
    case Code::badURL:
    case Code::unsupportedURL: break;
    }
    return L10n::tr(QStringLiteral("download.error.transport %lld"), qint64(failure.code()));
}

} // namespace

QString DownloadFailureText::describe(const std::exception_ptr& error)
{
    // Rethrowing a null pointer is undefined, so a null error skips straight to describeError().
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const URLLoadingError& failure) {
            return transportSentence(failure);
        } catch (...) {
        }
    }
    const QString text = describeError(error);
    return text.isEmpty() ? L10n::tr(QStringLiteral("error.unknown_download_failure")) : text;
}

QString DownloadFailureText::describeRepeatedMismatch(const std::exception_ptr& error)
{
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const IPSWError& failure) {
            // The digests belong to the exception, so the text is built inside the handler. An
            // IPSWError without a mismatch falls through to describe().
            if (const auto* mismatch = failure.checksumMismatch())
                return L10n::tr(QStringLiteral("download.error.checksum_mismatch_again %@ %@"), mismatch->expected,
                                mismatch->actual);
        } catch (...) {
        }
    }
    return describe(error);
}
