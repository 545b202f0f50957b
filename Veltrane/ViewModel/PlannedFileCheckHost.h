#pragma once

#include "Downloads/FirmwareFolderEnvironment.h"
#include "Library/LocalFirmwareCheck.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QUrl>

// What the live presence check needs of its owner (the application model): where the
// managed folders are, and the library upkeep's one local firmware check, so a file proven
// before is not hashed again. Main thread.
class PlannedFileCheckHost
{
public:
    virtual ~PlannedFileCheckHost() = default;

    virtual const FirmwareFolderEnvironment& firmwareFolders() const = 0;
    // Whether `file` is a complete copy of `firmware` (LocalFirmwareChecker::checkLocalFirmware).
    virtual QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                               Async::CancellationToken token) = 0;
};
