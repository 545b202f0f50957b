#pragma once

#include "Model/ActivityLogKind.h"
#include "Support/Json/Date.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace Json {
class JsonReader;
}

// One line of the activity log: what happened, to which device, how it went. Title and
// message are already localised when the entry is made.
struct ActivityLogEntry
{
    QUuid id;       // identity, new for every entry
    Date timestamp; // when the entry was made
    ActivityLogKind kind = ActivityLogKind::info;
    std::optional<QString> deviceIdentifier; // none for entries about no single device
    QString title;
    QString message;

    // A new entry with a fresh id, stamped now.
    static ActivityLogEntry make(ActivityLogKind kind, QString title, QString message,
                                 std::optional<QString> deviceIdentifier = std::nullopt);

    // JSON form: "id" (upper-case UUID text), "timestamp" (seconds since 2001-01-01Z),
    // "kind" (raw value), "deviceIdentifier" (only when present), "title", "message".
    QJsonObject toJson() const;
    // Reads the JSON form; throws Json::DecodingError at the first offending key, in the
    // order id, timestamp, kind, deviceIdentifier, title, message.
    static ActivityLogEntry fromJson(const Json::JsonReader& reader);

    friend bool operator==(const ActivityLogEntry&, const ActivityLogEntry&) = default;
};
