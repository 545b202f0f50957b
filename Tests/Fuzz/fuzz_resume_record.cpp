// A transfer's resume record, kept in the state file and beside the partial file: any bytes
// decode or are refused as a whole. What decodes stays within the limits a request relies
// on (a validator usable as a header value, a plain partial name, no negative length), and
// encodes to bytes that decode to the same record and encode to the same bytes.

#include "FuzzInput.h"

#include "Downloads/DownloadResumeRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzInput::bytes(data, size);
    const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(input);
    if (!record)
        return 0;
    FuzzInput::require(input.size() <= DownloadResumeRecord::maximumEncodedSize, "an oversized record decodes", input);
    FuzzInput::require(record->validator.isEmpty() || DownloadResumeRecord::isUsableValidator(record->validator),
                       "a validator that cannot be sent decodes", input);
    FuzzInput::require(record->bytesOnDisk >= 0, "a negative length decodes", input);
    FuzzInput::require(!record->partialName.contains(u'/') && record->partialName != QLatin1String("..")
                           && record->partialName != QLatin1String("."),
                       "a partial name that is a path decodes", input);

    const QByteArray encoded = record->encode();
    const std::optional<DownloadResumeRecord> again = DownloadResumeRecord::decode(encoded);
    FuzzInput::require(again.has_value(), "the encoded record does not decode", encoded);
    FuzzInput::require(*again == *record, "the encoded record decodes to another one", encoded);
    FuzzInput::require(again->encode() == encoded, "encoding is not a fixed point", encoded);
    return 0;
}
