#pragma once

#include "Model/LocalFirmwareRecord.h"

#include <QString>

// The texts a library file is shown and found by.
namespace LibraryRecordLabels {

// The record's device name, else its device identifier, else its file name.
QString displayName(const LocalFirmwareRecord& record);

// "name • identifier" when the record has both; the identifier alone without a name; the
// file name without an identifier (even when it has a name).
QString combinedLabel(const LocalFirmwareRecord& record);

} // namespace LibraryRecordLabels
