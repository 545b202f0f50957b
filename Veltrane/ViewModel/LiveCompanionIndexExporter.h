#pragma once

#include "ViewModel/CompanionIndexExporting.h"

// Builds the index on the calling (main) thread and hands it to the index's own serial
// queue, which leaves an unchanged file alone (CompanionLibraryIndex).
class LiveCompanionIndexExporter final : public CompanionIndexExporting
{
public:
    void scheduleWrite(const QList<LocalFirmwareRecord>& records, const FirmwareCatalog& catalog,
                       const QString& appVersion, const QDateTime& generatedAt, const QString& path) override;
};
