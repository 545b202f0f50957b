// Download plans with their run records and ledger entries, as kept in the settings: any
// document decodes or throws DecodingError, and what decodes encodes to a form that
// decodes to an equal record and the same form.

#include "FuzzInput.h"

#include "Model/DownloadPlan.h"
#include "Model/PlanLedgerEntry.h"
#include "Model/PlanRunRecord.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/EncodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

#include <optional>

namespace {

// A fixed reading time, so that a plan without a creation date reads the same each time.
const Date readingTime{700000000.0};

template<class T, class Decode>
void roundTrip(const Json::JsonReader& reader, Decode decode)
{
    std::optional<T> value;
    try {
        value = decode(reader);
    } catch (const Json::DecodingError&) {
        return;
    }
    QByteArray first;
    try {
        first = Json::writeCompact(value->toJson());
    } catch (const Json::EncodingError& error) {
        FuzzInput::fail("a decoded record does not encode", error.what());
    }
    const T again = decode(Json::JsonReader::parse(first));
    FuzzInput::require(again == *value, "the encoded form decodes to another record", first);
    const QByteArray second = Json::writeCompact(again.toJson());
    FuzzInput::require(first == second, "encoding is not a fixed point", first + "\n" + second);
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
    const auto plan = [](const Json::JsonReader& r) { return DownloadPlan::fromJson(r, readingTime); };
    if (reader->isArray()) {
        for (const Json::JsonReader& element : reader->elements())
            roundTrip<DownloadPlan>(element, plan);
        return 0;
    }
    roundTrip<DownloadPlan>(*reader, plan);
    roundTrip<PlanRunRecord>(*reader, [](const Json::JsonReader& r) { return PlanRunRecord::fromJson(r); });
    roundTrip<PlanLedgerEntry>(*reader, [](const Json::JsonReader& r) { return PlanLedgerEntry::fromJson(r); });
    return 0;
}
