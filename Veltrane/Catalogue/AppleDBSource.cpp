/*
 * Decodes a download source, handing its links and digests to the nested types' own decoders, and
 * picks the address to fetch from the decoded links.
 */
#include "Catalogue/AppleDBSource.h"

#include "Support/Json/JsonReader.h"

namespace {

QString readString(const Json::JsonReader& reader)
{
    return reader.string();
}

} // namespace

AppleDBSource::Link AppleDBSource::Link::fromJson(const Json::JsonReader& reader)
{
    Link link;
    link.url = reader.string("url");
    link.preferred = reader.optionalBoolean("preferred");
    link.active = reader.optionalBoolean("active");
    return link;
}

AppleDBSource::Hashes AppleDBSource::Hashes::fromJson(const Json::JsonReader& reader)
{
    Hashes hashes;
    hashes.sha1 = reader.optionalString("sha1");
    hashes.sha256 = reader.optionalString("sha2-256");
    return hashes;
}

AppleDBSource AppleDBSource::fromJson(const Json::JsonReader& reader)
{
    AppleDBSource source;
    source.type = reader.optionalString("type");
    source.deviceMap = reader.optionalArray("deviceMap", readString);
    source.links = reader.optionalArray("links", &Link::fromJson);
    // Without "hashes" the field stays empty; an object with neither digest still gives a Hashes,
    // with both members absent.
    if (const std::optional<Json::JsonReader> hashes = reader.optional("hashes"))
        source.hashes = Hashes::fromJson(*hashes);
    source.size = reader.optionalInt64("size");
    return source;
}

std::optional<QString> AppleDBSource::preferredLinkURL() const
{
    if (!links || links->isEmpty())
        return std::nullopt;
    // A missing "active" counts as active, whereas a missing "preferred" counts as not preferred.
    const auto isActive = [](const Link& link) { return link.active.value_or(true); };
    // With links A (no flags), B (preferred, active false) and C (preferred), this pass returns C;
    // without C, the second pass returns A.
    for (const Link& link : *links) {
        if (link.preferred.value_or(false) && isActive(link))
            return link.url;
    }
    for (const Link& link : *links) {
        if (isActive(link))
            return link.url;
    }
    // Reached only when every link is inactive; front() is valid because an empty list returned
    // earlier.
    return links->front().url;
}
