#pragma once

// The webhook channel of the model's tests: every event switched on, every template one
// line that names all seven placeholders, and a sender that reads each message back into
// the event and the context it was made from. What the model announces through its gate
// is what `sent` holds, in order.

#include "Settings/AppSettings.h"
#include "Settings/WebhookSettings.h"
#include "ViewModel/WebhookEventSending.h"

#include <QList>
#include <QStringList>

#include <utility>

class RecordingWebhookChannel final : public WebhookEventSending
{
public:
    QList<std::pair<WebhookEvent, WebhookMessageContext>> sent;

    // Switches the generic channel and every event on in `settings`, with the reading templates.
    static void switchOn(AppSettings& settings)
    {
        const QString line =
            QStringList{QStringLiteral("{device}"), QStringLiteral("{os}"),    QStringLiteral("{version}"),
                        QStringLiteral("{build}"),  QStringLiteral("{error}"), QStringLiteral("{count}"),
                        QStringLiteral("{plan}")}
                .join(separator);
        WebhookSettings channels = settings.webhookSettings();
        channels.notifyGeneric = true;
        channels.genericWebhookURL = QStringLiteral("https://hooks.example/recorded");
        channels.notifyEventComplete = channels.notifyEventFailed = channels.notifyEventAllComplete =
            channels.notifyEventUnsigned = channels.notifyEventPlan = true;
        channels.templateComplete = channels.templateFailed = channels.templateAllComplete = channels.templateUnsigned =
            channels.templatePlan = line;
        settings.setWebhookSettings(channels);
    }

    void send(const QString& message, WebhookEvent event, const WebhookSettings&) override
    {
        const QStringList parts = message.split(separator);
        WebhookMessageContext context;
        if (parts.size() == 7) {
            context.device = parts.at(0);
            context.os = parts.at(1);
            context.version = parts.at(2);
            context.build = parts.at(3);
            context.error = parts.at(4);
            context.count = parts.at(5).toLongLong();
            context.plan = parts.at(6);
        }
        sent.append({event, context});
    }

private:
    static constexpr QChar separator = QChar(0x1f);
};
