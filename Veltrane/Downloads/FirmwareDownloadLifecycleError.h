#pragma once

#include "Support/Problems/AppError.h"

// A download was asked of an engine that is still busy with another one; that one goes on
// untouched.
class FirmwareDownloadLifecycleError : public AppError
{
public:
    FirmwareDownloadLifecycleError();
    L10n::LocalizedString description() const override;
};
