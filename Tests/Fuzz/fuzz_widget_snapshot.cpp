// The widget snapshot as the widget reads it: any bytes decode or throw DecodingError;
// what decodes encodes, and encoding that again gives the same bytes.

#include "FuzzInput.h"

#include "Model/WidgetSnapshot.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/EncodingError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WidgetSnapshot snapshot;
    try {
        snapshot = WidgetSnapshot::decode(FuzzInput::bytes(data, size));
    } catch (const Json::DecodingError&) {
        return 0;
    }
    QByteArray first;
    try {
        first = snapshot.encode();
    } catch (const Json::EncodingError& error) {
        FuzzInput::fail("a decoded snapshot does not encode", error.what());
    }
    const QByteArray second = WidgetSnapshot::decode(first).encode();
    FuzzInput::require(first == second, "encoding is not a fixed point", first + "\n" + second);
    return 0;
}
