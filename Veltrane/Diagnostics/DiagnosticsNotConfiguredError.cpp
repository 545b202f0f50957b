/*
 * Supplies the fixed text key for the error thrown when no endpoint is set.
 */
#include "Diagnostics/DiagnosticsNotConfiguredError.h"

DiagnosticsNotConfiguredError::DiagnosticsNotConfiguredError()
{
    refreshWhat();
}

L10n::LocalizedString DiagnosticsNotConfiguredError::description() const
{
    return {QStringLiteral("diagnostics.error.not_configured"), {}};
}
