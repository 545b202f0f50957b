#pragma once

#include "Net/RedirectDelegate.h"
#include "Update/UpdateEndpoint.h"

// The redirect rule of the update image download: a hop is followed only as a GET to an
// address the update guard accepts (UpdateEndpoint::isAllowedUpdateURL); a refused hop ends
// the download with the redirect response itself, which then fails the status test.
class UpdateRedirectGuard : public RedirectDelegate
{
public:
    explicit UpdateRedirectGuard(UpdateEndpoint endpoint);

    // The rule of the manifest request: GET hops that stay on the update host, any path.
    static RedirectDelegate manifestRedirects(UpdateEndpoint endpoint);
};
