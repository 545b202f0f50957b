#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace Json {
class JsonReader;
}

// The user's automatic-install choices: whether finished downloads are restored onto a
// connected device without being asked, which device (by ECID) they are meant for,
// whether the file goes after a successful restore, and whether such a restore waits for
// the user's confirmation. The settings object keeps it as JSON under the user-defaults
// key "autoInstallerSettings".
struct AutoInstallerSettings
{
    bool enableAutoInstall = false;
    QString preferredECID;
    bool deleteAfterInstall = false;
    bool requireConfirmationBeforeInstall = true;

    static constexpr const char* userDefaultsKey = "autoInstallerSettings";

    // Writes all four keys.
    QJsonObject toJson() const;
    // Requires all four keys with values of the right type; anything missing or wrong
    // throws Json::DecodingError, so no half-stored value mixes with defaults.
    static AutoInstallerSettings fromJson(const Json::JsonReader& reader);
    // The stored document, or the defaults as a whole when there is none or it does not
    // decode.
    static AutoInstallerSettings decodedOrDefaults(const QByteArray& stored);

    friend bool operator==(const AutoInstallerSettings&, const AutoInstallerSettings&) = default;
};
