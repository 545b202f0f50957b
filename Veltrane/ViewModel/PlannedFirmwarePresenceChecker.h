#pragma once

#include "ViewModel/FirmwarePresenceChecking.h"
#include "ViewModel/PlannedFileCheckHost.h"

// The live presence check: plans the build's download (FirmwareDownloadPlan) over the
// host's managed folders and asks the host's one local firmware check about the planned
// file, so a file proven before is not hashed again. The host must outlive the checker.
class PlannedFirmwarePresenceChecker final : public FirmwarePresenceChecking
{
public:
    explicit PlannedFirmwarePresenceChecker(PlannedFileCheckHost& host);

    QCoro::Task<LocalFirmwareCheck> checkPlannedFile(IPSWFirmware firmware, bool verifyDigest,
                                                     Async::CancellationToken token) override;

private:
    PlannedFileCheckHost& m_host;
};
