/*
 * Converts the report to and from a flat JSON object of two dates and four counts. Both directions
 * spell the keys separately, so they must change together.
 */
#include "Model/AutoLaunchReport.h"

#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

QJsonObject AutoLaunchReport::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("startedAt"), Json::dateValue(startedAt));
    object.insert(QLatin1String("finishedAt"), Json::dateValue(finishedAt));
    object.insert(QLatin1String("checkedCount"), checkedCount);
    object.insert(QLatin1String("downloadedCount"), downloadedCount);
    object.insert(QLatin1String("skippedCount"), skippedCount);
    object.insert(QLatin1String("failedCount"), failedCount);
    return object;
}

AutoLaunchReport AutoLaunchReport::fromJson(const Json::JsonReader& reader)
{
    // The fields are filled one by one; when a read throws, the partly filled report is dropped
    // and the caller gets nothing.
    AutoLaunchReport report;
    report.startedAt = reader.date("startedAt");
    report.finishedAt = reader.date("finishedAt");
    report.checkedCount = reader.int64("checkedCount");
    report.downloadedCount = reader.int64("downloadedCount");
    report.skippedCount = reader.int64("skippedCount");
    report.failedCount = reader.int64("failedCount");
    return report;
}
