#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

#include <exception>

// Why a compression job failed. Never reported to the maker (no problem code): the cause
// lies in the user's files or tools.
class CompressorError : public AppError
{
public:
    enum class Kind {
        compressionFailed,          // "compression.error.failed %@": the underlying error's text
        subprocessFailed,           // "compression.error.subprocess_failed %lld %@"
        algorithmIsNone,            // "compression.error.none_selected"
        inputFileNotFound,          // "compression.error.input_not_found"
        outputDirectoryUnavailable, // "compression.error.output_dir_unavailable"
        zipBinaryNotFound,          // "compression.error.zip_not_found"
    };

    // Wraps the error in flight (call inside a catch block) or the given one.
    static CompressorError compressionFailed(std::exception_ptr underlying = std::current_exception());
    // zip ended with `exitCode`; `standardError` is its captured error output.
    static CompressorError subprocessFailed(qint32 exitCode, const QString& standardError);
    static CompressorError algorithmIsNone() { return CompressorError(Kind::algorithmIsNone); }
    static CompressorError inputFileNotFound() { return CompressorError(Kind::inputFileNotFound); }
    static CompressorError outputDirectoryUnavailable() { return CompressorError(Kind::outputDirectoryUnavailable); }
    static CompressorError zipBinaryNotFound() { return CompressorError(Kind::zipBinaryNotFound); }

    Kind kind() const { return m_kind; }
    // compressionFailed: the wrapped error (rethrow it to look at it).
    const std::exception_ptr& underlying() const { return m_underlying; }
    // subprocessFailed.
    qint32 exitCode() const { return m_exitCode; }
    const QString& standardError() const { return m_standardError; }

    // The wrapped error's text is taken when the description is asked for, so it follows
    // the language in use.
    L10n::LocalizedString description() const override;

private:
    explicit CompressorError(Kind kind);

    Kind m_kind;
    std::exception_ptr m_underlying;
    qint32 m_exitCode = 0;
    QString m_standardError;
};
