/*
 * Builds compression errors and turns each kind into a localized message. The two factories here
 * start from the private constructor, fill in the details of their kind and call refreshWhat()
 * again, because the constructor's own call ran before those details were set.
 */
#include "Downloads/CompressorError.h"

#include "Support/Problems/ErrorDescription.h"

CompressorError::CompressorError(Kind kind) : m_kind(kind)
{
    refreshWhat();
}

CompressorError CompressorError::compressionFailed(std::exception_ptr underlying)
{
    CompressorError error(Kind::compressionFailed);
    error.m_underlying = std::move(underlying);
    error.refreshWhat();
    return error;
}

CompressorError CompressorError::subprocessFailed(qint32 exitCode, const QString& standardError)
{
    CompressorError error(Kind::subprocessFailed);
    error.m_exitCode = exitCode;
    error.m_standardError = standardError;
    error.refreshWhat();
    return error;
}

L10n::LocalizedString CompressorError::description() const
{
    switch (m_kind) {
    case Kind::compressionFailed: return {QStringLiteral("compression.error.failed %@"), {describeError(m_underlying)}};
    case Kind::subprocessFailed:
        // The exit code is widened to 64 bits to match the %lld in the key.
        return {QStringLiteral("compression.error.subprocess_failed %lld %@"),
                {qlonglong(m_exitCode), m_standardError}};
    case Kind::algorithmIsNone: return {QStringLiteral("compression.error.none_selected"), {}};
    case Kind::inputFileNotFound: return {QStringLiteral("compression.error.input_not_found"), {}};
    case Kind::outputDirectoryUnavailable: return {QStringLiteral("compression.error.output_dir_unavailable"), {}};
    case Kind::zipBinaryNotFound: return {QStringLiteral("compression.error.zip_not_found"), {}};
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return {};
}
