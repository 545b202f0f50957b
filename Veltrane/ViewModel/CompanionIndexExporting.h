#pragma once

#include "Model/FirmwareCatalog.h"
#include "Model/LocalFirmwareRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Builds the companion application's library index (Mac firmware only) from the library,
// the catalogue, the application's version and the generation time, and schedules its
// write to `path` on the index's own queue, leaving an unchanged file alone. Returns at
// once. Main thread.
class CompanionIndexExporting
{
public:
    virtual ~CompanionIndexExporting() = default;

    virtual void scheduleWrite(const QList<LocalFirmwareRecord>& records, const FirmwareCatalog& catalog,
                               const QString& appVersion, const QDateTime& generatedAt, const QString& path) = 0;
};
