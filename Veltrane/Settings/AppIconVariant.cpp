/*
 * Derives the image name from the stored raw value, so changing "forest" would also require
 * renaming "AppIconVariant-forest.svg".
 */
#include "Settings/AppIconVariant.h"

namespace AppIconVariants {

std::optional<QString> assetName(AppIconVariant variant)
{
    if (variant == AppIconVariant::defaultIcon)
        return std::nullopt;
    return QStringLiteral("AppIconVariant-") + RawValues::text(variant);
}

} // namespace AppIconVariants
