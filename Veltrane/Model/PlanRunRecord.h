#pragma once

#include "Model/PlanTrigger.h"
#include "Support/Json/Date.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace Json {
class JsonReader;
}

// The outcome of a download plan's last run. The plan engine builds one with the current
// time, the trigger, the plan's release version and the number of downloads it queued.
struct PlanRunRecord
{
    Date at; // when the run took place
    PlanTrigger trigger = PlanTrigger::manual;
    std::optional<QString> releaseVersion; // the plan's release version at the run; none when it had none
    qint64 queued = 0;                     // downloads queued (0 when nothing was missing)

    // JSON form: "at" (seconds since 2001-01-01Z), "trigger" (raw value), "releaseVersion"
    // (only when present), "queued" (integer). Reading requires "at", "trigger" (one of the
    // three raw values) and "queued"; "releaseVersion" reads as absent when missing or null.
    // Throws Json::DecodingError at the first offending key, in that order.
    QJsonObject toJson() const;
    static PlanRunRecord fromJson(const Json::JsonReader& reader);

    friend bool operator==(const PlanRunRecord&, const PlanRunRecord&) = default;
};
