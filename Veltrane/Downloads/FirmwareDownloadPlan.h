#pragma once

#include "Downloads/FirmwareFolderEnvironment.h"
#include "Downloads/FirmwareIntegrityExpectation.h"
#include "Net/TrustedHosts.h"

#include <QUrl>

struct IPSWFirmware;

// What one download fetches and where it goes: a trusted HTTPS URL, the integrity the file
// must meet and the managed folder (standardized, links resolved, a directory when the plan
// was made) with the checked file name.
class FirmwareDownloadPlan
{
public:
    // Plans the download of one catalogue build, in this order (the first failure throws):
    // the URL text must parse (IPSWError::invalidURL) and be trusted (untrustedURL with its
    // text); the integrity data must be usable (FirmwareIntegrityExpectation); the file name
    // (the build's own `filename`, else the URL's last segment) must be safe
    // (unsafeFilename); the managed folder of the device's category must be had (its error
    // propagates) and be a directory (downloadDirectoryUnavailable).
    explicit FirmwareDownloadPlan(const IPSWFirmware& firmware, const FirmwareFolderEnvironment& environment,
                                  const TrustedHosts& hosts = TrustedHosts::defaults());

    const QUrl& sourceURL() const { return m_sourceURL; }
    const QUrl& destinationDirectory() const { return m_destinationDirectory; }
    const QUrl& destinationURL() const { return m_destinationURL; }
    const FirmwareIntegrityExpectation& expectation() const { return m_expectation; }

private:
    QUrl m_sourceURL;
    QUrl m_destinationDirectory;
    QUrl m_destinationURL;
    FirmwareIntegrityExpectation m_expectation;
};
