#pragma once

#include <QString>

// The values a webhook message may mention. Callers fill what their event concerns and
// leave the rest empty (and `count` zero); a template that mentions an empty field gets
// an empty gap.
struct WebhookMessageContext
{
    QString device;   // "{device}": the device's name
    QString os;       // "{os}": the device's operating-system name
    QString version;  // "{version}": the firmware version (a plan's new release version)
    QString build;    // "{build}": the firmware build identifier
    QString error;    // "{error}": the failure's description
    qint64 count = 0; // "{count}": in decimal
    QString plan;     // "{plan}": the download plan's name

    friend bool operator==(const WebhookMessageContext&, const WebhookMessageContext&) = default;
};
