/*
 * Lets a webhook event through to the sender only when the settings allow it, with one copy of the
 * settings for the check, the message and the delivery, so that the three agree.
 */
#include "ViewModel/WebhookGate.h"

#include "Settings/AppSettings.h"
#include "ViewModel/WebhookEventSending.h"

WebhookGate::WebhookGate(const AppSettings& settings, std::shared_ptr<WebhookEventSending> sender)
    : m_settings(settings), m_sender(std::move(sender))
{
}

void WebhookGate::announce(WebhookEvent event, const WebhookMessageContext& context)
{
    const WebhookSettings settings = m_settings.webhookSettings();
    if (!m_sender || !settings.hasActiveChannel() || !settings.isEnabled(event))
        return;
    m_sender->send(settings.message(event, context), event, settings);
}
