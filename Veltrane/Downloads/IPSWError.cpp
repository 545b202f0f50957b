/*
 * Creates the firmware errors and derives from their kind the message, the recovery advice and the
 * problem code. A factory sets the kind, fills the fields that kind uses and calls finish(), which
 * renders the log text; the other methods switch on the kind and read those fields back. The text
 * and number fields are shared between kinds, so their meaning depends on the kind: for a mismatch
 * the first holds the expected value and the second the actual one.
 */
#include "Downloads/IPSWError.h"

#include "Support/L10n/L10n.h"
#include "Support/L10n/StringFormat.h"

#include <QLocale>

namespace {

// The placeholders are part of the key, so the arguments must follow their order and type.
L10n::LocalizedString key(const char* text, QVariantList arguments = {})
{
    return {QString::fromLatin1(text), std::move(arguments)};
}

} // namespace

IPSWError::IPSWError(Kind kind) : m_kind(kind)
{
    // Completes the kinds that carry no values. Factories that set fields afterwards must call
    // finish() again, or what() would keep the text made from the defaults.
    finish();
}

void IPSWError::finish()
{
    // Built without the localiser: what() is for logs and must not depend on the language.
    if (m_kind == Kind::rateLimited && m_retryAfter) {
        // Handled apart because description() would format the time through resumeTimeText(),
        // which follows the current language and the local time zone. Here it is an ISO time in
        // UTC.
        m_what = "error.rate_limited.until " + m_retryAfter->toDateTime().toUTC().toString(Qt::ISODate).toStdString();
        return;
    }
    const L10n::LocalizedString text = description();
    // Fills the key itself rather than its translation, so httpError(404) reads "error.http 404".
    m_what = L10n::StringFormat::fill(text.key, text.arguments).toStdString();
}

IPSWError IPSWError::untrustedURL(const QString& urlText)
{
    IPSWError error(Kind::untrustedURL);
    error.m_text = urlText;
    error.finish();
    return error;
}

IPSWError IPSWError::httpError(qint64 statusCode)
{
    IPSWError error(Kind::httpError);
    error.m_first = statusCode;
    error.finish();
    return error;
}

IPSWError IPSWError::unsafeFilename(const QString& name)
{
    IPSWError error(Kind::unsafeFilename);
    error.m_text = name;
    error.finish();
    return error;
}

IPSWError IPSWError::fileSizeMismatch(qint64 expected, qint64 actual)
{
    IPSWError error(Kind::fileSizeMismatch);
    error.m_first = expected;
    error.m_second = actual;
    error.finish();
    return error;
}

IPSWError IPSWError::checksumMismatch(const QString& expected, const QString& actual)
{
    IPSWError error(Kind::checksumMismatch);
    error.m_text = expected;
    error.m_otherText = actual;
    error.finish();
    return error;
}

IPSWError IPSWError::stagingFailure(StagingFailureReason reason)
{
    IPSWError error(Kind::stagingFailure);
    error.m_reason = reason;
    error.finish();
    return error;
}

// Without a time the error is still valid: both finish() and description() then use the plain
// "error.rate_limited" key.
IPSWError IPSWError::rateLimited(std::optional<Date> retryAfter)
{
    IPSWError error(Kind::rateLimited);
    error.m_retryAfter = retryAfter;
    error.finish();
    return error;
}

// Both moments are converted to local time before their dates are compared, so "today" means the
// user's day and not the UTC day. Seen at 23:50, a resume at 23:58 shows only the time, while one
// at 00:10 comes after midnight and gets its date in front.
QString IPSWError::resumeTimeText(const QDateTime& resume, const QDateTime& now)
{
    const QLocale locale(L10n::currentLanguage());
    const QDateTime localResume = resume.toLocalTime();
    const QString time = locale.toString(localResume.time(), QLocale::ShortFormat);
    if (localResume.date() == now.toLocalTime().date())
        return time;
    // The pattern is chosen by hand for the order of day and month; the month name itself comes
    // from the locale.
    const QString dateFormat = L10n::currentLanguage() == QLatin1String("it") ? QStringLiteral("d MMM yyyy")
                                                                              : QStringLiteral("MMM d, yyyy");
    return locale.toString(localResume.date(), dateFormat) + QLatin1String(", ") + time;
}

// `now` matters only for rateLimited with a known time, where it decides whether the date is
// shown.
L10n::LocalizedString IPSWError::description(const QDateTime& now) const
{
    switch (m_kind) {
    case Kind::untrustedURL: return key("error.untrusted_url %@", {m_text});
    // Passed as a 64-bit integer to match the %lld in the key.
    case Kind::httpError: return key("error.http %lld", {QVariant(qlonglong(m_first))});
    case Kind::unsafeFilename: return key("error.unsafe_filename %@", {m_text});
    case Kind::fileSizeMismatch:
        return key("error.file_size_mismatch %lld %lld", {QVariant(qlonglong(m_first)), QVariant(qlonglong(m_second))});
    case Kind::checksumMismatch: return key("error.checksum_mismatch %@ %@", {m_text, m_otherText});
    // A staging failure has no message of its own here; its reason supplies both this text and the
    // recovery advice.
    case Kind::stagingFailure: return m_reason.message();
    case Kind::rateLimited:
        if (!m_retryAfter)
            return key("error.rate_limited");
        return key("error.rate_limited.until %@", {resumeTimeText(m_retryAfter->toDateTime(), now)});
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
    // Fallback for a value outside the enumeration. The switch has no default label, so a compiler
    // that checks enumeration switches can point out a kind added without a case.
    return key("error.invalid_response");
}

std::optional<L10n::LocalizedString> IPSWError::recoverySuggestion() const
{
    switch (m_kind) {
    case Kind::fileSizeMismatch:
    case Kind::checksumMismatch:
    case Kind::invalidFirmwareContainer:
        return key("error.recovery.redownload");
    case Kind::stagingFailure:
        return m_reason.recoverySuggestion();
    case Kind::rateLimited:
        return key("error.recovery.wait_retry");
    case Kind::downloadDirectoryUnavailable:
    case Kind::unsafeDestination:
    case Kind::atomicCommitFailure:
        return key("error.recovery.check_directory");
    case Kind::fullDiskAccessRequired:
        return key("error.recovery.full_disk_access");
    case Kind::networkTimeout:
    case Kind::connectionLost:
        return key("error.recovery.check_connection");
    // These kinds are listed although they give no advice, so that leaving it out is an explicit
    // choice for each.
    case Kind::untrustedURL:
    case Kind::httpError:
    case Kind::unsafeFilename:
    case Kind::invalidURL:
    case Kind::invalidResponse:
    case Kind::noSignedFirmware:
    case Kind::invalidIntegrityMetadata:
    case Kind::missingIntegrityMetadata:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> IPSWError::recoverySuggestionText() const
{
    if (const std::optional<L10n::LocalizedString> advice = recoverySuggestion())
        return advice->text();
    return std::nullopt;
}

// Sorts errors into those worth a problem code and those without one, such as a lost connection or
// a rate limit, which give nothing.
std::optional<ProblemCode> IPSWError::problemCode() const
{
    switch (m_kind) {
    case Kind::untrustedURL:
    case Kind::unsafeFilename:
    case Kind::invalidURL:
        return ProblemCode::catalogueUnusableReference;
    case Kind::httpError:
        // Only client errors count, apart from 404 and 429: 403 gives the code, while 404, 429 and
        // 500 give nothing.
        if (m_first >= 400 && m_first <= 499 && m_first != 404 && m_first != 429)
            return ProblemCode::ownEndpointRejectedRequest;
        return std::nullopt;
    case Kind::fileSizeMismatch: return ProblemCode::artifactSizeMismatch;
    case Kind::checksumMismatch: return ProblemCode::artifactChecksumMismatch;
    case Kind::invalidResponse: return ProblemCode::catalogueUndecodable;
    case Kind::invalidIntegrityMetadata: return ProblemCode::integrityMetadataUnusable;
    case Kind::invalidFirmwareContainer: return ProblemCode::artifactContainerInvalid;
    case Kind::unsafeDestination: return ProblemCode::artifactDestinationChanged;
    case Kind::stagingFailure:
    case Kind::rateLimited:
    case Kind::noSignedFirmware:
    case Kind::downloadDirectoryUnavailable:
    case Kind::missingIntegrityMetadata:
    case Kind::atomicCommitFailure:
    case Kind::fullDiskAccessRequired:
    case Kind::networkTimeout:
    case Kind::connectionLost:
        return std::nullopt;
    }
    return std::nullopt;
}

// Adds the status to an HTTP error, such as "http403", and is empty for other kinds. It does not
// depend on problemCode(): a 500 has a detail but no code.
QString IPSWError::problemDetail() const
{
    if (m_kind == Kind::httpError)
        return QStringLiteral("http") + QString::number(m_first);
    return {};
}

bool operator==(const IPSWError& a, const IPSWError& b)
{
    // All fields can be compared whatever the kind, because those a kind does not use keep their
    // defaults. The log text is left out, being derived from these fields.
    return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_otherText == b.m_otherText && a.m_first == b.m_first
        && a.m_second == b.m_second && a.m_reason == b.m_reason && a.m_retryAfter == b.m_retryAfter;
}
