#pragma once

#include "Support/L10n/TitleKeyTable.h"

#include <QString>

// What a message to the outside channels announces. Where an event is optional, none
// means a test message from the settings window.
enum class WebhookEvent {
    downloadComplete,
    downloadFailed,
    allComplete,
    firmwareUnsigned,
    planUpdated,
};

// The short title that heads an ntfy message and labels the event in the settings window.
template<>
struct TitleKeyTable<WebhookEvent>
{
    static constexpr TitleKeyRow<WebhookEvent> rows[] = {
        {WebhookEvent::downloadComplete, "webhook.event.complete"},
        {WebhookEvent::downloadFailed, "webhook.event.failed"},
        {WebhookEvent::allComplete, "webhook.event.all"},
        {WebhookEvent::firmwareUnsigned, "webhook.event.unsigned"},
        {WebhookEvent::planUpdated, "webhook.event.plan"},
    };
};

namespace WebhookEvents {

// Every event, in declaration order.
const QList<WebhookEvent>& allCases();

// The localisation key of the text used when no custom template is set
// ("webhook.template.default.complete", ...).
QString defaultTemplateKey(WebhookEvent event);
// That text in the language in use; it mentions the placeholders its event fills.
QString defaultTemplate(WebhookEvent event);
inline QString title(WebhookEvent event)
{
    return TitleKeys::title(event);
}

} // namespace WebhookEvents
