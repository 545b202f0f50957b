/*
 * Builds log entries and carries them to and from JSON. The writer and the reader each spell the
 * keys themselves, so a key renamed on one side must be renamed on the other, or entries no longer
 * read back.
 */
#include "Model/ActivityLogEntry.h"

#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

ActivityLogEntry ActivityLogEntry::make(ActivityLogKind kind, QString title, QString message,
                                        std::optional<QString> deviceIdentifier)
{
    // The values follow the field order of the struct; moving a field there means moving its value
    // here.
    return ActivityLogEntry{QUuid::createUuid(),         Date::now(),      kind,
                            std::move(deviceIdentifier), std::move(title), std::move(message)};
}

QJsonObject ActivityLogEntry::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("id"), Json::uuidText(id));
    object.insert(QLatin1String("timestamp"), Json::dateValue(timestamp));
    object.insert(QLatin1String("kind"), RawValues::text(kind));
    // An entry about no single device gets no key rather than a null, and optionalString() reads
    // that back as none.
    if (deviceIdentifier)
        object.insert(QLatin1String("deviceIdentifier"), *deviceIdentifier);
    object.insert(QLatin1String("title"), title);
    object.insert(QLatin1String("message"), message);
    return object;
}

ActivityLogEntry ActivityLogEntry::fromJson(const Json::JsonReader& reader)
{
    ActivityLogEntry entry;
    entry.id = reader.uuid("id");
    entry.timestamp = reader.date("timestamp");
    entry.kind = reader.rawValue<ActivityLogKind>("kind");
    entry.deviceIdentifier = reader.optionalString("deviceIdentifier");
    entry.title = reader.string("title");
    entry.message = reader.string("message");
    return entry;
}
