/*
 * Moves the hosts into the check that the base class keeps for redirect targets.
 */
#include "Net/MetadataRedirectDelegate.h"

#include "Net/TrustedURL.h"

MetadataRedirectDelegate::MetadataRedirectDelegate(TrustedHosts hosts)
    : RedirectDelegate(
          [hosts = std::move(hosts)](const QUrl& url) { return TrustedURL::isTrustedMetadataURL(url, hosts); })
{
}
