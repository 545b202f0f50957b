#pragma once

#include "Model/StagingFailureReason.h"
#include "Support/Json/Date.h"
#include "Support/Json/RawValue.h"
#include "Support/L10n/LocalizedString.h"
#include "Support/Problems/AppError.h"

#include <QDateTime>
#include <QDebug>
#include <QString>

#include <optional>
#include <variant>

// The one error of catalogue access and firmware downloads. Each value is one case with
// its payload, kept in the case's own record; its texts are localisation keys with their
// arguments, and it names its own problem code for the diagnostics report.
class IPSWError : public AppError
{
public:
    // In declaration order, cases with a payload first. Their names are raw values (see
    // the RawValueTable below), for logs.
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

    // The payloads, one record per case that carries one.
    struct UntrustedURL
    {
        QString text; // the address as it was given
        friend bool operator==(const UntrustedURL&, const UntrustedURL&) = default;
    };
    struct HttpError
    {
        qint64 statusCode = 0;
        friend bool operator==(const HttpError&, const HttpError&) = default;
    };
    struct UnsafeFilename
    {
        QString name;
        friend bool operator==(const UnsafeFilename&, const UnsafeFilename&) = default;
    };
    struct FileSizeMismatch
    {
        qint64 expected = 0;
        qint64 actual = 0;
        friend bool operator==(const FileSizeMismatch&, const FileSizeMismatch&) = default;
    };
    struct ChecksumMismatch
    {
        QString expected; // digests as hexadecimal text
        QString actual;
        friend bool operator==(const ChecksumMismatch&, const ChecksumMismatch&) = default;
    };
    struct StagingFailure
    {
        StagingFailureReason reason;
        friend bool operator==(const StagingFailure&, const StagingFailure&) = default;
    };
    struct RateLimited
    {
        std::optional<Date> retryAfter; // when the service said requests may resume
        friend bool operator==(const RateLimited&, const RateLimited&) = default;
    };
    // No payload (std::monostate) for the cases after rateLimited.
    using Payload = std::variant<std::monostate, UntrustedURL, HttpError, UnsafeFilename, FileSizeMismatch,
                                 ChecksumMismatch, StagingFailure, RateLimited>;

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
    const Payload& payload() const { return m_payload; }

    // The record of the case; null for every other case.
    const UntrustedURL* untrustedURL() const { return std::get_if<UntrustedURL>(&m_payload); }
    const HttpError* httpError() const { return std::get_if<HttpError>(&m_payload); }
    const UnsafeFilename* unsafeFilename() const { return std::get_if<UnsafeFilename>(&m_payload); }
    const FileSizeMismatch* fileSizeMismatch() const { return std::get_if<FileSizeMismatch>(&m_payload); }
    const ChecksumMismatch* checksumMismatch() const { return std::get_if<ChecksumMismatch>(&m_payload); }
    const StagingFailure* stagingFailure() const { return std::get_if<StagingFailure>(&m_payload); }
    const RateLimited* rateLimited() const { return std::get_if<RateLimited>(&m_payload); }

    // The description as key and arguments ("error.http %lld" with the status, ...). A rate
    // limit with a date gives "error.rate_limited.until %@" with the resume time measured
    // against `now`: the short time alone on the same calendar day, else the abbreviated
    // date with the short time. A staging failure gives its reason's message.
    L10n::LocalizedString description() const override { return description(QDateTime::currentDateTime()); }
    L10n::LocalizedString description(const QDateTime& now) const;
    // The recovery advice, or nothing for the cases without one.
    std::optional<L10n::LocalizedString> recoverySuggestion() const override;

    // The resume-time text of a rate limit (see description()), in the language in use.
    static QString resumeTimeText(const QDateTime& resume, const QDateTime& now);

    // DefectClassifiable: references taken from the catalogue give catalogueUnusableReference,
    // client-error statuses other than 404 and 429 ownEndpointRejectedRequest, and so on;
    // the detail is "http<status>" for httpError and empty otherwise.
    std::optional<ProblemCode> problemCode() const override;
    QString problemDetail() const override;

    // what() is the description filled in, except for a rate limit with a date, which logs
    // the date itself ("error.rate_limited.until 2026-03-10T16:45:00Z").

    friend bool operator==(const IPSWError& a, const IPSWError& b)
    {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload;
    }

private:
    IPSWError(Kind kind, Payload payload = {});

    Kind m_kind;
    Payload m_payload;
};

template<>
struct RawValueTable<IPSWError::Kind>
{
    static constexpr const char* name = "IPSWError";
    static constexpr RawValueRow<IPSWError::Kind> rows[] = {
        {IPSWError::Kind::untrustedURL, "untrustedURL"},
        {IPSWError::Kind::httpError, "httpError"},
        {IPSWError::Kind::unsafeFilename, "unsafeFilename"},
        {IPSWError::Kind::fileSizeMismatch, "fileSizeMismatch"},
        {IPSWError::Kind::checksumMismatch, "checksumMismatch"},
        {IPSWError::Kind::stagingFailure, "stagingFailure"},
        {IPSWError::Kind::rateLimited, "rateLimited"},
        {IPSWError::Kind::invalidURL, "invalidURL"},
        {IPSWError::Kind::invalidResponse, "invalidResponse"},
        {IPSWError::Kind::noSignedFirmware, "noSignedFirmware"},
        {IPSWError::Kind::downloadDirectoryUnavailable, "downloadDirectoryUnavailable"},
        {IPSWError::Kind::invalidIntegrityMetadata, "invalidIntegrityMetadata"},
        {IPSWError::Kind::missingIntegrityMetadata, "missingIntegrityMetadata"},
        {IPSWError::Kind::invalidFirmwareContainer, "invalidFirmwareContainer"},
        {IPSWError::Kind::unsafeDestination, "unsafeDestination"},
        {IPSWError::Kind::atomicCommitFailure, "atomicCommitFailure"},
        {IPSWError::Kind::fullDiskAccessRequired, "fullDiskAccessRequired"},
        {IPSWError::Kind::networkTimeout, "networkTimeout"},
        {IPSWError::Kind::connectionLost, "connectionLost"},
    };
};

// "IPSWError.httpError(statusCode: 404)", "IPSWError.networkTimeout", ...: the case and
// its payload, for logs and test output.
QDebug operator<<(QDebug debug, const IPSWError& error);
