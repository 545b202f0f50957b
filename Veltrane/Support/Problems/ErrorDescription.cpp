/*
 * Rethrows a held exception so that the catch clauses can choose its text by type.
 */
#include "Support/Problems/ErrorDescription.h"

#include "Support/Problems/AppError.h"

#include <system_error>

QString describeError(const std::exception_ptr& error)
{
    if (!error)
        return {};
    // The order matters: std::exception would catch both types above it. Null or unrelated thrown
    // types give empty text.
    try {
        std::rethrow_exception(error);
    } catch (const AppError& appError) {
        return appError.errorDescription();
    } catch (const std::system_error& systemError) {
        return QString::fromStdString(systemError.code().message());
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return {};
}
