#pragma once

#include "Support/Json/Date.h"

#include <QJsonObject>

namespace Json {
class JsonReader;
}

// Outcome of the last unattended run; kept by the settings under "lastAutoLaunchReport".
struct AutoLaunchReport
{
    Date startedAt;
    Date finishedAt;
    qint64 checkedCount = 0;
    qint64 downloadedCount = 0;
    qint64 skippedCount = 0;
    qint64 failedCount = 0;

    // JSON form: all six members always written and required; dates as seconds since
    // 2001-01-01Z.
    QJsonObject toJson() const;
    static AutoLaunchReport fromJson(const Json::JsonReader& reader);

    friend bool operator==(const AutoLaunchReport&, const AutoLaunchReport&) = default;
};
