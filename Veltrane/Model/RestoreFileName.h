#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The version and build read out of a restore file's name, which follows the vendor's
// pattern of product type, version, build and a final word joined by "_"
// ("iPhone15,2_17.1_21B80_Restore.ipsw"). Stricter than FirmwareFileNames::firmwareVersion:
// the product type is never taken and a version needs a ".", so "iPhone_17_21A329" has
// none. Only the literal lower-case ".ipsw" is removed, wherever it stands. Pure; any thread.
namespace RestoreFileName {

// The first part after the product type made only of number characters and "." with at
// least one "."; none without "_" or without such a part.
std::optional<QString> version(QStringView fileName);

// The part right after the version when it has no "." and holds at least one number
// character and one letter ("21B80"); none otherwise.
std::optional<QString> buildID(QStringView fileName);

} // namespace RestoreFileName
