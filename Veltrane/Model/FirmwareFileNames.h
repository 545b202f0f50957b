#pragma once

#include "Model/IPSWDevice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reading versions and product identifiers out of firmware file names. Pure; any thread.
namespace FirmwareFileNames {

// The first "_"-separated part (empty parts dropped) made only of non-empty "."-separated
// segments of number characters: "iPhone15,2_17.1_21B80_Restore.ipsw" gives "17.1".
std::optional<QString> firmwareVersion(const QString& fileName);

// The first device, in list order, whose lower-cased identifier starts the lower-cased
// name followed by "_" or ",", or appears after a "," followed by "_" or ",".
std::optional<IPSWDevice> matchingDevice(const QString& fileName, const QList<IPSWDevice>& devices);

// Every product identifier (letters, numbers, ",", numbers) in the first "_"-separated part
// of the name, in order of appearance, repeats kept:
// "iPad13,16,iPad13,17_18.0_22A3354_Restore.ipsw" gives iPad13,16 and iPad13,17.
QStringList deviceIdentifiers(const QString& fileName);

} // namespace FirmwareFileNames
