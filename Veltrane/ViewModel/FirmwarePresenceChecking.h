#pragma once

#include "Library/LocalFirmwareCheck.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>

// Whether a catalogue build is already in the library at the place a download of it
// would put it. Main thread; the hashing (when asked for) runs off it and stops at the
// next chunk once `token` is cancelled.
class FirmwarePresenceChecking
{
public:
    virtual ~FirmwarePresenceChecking() = default;

    // inconclusive when no download can be planned for the build (untrusted address,
    // unusable digests, unsafe name, no folder); otherwise the local check of the
    // planned file. Never throws.
    virtual QCoro::Task<LocalFirmwareCheck> checkPlannedFile(IPSWFirmware firmware, bool verifyDigest,
                                                             Async::CancellationToken token) = 0;
};
