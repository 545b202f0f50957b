/*
 * Turns the webhook settings into JSON and back, moves their secret fields in and out as a keyed
 * set, and builds the text announced for an event. The JSON written leaves the secrets out, so
 * restoring a complete value takes two steps in this order: fromJson, then applySecrets, which
 * overwrites whatever secrets the JSON held. For a message, the stored or default template is
 * picked first and its placeholders are filled afterwards. Nothing here sends anything; the
 * methods work on the value's own fields.
 */
#include "Settings/WebhookSettings.h"

#include "Support/Json/JsonReader.h"

namespace {

// The secret fields, in declaration order.
constexpr SecretKey secretKeys[] = {
    SecretKey::ntfyTopic,         SecretKey::ntfyAccessToken,   SecretKey::telegramBotToken,
    SecretKey::discordWebhookURL, SecretKey::genericWebhookURL,
};

// Gives a pointer into `settings`, good only while that object lives. ftpPassword and sftpPassword
// have no field here and give null; applySecrets dereferences the result unchecked, so secretKeys
// must list only keys that have a field.
QString* secretField(WebhookSettings& settings, SecretKey key)
{
    switch (key) {
    case SecretKey::ntfyTopic: return &settings.ntfyTopic;
    case SecretKey::ntfyAccessToken: return &settings.ntfyAccessToken;
    case SecretKey::telegramBotToken: return &settings.telegramBotToken;
    case SecretKey::discordWebhookURL: return &settings.discordWebhookURL;
    case SecretKey::genericWebhookURL: return &settings.genericWebhookURL;
    case SecretKey::ftpPassword:
    case SecretKey::sftpPassword: break;
    }
    return nullptr;
}

// The type of the field picks the overload. An absent value leaves the field untouched, which is
// how fromJson keeps the defaults: without "notifyEventFailed" in the JSON that field stays true.
void read(const Json::JsonReader& reader, const char* key, bool& field)
{
    if (auto value = reader.optionalBoolean(QLatin1String(key)))
        field = *value;
}

void read(const Json::JsonReader& reader, const char* key, QString& field)
{
    if (auto value = reader.optionalString(QLatin1String(key)))
        field = *value;
}

// The number is kept as read, with no range check: a priority of 9 stays 9 in the field and toJson
// writes 9 again.
void read(const Json::JsonReader& reader, const char* key, qint64& field)
{
    if (auto value = reader.optionalInt64(QLatin1String(key)))
        field = *value;
}

} // namespace

// Each key must be spelled as in fromJson, or the field silently returns to its default on the
// next load.
QJsonObject WebhookSettings::toJson() const
{
    return QJsonObject{
        {QStringLiteral("notifyNtfy"), notifyNtfy},
        {QStringLiteral("ntfyServer"), ntfyServer},
        {QStringLiteral("ntfyPriority"), ntfyPriority},
        {QStringLiteral("notifyTelegram"), notifyTelegram},
        {QStringLiteral("telegramChatID"), telegramChatID},
        {QStringLiteral("notifyDiscord"), notifyDiscord},
        {QStringLiteral("notifyGeneric"), notifyGeneric},
        {QStringLiteral("notifyEventComplete"), notifyEventComplete},
        {QStringLiteral("notifyEventFailed"), notifyEventFailed},
        {QStringLiteral("notifyEventAllComplete"), notifyEventAllComplete},
        {QStringLiteral("notifyEventUnsigned"), notifyEventUnsigned},
        {QStringLiteral("notifyEventPlan"), notifyEventPlan},
        {QStringLiteral("templateComplete"), templateComplete},
        {QStringLiteral("templateFailed"), templateFailed},
        {QStringLiteral("templateAllComplete"), templateAllComplete},
        {QStringLiteral("templateUnsigned"), templateUnsigned},
        {QStringLiteral("templatePlan"), templatePlan},
    };
}

WebhookSettings WebhookSettings::fromJson(const Json::JsonReader& reader)
{
    // Starts from the defaults, and being a local value it is simply dropped if a read throws, so
    // a caller never gets half-read settings.
    WebhookSettings settings;
    reader.keys(); // a top level that is not an object fails here
    read(reader, "notifyNtfy", settings.notifyNtfy);
    read(reader, "ntfyServer", settings.ntfyServer);
    read(reader, "ntfyTopic", settings.ntfyTopic);
    read(reader, "ntfyAccessToken", settings.ntfyAccessToken);
    read(reader, "ntfyPriority", settings.ntfyPriority);
    read(reader, "notifyTelegram", settings.notifyTelegram);
    read(reader, "telegramBotToken", settings.telegramBotToken);
    read(reader, "telegramChatID", settings.telegramChatID);
    read(reader, "notifyDiscord", settings.notifyDiscord);
    read(reader, "discordWebhookURL", settings.discordWebhookURL);
    read(reader, "notifyGeneric", settings.notifyGeneric);
    read(reader, "genericWebhookURL", settings.genericWebhookURL);
    read(reader, "notifyEventComplete", settings.notifyEventComplete);
    read(reader, "notifyEventFailed", settings.notifyEventFailed);
    read(reader, "notifyEventAllComplete", settings.notifyEventAllComplete);
    read(reader, "notifyEventUnsigned", settings.notifyEventUnsigned);
    read(reader, "notifyEventPlan", settings.notifyEventPlan);
    read(reader, "templateComplete", settings.templateComplete);
    read(reader, "templateFailed", settings.templateFailed);
    read(reader, "templateAllComplete", settings.templateAllComplete);
    read(reader, "templateUnsigned", settings.templateUnsigned);
    read(reader, "templatePlan", settings.templatePlan);
    return settings;
}

// Looks at the channels only, not at the event switches: it can be true while every event is
// switched off. The ntfy access token plays no part in the test.
bool WebhookSettings::hasActiveChannel() const
{
    if (notifyNtfy && NtfyDestination::from(ntfyServer, ntfyTopic))
        return true;
    if (notifyTelegram && !telegramBotToken.isEmpty() && !telegramChatID.isEmpty())
        return true;
    if (notifyDiscord && !discordWebhookURL.isEmpty())
        return true;
    return notifyGeneric && !genericWebhookURL.isEmpty();
}

bool WebhookSettings::isEnabled(WebhookEvent event) const
{
    switch (event) {
    case WebhookEvent::downloadComplete: return notifyEventComplete;
    case WebhookEvent::downloadFailed: return notifyEventFailed;
    case WebhookEvent::allComplete: return notifyEventAllComplete;
    case WebhookEvent::firmwareUnsigned: return notifyEventUnsigned;
    case WebhookEvent::planUpdated: return notifyEventPlan;
    }
    // Reached only by a value that is none of the enumerators.
    return false;
}

// The reference points into this object, so it must not outlive it. planUpdated leaves the switch
// so that every path ends in a return of a real field.
const QString& WebhookSettings::customTemplate(WebhookEvent event) const
{
    switch (event) {
    case WebhookEvent::downloadComplete: return templateComplete;
    case WebhookEvent::downloadFailed: return templateFailed;
    case WebhookEvent::allComplete: return templateAllComplete;
    case WebhookEvent::firmwareUnsigned: return templateUnsigned;
    case WebhookEvent::planUpdated: break;
    }
    return templatePlan;
}

QString WebhookSettings::messageTemplate(WebhookEvent event) const
{
    const QString& custom = customTemplate(event);
    // Trimming serves the test alone: "  " falls back to the default, while " Done " is returned
    // with its spaces.
    if (!custom.trimmed().isEmpty())
        return custom;
    return WebhookEvents::defaultTemplate(event);
}

// Does not ask isEnabled; whether the event is announced is for the caller to check.
QString WebhookSettings::message(WebhookEvent event, const WebhookMessageContext& context) const
{
    QString text = messageTemplate(event);
    // The order counts, because each pass also scans the text put in by earlier ones: a device
    // named "{os}" with the os "iOS" comes out as "iOS", whereas an os text of "{device}" stays as
    // it is.
    text.replace(QLatin1String("{device}"), context.device);
    text.replace(QLatin1String("{os}"), context.os);
    text.replace(QLatin1String("{version}"), context.version);
    text.replace(QLatin1String("{build}"), context.build);
    text.replace(QLatin1String("{error}"), context.error);
    text.replace(QLatin1String("{count}"), QString::number(context.count));
    text.replace(QLatin1String("{plan}"), context.plan);
    return text;
}

QHash<SecretKey, QString> WebhookSettings::secrets() const
{
    return {
        {SecretKey::ntfyTopic, ntfyTopic},
        {SecretKey::ntfyAccessToken, ntfyAccessToken},
        {SecretKey::telegramBotToken, telegramBotToken},
        {SecretKey::discordWebhookURL, discordWebhookURL},
        {SecretKey::genericWebhookURL, genericWebhookURL},
    };
}

bool WebhookSettings::secretDiffers(SecretKey key, const QString& value) const
{
    // The hash is built afresh on each call and held in a local, so the iterator below stays
    // valid. For a key without a field here, such as ftpPassword, the result is true whatever the
    // value.
    const QHash<SecretKey, QString> values = secrets();
    const auto found = values.constFind(key);
    return found == values.cend() || *found != value;
}

void WebhookSettings::applySecrets(const QHash<SecretKey, QString>& secrets)
{
    // Walks the fixed key list, not the hash passed in, so foreign keys in it are ignored and a
    // missing key yields an empty text that clears its field.
    for (SecretKey key : secretKeys)
        *secretField(*this, key) = secrets.value(key);
}
