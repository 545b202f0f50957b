/*
 * Sorts write errors into a fixed set of reasons and gives each reason its text keys and JSON
 * form. An exception pointer is narrowed to an exception, and that to an error number; what cannot
 * be placed at any step becomes unknown.
 */
#include "Model/StagingFailureReason.h"

#include "Support/Json/JsonReader.h"

#include <cerrno>
#include <system_error>

namespace {

struct ReasonTexts
{
    StagingFailureReason::Case value;
    const char* message;
    const char* recovery;
};

constexpr ReasonTexts texts[] = {
    {StagingFailureReason::diskFull, "error.staging.disk_full", "error.recovery.free_space"},
    {StagingFailureReason::readOnlyVolume, "error.staging.read_only", "error.recovery.read_only"},
    {StagingFailureReason::permissionDenied, "error.staging.permission_denied", "error.recovery.grant_access"},
    {StagingFailureReason::fileTooLarge, "error.staging.file_too_large", "error.recovery.reformat_volume"},
    {StagingFailureReason::inputOutput, "error.staging.io", "error.recovery.failing_disk"},
    {StagingFailureReason::volumeChanged, "error.staging.volume_changed", "error.recovery.check_directory"},
    {StagingFailureReason::unsupportedFilesystem, "error.staging.unsupported", "error.recovery.check_directory"},
    {StagingFailureReason::unknown, "error.staging_failure", "error.recovery.check_directory"},
};
// Checked at compile time because message() and recoverySuggestion() use the row they look up
// without handling a missing one.
static_assert(RawValues::coversCases<StagingFailureReason::Case>(texts));

} // namespace

QJsonValue StagingFailureReason::toJson() const
{
    return RawValues::text(m_case);
}

StagingFailureReason StagingFailureReason::fromJson(const Json::JsonReader& reader)
{
    return reader.rawValue<Case>();
}

L10n::LocalizedString StagingFailureReason::message() const
{
    return {QString::fromLatin1(RawValues::rowOf(texts, m_case).message), {}};
}

L10n::LocalizedString StagingFailureReason::recoverySuggestion() const
{
    return {QString::fromLatin1(RawValues::rowOf(texts, m_case).recovery), {}};
}

StagingFailureReason StagingFailureReason::fromPosixErrorCode(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT: return diskFull;
    case EROFS: return readOnlyVolume;
    case EPERM:
    case EACCES: return permissionDenied;
    case EFBIG:
    case EOVERFLOW: return fileTooLarge;
    case EIO:
    case ENXIO: return inputOutput;
    case EINVAL:
    // EOPNOTSUPP has no label of its own: on Linux it equals ENOTSUP, and a repeated case value
    // would not compile.
    case ENOTSUP:
    case ENAMETOOLONG: return unsupportedFilesystem;
    default: return unknown;
    }
}

StagingFailureReason StagingFailureReason::fromError(const std::exception& error)
{
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_category& category = system->code().category();
        // Numbers of other categories mean other things: io_errc::stream has the value 1, which
        // would be taken for EPERM and reported as permissionDenied.
        if (category == std::generic_category() || category == std::system_category())
            return fromPosixErrorCode(system->code().value());
    }
    return unknown;
}

StagingFailureReason StagingFailureReason::fromError(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is tested first.
    if (!error)
        return unknown;
    try {
        // Throwing again is the way to look inside the pointer; the catch by reference keeps the
        // dynamic type that the other overload's dynamic_cast needs.
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return fromError(caught);
    } catch (...) {
        return unknown;
    }
}

QDebug operator<<(QDebug debug, StagingFailureReason reason)
{
    // Restores the caller's quote and space settings on return.
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << RawValues::describe(reason.value());
    return debug;
}
