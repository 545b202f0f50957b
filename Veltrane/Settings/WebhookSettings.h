#pragma once

#include "Settings/NtfyDestination.h"
#include "Settings/SecretKey.h"
#include "Settings/WebhookEvent.h"
#include "Settings/WebhookMessageContext.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace Json {
class JsonReader;
}

// How the application announces what it does to the outside channels: an ntfy topic, a
// Telegram chat, a Discord webhook and a generic JSON webhook, which of the five events
// are announced (on every channel alike) and the custom message templates.
//
// Five fields are secrets (see `secrets()`): they live in the secret store and never go
// into this value's JSON.
struct WebhookSettings
{
    bool notifyNtfy = false;
    QString ntfyServer = NtfyDestination::publicServer().toString();
    QString ntfyTopic;       // secret
    QString ntfyAccessToken; // secret
    qint64 ntfyPriority = 3; // sent clamped to 1...5
    bool notifyTelegram = false;
    QString telegramBotToken; // secret
    QString telegramChatID;
    bool notifyDiscord = false;
    QString discordWebhookURL; // secret
    bool notifyGeneric = false;
    QString genericWebhookURL; // secret
    bool notifyEventComplete = true;
    bool notifyEventFailed = true;
    bool notifyEventAllComplete = false;
    bool notifyEventUnsigned = false;
    bool notifyEventPlan = true;
    QString templateComplete;
    QString templateFailed;
    QString templateAllComplete;
    QString templateUnsigned;
    QString templatePlan;

    // The 17 fields that are not secrets, under their field names.
    QJsonObject toJson() const;
    // Reads every field that is present and not null and takes the default for the rest,
    // so JSON that still holds the secrets (written by older versions) reads them too.
    // Throws Json::DecodingError when a member has the wrong type.
    static WebhookSettings fromJson(const Json::JsonReader& reader);

    // True when at least one channel is switched on and configured (texts as stored, not
    // trimmed): ntfy with a destination, Telegram with a token and a chat, Discord or the
    // generic webhook with an address.
    bool hasActiveChannel() const;

    // Whether the event is announced.
    bool isEnabled(WebhookEvent event) const;
    // The event's custom template exactly as stored.
    const QString& customTemplate(WebhookEvent event) const;
    // The custom template when it holds more than white space, else the default template.
    QString messageTemplate(WebhookEvent event) const;
    // The template with the seven placeholders replaced, one after another, literally.
    QString message(WebhookEvent event, const WebhookMessageContext& context) const;

    // The five secret fields, empty ones included.
    QHash<SecretKey, QString> secrets() const;
    // True when `secrets()` has no entry for the key or its entry differs from `value`.
    bool secretDiffers(SecretKey key, const QString& value) const;
    // Sets the five secret fields; a key missing from `secrets` empties its field.
    void applySecrets(const QHash<SecretKey, QString>& secrets);

    friend bool operator==(const WebhookSettings&, const WebhookSettings&) = default;
};
