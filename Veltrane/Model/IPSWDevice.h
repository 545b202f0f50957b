#pragma once

#include "Model/IPSWFirmware.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Json {
class JsonReader;
}

// One Apple device model as the catalogue lists it. Identity, equality and hashing use
// `identifier` alone (exact text), so sets and keys hold one entry per identifier.
struct IPSWDevice
{
    QString name;
    QString identifier;
    // The device's builds; present only when the source listed them.
    std::optional<QList<IPSWFirmware>> firmwares;

    const QString& id() const { return identifier; }

    // JSON form: "name", "identifier" and, only when a list is present, "firmwares"
    // (an empty list as []). "firmwares" absent or null reads as no list.
    QJsonObject toJson() const;
    static IPSWDevice fromJson(const Json::JsonReader& reader);

    friend bool operator==(const IPSWDevice& a, const IPSWDevice& b) { return a.identifier == b.identifier; }
};

inline size_t qHash(const IPSWDevice& device, size_t seed = 0) noexcept
{
    return qHash(device.identifier, seed);
}

template<>
struct std::hash<IPSWDevice>
{
    size_t operator()(const IPSWDevice& device) const noexcept { return qHash(device.identifier); }
};
