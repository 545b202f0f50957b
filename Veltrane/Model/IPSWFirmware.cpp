#include "Model/IPSWFirmware.h"

#include "Model/FirmwareDateCache.h"
#include "Model/NumericStringOrder.h"
#include "Support/Json/JsonReader.h"

namespace {

// Both placeholder() and isPlaceholder() depend on this value, so a change here also changes which
// stored records are recognised.
const QString pendingBuild = QStringLiteral("pending");

// A missing or empty text gives no date without asking the cache; the orderings then move on to
// their next key.
std::optional<Date> releaseDate(const IPSWFirmware& firmware)
{
    if (!firmware.releasedate || firmware.releasedate->isEmpty())
        return std::nullopt;
    return FirmwareDateCache::shared().date(*firmware.releasedate);
}

} // namespace

IPSWFirmware IPSWFirmware::placeholder(const QString& identifier)
{
    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = QStringLiteral("-");
    firmware.buildid = pendingBuild;
    // ".invalid" is reserved and never resolves.
    firmware.url = QStringLiteral("https://pending-build.invalid/placeholder.ipsw");
    firmware.isSigned = false;
    firmware.isBeta = false;
    return firmware;
}

bool IPSWFirmware::isPlaceholder() const
{
    return buildid == pendingBuild;
}

bool IPSWFirmware::newerByReleaseDate(const IPSWFirmware& a, const IPSWFirmware& b)
{
    const std::optional<Date> dateA = releaseDate(a);
    const std::optional<Date> dateB = releaseDate(b);
    if (dateA && dateB && *dateA != *dateB)
        return *dateA > *dateB;
    const int byVersion = NumericStringOrder::compare(a.version, b.version);
    // With equal dates, "17.10" against "17.9" compares as 1, so the result is true and 17.10 is
    // listed first.
    if (byVersion != 0)
        return byVersion > 0;
    return NumericStringOrder::compare(a.buildid, b.buildid) > 0;
}

bool IPSWFirmware::newerByVersion(const IPSWFirmware& a, const IPSWFirmware& b)
{
    const int byVersion = NumericStringOrder::compare(a.version, b.version);
    if (byVersion != 0)
        return byVersion > 0;
    // Dates are parsed only for equal versions, which keeps sorting a long list cheap.
    const std::optional<Date> dateA = releaseDate(a);
    const std::optional<Date> dateB = releaseDate(b);
    if (dateA && dateB && *dateA != *dateB)
        return *dateA > *dateB;
    return NumericStringOrder::compare(a.buildid, b.buildid) > 0;
}

QJsonObject IPSWFirmware::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("identifier"), identifier);
    object.insert(QLatin1String("version"), version);
    object.insert(QLatin1String("buildid"), buildid);
    if (sha1)
        object.insert(QLatin1String("sha1"), *sha1);
    if (sha256sum)
        object.insert(QLatin1String("sha256sum"), *sha256sum);
    if (filesize)
        object.insert(QLatin1String("filesize"), *filesize);
    object.insert(QLatin1String("url"), url);
    if (filename)
        object.insert(QLatin1String("filename"), *filename);
    if (releasedate)
        object.insert(QLatin1String("releasedate"), *releasedate);
    object.insert(QLatin1String("signed"), isSigned);
    object.insert(QLatin1String("isBeta"), isBeta);
    return object;
}

IPSWFirmware IPSWFirmware::fromJson(const Json::JsonReader& reader)
{
    IPSWFirmware firmware;
    firmware.identifier = reader.string("identifier");
    firmware.version = reader.string("version");
    firmware.buildid = reader.string("buildid");
    // The order of these reads decides which key is reported when several are bad.
    firmware.filesize = reader.optionalInt64("filesize");
    firmware.url = reader.string("url");
    firmware.filename = reader.optionalString("filename");
    firmware.releasedate = reader.optionalString("releasedate");
    firmware.isSigned = reader.boolean("signed");
    firmware.isBeta = reader.optionalBoolean("isBeta").value_or(false);
    firmware.sha1 = reader.optionalString("sha1");
    // When "sha1" is present it wins and "sha1sum" is not looked at. A digest taken from "sha1sum"
    // is written back by toJson() as "sha1".
    if (!firmware.sha1)
        firmware.sha1 = reader.optionalString("sha1sum");
    firmware.sha256sum = reader.optionalString("sha256sum");
    return firmware;
}
