#pragma once

#include "Model/LocalFirmwareRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// For each device identifier, the versions its library files carry in their names
// (RestoreFileName), in library order with repeats kept. A file counts for the device it
// was matched to and for every other product identifier its name lists (one file serves
// several models), once each. A record without a device, or
// whose name gives no version, adds nothing; nor does a pre-release file, whose build
// reads as an Apple build number with a suffix (21C5029g). A build that is missing or not
// an Apple build number does not exclude the file. Pure; any thread.
namespace LocalVersionIndex {

QHash<QString, QStringList> build(const QList<LocalFirmwareRecord>& records);

} // namespace LocalVersionIndex
