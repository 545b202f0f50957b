#include "Catalogue/AppleDBBuild.h"

#include "Support/Json/JsonReader.h"

AppleDBBuild AppleDBBuild::fromJson(const Json::JsonReader& reader)
{
    const auto text = [](const Json::JsonReader& element) { return element.string(); };
    AppleDBBuild document;
    document.osStr = reader.optionalString("osStr");
    document.version = reader.optionalString("version");
    document.build = reader.optionalString("build");
    document.buildTrain = reader.optionalString("buildTrain");
    document.released = reader.optionalString("released");
    document.beta = reader.optionalBoolean("beta");
    document.rc = reader.optionalBoolean("rc");
    document.releaseNotes = reader.optionalString("releaseNotes");
    document.securityNotes = reader.optionalString("securityNotes");
    document.appledburl = reader.optionalString("appledburl");
    document.signedDevices = reader.optionalArray("signed", text);
    if (const std::optional<Json::JsonReader> basebands = reader.optional("basebandVersions")) {
        QMap<QString, QString> versions;
        for (const QString& key : basebands->keys())
            versions.insert(key, basebands->string(key));
        document.basebandVersions = versions;
    }
    document.sources = reader.optionalArray("sources", &AppleDBSource::fromJson);
    return document;
}

std::optional<QString> AppleDBBuild::basebandVersion(const QString& identifier) const
{
    if (!basebandVersions)
        return std::nullopt;
    const auto found = basebandVersions->constFind(identifier);
    if (found == basebandVersions->constEnd())
        return std::nullopt;
    return found.value();
}

std::optional<AppleDBSource> AppleDBBuild::ipswSource(const QString& identifier) const
{
    if (!sources)
        return std::nullopt;
    for (const AppleDBSource& source : *sources) {
        if (source.type && source.type->toLower() == u"ipsw" && source.deviceMap && source.deviceMap->contains(identifier))
            return source;
    }
    return std::nullopt;
}

std::optional<IPSWFirmware> AppleDBBuild::firmware(const QString& identifier) const
{
    const std::optional<AppleDBSource> source = ipswSource(identifier);
    if (!source)
        return std::nullopt;
    const std::optional<QString> url = source->preferredLinkURL();
    if (!url || !version || !build)
        return std::nullopt;

    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = *version;
    firmware.buildid = *build;
    if (source->hashes) {
        firmware.sha1 = source->hashes->sha1;
        firmware.sha256sum = source->hashes->sha256;
    }
    firmware.filesize = source->size;
    firmware.url = *url;
    firmware.releasedate = released;
    firmware.isSigned = signedDevices && signedDevices->contains(identifier);
    firmware.isBeta = beta.value_or(false) || rc.value_or(false);
    return firmware;
}
