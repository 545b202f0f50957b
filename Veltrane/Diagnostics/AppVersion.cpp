/*
 * Reads the version and build texts from a bundle, by default the main one, and puts "0" in place
 * of an empty text.
 */
#include "Diagnostics/AppVersion.h"

#include "Platform/BundleInfo.h"

namespace AppVersion {

QString currentVersion()
{
    return version(BundleInfo::main());
}

QString currentBuild()
{
    return build(BundleInfo::main());
}

QString version(const BundleInfo& bundle)
{
    return bundle.version().isEmpty() ? QStringLiteral("0") : bundle.version();
}

QString build(const BundleInfo& bundle)
{
    return bundle.build().isEmpty() ? QStringLiteral("0") : bundle.build();
}

} // namespace AppVersion
