/*
 * Moves secrets out of JSON objects in the user defaults and into the secret store. migrate groups
 * the secrets by the defaults key that held them, so each JSON value is parsed once and written
 * back at most once. migrateField handles one field and reports what became of it, which decides
 * whether the JSON is rewritten and which list of the outcome gets the key.
 */
#include "Settings/SecretMigration.h"

#include "Platform/UserDefaults.h"
#include "Settings/SecretStoring.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <exception>

namespace {

enum class FieldResult { untouched, moved, failed, dropped };

// One field of the JSON object: moves it into the store when it holds a secret, drops it
// when it holds nothing usable, keeps it when the store refuses.
FieldResult migrateField(QJsonObject& object, const QString& field, SecretKey key, SecretStoring& store)
{
    const auto found = object.constFind(field);
    if (found == object.constEnd())
        return FieldResult::untouched;
    // JSON null, numbers and empty strings count as unusable. They are removed without asking the
    // store and appear in neither list of the outcome.
    if (!found->isString() || found->toString().isEmpty()) {
        object.remove(field);
        return FieldResult::dropped;
    }
    // Copied out before remove(), which invalidates `found`.
    const QString secret = found->toString();
    // Reading the store can throw as well as writing to it, so both are inside the try; either
    // failure leaves the field in the object.
    try {
        // A value already in the store was written by this version and wins over the old copy.
        if (!store.value(key))
            store.setValue(secret, key);
    } catch (const std::exception&) {
        return FieldResult::failed;
    }
    object.remove(field);
    return FieldResult::moved;
}

void sortByRawValue(QList<SecretKey>& keys)
{
    // Keys arrive group by group in declaration order; sorting by text puts discordWebhookURL
    // before ftpPassword and ftpPassword before ntfyTopic.
    std::sort(keys.begin(), keys.end(),
              [](SecretKey a, SecretKey b) { return RawValues::text(a) < RawValues::text(b); });
}

} // namespace

SecretMigration::LegacyField SecretMigration::legacyField(SecretKey key)
{
    switch (key) {
    case SecretKey::ftpPassword: return {QStringLiteral("ftpServerConfig"), QStringLiteral("password")};
    case SecretKey::sftpPassword: return {QStringLiteral("sftpServerConfig"), QStringLiteral("password")};
    case SecretKey::ntfyTopic:
    case SecretKey::ntfyAccessToken:
    case SecretKey::telegramBotToken:
    case SecretKey::discordWebhookURL:
    case SecretKey::genericWebhookURL: break;
    }
    // The five webhook secrets share one JSON object in which the field name equals the raw value,
    // so changing a raw value would also lose the old field.
    return {QStringLiteral("webhookSettings"), RawValues::text(key)};
}

SecretMigration::Outcome SecretMigration::migrate(UserDefaults& defaults, SecretStoring& store)
{
    // The defaults keys in the order their first secret is declared, each with its secrets.
    QList<std::pair<QString, QList<SecretKey>>> groups;
    // Gives three groups: webhookSettings with five secrets, then ftpServerConfig and
    // sftpServerConfig with one each.
    for (SecretKey key : RawValues::allCases<SecretKey>()) {
        const QString defaultsKey = legacyField(key).defaultsKey;
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == defaultsKey; });
        if (group == groups.end())
            groups.append({defaultsKey, {key}});
        else
            group->second.append(key);
    }

    Outcome outcome;
    for (const auto& [defaultsKey, keys] : groups) {
        const std::optional<QByteArray> data = defaults.dataValue(defaultsKey);
        if (!data)
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            continue;

        QJsonObject object = document.object();
        bool changed = false;
        for (SecretKey key : keys) {
            switch (migrateField(object, legacyField(key).field, key, store)) {
            case FieldResult::untouched: break;
            case FieldResult::moved:
                outcome.moved.append(key);
                changed = true;
                break;
            case FieldResult::failed: outcome.failed.append(key); break;
            case FieldResult::dropped: changed = true; break;
            }
        }
        // Written only after the whole group is done, and with refused fields still in place. If
        // the process ends before this line, the next start finds the value in the store, leaves
        // it alone and removes the field then.
        if (changed)
            defaults.setValue(defaultsKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    sortByRawValue(outcome.moved);
    sortByRawValue(outcome.failed);
    return outcome;
}
