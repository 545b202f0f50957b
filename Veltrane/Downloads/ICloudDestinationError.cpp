/*
 * Builds the iCloud errors and turns them into localisable text. Each factory here stores a kind
 * with the exception that caused it, and description() later puts that exception's own text into
 * the message for the kind.
 */
#include "Downloads/ICloudDestinationError.h"

#include "Support/Problems/ErrorDescription.h"

ICloudDestinationError::ICloudDestinationError(Kind kind, std::exception_ptr underlying)
    : m_kind(kind), m_underlying(std::move(underlying))
{
    // Called in the body, once both fields that description() reads are set.
    refreshWhat();
}

ICloudDestinationError ICloudDestinationError::destinationDirectoryCreationFailed(std::exception_ptr underlying)
{
    return ICloudDestinationError(Kind::destinationDirectoryCreationFailed, std::move(underlying));
}

ICloudDestinationError ICloudDestinationError::copyFailed(std::exception_ptr underlying)
{
    return ICloudDestinationError(Kind::copyFailed, std::move(underlying));
}

ICloudDestinationError ICloudDestinationError::uploadCoordinationFailed(std::exception_ptr underlying)
{
    return ICloudDestinationError(Kind::uploadCoordinationFailed, std::move(underlying));
}

ICloudDestinationError ICloudDestinationError::localCleanupFailed(std::exception_ptr underlying)
{
    return ICloudDestinationError(Kind::localCleanupFailed, std::move(underlying));
}

L10n::LocalizedString ICloudDestinationError::description() const
{
    // The four wrapping kinds have one %@ in their key and pass one argument; the last two have
    // neither, so their empty exception pointer is not described.
    switch (m_kind) {
    case Kind::destinationDirectoryCreationFailed:
        return {QStringLiteral("icloud.error.directory_failed %@"), {describeError(m_underlying)}};
    case Kind::copyFailed: return {QStringLiteral("icloud.error.copy_failed %@"), {describeError(m_underlying)}};
    case Kind::uploadCoordinationFailed:
        return {QStringLiteral("icloud.error.upload_failed %@"), {describeError(m_underlying)}};
    case Kind::localCleanupFailed:
        return {QStringLiteral("icloud.error.local_cleanup_failed %@"), {describeError(m_underlying)}};
    case Kind::iCloudNotAvailable: return {QStringLiteral("icloud.error.not_available"), {}};
    case Kind::containerNotFound: return {QStringLiteral("icloud.error.container_not_found"), {}};
    }
    // Reached only if m_kind holds a value outside the enumeration, and then gives an empty text.
    return {};
}
