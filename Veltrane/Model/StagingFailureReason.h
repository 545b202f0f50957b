#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/LocalizedString.h"

#include <QDebug>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

// Why nothing (or not enough) could be written to a storage destination. Staging, the
// destination check and IPSWError::stagingFailure share this vocabulary. Stored and
// encoded as the raw value of its case, which is the case name ("diskFull", ...; see the
// RawValueTable below).
namespace Json {
class JsonReader;
}

class StagingFailureReason
{
public:
    enum Case {
        diskFull,
        readOnlyVolume,
        permissionDenied,
        fileTooLarge,
        inputOutput,
        volumeChanged,
        unsupportedFilesystem,
        unknown,
    };

    constexpr StagingFailureReason(Case value = unknown) : m_case(value) {}
    constexpr Case value() const { return m_case; }
    constexpr operator Case() const { return m_case; }

    // JSON form: the raw value as a string. Reading another type throws typeMismatch, a
    // string that names no case dataCorrupted (Json::DecodingError).
    QJsonValue toJson() const;
    static StagingFailureReason fromJson(const Json::JsonReader& reader);

    // "error.staging.disk_full", ... and the matching recovery advice.
    L10n::LocalizedString message() const;
    L10n::LocalizedString recoverySuggestion() const;

    // The reason of an error number of this system. ENOSPC and EDQUOT are a full disk;
    // EROFS a read-only volume; EPERM and EACCES a refused permission; EFBIG and EOVERFLOW a
    // file too large; EIO and ENXIO an input/output fault; EINVAL, ENOTSUP (EOPNOTSUPP) and
    // ENAMETOOLONG an unsupported file system; everything else unknown. No number gives
    // volumeChanged: only staging reports it.
    static StagingFailureReason fromPosixErrorCode(int code);

    // The reason of any error: a std::system_error of the generic or system category
    // (std::filesystem::filesystem_error included) maps its number as above; any other
    // error is unknown.
    static StagingFailureReason fromError(const std::exception& error);
    static StagingFailureReason fromError(std::exception_ptr error);

    friend constexpr bool operator==(StagingFailureReason a, StagingFailureReason b) { return a.m_case == b.m_case; }
    friend constexpr bool operator==(StagingFailureReason a, Case b) { return a.m_case == b; }

private:
    Case m_case;
};

template<>
struct RawValueTable<StagingFailureReason::Case>
{
    static constexpr const char* name = "StagingFailureReason";
    static constexpr RawValueRow<StagingFailureReason::Case> rows[] = {
        {StagingFailureReason::diskFull, "diskFull"},
        {StagingFailureReason::readOnlyVolume, "readOnlyVolume"},
        {StagingFailureReason::permissionDenied, "permissionDenied"},
        {StagingFailureReason::fileTooLarge, "fileTooLarge"},
        {StagingFailureReason::inputOutput, "inputOutput"},
        {StagingFailureReason::volumeChanged, "volumeChanged"},
        {StagingFailureReason::unsupportedFilesystem, "unsupportedFilesystem"},
        {StagingFailureReason::unknown, "unknown"},
    };
};

// "StagingFailureReason.diskFull", for logs and test output.
QDebug operator<<(QDebug debug, StagingFailureReason reason);

inline size_t qHash(StagingFailureReason reason, size_t seed = 0) noexcept
{
    return RawValues::hash(reason.value(), seed);
}
