#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// One property cfgutil could not read for a device, as its JSON answer lists it under
// "Output" → "Errors" → ECID → property: {Domain, FailureReason, Message, Code}. Any member
// may be missing or empty; codes are usually negative.
struct CfgutilPropertyError
{
    // "The value is missing": a property the device simply does not have. Harmless.
    static constexpr qint64 valueMissingCode = -402653163;

    QString domain;
    QString failureReason;
    QString message;
    std::optional<qint64> code;

    bool isHarmless() const { return code == valueMissingCode; }
    // The text to show: the message, else the failure reason, else the domain with the
    // code; the empty text when the entry says nothing at all.
    QString displayText() const;

    friend bool operator==(const CfgutilPropertyError&, const CfgutilPropertyError&) = default;
};
