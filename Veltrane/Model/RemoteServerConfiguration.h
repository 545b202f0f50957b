#pragma once

#include <QJsonObject>
#include <QString>

namespace Json {
class JsonReader;
}

// Where finished firmware could be pushed. The password lives only in memory (filled in
// from the secret store); the JSON form never carries it.
struct RemoteServerConfiguration
{
    QString host;
    qint64 port = 21;
    QString username;
    QString password;
    QString remotePath = QStringLiteral("/");
    bool deleteLocalAfterPush = false;

    // Writes "host", "port", "username", "remotePath", "deleteLocalAfterPush"; never a
    // password.
    QJsonObject toJson() const;
    // Absent or null members take "", 21, "", "/", false; a "password" member is ignored
    // (the result's password is empty); a present member of the wrong type throws
    // Json::DecodingError (order: host, port, username, remotePath, deleteLocalAfterPush).
    static RemoteServerConfiguration fromJson(const Json::JsonReader& reader);

    friend bool operator==(const RemoteServerConfiguration&, const RemoteServerConfiguration&) = default;
};
