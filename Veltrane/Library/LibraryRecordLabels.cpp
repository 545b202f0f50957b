/*
 * Picks the text for a record from its device name, device identifier and file name, falling back
 * when one is absent.
 */
#include "Library/LibraryRecordLabels.h"

namespace LibraryRecordLabels {

QString displayName(const LocalFirmwareRecord& record)
{
    if (record.deviceName)
        return *record.deviceName;
    if (record.deviceIdentifier)
        return *record.deviceIdentifier;
    return record.fileName;
}

QString combinedLabel(const LocalFirmwareRecord& record)
{
    // Tested before the name, so a name without an identifier isn't used here.
    if (!record.deviceIdentifier)
        return record.fileName;
    if (!record.deviceName)
        return *record.deviceIdentifier;
    return *record.deviceName + QStringLiteral(" \u2022 ") + *record.deviceIdentifier;
}

} // namespace LibraryRecordLabels
