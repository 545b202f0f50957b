#pragma once

#include "Support/Problems/AppError.h"

// A report was to be sent, but this build has no diagnostics host (VELTRANE_DIAGNOSTICS_HOST
// was left empty): nothing was sent. The description is "diagnostics.error.not_configured";
// there is no recovery advice and it is never reported.
class DiagnosticsNotConfiguredError : public AppError
{
public:
    DiagnosticsNotConfiguredError();

    L10n::LocalizedString description() const override;
};
