#pragma once

#include "Support/Json/Date.h"
#include "Support/Json/RawValue.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <concepts>
#include <optional>
#include <utility>

namespace Json {

// Compact JSON: no spaces, object members sorted by key, integers exact, doubles in the
// shortest text that reads back as the same double. A number that is not finite, or an
// undefined value, throws EncodingError (JSON cannot carry it) and nothing is written.
QByteArray writeCompact(const QJsonValue& value);

// A top-level object whose members come out in the given order, in the same style as
// writeCompact (nested objects sorted). A key given twice throws EncodingError.
QByteArray writeOrdered(const QList<std::pair<QString, QJsonValue>>& members);

// A date as its seconds since 2001-01-01 UTC.
QJsonValue dateValue(Date date);
// Bytes as padded standard Base64 text.
QJsonValue bytesValue(const QByteArray& bytes);
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": upper case, no braces.
QString uuidText(const QUuid& uuid);

// The JSON form of a value: Qt's own conversions, plus our forms for dates, bytes and
// UUIDs, the raw value of a raw-value enumeration, and any type with a
// `QJsonValue toJson() const` member.
inline QJsonValue jsonValue(const QJsonValue& value)
{
    return value;
}
inline QJsonValue jsonValue(Date date)
{
    return dateValue(date);
}
inline QJsonValue jsonValue(const QByteArray& bytes)
{
    return bytesValue(bytes);
}
inline QJsonValue jsonValue(const QUuid& uuid)
{
    return uuidText(uuid);
}
template<RawRepresentable E>
QJsonValue jsonValue(E value)
{
    return RawValues::text(value);
}
template<class T>
    requires requires(const T& value) {
        { value.toJson() } -> std::convertible_to<QJsonValue>;
    }
QJsonValue jsonValue(const T& value)
{
    return value.toJson();
}

// Inserts `key` only when `value` holds something.
template<class T>
void insertOptional(QJsonObject& object, const QString& key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, jsonValue(*value));
}

} // namespace Json
