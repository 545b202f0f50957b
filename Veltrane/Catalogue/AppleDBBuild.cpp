/*
 * Turns one build document into an AppleDBBuild and answers questions about single devices from
 * it. fromJson() fills the optional fields, and the other methods only read them, so an absent
 * member remains distinguishable from an empty one. coveredDevices() also serves fromJson(), which
 * uses it to write out a plain "signed": true as a list of identifiers. firmware() builds on
 * ipswSource() and joins that source's data with the fields of the whole build.
 */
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
    // An empty object still gives an engaged, empty map; only an absent or null member leaves the
    // field without a value.
    if (const std::optional<Json::JsonReader> basebands = reader.optional("basebandVersions")) {
        QMap<QString, QString> versions;
        for (const QString& key : basebands->keys())
            versions.insert(key, basebands->string(key));
        document.basebandVersions = versions;
    }
    // Has to be read before "signed": coveredDevices() walks this field, and with it still unset a
    // true would produce an empty list.
    document.sources = reader.optionalArray("sources", &AppleDBSource::fromJson);
    // The service marks a signed build with "signed": true (meaning every device it has a
    // file for) and an unsigned one with false; a list names the devices one by one.
    if (const std::optional<Json::JsonReader> isSigned = reader.optional("signed")) {
        if (!isSigned->isBool())
            document.signedDevices = isSigned->array(text); // any other type fails the document
        else if (isSigned->boolean())
            document.signedDevices = document.coveredDevices();
        else
            document.signedDevices = QStringList();
    }
    return document;
}

QStringList AppleDBBuild::coveredDevices() const
{
    // Without sources the result is empty, so "signed": true then ends up the same as false.
    QStringList devices;
    if (!sources)
        return devices;
    for (const AppleDBSource& source : *sources) {
        if (!source.deviceMap)
            continue;
        for (const QString& identifier : *source.deviceMap) {
            // The linear search keeps document order, which a set would lose.
            if (!devices.contains(identifier))
                devices.append(identifier);
        }
    }
    return devices;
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
        // type and deviceMap are both optional; the tests before each dereference must stay in
        // front of it.
        if (source.type && source.type->toLower() == u"ipsw" && source.deviceMap
            && source.deviceMap->contains(identifier))
            return source;
    }
    return std::nullopt;
}

std::optional<IPSWFirmware> AppleDBBuild::firmware(const QString& identifier) const
{
    const std::optional<AppleDBSource> source = ipswSource(identifier);
    if (!source)
        return std::nullopt;
    // Only the first matching source is asked. When it has no link the result is nothing, even if
    // a later source has one.
    const std::optional<QString> url = source->preferredLinkURL();
    if (!url || !version || !build)
        return std::nullopt;

    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = *version;
    firmware.buildid = *build;
    // Without hashes both checksum fields keep their defaults; the record is still returned.
    if (source->hashes) {
        firmware.sha1 = source->hashes->sha1;
        firmware.sha256sum = source->hashes->sha256;
    }
    firmware.filesize = source->size;
    firmware.url = *url;
    firmware.releasedate = released;
    // An absent list counts as unsigned here, although the document itself keeps "unknown" and
    // "none" apart.
    firmware.isSigned = signedDevices && signedDevices->contains(identifier);
    // A missing flag counts as false, so beta absent with rc true gives true.
    firmware.isBeta = beta.value_or(false) || rc.value_or(false);
    return firmware;
}
