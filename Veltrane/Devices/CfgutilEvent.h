#pragma once

#include "Support/Json/RawValue.h"

#include <QString>

#include <optional>

// One thing cfgutil's progress output said. Which fields carry meaning depends on the
// kind: stepStarted (name, index, total), progress (name as the step, fraction),
// stepCompleted (name), message (text), waitingForDevice (nothing). The factories set
// exactly those, so two events are equal when their kinds and payloads are.
struct CfgutilEvent
{
    enum class Kind { stepStarted, progress, stepCompleted, message, waitingForDevice };

    Kind kind = Kind::message;
    QString name;             // the step's name; for a message, the trimmed line
    std::optional<int> index; // stepStarted: position "Step <index> of <total>"
    std::optional<int> total;
    std::optional<double> fraction; // progress: 0…1 when known

    static CfgutilEvent stepStarted(QString name, std::optional<int> index = std::nullopt,
                                    std::optional<int> total = std::nullopt);
    static CfgutilEvent progress(QString step, std::optional<double> fraction);
    static CfgutilEvent stepCompleted(QString name);
    static CfgutilEvent message(QString text);
    static CfgutilEvent waitingForDevice();

    // "progress(Restoring, 0.25)": for logs and test failures.
    QString debugText() const;

    friend bool operator==(const CfgutilEvent&, const CfgutilEvent&) = default;
};

template<>
struct RawValueTable<CfgutilEvent::Kind>
{
    static constexpr const char* name = "CfgutilEvent.Kind";
    static constexpr RawValueRow<CfgutilEvent::Kind> rows[] = {
        {CfgutilEvent::Kind::stepStarted, "stepStarted"},           {CfgutilEvent::Kind::progress, "progress"},
        {CfgutilEvent::Kind::stepCompleted, "stepCompleted"},       {CfgutilEvent::Kind::message, "message"},
        {CfgutilEvent::Kind::waitingForDevice, "waitingForDevice"},
    };
};
