#pragma once

#include "Model/LocalFirmwareRecord.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One device's files in the library grouped by device, or the files without a device.
struct LibraryDeviceGroup
{
    static constexpr const char* unattributedID = "__unattributed";

    QString id;                         // the device identifier, or unattributedID
    QString title;                      // shown as the group's heading
    std::optional<QString> identifier;  // none for the unattributed group
    QList<LocalFirmwareRecord> records; // in the order they were given
    qint64 totalBytes = 0;              // the records' sizes added up (saturating)

    friend bool operator==(const LibraryDeviceGroup&, const LibraryDeviceGroup&) = default;
};

// The groups of `records`, one per device identifier (records without one form the
// unattributed group): groups with an identifier first, by title under the localised
// standard order (equal titles in order of first appearance), then the unattributed one.
// `titles` maps identifiers to display titles; a missing one is titled by its identifier.
// Pure; any thread.
QList<LibraryDeviceGroup> orderedLibraryGroups(const QList<LocalFirmwareRecord>& records,
                                               const QHash<QString, QString>& titles);

// The group under `key` ("" for the unattributed group, titled by the localised
// "library.group.unattributed") with the records `recordsByKey` holds for it.
LibraryDeviceGroup makeLibraryDeviceGroup(const QString& key,
                                          const QHash<QString, QList<LocalFirmwareRecord>>& recordsByKey,
                                          const QHash<QString, QString>& titles);
