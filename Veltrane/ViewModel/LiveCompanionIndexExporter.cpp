/*
 * Turns the library records and the catalogue into an index stamped with the caller's time; build
 * runs as an argument, so it is complete before scheduleWrite is entered.
 */
#include "ViewModel/LiveCompanionIndexExporter.h"

#include "Devices/CompanionLibraryIndex.h"

void LiveCompanionIndexExporter::scheduleWrite(const QList<LocalFirmwareRecord>& records,
                                               const FirmwareCatalog& catalog, const QString& appVersion,
                                               const QDateTime& generatedAt, const QString& path)
{
    CompanionLibraryIndex::scheduleWrite(
        CompanionLibraryIndex::build(records, catalog, appVersion, Date::fromDateTime(generatedAt)), path);
}
