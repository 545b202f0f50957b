/*
 * Turns the catalogue into its JSON form and back. Reading a whole snapshot goes through the
 * overload that takes ready-made entries, which fills the version and devices, and then adds the
 * entries one by one.
 */
#include "Catalogue/CatalogSnapshot.h"

#include "Support/Json/JsonReader.h"

#include <QJsonArray>

CatalogSnapshot::CatalogSnapshot(const QList<IPSWDevice>& catalogDevices, FirmwareCatalog::Entries catalogEntries)
    : entries(std::move(catalogEntries))
{
    devices.reserve(catalogDevices.size());
    // Each device is rebuilt with no build list, so snapshots compare equal whatever build lists
    // the given devices carried.
    for (const IPSWDevice& device : catalogDevices)
        devices.append(IPSWDevice{device.name, device.identifier, std::nullopt});
}

QJsonObject CatalogSnapshot::toJson() const
{
    QJsonArray deviceArray;
    for (const IPSWDevice& device : devices)
        deviceArray.append(device.toJson());
    QJsonObject entryObject;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        entryObject.insert(it.key(), it.value().toJson());
    return QJsonObject{
        {QStringLiteral("formatVersion"), formatVersion},
        {QStringLiteral("devices"), deviceArray},
        {QStringLiteral("entries"), entryObject},
    };
}

CatalogSnapshot CatalogSnapshot::fromJson(const Json::JsonReader& reader, FirmwareCatalog::Entries entries)
{
    CatalogSnapshot snapshot;
    // The version is kept as read and toJson() writes that value: a snapshot read as 2 is written
    // as 2, not as currentFormatVersion.
    snapshot.formatVersion = reader.int64("formatVersion");
    snapshot.devices =
        reader.array("devices", [](const Json::JsonReader& element) { return IPSWDevice::fromJson(element); });
    snapshot.entries = std::move(entries);
    return snapshot;
}

CatalogSnapshot CatalogSnapshot::fromJson(const Json::JsonReader& reader)
{
    // Starts with no entries; a failure in the version or devices ends the read before any entry
    // is decoded.
    CatalogSnapshot snapshot = fromJson(reader, {});
    const Json::JsonReader entryReader = reader.at("entries");
    for (const QString& key : entryReader.keys())
        snapshot.entries.insert(key, FirmwareCatalog::Entry::fromJson(entryReader.at(key)));
    return snapshot;
}
