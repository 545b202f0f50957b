/*
 * Turns a caught exception into display text by rethrowing it and letting the first matching
 * handler choose the wording.
 */
#include "Update/UpdateErrorText.h"

#include "Diagnostics/DecodingErrorDescription.h"
#include "Net/URLLoadingError.h"
#include "Support/Json/DecodingError.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/ErrorDescription.h"

QString describeUpdateError(const std::exception_ptr& error)
{
    try {
        // The pointer must not be null here; the typed handlers stand before the catch-all, which
        // passes on the original pointer.
        std::rethrow_exception(error);
    } catch (const URLLoadingError& failure) {
        if (failure.code() == URLLoadingError::Code::timedOut)
            return L10n::tr(QStringLiteral("update.error.timed_out"));
        if (!failure.message().isEmpty())
            return failure.message();
        return QString::fromUtf8(failure.what());
    } catch (const Json::DecodingError& failure) {
        return describeDecodingError(failure);
    } catch (...) {
        return describeError(error);
    }
}
