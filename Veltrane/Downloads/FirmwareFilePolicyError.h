#pragma once

#include "Support/L10n/LocalizedString.h"

#include <QHashFunctions>
#include <QString>

#include <exception>
#include <optional>

// Why a library file may not be checked, trashed or deleted. Every case describes itself
// with "error.unsafe_firmware_file" and has no recovery advice.
class FirmwareFilePolicyError : public std::exception
{
public:
    enum class Kind {
        notFileURL,
        unsupportedFileType,
        symbolicLink,
        outsideManagedDirectory,
        notRegularFile,
        fileChanged,
    };

    explicit FirmwareFilePolicyError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    // "notFileURL", ... (for logs and tests).
    QString kindName() const;

    L10n::LocalizedString description() const { return {QStringLiteral("error.unsafe_firmware_file"), {}}; }
    std::optional<L10n::LocalizedString> recoverySuggestion() const { return std::nullopt; }
    QString errorDescription() const { return description().text(); }

    const char* what() const noexcept override;

    friend bool operator==(const FirmwareFilePolicyError& a, const FirmwareFilePolicyError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

inline size_t qHash(const FirmwareFilePolicyError& error, size_t seed = 0) noexcept
{
    return ::qHash(int(error.kind()), seed);
}
