/*
 * Decodes AppleDB device entries member by member; the list form hands the single-entry decoder to
 * the reader, so an entry is read alike either way.
 */
#include "Catalogue/AppleDBDevice.h"

#include "Support/Json/JsonReader.h"

AppleDBDevice AppleDBDevice::fromJson(const Json::JsonReader& reader)
{
    AppleDBDevice device;
    device.name = reader.optionalString("name");
    device.type = reader.optionalString("type");
    device.identifier =
        reader.optionalArray("identifier", [](const Json::JsonReader& element) { return element.string(); });
    return device;
}

QList<AppleDBDevice> AppleDBDevice::listFromJson(const Json::JsonReader& reader)
{
    return reader.array(&AppleDBDevice::fromJson);
}
