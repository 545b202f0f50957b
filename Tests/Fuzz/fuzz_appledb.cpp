// AppleDB's answers: the device list, a folder's index of build keys and one build
// document. Any document decodes or throws DecodingError; an index of any keys sorts
// (in bounded time: a crafted index of long suffixes once took seconds); a build's
// firmware rows sort by a consistent order.

#include "FuzzInput.h"

#include "Catalogue/AppleDBBuild.h"
#include "Catalogue/AppleDBClient.h"
#include "Catalogue/AppleDBDevice.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonReader.h"

#include <algorithm>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<Json::JsonReader> reader;
    try {
        reader = Json::JsonReader::parse(FuzzInput::bytes(data, size));
    } catch (const Json::DecodingError&) {
        return 0;
    }
    if (reader->isArray()) {
        try {
            (void)AppleDBDevice::listFromJson(*reader);
        } catch (const Json::DecodingError&) {
        }
        QStringList keys;
        try {
            keys = reader->array([](const Json::JsonReader& element) { return element.string(); });
        } catch (const Json::DecodingError&) {
            return 0;
        }
        (void)AppleDBClient::releaseBuildsOfIndex(keys);
        (void)AppleDBClient::preReleaseBuildsOfIndex(keys);
        (void)AppleDBClient::documentNamesOfIndex(keys);
        return 0;
    }

    std::optional<AppleDBBuild> build;
    try {
        build = AppleDBBuild::fromJson(*reader);
    } catch (const Json::DecodingError&) {
        return 0;
    }
    QList<IPSWFirmware> rows;
    for (const QString& identifier : build->coveredDevices()) {
        (void)build->basebandVersion(identifier);
        if (std::optional<IPSWFirmware> firmware = build->firmware(identifier))
            rows.append(*firmware);
    }
    // Each row with each: the order is irreflexive and asymmetric.
    for (const IPSWFirmware& a : rows) {
        FuzzInput::require(!appleDBFirmwareOrder(a, a), "a row sorts before itself");
        for (const IPSWFirmware& b : rows)
            FuzzInput::require(!(appleDBFirmwareOrder(a, b) && appleDBFirmwareOrder(b, a)), "rows sort both ways");
    }
    std::stable_sort(rows.begin(), rows.end(), appleDBFirmwareOrder);
    return 0;
}
