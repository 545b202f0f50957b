#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/LocalizedString.h"

#include <QString>

#include <optional>

// How a finished firmware file is compressed into a copy beside it. The settings store it
// by its raw value ("none", "zip_store", "zip_deflate", "xz"); RawValues::parse gives
// nothing for any other text.
enum class CompressionAlgorithm { none, zipStore, zipDeflate, xz };

template<>
struct RawValueTable<CompressionAlgorithm>
{
    static constexpr const char* name = "CompressionAlgorithm";
    static constexpr RawValueRow<CompressionAlgorithm> rows[] = {
        {CompressionAlgorithm::none, "none"},
        {CompressionAlgorithm::zipStore, "zip_store"},
        {CompressionAlgorithm::zipDeflate, "zip_deflate"},
        {CompressionAlgorithm::xz, "xz"},
    };
};

namespace CompressionAlgorithms {

// "compression.<raw value>.title" and ".description": the name and the explanation the
// settings show.
L10n::LocalizedString title(CompressionAlgorithm algorithm);
L10n::LocalizedString detail(CompressionAlgorithm algorithm);

// The zip compression level of a zip method (0 stores, 6 deflates); nothing for the others.
std::optional<int> zipLevel(CompressionAlgorithm algorithm);
// ".zip" or ".xz", appended to the input's name; empty for none.
QString fileSuffix(CompressionAlgorithm algorithm);

} // namespace CompressionAlgorithms
