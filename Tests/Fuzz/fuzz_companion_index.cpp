// The companion application's index of the Mac firmware files, read back before each
// rebuild to decide whether the file changes: any bytes decode or throw DecodingError.
// What decodes encodes (when its date can be written) to bytes that decode to an equal
// index and encode to the same bytes.

#include "FuzzInput.h"

#include "Devices/CompanionLibraryIndex.h"
#include "Support/Json/DecodingError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<CompanionLibraryIndex> index;
    try {
        index = CompanionLibraryIndex::decoded(FuzzInput::bytes(data, size));
    } catch (const Json::DecodingError&) {
        return 0;
    }
    for (const CompanionLibraryIndex::Firmware& firmware : index->firmware) {
        for (const QString& identifier : firmware.identifiers)
            (void)CompanionLibraryIndex::isMacIdentifier(identifier);
    }
    const std::optional<QByteArray> first = index->encoded();
    if (!first)
        return 0;
    std::optional<CompanionLibraryIndex> again;
    try {
        again = CompanionLibraryIndex::decoded(*first);
    } catch (const Json::DecodingError& error) {
        FuzzInput::fail("the encoded index does not decode", *first + "\n" + error.what());
    }
    FuzzInput::require(*again == *index, "the encoded index decodes to another one", *first);
    FuzzInput::require(again->encoded() == first, "encoding is not a fixed point", *first);
    return 0;
}
