#pragma once

#include "Net/RedirectDelegate.h"
#include "Net/TrustedHosts.h"

// The redirect rule of the catalogue clients' requests: a redirect is followed only as a
// GET to a trusted catalogue URL (TrustedURL::isTrustedMetadataURL). Clients use manual
// redirects and ask this object at each hop; a refused hop ends the request with the
// redirect response itself. Answers at once; safe on any thread.
class MetadataRedirectDelegate : public RedirectDelegate
{
public:
    explicit MetadataRedirectDelegate(TrustedHosts hosts = TrustedHosts::defaults());
};
