#include "Downloads/StagingFailureReason.h"

#include "Support/Json/JsonReader.h"

#include <cerrno>
#include <system_error>

namespace {

struct ReasonTexts
{
    const char* raw;
    const char* message;
    const char* recovery;
};

// Indexed by StagingFailureReason::Case.
constexpr ReasonTexts texts[] = {
    {"diskFull", "error.staging.disk_full", "error.recovery.free_space"},
    {"readOnlyVolume", "error.staging.read_only", "error.recovery.read_only"},
    {"permissionDenied", "error.staging.permission_denied", "error.recovery.grant_access"},
    {"fileTooLarge", "error.staging.file_too_large", "error.recovery.reformat_volume"},
    {"inputOutput", "error.staging.io", "error.recovery.failing_disk"},
    {"volumeChanged", "error.staging.volume_changed", "error.recovery.check_directory"},
    {"unsupportedFilesystem", "error.staging.unsupported", "error.recovery.check_directory"},
    {"unknown", "error.staging_failure", "error.recovery.check_directory"},
};

static_assert(std::size(texts) == StagingFailureReason::unknown + 1);

} // namespace

QString StagingFailureReason::rawValue() const
{
    return QString::fromLatin1(texts[m_case].raw);
}

std::optional<StagingFailureReason> StagingFailureReason::fromRawValue(const QString& raw)
{
    for (const StagingFailureReason& reason : allCases()) {
        if (reason.rawValue() == raw)
            return reason;
    }
    return std::nullopt;
}

const QList<StagingFailureReason>& StagingFailureReason::allCases()
{
    static const QList<StagingFailureReason> cases = {
        diskFull, readOnlyVolume, permissionDenied, fileTooLarge,
        inputOutput, volumeChanged, unsupportedFilesystem, unknown,
    };
    return cases;
}

StagingFailureReason StagingFailureReason::fromJson(const Json::JsonReader& reader)
{
    const QString raw = reader.string();
    if (const std::optional<StagingFailureReason> reason = fromRawValue(raw))
        return *reason;
    reader.fail(QStringLiteral("Cannot initialize StagingFailureReason from invalid String value %1").arg(raw));
}

L10n::LocalizedString StagingFailureReason::message() const
{
    return {QString::fromLatin1(texts[m_case].message), {}};
}

L10n::LocalizedString StagingFailureReason::recoverySuggestion() const
{
    return {QString::fromLatin1(texts[m_case].recovery), {}};
}

StagingFailureReason StagingFailureReason::fromPosixErrorCode(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return diskFull;
    case EROFS:
        return readOnlyVolume;
    case EPERM:
    case EACCES:
        return permissionDenied;
    case EFBIG:
    case EOVERFLOW:
        return fileTooLarge;
    case EIO:
    case ENXIO:
        return inputOutput;
    case EINVAL:
    case ENOTSUP:
    case ENAMETOOLONG:
        return unsupportedFilesystem;
    default:
        return unknown;
    }
}

StagingFailureReason StagingFailureReason::fromError(const std::exception& error)
{
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_category& category = system->code().category();
        if (category == std::generic_category() || category == std::system_category())
            return fromPosixErrorCode(system->code().value());
    }
    return unknown;
}

StagingFailureReason StagingFailureReason::fromError(std::exception_ptr error)
{
    if (!error)
        return unknown;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return fromError(caught);
    } catch (...) {
        return unknown;
    }
}
