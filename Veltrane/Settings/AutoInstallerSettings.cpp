/*
 * Converts the automatic-install choices to and from JSON. Writing and reading use the same four
 * key names, so a key renamed on one side alone makes stored documents fail to decode. Loading
 * goes from raw bytes through the parser to the strict field reader, and a decoding error there
 * ends in defaults.
 */
#include "Settings/AutoInstallerSettings.h"

#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonReader.h"

QJsonObject AutoInstallerSettings::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("enableAutoInstall"), enableAutoInstall);
    object.insert(QLatin1String("preferredECID"), preferredECID);
    object.insert(QLatin1String("deleteAfterInstall"), deleteAfterInstall);
    object.insert(QLatin1String("requireConfirmationBeforeInstall"), requireConfirmationBeforeInstall);
    return object;
}

AutoInstallerSettings AutoInstallerSettings::fromJson(const Json::JsonReader& reader)
{
    AutoInstallerSettings settings;
    settings.enableAutoInstall = reader.boolean("enableAutoInstall");
    settings.preferredECID = reader.string("preferredECID");
    settings.deleteAfterInstall = reader.boolean("deleteAfterInstall");
    settings.requireConfirmationBeforeInstall = reader.boolean("requireConfirmationBeforeInstall");
    return settings;
}

AutoInstallerSettings AutoInstallerSettings::decodedOrDefaults(const QByteArray& stored)
{
    if (stored.isEmpty())
        return {};
    // Parsing and field reading share this block, so a Json::DecodingError from either discards
    // the whole document.
    try {
        return fromJson(Json::JsonReader::parse(stored));
    } catch (const Json::DecodingError&) {
        return {};
    }
}
