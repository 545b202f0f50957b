/*
 * Maps a compression choice to its localized texts, its zip level and its file suffix. The text
 * keys are built from the raw value, so zipStore asks for "compression.zip_store.title", and
 * renaming a raw value changes its keys too.
 */
#include "Downloads/CompressionAlgorithm.h"

namespace CompressionAlgorithms {

L10n::LocalizedString title(CompressionAlgorithm algorithm)
{
    return {QStringLiteral("compression.%1.title").arg(RawValues::text(algorithm)), {}};
}

L10n::LocalizedString detail(CompressionAlgorithm algorithm)
{
    return {QStringLiteral("compression.%1.description").arg(RawValues::text(algorithm)), {}};
}

std::optional<int> zipLevel(CompressionAlgorithm algorithm)
{
    // All enumerators are listed without a default, so a compiler can warn here when one is added.
    switch (algorithm) {
    case CompressionAlgorithm::zipStore: return 0;
    case CompressionAlgorithm::zipDeflate: return 6;
    case CompressionAlgorithm::none:
    case CompressionAlgorithm::xz: break;
    }
    return std::nullopt;
}

QString fileSuffix(CompressionAlgorithm algorithm)
{
    switch (algorithm) {
    case CompressionAlgorithm::zipStore:
    case CompressionAlgorithm::zipDeflate: return QStringLiteral(".zip");
    case CompressionAlgorithm::xz: return QStringLiteral(".xz");
    case CompressionAlgorithm::none: break;
    }
    return {};
}

} // namespace CompressionAlgorithms
