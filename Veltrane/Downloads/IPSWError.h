#pragma once

#include "Downloads/StagingFailureReason.h"
#include "Support/Json/Date.h"
#include "Support/L10n/LocalizedString.h"
#include "Support/Problems/DefectClassifiable.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>
#include <string>

// The one error of catalogue access and firmware downloads. Each value is one case with
// its payload; its texts are localisation keys with their arguments, and it names its own
// problem code for the diagnostics report.
class IPSWError : public std::exception, public DefectClassifiable
{
public:
    // In declaration order, cases with a payload first.
    enum class Kind {
        untrustedURL,
        httpError,
        unsafeFilename,
        fileSizeMismatch,
        checksumMismatch,
        stagingFailure,
        rateLimited,
        invalidURL,
        invalidResponse,
        noSignedFirmware,
        downloadDirectoryUnavailable,
        invalidIntegrityMetadata,
        missingIntegrityMetadata,
        invalidFirmwareContainer,
        unsafeDestination,
        atomicCommitFailure,
        fullDiskAccessRequired,
        networkTimeout,
        connectionLost,
    };

    static IPSWError untrustedURL(const QString& urlText);
    static IPSWError httpError(qint64 statusCode);
    static IPSWError unsafeFilename(const QString& name);
    static IPSWError fileSizeMismatch(qint64 expected, qint64 actual);
    static IPSWError checksumMismatch(const QString& expected, const QString& actual);
    static IPSWError stagingFailure(StagingFailureReason reason);
    static IPSWError rateLimited(std::optional<Date> retryAfter);
    static IPSWError invalidURL() { return IPSWError(Kind::invalidURL); }
    static IPSWError invalidResponse() { return IPSWError(Kind::invalidResponse); }
    static IPSWError noSignedFirmware() { return IPSWError(Kind::noSignedFirmware); }
    static IPSWError downloadDirectoryUnavailable() { return IPSWError(Kind::downloadDirectoryUnavailable); }
    static IPSWError invalidIntegrityMetadata() { return IPSWError(Kind::invalidIntegrityMetadata); }
    static IPSWError missingIntegrityMetadata() { return IPSWError(Kind::missingIntegrityMetadata); }
    static IPSWError invalidFirmwareContainer() { return IPSWError(Kind::invalidFirmwareContainer); }
    static IPSWError unsafeDestination() { return IPSWError(Kind::unsafeDestination); }
    static IPSWError atomicCommitFailure() { return IPSWError(Kind::atomicCommitFailure); }
    static IPSWError fullDiskAccessRequired() { return IPSWError(Kind::fullDiskAccessRequired); }
    static IPSWError networkTimeout() { return IPSWError(Kind::networkTimeout); }
    static IPSWError connectionLost() { return IPSWError(Kind::connectionLost); }

    Kind kind() const { return m_kind; }

    // Payloads; each reads as empty or zero for the cases that do not carry it.
    const QString& text() const { return m_text; }                 // untrustedURL, unsafeFilename
    qint64 statusCode() const { return m_first; }                  // httpError
    qint64 expectedSize() const { return m_first; }                // fileSizeMismatch
    qint64 actualSize() const { return m_second; }
    const QString& expectedDigest() const { return m_text; }       // checksumMismatch
    const QString& actualDigest() const { return m_otherText; }
    StagingFailureReason reason() const { return m_reason; }       // stagingFailure
    const std::optional<Date>& retryAfter() const { return m_retryAfter; } // rateLimited

    // The description as key and arguments ("error.http %lld" with the status, ...). A rate
    // limit with a date gives "error.rate_limited.until %@" with the resume time measured
    // against `now`: the short time alone on the same calendar day, else the abbreviated
    // date with the short time. A staging failure gives its reason's message.
    L10n::LocalizedString description(const QDateTime& now = QDateTime::currentDateTime()) const;
    // The recovery advice, or nothing for the cases without one.
    std::optional<L10n::LocalizedString> recoverySuggestion() const;

    // The texts in the language in use.
    QString errorDescription() const { return description().text(); }
    std::optional<QString> recoverySuggestionText() const;

    // The resume-time text of a rate limit (see description()), in the language in use.
    static QString resumeTimeText(const QDateTime& resume, const QDateTime& now);

    // DefectClassifiable: references taken from the catalogue give catalogueUnusableReference,
    // client-error statuses other than 404 and 429 ownEndpointRejectedRequest, and so on;
    // the detail is "http<status>" for httpError and empty otherwise.
    std::optional<ProblemCode> problemCode() const override;
    QString problemDetail() const override;

    // The description key and arguments, for logs; never localised.
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const IPSWError& a, const IPSWError& b);

private:
    explicit IPSWError(Kind kind);
    void finish();

    Kind m_kind;
    QString m_text;
    QString m_otherText;
    qint64 m_first = 0;
    qint64 m_second = 0;
    StagingFailureReason m_reason = StagingFailureReason::unknown;
    std::optional<Date> m_retryAfter;
    std::string m_what;
};
