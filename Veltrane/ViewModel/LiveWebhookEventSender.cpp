/*
 * Sends a webhook message from a spawned task that holds its own copies of the message, event and
 * settings, because the caller's references may be gone when it runs.
 */
#include "ViewModel/LiveWebhookEventSender.h"

#include "Settings/WebhookSender.h"
#include "Support/Async/Spawn.h"

LiveWebhookEventSender::LiveWebhookEventSender(WebhookSender& sender) : m_sender(&sender) {}

void LiveWebhookEventSender::send(const QString& message, WebhookEvent event, const WebhookSettings& settings)
{
    Async::spawn([sender = m_sender, message, event, settings]() -> QCoro::Task<void> {
        if (!sender)
            co_return;
        co_await sender->send(settings, message, event);
    });
}
