/*
 * Converts a run record to and from JSON; both directions must spell each key alike, or a written
 * record no longer reads back.
 */
#include "Model/PlanRunRecord.h"

#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

QJsonObject PlanRunRecord::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("at"), Json::dateValue(at));
    object.insert(QLatin1String("trigger"), RawValues::text(trigger));
    Json::insertOptional(object, QStringLiteral("releaseVersion"), releaseVersion);
    object.insert(QLatin1String("queued"), queued);
    return object;
}

PlanRunRecord PlanRunRecord::fromJson(const Json::JsonReader& reader)
{
    PlanRunRecord record;
    // Reordering these reads changes which error a record with several bad keys reports.
    record.at = reader.date("at");
    record.trigger = reader.rawValue<PlanTrigger>("trigger");
    record.releaseVersion = reader.optionalString("releaseVersion");
    record.queued = reader.int64("queued");
    return record;
}
