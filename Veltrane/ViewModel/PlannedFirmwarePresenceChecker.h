#pragma once

#include "ViewModel/FirmwarePresenceChecking.h"

class IPSWViewModel;

// The live presence check: plans the build's download (FirmwareDownloadPlan) over the
// model's managed folders and asks the model's one local firmware check about the planned
// file, so a file proven before is not hashed again. The model must outlive the checker.
class PlannedFirmwarePresenceChecker final : public FirmwarePresenceChecking
{
public:
    explicit PlannedFirmwarePresenceChecker(IPSWViewModel& model);

    QCoro::Task<LocalFirmwareCheck> checkPlannedFile(IPSWFirmware firmware, bool verifyDigest,
                                                     Async::CancellationToken token) override;

private:
    IPSWViewModel& m_model;
};
