#pragma once

#include "Support/Problems/AppError.h"

#include <exception>

// Failures around the iCloud Drive folder. The destination service raises only
// containerNotFound (no usable folder chosen); the copy fails with the file system's own
// errors or IPSWError::unsafeDestination. The other cases wrap an underlying error and
// show its text in their description.
class ICloudDestinationError : public AppError
{
public:
    enum class Kind {
        destinationDirectoryCreationFailed, // "icloud.error.directory_failed %@"
        copyFailed,                         // "icloud.error.copy_failed %@"
        uploadCoordinationFailed,           // "icloud.error.upload_failed %@"
        localCleanupFailed,                 // "icloud.error.local_cleanup_failed %@"
        iCloudNotAvailable,                 // "icloud.error.not_available"
        containerNotFound,                  // "icloud.error.container_not_found"
    };

    static ICloudDestinationError destinationDirectoryCreationFailed(std::exception_ptr underlying);
    static ICloudDestinationError copyFailed(std::exception_ptr underlying);
    static ICloudDestinationError uploadCoordinationFailed(std::exception_ptr underlying);
    static ICloudDestinationError localCleanupFailed(std::exception_ptr underlying);
    static ICloudDestinationError iCloudNotAvailable() { return ICloudDestinationError(Kind::iCloudNotAvailable, {}); }
    static ICloudDestinationError containerNotFound() { return ICloudDestinationError(Kind::containerNotFound, {}); }

    Kind kind() const { return m_kind; }
    const std::exception_ptr& underlying() const { return m_underlying; }

    L10n::LocalizedString description() const override;

private:
    ICloudDestinationError(Kind kind, std::exception_ptr underlying);

    Kind m_kind;
    std::exception_ptr m_underlying;
};
