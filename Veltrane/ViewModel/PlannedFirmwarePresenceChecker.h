#pragma once

#include "Downloads/FirmwareFolderEnvironment.h"
#include "ViewModel/FirmwarePresenceChecking.h"

class LocalFirmwareChecker;

// The live presence check: plans the build's download (FirmwareDownloadPlan) and asks the
// model's one local firmware checker about the planned file, so a file it has proven
// before is not hashed again. `checker` must outlive every check.
class PlannedFirmwarePresenceChecker final : public FirmwarePresenceChecking
{
public:
    PlannedFirmwarePresenceChecker(LocalFirmwareChecker& checker, FirmwareFolderEnvironment folders);

    QCoro::Task<LocalFirmwareCheck> checkPlannedFile(IPSWFirmware firmware, bool verifyDigest,
                                                     Async::CancellationToken token) override;

private:
    LocalFirmwareChecker& m_checker;
    FirmwareFolderEnvironment m_folders;
};
