#pragma once

#include "Model/DownloadProgressDetails.h"
#include "Model/DownloadState.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace Json {
class JsonReader;
}

// The download of one build for one device. The view model keys tasks by `id` (the
// device's identifier), so there is at most one task per device.
struct DeviceDownloadTask
{
    QString id;
    IPSWDevice device;
    IPSWFirmware firmware;                                        // the placeholder build until one is chosen
    DownloadState state;                                          // a new task starts idle
    std::optional<DownloadProgressDetails> progressDetails;       // latest sample of a running transfer
    std::optional<DownloadProgressDetails> pausedProgressDetails; // the sample kept while paused
    qint64 attemptCount = 0;
    std::optional<QString> lastErrorDescription;

    // JSON form: "id", "device", "firmware", "state", "attemptCount" always; the other
    // three only when present. Reading requires the five, in the order id, device,
    // firmware, state, progressDetails, pausedProgressDetails, attemptCount,
    // lastErrorDescription.
    QJsonObject toJson() const;
    static DeviceDownloadTask fromJson(const Json::JsonReader& reader);

    // Equal when every field is equal, the device by identifier alone.
    friend bool operator==(const DeviceDownloadTask&, const DeviceDownloadTask&) = default;
};
