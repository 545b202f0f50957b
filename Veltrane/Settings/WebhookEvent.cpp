/*
 * Lists the webhook events and maps each to the key of its default message, which is looked up in
 * the translations at every call.
 */
#include "Settings/WebhookEvent.h"

#include "Support/L10n/L10n.h"

#include <QList>

const QList<WebhookEvent>& WebhookEvents::allCases()
{
    // Built on first use and kept, so the returned reference stays valid. A new event has to be
    // added here by hand.
    static const QList<WebhookEvent> events = {
        WebhookEvent::downloadComplete, WebhookEvent::downloadFailed, WebhookEvent::allComplete,
        WebhookEvent::firmwareUnsigned, WebhookEvent::planUpdated,
    };
    return events;
}

QString WebhookEvents::defaultTemplateKey(WebhookEvent event)
{
    switch (event) {
    case WebhookEvent::downloadComplete: return QStringLiteral("webhook.template.default.complete");
    case WebhookEvent::downloadFailed: return QStringLiteral("webhook.template.default.failed");
    case WebhookEvent::allComplete: return QStringLiteral("webhook.template.default.all");
    case WebhookEvent::firmwareUnsigned: return QStringLiteral("webhook.template.default.unsigned");
    case WebhookEvent::planUpdated: return QStringLiteral("webhook.template.default.plan");
    }
    // Reached only by a value outside the enumeration; leaving out a default label lets the
    // compiler warn about an unhandled event.
    return QStringLiteral("webhook.template.default.complete");
}

QString WebhookEvents::defaultTemplate(WebhookEvent event)
{
    return L10n::tr(defaultTemplateKey(event));
}
