/*
 * Builds the error values and derives everything reported about them. Each factory here pairs a
 * kind with the record that belongs to it, and the private constructor then sets the log text.
 * Afterwards the value is only read: switches over the kind give the user's text, the recovery
 * advice and the problem code, looking into the record where the answer depends on it. Those
 * switches dereference the record unchecked, so a kind must never be paired with another kind's
 * record.
 */
#include "Model/IPSWError.h"

#include "Support/L10n/L10n.h"

#include <QLocale>

#include <stdexcept>

namespace {

// The arguments must come in the order of the placeholders in the key, as with expected before
// actual in the size mismatch.
L10n::LocalizedString key(const char* text, QVariantList arguments = {})
{
    return {QString::fromLatin1(text), std::move(arguments)};
}

// Merges several lambdas into one visitor for std::visit. The using-declaration puts all their
// call operators into one overload set, so the payload's type picks the lambda, and an alternative
// that no lambda accepts does not compile.
template<class... Visitors>
struct Overloaded : Visitors...
{
    using Visitors::operator()...;
};
template<class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

} // namespace

// The log text is set in the body because it depends on the kind and the payload, which must both
// be in place by then.
IPSWError::IPSWError(Kind kind, Payload payload) : m_kind(kind), m_payload(std::move(payload))
{
    // Logged without the localiser: a resume time would depend on the language and the
    // hour of the log, so a rate limit with a date logs the date itself.
    const RateLimited* limit = rateLimited();
    if (limit && limit->retryAfter)
        refreshWhat(QStringLiteral("error.rate_limited.until ")
                    + limit->retryAfter->toDateTime().toUTC().toString(Qt::ISODate));
    else
        refreshWhat();
}

IPSWError IPSWError::untrustedURL(const QString& urlText)
{
    return IPSWError(Kind::untrustedURL, UntrustedURL{urlText});
}

IPSWError IPSWError::httpError(qint64 statusCode)
{
    return IPSWError(Kind::httpError, HttpError{statusCode});
}

IPSWError IPSWError::unsafeFilename(const QString& name)
{
    return IPSWError(Kind::unsafeFilename, UnsafeFilename{name});
}

IPSWError IPSWError::fileSizeMismatch(qint64 expected, qint64 actual)
{
    return IPSWError(Kind::fileSizeMismatch, FileSizeMismatch{expected, actual});
}

IPSWError IPSWError::checksumMismatch(const QString& expected, const QString& actual)
{
    return IPSWError(Kind::checksumMismatch, ChecksumMismatch{expected, actual});
}

IPSWError IPSWError::stagingFailure(StagingFailureReason reason)
{
    return IPSWError(Kind::stagingFailure, StagingFailure{reason});
}

IPSWError IPSWError::rateLimited(std::optional<Date> retryAfter)
{
    return IPSWError(Kind::rateLimited, RateLimited{retryAfter});
}

QString IPSWError::resumeTimeText(const QDateTime& resume, const QDateTime& now)
{
    // Follows the language chosen in the app's localisation rather than the default locale, so the
    // time matches the sentence it is inserted into.
    const QLocale locale(L10n::currentLanguage());
    const QDateTime localResume = resume.toLocalTime();
    const QString time = locale.toString(localResume.time(), QLocale::ShortFormat);
    // Both moments are compared as local calendar days, not by the time between them. At 23:50, a
    // resume time of 00:10 is only twenty minutes away but still gets its date.
    if (localResume.date() == now.toLocalTime().date())
        return time;
    // The day comes first in Italian and the month first in every other language, as in "Mar 10,
    // 2026" for English.
    const QString dateFormat =
        L10n::currentLanguage() == QLatin1String("it") ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy");
    return locale.toString(localResume.date(), dateFormat) + QLatin1String(", ") + time;
}

L10n::LocalizedString IPSWError::description(const QDateTime& now) const
{
    switch (m_kind) {
    case Kind::untrustedURL: return key("error.untrusted_url %@", {untrustedURL()->text});
    // The integer is widened to qlonglong to suit the %lld placeholder in the key.
    case Kind::httpError: return key("error.http %lld", {QVariant(qlonglong(httpError()->statusCode))});
    case Kind::unsafeFilename: return key("error.unsafe_filename %@", {unsafeFilename()->name});
    case Kind::fileSizeMismatch: {
        const FileSizeMismatch& sizes = *fileSizeMismatch();
        return key("error.file_size_mismatch %lld %lld",
                   {QVariant(qlonglong(sizes.expected)), QVariant(qlonglong(sizes.actual))});
    }
    case Kind::checksumMismatch: {
        const ChecksumMismatch& digests = *checksumMismatch();
        return key("error.checksum_mismatch %@ %@", {digests.expected, digests.actual});
    }
    // The reason carries its own message, so a new staging reason needs no change here;
    // recoverySuggestion() delegates in the same way.
    case Kind::stagingFailure: return stagingFailure()->reason.message();
    case Kind::rateLimited: {
        const std::optional<Date>& retryAfter = rateLimited()->retryAfter;
        if (!retryAfter)
            return key("error.rate_limited");
        return key("error.rate_limited.until %@", {resumeTimeText(retryAfter->toDateTime(), now)});
    }
    case Kind::invalidURL: return key("error.invalid_url");
    case Kind::invalidResponse: return key("error.invalid_response");
    case Kind::noSignedFirmware: return key("error.no_signed_firmware");
    case Kind::downloadDirectoryUnavailable: return key("error.download_directory_unavailable");
    case Kind::invalidIntegrityMetadata: return key("error.invalid_integrity_metadata");
    case Kind::missingIntegrityMetadata: return key("error.missing_integrity_metadata");
    case Kind::invalidFirmwareContainer: return key("error.invalid_firmware_container");
    case Kind::unsafeDestination: return key("error.unsafe_destination");
    case Kind::atomicCommitFailure: return key("error.atomic_commit_failure");
    case Kind::fullDiskAccessRequired: return key("error.full_disk_access_required");
    case Kind::networkTimeout: return key("error.network_timeout");
    case Kind::connectionLost: return key("error.connection_lost");
    }
    // Reached only when the kind holds a value outside the enumeration. The switch has no default
    // label, which lets the compiler warn about a kind added without a text.
    throw std::logic_error("IPSWError of no case");
}

std::optional<L10n::LocalizedString> IPSWError::recoverySuggestion() const
{
    switch (m_kind) {
    case Kind::fileSizeMismatch:
    case Kind::checksumMismatch:
    case Kind::invalidFirmwareContainer: return key("error.recovery.redownload");
    case Kind::stagingFailure: return stagingFailure()->reason.recoverySuggestion();
    case Kind::rateLimited: return key("error.recovery.wait_retry");
    case Kind::downloadDirectoryUnavailable:
    case Kind::unsafeDestination:
    case Kind::atomicCommitFailure: return key("error.recovery.check_directory");
    case Kind::fullDiskAccessRequired: return key("error.recovery.full_disk_access");
    case Kind::networkTimeout:
    case Kind::connectionLost: return key("error.recovery.check_connection");
    // These kinds are listed instead of being left to a default, so that a new kind prompts a
    // decision about its advice.
    case Kind::untrustedURL:
    case Kind::httpError:
    case Kind::unsafeFilename:
    case Kind::invalidURL:
    case Kind::invalidResponse:
    case Kind::noSignedFirmware:
    case Kind::invalidIntegrityMetadata:
    case Kind::missingIntegrityMetadata: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ProblemCode> IPSWError::problemCode() const
{
    switch (m_kind) {
    case Kind::untrustedURL:
    case Kind::unsafeFilename:
    case Kind::invalidURL: return ProblemCode::catalogueUnusableReference;
    case Kind::httpError: {
        const qint64 status = httpError()->statusCode;
        // Of the client errors, 404 and 429 are left out and give no code, like every status
        // outside 400 to 499. So 403 is classified, while 404, 429 and 503 are not.
        if (status >= 400 && status <= 499 && status != 404 && status != 429)
            return ProblemCode::ownEndpointRejectedRequest;
        return std::nullopt;
    }
    case Kind::fileSizeMismatch: return ProblemCode::artifactSizeMismatch;
    case Kind::checksumMismatch: return ProblemCode::artifactChecksumMismatch;
    case Kind::invalidResponse: return ProblemCode::catalogueUndecodable;
    case Kind::invalidIntegrityMetadata: return ProblemCode::integrityMetadataUnusable;
    case Kind::invalidFirmwareContainer: return ProblemCode::artifactContainerInvalid;
    case Kind::unsafeDestination: return ProblemCode::artifactDestinationChanged;
    // No problem code for these kinds, even for a staging failure, whose reason is not consulted
    // here.
    case Kind::stagingFailure:
    case Kind::rateLimited:
    case Kind::noSignedFirmware:
    case Kind::downloadDirectoryUnavailable:
    case Kind::missingIntegrityMetadata:
    case Kind::atomicCommitFailure:
    case Kind::fullDiskAccessRequired:
    case Kind::networkTimeout:
    case Kind::connectionLost: return std::nullopt;
    }
    return std::nullopt;
}

QString IPSWError::problemDetail() const
{
    // Looks at the record alone and not at the classification: a 404 yields "http404" although
    // problemCode() returns nothing for it.
    if (const HttpError* http = httpError())
        return QStringLiteral("http") + QString::number(http->statusCode);
    return {};
}

QDebug operator<<(QDebug debug, const IPSWError& error)
{
    // Restores the caller's stream settings on return; without it, the noquote() and nospace()
    // below would also affect whatever is streamed after the error.
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << RawValues::describe(error.kind());
    // The visitor appends the parenthesised payload to the name already written. A kind without a
    // payload holds std::monostate, whose lambda writes nothing, so only the name appears.
    std::visit(Overloaded{
                   [&](std::monostate) {},
                   [&](const IPSWError::UntrustedURL& payload) { debug << "(text: " << payload.text << ')'; },
                   [&](const IPSWError::HttpError& payload) { debug << "(statusCode: " << payload.statusCode << ')'; },
                   [&](const IPSWError::UnsafeFilename& payload) { debug << "(name: " << payload.name << ')'; },
                   [&](const IPSWError::FileSizeMismatch& payload) {
                       debug << "(expected: " << payload.expected << ", actual: " << payload.actual << ')';
                   },
                   [&](const IPSWError::ChecksumMismatch& payload) {
                       debug << "(expected: " << payload.expected << ", actual: " << payload.actual << ')';
                   },
                   [&](const IPSWError::StagingFailure& payload) {
                       debug << "(reason: " << RawValues::describe(payload.reason.value()) << ')';
                   },
                   [&](const IPSWError::RateLimited& payload) {
                       // The date is written in UTC with milliseconds, so the output does not vary
                       // with the machine's time zone or language as resumeTimeText() does. A
                       // limit without a date prints "(retryAfter: none)".
                       debug << "(retryAfter: ";
                       if (payload.retryAfter)
                           debug << payload.retryAfter->toDateTime().toUTC().toString(Qt::ISODateWithMs);
                       else
                           debug << "none";
                       debug << ')';
                   },
               },
               error.payload());
    return debug;
}
