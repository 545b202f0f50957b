/*
 * Turns the bytes of the snapshot file into a WidgetSnapshot and a WidgetSnapshot back into JSON;
 * decoding fills a local value and hands it out only after the last field was read, so a caller
 * gets a complete snapshot or none.
 */
#include "Statuslet/WidgetSnapshot.h"

#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonReader.h"

#include <QJsonArray>

namespace Statuslet {

std::optional<WidgetSnapshot> WidgetSnapshot::decode(const QByteArray& bytes)
{
    try {
        const Json::JsonReader reader = Json::JsonReader::parse(bytes);
        WidgetSnapshot snapshot;
        snapshot.deviceCount = reader.int64("deviceCount");
        snapshot.libraryCount = reader.int64("libraryCount");
        snapshot.activeCount = reader.int64("activeCount");
        snapshot.failedCount = reader.int64("failedCount");
        snapshot.updatesAvailable = reader.int64("updatesAvailable");
        snapshot.activeTitles =
            reader.array("activeTitles", [](const Json::JsonReader& element) { return element.string(); });
        // A date that does not parse comes back as an empty optional, not as an exception, so it
        // needs its own exit here.
        const std::optional<Date> updatedAt = Date::fromISO8601(reader.string("updatedAt"), Date::Fraction::refused);
        if (!updatedAt)
            return std::nullopt;
        snapshot.updatedAt = *updatedAt;
        return snapshot;
    } catch (const Json::DecodingError&) {
        // Only DecodingError means "no snapshot"; an exception of another type passes through to
        // the caller.
        return std::nullopt;
    }
}

QJsonObject WidgetSnapshot::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("deviceCount"), deviceCount);
    object.insert(QLatin1String("libraryCount"), libraryCount);
    object.insert(QLatin1String("activeCount"), activeCount);
    object.insert(QLatin1String("failedCount"), failedCount);
    object.insert(QLatin1String("updatesAvailable"), updatesAvailable);
    // An empty list becomes an empty array, so the key is present even without titles.
    object.insert(QLatin1String("activeTitles"), QJsonArray::fromStringList(activeTitles));
    // A decoded date always has its text (what fromISO8601 reads, iso8601Text writes).
    object.insert(QLatin1String("updatedAt"), updatedAt.iso8601Text().value_or(QString()));
    return object;
}

} // namespace Statuslet
