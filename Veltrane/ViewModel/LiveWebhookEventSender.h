#pragma once

#include "ViewModel/WebhookEventSending.h"

#include <QPointer>

class WebhookSender;

// Starts one task per message on the next turn of the event loop that sends it through
// the application's WebhookSender; a sender that is gone by then sends nothing.
class LiveWebhookEventSender final : public WebhookEventSending
{
public:
    explicit LiveWebhookEventSender(WebhookSender& sender);

    void send(const QString& message, WebhookEvent event, const WebhookSettings& settings) override;

private:
    QPointer<WebhookSender> m_sender;
};
