#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace Json {
class JsonReader;
}

// One entry of the catalogue's releases listing.
struct IPSWRelease
{
    QString name; // as the service gives it
    QString date; // as the service gives it
    std::optional<qint64> count;
    std::optional<QString> type;

    // "name" and "date" required; "count" and "type" optional, written only when present.
    QJsonObject toJson() const;
    static IPSWRelease fromJson(const Json::JsonReader& reader);
};
