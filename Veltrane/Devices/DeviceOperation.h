#pragma once

#include "Support/Json/Date.h"
#include "Support/Json/RawValue.h"

#include <QString>

#include <optional>

// A pair, backup or revive that the connected-device hub runs or last ran, as the device
// views show it: the step the tool reports, the progress within it, whether it may still
// be stopped and, once it has ended, how. Plain value; equality compares every field.
struct DeviceOperation
{
    enum class Kind { pair, backup, revive };

    // How it ended; `message` only for `failed`.
    struct Outcome
    {
        enum class Status { succeeded, failed, cancelled };
        Status status = Status::succeeded;
        QString message;

        static Outcome succeeded() { return {Status::succeeded, {}}; }
        static Outcome failed(QString message) { return {Status::failed, std::move(message)}; }
        static Outcome cancelled() { return {Status::cancelled, {}}; }

        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    Kind kind = Kind::pair;
    QString sessionID;  // the session it runs on
    QString deviceName; // the session's display name when it started
    Date startedAt;
    std::optional<QString> stage;   // the reported step, or "devices.operation.waiting"
    std::optional<double> fraction; // within the current step, as reported
    bool isCancellable = true;      // once false, never true again
    std::optional<Outcome> outcome; // absent while it runs

    bool isRunning() const { return !outcome; }

    // "devices.operation.pair", ".backup", ".revive" in the language in use.
    static QString title(Kind kind);

    friend bool operator==(const DeviceOperation&, const DeviceOperation&) = default;
};

template<>
struct RawValueTable<DeviceOperation::Kind>
{
    static constexpr const char* name = "DeviceOperation.Kind";
    static constexpr RawValueRow<DeviceOperation::Kind> rows[] = {
        {DeviceOperation::Kind::pair, "pair"},
        {DeviceOperation::Kind::backup, "backup"},
        {DeviceOperation::Kind::revive, "revive"},
    };
};
