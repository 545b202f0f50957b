#pragma once

#include "Model/LocalFirmwareRecord.h"

#include <QList>
#include <QString>

// What one removal of library files did: the records whose file is gone now (in input
// order, files that were already missing included), the bytes freed by the files actually
// removed, and one user-readable error text per record whose removal failed.
struct FirmwareRemovalOutcome
{
    QList<LocalFirmwareRecord> removed;
    qint64 reclaimedBytes = 0;
    QStringList failures;
};
