/*
 * Converts the push settings to and from a JSON object under the same five keys, so that a saved
 * configuration reads back with everything but its password.
 */
#include "Model/RemoteServerConfiguration.h"

#include "Support/Json/JsonReader.h"

QJsonObject RemoteServerConfiguration::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("host"), host);
    object.insert(QLatin1String("port"), port);
    object.insert(QLatin1String("username"), username);
    object.insert(QLatin1String("remotePath"), remotePath);
    object.insert(QLatin1String("deleteLocalAfterPush"), deleteLocalAfterPush);
    return object;
}

RemoteServerConfiguration RemoteServerConfiguration::fromJson(const Json::JsonReader& reader)
{
    RemoteServerConfiguration configuration;
    configuration.host = reader.optionalString("host").value_or(QString());
    // The fallbacks here repeat the member initialisers in the header; change both together, or a
    // missing member and a fresh object would differ.
    configuration.port = reader.optionalInt64("port").value_or(21);
    configuration.username = reader.optionalString("username").value_or(QString());
    configuration.remotePath = reader.optionalString("remotePath").value_or(QStringLiteral("/"));
    configuration.deleteLocalAfterPush = reader.optionalBoolean("deleteLocalAfterPush").value_or(false);
    return configuration;
}
