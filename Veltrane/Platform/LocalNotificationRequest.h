#pragma once

#include <QString>

// One local notification, delivered at once (there is no trigger). A later request with
// the same identifier replaces the one still shown.
struct LocalNotificationRequest
{
    QString identifier;     // "device-arrival-0xABCDE"
    QString title;          // already localised
    QString body;           // already localised
    bool playsSound = true; // the desktop's default notification sound

    friend bool operator==(const LocalNotificationRequest&, const LocalNotificationRequest&) = default;
};
