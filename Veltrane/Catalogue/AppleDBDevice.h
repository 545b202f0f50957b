#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Json {
class JsonReader;
}

// One entry of AppleDB's device list ("/device/main.json"). Only decoded, never written.
struct AppleDBDevice
{
    std::optional<QString> name;
    std::optional<QString> type;           // read, not used
    std::optional<QStringList> identifier; // product types; a single text instead of a list fails

    // Members missing or null read as absent; a member of another JSON type fails with
    // Json::DecodingError; unknown members are ignored.
    static AppleDBDevice fromJson(const Json::JsonReader& reader);
    // The whole device list: a JSON array of entries.
    static QList<AppleDBDevice> listFromJson(const Json::JsonReader& reader);

    friend bool operator==(const AppleDBDevice&, const AppleDBDevice&) = default;
};
