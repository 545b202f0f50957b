#pragma once

#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"

#include <QJsonObject>
#include <QList>

namespace Json {
class JsonReader;
}

// The last good catalogue as kept on disk (see CatalogSnapshotCache): the device list
// without build lists, and the firmware catalogue's entries with their fetch dates and
// sources.
struct CatalogSnapshot
{
    static constexpr qint64 currentFormatVersion = 1;

    qint64 formatVersion = currentFormatVersion;
    QList<IPSWDevice> devices;        // in their order, each without a build list
    FirmwareCatalog::Entries entries; // product identifier -> entry

    CatalogSnapshot() = default;
    // Format 1; each device's name and identifier only; the entries unchanged.
    CatalogSnapshot(const QList<IPSWDevice>& devices, FirmwareCatalog::Entries entries);

    // {"formatVersion": 1, "devices": [{"identifier", "name"}...], "entries": {id: entry}}.
    // Reading requires all three members and ignores others; it does not judge the version.
    QJsonObject toJson() const;
    static CatalogSnapshot fromJson(const Json::JsonReader& reader);
    // The same, with the entries already read on their own (a snapshot read in pieces):
    // `reader` gives the other members.
    static CatalogSnapshot fromJson(const Json::JsonReader& reader, FirmwareCatalog::Entries entries);

    friend bool operator==(const CatalogSnapshot& a, const CatalogSnapshot& b)
    {
        if (a.formatVersion != b.formatVersion || a.entries != b.entries || a.devices.size() != b.devices.size())
            return false;
        for (qsizetype i = 0; i < a.devices.size(); ++i) {
            if (a.devices[i].name != b.devices[i].name || a.devices[i].identifier != b.devices[i].identifier
                || a.devices[i].firmwares != b.devices[i].firmwares)
                return false;
        }
        return true;
    }
};
