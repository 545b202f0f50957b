#pragma once

#include "Model/IPSWFirmware.h"
#include "Model/LocalFirmwareRecord.h"

#include <QList>
#include <QString>

#include <optional>

// Which library files a newer build of a device makes superfluous. Pure functions over the
// library list; any thread.
class SupersededFirmware
{
public:
    // The trimmed version when its major version is 1 to 99; nothing otherwise.
    static std::optional<QString> sanitizedSupersededVersion(const QString& version);

    // The version below which a device's older builds count as superseded by `firmware`:
    // its sanitised catalogue version; with the path of its file, the file name's version
    // too: nothing when the name carries none or the two disagree on the major version,
    // else the smaller of the two (numeric order), so a build the catalogue calls 17.1.1
    // in a file named for 17.1 supersedes only what is older than 17.1.
    static std::optional<QString> supersededVersionKey(const IPSWFirmware& firmware,
                                                       const std::optional<QString>& path = std::nullopt);

    // The records to remove: those of exactly `deviceIdentifier` (case counts), not at
    // `excludingPath` (compared in clean form), whose file name carries a version strictly
    // older than the reference version; newest first, after the retentionCount - 1
    // newest of them (which stay beside the new build). None without a reference version.
    static QList<LocalFirmwareRecord> supersededFirmwareCandidates(const QList<LocalFirmwareRecord>& library,
                                                                   const QString& deviceIdentifier,
                                                                   const IPSWFirmware& firmware,
                                                                   const std::optional<QString>& excludingPath,
                                                                   qint64 retentionCount);
};
