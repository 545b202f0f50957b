/*
 * Converts one release entry to and from JSON, carrying the date as plain text without parsing it;
 * an absent count or type leaves its key out instead of writing a null.
 */
#include "Model/IPSWRelease.h"

#include "Support/Json/JsonReader.h"

QJsonObject IPSWRelease::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("name"), name);
    object.insert(QLatin1String("date"), date);
    if (count)
        object.insert(QLatin1String("count"), *count);
    if (type)
        object.insert(QLatin1String("type"), *type);
    return object;
}

IPSWRelease IPSWRelease::fromJson(const Json::JsonReader& reader)
{
    IPSWRelease release;
    release.name = reader.string("name");
    release.date = reader.string("date");
    release.count = reader.optionalInt64("count");
    release.type = reader.optionalString("type");
    return release;
}
