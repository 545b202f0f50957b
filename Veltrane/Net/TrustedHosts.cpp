/*
 * Builds the production host table once, on first use, and hands every caller the same constant
 * object.
 */
#include "Net/TrustedHosts.h"

const TrustedHosts& TrustedHosts::defaults()
{
    // C++ initialises a local static once even when threads race here; `port` keeps its default.
    static const TrustedHosts hosts = [] {
        TrustedHosts made;
        made.firmwareDownloadHosts = {
            QStringLiteral("updates.cdn-apple.com"),
            QStringLiteral("secure-appldnld.apple.com"),
            QStringLiteral("appldnld.apple.com"),
        };
        made.metadataHostPaths = {
            {QString::fromLatin1(catalogueHost), {QStringLiteral("/v4")}},
            {QString::fromLatin1(appleDBHost), {QStringLiteral("/ios"), QStringLiteral("/device")}},
        };
        return made;
    }();
    return hosts;
}
