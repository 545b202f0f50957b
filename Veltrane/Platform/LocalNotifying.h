#pragma once

#include "Platform/LocalNotificationRequest.h"

// Posts notifications to the user's desktop. The live form speaks the freedesktop
// notification interface on the session bus (DBusLocalNotifier); tests hand in a
// RecordingLocalNotifier. Main thread.
class LocalNotifying
{
public:
    virtual ~LocalNotifying();

    // Hands `request` to the desktop and returns at once. Nothing is awaited: a desktop
    // that refuses or is not there drops the notification quietly, never the caller.
    virtual void add(const LocalNotificationRequest& request) = 0;
};
