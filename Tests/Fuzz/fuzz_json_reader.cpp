// The strict JSON reader: any text either parses or throws DecodingError, and every read of
// every value either gives a value of its type or throws DecodingError. An integer read
// exactly must be the number the document holds.

#include "FuzzInput.h"

#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonNumberScanner.h"
#include "Support/Json/JsonReader.h"

#include <cmath>

namespace {

template<class Read>
void attempt(Read&& read)
{
    try {
        read();
    } catch (const Json::DecodingError& error) {
        (void)error.codingPath();
        (void)error.debugDescription();
    }
}

void readScalars(const Json::JsonReader& reader)
{
    attempt([&] { (void)reader.string(); });
    attempt([&] { (void)reader.boolean(); });
    attempt([&] { (void)reader.int32(); });
    attempt([&] { (void)reader.date(); });
    attempt([&] { (void)reader.bytes(); });
    attempt([&] { (void)reader.uuid(); });
    attempt([&] {
        const qint64 n = reader.int64();
        const double d = reader.number();
        // An exact integer is the document's number (up to the double it is also read as).
        FuzzInput::require(double(n) == d, "int64 differs from the number");
    });
}

void walk(const Json::JsonReader& reader, int depth)
{
    readScalars(reader);
    if (depth > 32)
        return;
    if (reader.isObject()) {
        for (const QString& key : reader.keys()) {
            attempt([&] { (void)reader.int64(key); });
            attempt([&] { (void)reader.optionalString(key); });
            walk(reader.at(key), depth + 1);
        }
        attempt([&] { (void)reader.at("missing"); });
    } else if (reader.isArray()) {
        for (const Json::JsonReader& element : reader.elements())
            walk(element, depth + 1);
        attempt([&] { (void)reader.at(reader.count()); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    // The scanner stays within any text, JSON or not.
    Json::JsonNumberScanner::scan(bytes, [](QByteArrayView literal, const Json::CodingPath& path) {
        (void)Json::JsonNumberScanner::pathKey(path);
        FuzzInput::require(!literal.isEmpty(), "empty number literal");
    });
    try {
        walk(Json::JsonReader::parse(bytes), 0);
    } catch (const Json::DecodingError&) {
    }
    return 0;
}
