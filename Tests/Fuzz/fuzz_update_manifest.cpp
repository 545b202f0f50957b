// The update manifest: any document decodes or throws DecodingError; what decodes
// encodes to a document that decodes to an equal manifest and the same bytes.

#include "FuzzInput.h"

#include "Diagnostics/AppUpdateManifest.h"
#include "Support/Json/DecodingError.h"

#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<AppUpdateManifest> manifest;
    try {
        manifest = AppUpdateManifest::decode(FuzzInput::bytes(data, size));
    } catch (const Json::DecodingError&) {
        return 0;
    }
    (void)manifest->localizedNotes({QStringLiteral("it-IT")});
    const QByteArray first = manifest->encoded();
    std::optional<AppUpdateManifest> again;
    try {
        again = AppUpdateManifest::decode(first);
    } catch (const Json::DecodingError& error) {
        FuzzInput::fail("the encoded manifest does not decode", first + "\n" + error.what());
    }
    FuzzInput::require(*again == *manifest, "the encoded manifest decodes to another one", first);
    FuzzInput::require(again->encoded() == first, "encoding is not a fixed point", first);
    return 0;
}
