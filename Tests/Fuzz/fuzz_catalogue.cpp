// The catalogue service's answers (device list, a device's builds, releases, one build)
// and the on-disk catalogue snapshot: any document decodes or throws DecodingError, and
// what decodes encodes to a form that decodes to the same form again.

#include "FuzzInput.h"

#include "Catalogue/CatalogSnapshot.h"
#include "Catalogue/IPSWAPIClient.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWError.h"
#include "Model/IPSWFirmware.h"
#include "Model/IPSWReleaseGroup.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/EncodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

#include <optional>
#include <type_traits>

namespace {

// Decodes `reader` with T, and checks that T's JSON form is a fixed point.
template<class T>
void roundTrip(const Json::JsonReader& reader)
{
    std::optional<T> value;
    try {
        value = T::fromJson(reader);
    } catch (const Json::DecodingError&) {
        return;
    }
    QByteArray first;
    try {
        first = Json::writeCompact(value->toJson());
    } catch (const Json::EncodingError& error) {
        FuzzInput::fail("a decoded record does not encode", error.what());
    }
    const QByteArray second = Json::writeCompact(T::fromJson(Json::JsonReader::parse(first)).toJson());
    FuzzInput::require(first == second, "encoding is not a fixed point", first + "\n" + second);
}

template<class T>
void eachElement(const Json::JsonReader& reader)
{
    QList<T> values;
    try {
        values = reader.array([](const Json::JsonReader& element) { return T::fromJson(element); });
    } catch (const Json::DecodingError&) {
        return;
    }
    if constexpr (std::is_same_v<T, IPSWReleaseGroup>) {
        try {
            (void)IPSWAPIClient::latestMobileOSVersionOf(values);
        } catch (const IPSWError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<Json::JsonReader> reader;
    try {
        reader = Json::JsonReader::parse(FuzzInput::bytes(data, size));
    } catch (const Json::DecodingError&) {
        return 0;
    }
    if (reader->isArray()) {
        eachElement<IPSWDevice>(*reader);
        eachElement<IPSWFirmware>(*reader);
        eachElement<IPSWReleaseGroup>(*reader);
        return 0;
    }
    roundTrip<IPSWDevice>(*reader);
    roundTrip<IPSWFirmware>(*reader);
    roundTrip<CatalogSnapshot>(*reader);
    return 0;
}
