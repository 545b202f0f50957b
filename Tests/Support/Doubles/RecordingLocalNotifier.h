#pragma once

#include "Platform/LocalNotifying.h"

#include <QList>

// A notifier for tests: keeps every request it is given, in order.
class RecordingLocalNotifier : public LocalNotifying
{
public:
    void add(const LocalNotificationRequest& request) override { requests.append(request); }

    QList<LocalNotificationRequest> requests;
};
