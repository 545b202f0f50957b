/*
 * Supplies the busy-engine error's text as a localisation key that takes no arguments.
 */
#include "Downloads/FirmwareDownloadLifecycleError.h"

FirmwareDownloadLifecycleError::FirmwareDownloadLifecycleError()
{
    refreshWhat();
}

L10n::LocalizedString FirmwareDownloadLifecycleError::description() const
{
    return {QStringLiteral("error.download.operationAlreadyActive"), {}};
}
