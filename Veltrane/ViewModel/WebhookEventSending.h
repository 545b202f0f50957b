#pragma once

#include "Settings/WebhookEvent.h"
#include "Settings/WebhookSettings.h"

#include <QString>

// Sends one prepared message of an event to the channels of a settings value, in the
// background: returns at once, and the per-channel report is not handed back. Main thread.
class WebhookEventSending
{
public:
    virtual ~WebhookEventSending() = default;

    virtual void send(const QString& message, WebhookEvent event, const WebhookSettings& settings) = 0;
};
