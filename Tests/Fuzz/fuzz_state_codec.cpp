// The state file: any bytes decode or throw the codec's errors; what decodes encodes, and
// decode → encode → decode → encode gives the same bytes (a fixed point). The repaired
// state encodes too.

#include "FuzzInput.h"

#include "Model/PersistedStateCodec.h"
#include "Model/PersistedStateNormalizationResult.h"
#include "Support/Json/DecodingError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedPersistedState decoded;
    try {
        decoded = PersistedStateCodec::decode(FuzzInput::bytes(data, size));
    } catch (const Json::DecodingError&) {
        return 0;
    } catch (const PersistedStateCodecError&) {
        return 0;
    }
    const QByteArray first = PersistedStateCodec::encode(decoded.snapshot);
    const QByteArray second = PersistedStateCodec::encode(PersistedStateCodec::decode(first).snapshot);
    FuzzInput::require(first == second, "encoding is not a fixed point", first + "\n" + second);
    (void)PersistedStateCodec::encode(decoded.snapshot.normalized().snapshot);
    return 0;
}
