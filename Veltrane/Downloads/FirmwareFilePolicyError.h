#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/LocalizedString.h"
#include "Support/Problems/AppError.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// Why a library file may not be checked, trashed or deleted. Every case describes itself
// with "error.unsafe_firmware_file" and has no recovery advice; what() is the case's name
// ("notFileURL", ...; the raw values below), which the log needs and the text hides.
class FirmwareFilePolicyError : public AppError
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

    explicit FirmwareFilePolicyError(Kind kind);

    Kind kind() const { return m_kind; }

    L10n::LocalizedString description() const override { return {QStringLiteral("error.unsafe_firmware_file"), {}}; }

    friend bool operator==(const FirmwareFilePolicyError& a, const FirmwareFilePolicyError& b)
    {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
};

template<>
struct RawValueTable<FirmwareFilePolicyError::Kind>
{
    static constexpr const char* name = "FirmwareFilePolicyError";
    static constexpr RawValueRow<FirmwareFilePolicyError::Kind> rows[] = {
        {FirmwareFilePolicyError::Kind::notFileURL, "notFileURL"},
        {FirmwareFilePolicyError::Kind::unsupportedFileType, "unsupportedFileType"},
        {FirmwareFilePolicyError::Kind::symbolicLink, "symbolicLink"},
        {FirmwareFilePolicyError::Kind::outsideManagedDirectory, "outsideManagedDirectory"},
        {FirmwareFilePolicyError::Kind::notRegularFile, "notRegularFile"},
        {FirmwareFilePolicyError::Kind::fileChanged, "fileChanged"},
    };
};

inline size_t qHash(const FirmwareFilePolicyError& error, size_t seed = 0) noexcept
{
    return qHash(error.kind(), seed);
}
