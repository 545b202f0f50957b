#pragma once

#include "Settings/WebhookEvent.h"
#include "Settings/WebhookMessageContext.h"
#include "Settings/WebhookSettings.h"

#include <memory>

class AppSettings;
class WebhookEventSending;

// The one gate every download and plan event passes on its way to the webhook channels.
// An event is dropped unless a channel is switched on and configured and the event's own
// switch is on; otherwise its message is rendered at once from a copy of the settings of
// this moment (a template changed afterwards does not change it) and handed to the sender,
// which delivers it in the background. The call never waits for the delivery, and the
// per-channel report is not looked at. Main thread.
class WebhookGate
{
public:
    // `sender` none: every event is dropped.
    WebhookGate(const AppSettings& settings, std::shared_ptr<WebhookEventSending> sender);

    void announce(WebhookEvent event, const WebhookMessageContext& context);

private:
    const AppSettings& m_settings;
    std::shared_ptr<WebhookEventSending> m_sender;
};
