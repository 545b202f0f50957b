/*
 * Stores a download task as JSON by nesting the JSON forms of its device, firmware, state and
 * progress samples, and rebuilds it the same way. Nothing is caught here, so a nested part that
 * throws while being read rejects the whole task.
 */
#include "Model/DeviceDownloadTask.h"

#include "Support/Json/JsonReader.h"

QJsonObject DeviceDownloadTask::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("id"), id);
    object.insert(QLatin1String("device"), device.toJson());
    object.insert(QLatin1String("firmware"), firmware.toJson());
    object.insert(QLatin1String("state"), state.toJson());
    // Leaving the key out keeps "no sample" distinct from a sample whose numbers are zero.
    if (progressDetails)
        object.insert(QLatin1String("progressDetails"), progressDetails->toJson());
    if (pausedProgressDetails)
        object.insert(QLatin1String("pausedProgressDetails"), pausedProgressDetails->toJson());
    object.insert(QLatin1String("attemptCount"), attemptCount);
    if (lastErrorDescription)
        object.insert(QLatin1String("lastErrorDescription"), *lastErrorDescription);
    return object;
}

DeviceDownloadTask DeviceDownloadTask::fromJson(const Json::JsonReader& reader)
{
    DeviceDownloadTask task;
    // The id is taken as stored and is not compared with the identifier of the device read next.
    task.id = reader.string("id");
    task.device = IPSWDevice::fromJson(reader.at("device"));
    task.firmware = IPSWFirmware::fromJson(reader.at("firmware"));
    task.state = DownloadState::fromJson(reader.at("state"));
    if (const std::optional<Json::JsonReader> details = reader.optional("progressDetails"))
        task.progressDetails = DownloadProgressDetails::fromJson(*details);
    if (const std::optional<Json::JsonReader> details = reader.optional("pausedProgressDetails"))
        task.pausedProgressDetails = DownloadProgressDetails::fromJson(*details);
    task.attemptCount = reader.int64("attemptCount");
    task.lastErrorDescription = reader.optionalString("lastErrorDescription");
    return task;
}
