#pragma once

#include "Downloads/TrustedHosts.h"

#include <QByteArray>
#include <QNetworkRequest>

#include <optional>

// The redirect rule of the catalogue clients' requests: a redirect is followed only as a
// GET to a trusted catalogue URL (FirmwareFilePolicy::isTrustedMetadataURL). Clients use
// manual redirects and ask this object at each hop; a refused hop ends the request with
// the redirect response itself. Answers at once; safe on any thread.
class MetadataRedirectDelegate
{
public:
    explicit MetadataRedirectDelegate(TrustedHosts hosts = TrustedHosts::defaults()) : m_hosts(std::move(hosts)) {}

    // The new request unchanged when it may be followed, nothing otherwise.
    std::optional<QNetworkRequest> willPerformRedirection(const QNetworkRequest& newRequest, const QByteArray& method) const;

private:
    TrustedHosts m_hosts;
};
