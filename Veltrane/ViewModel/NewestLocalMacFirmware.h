#pragma once

#include "Model/FirmwareCatalog.h"
#include "Model/LocalFirmwareRecord.h"

#include <QList>
#include <QString>

#include <optional>

// The library's Mac firmware file to offer for a model the companion application asks
// about. Mac files are those named "UniversalMac_…" or matched to a Mac identifier. With
// catalogue builds of the model whose build ids the library holds: the newest of them by
// version (numeric order, 14.10 above 14.9) that is signed, else the newest; the first file
// of that build. Without: the first Mac file matched to exactly that identifier. Pure.
namespace NewestLocalMacFirmware {

std::optional<LocalFirmwareRecord> find(const QString& identifier, const QList<LocalFirmwareRecord>& records,
                                        const FirmwareCatalog& catalog);

} // namespace NewestLocalMacFirmware
