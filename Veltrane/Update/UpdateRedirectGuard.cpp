/*
 * Supplies two address tests to RedirectDelegate, each lambda holding its own copy of the
 * endpoint.
 */
#include "Update/UpdateRedirectGuard.h"

UpdateRedirectGuard::UpdateRedirectGuard(UpdateEndpoint endpoint)
    : RedirectDelegate([endpoint](const QUrl& url) { return endpoint.isAllowedUpdateURL(url).has_value(); })
{
}

RedirectDelegate UpdateRedirectGuard::manifestRedirects(UpdateEndpoint endpoint)
{
    return RedirectDelegate([endpoint](const QUrl& url) { return endpoint.isOnUpdateHost(url); });
}
