// The strict JSON reader: any text either parses or throws DecodingError, and every read of
// every value either gives a value of its type or throws DecodingError. An integer read
// exactly must be the number the document holds. A text reads as Qt's parser reads it, and
// is refused exactly when Qt refuses it. A text the streaming reader takes reads through it
// as it reads whole. A text read as it arrives, in pieces and cut into small batches,
// reads (and fails) as it reads whole.

#include "FuzzInput.h"

#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonDocumentStream.h"
#include "Support/Json/JsonNumberScanner.h"
#include "Support/Json/JsonObjectStream.h"
#include "Support/Json/JsonReader.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>
#include <optional>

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

// The integer read of `key`, or none when it is refused.
std::optional<qint64> integerOf(const Json::JsonReader& reader, const QString& key)
{
    try {
        return reader.int64(key);
    } catch (const Json::DecodingError&) {
        return std::nullopt;
    }
}

// The whole-text reader against Qt's parser on the same text.
void compareWithQt(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const bool valid = error.error == QJsonParseError::NoError && !document.isNull();
    std::optional<Json::JsonReader> reader;
    try {
        reader = Json::JsonReader::parse(bytes);
    } catch (const Json::DecodingError&) {
    }
    FuzzInput::require(reader.has_value() == valid, "refused by one parser only");
    if (!valid)
        return;
    const QJsonValue expected = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    FuzzInput::require(reader->value() == expected, "values differ from Qt's");
    if (reader->isObject())
        FuzzInput::require(reader->keys() == document.object().keys(), "keys differ from Qt's");
}

// Members handed over one by one, and the rest, against the same text read whole. Members
// may reach the handler before a later fault of the text is found; the read then answers
// none and its caller drops whatever it was handed, so only a read that is taken is held to
// the whole text.
void comparePiecewise(const QByteArray& bytes, const QString& streamedKey)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    std::optional<Json::JsonReader> whole;
    try {
        whole = Json::JsonReader::parse(bytes);
    } catch (const Json::DecodingError&) {
    }
    QJsonObject members;
    QList<std::pair<QString, Json::JsonReader>> handed;
    const std::optional<Json::JsonReader> rest =
        Json::JsonObjectStream::read(buffer, streamedKey, [&](const QString& key, const Json::JsonReader& value) {
            FuzzInput::require(value.codingPath().size() == 2, "wrong path");
            members.insert(key, value.value());
            handed.append({key, value});
        });
    if (!rest)
        return;
    FuzzInput::require(whole.has_value(), "taken but does not parse");
    for (const auto& [key, value] : std::as_const(handed)) {
        if (!value.isObject())
            continue;
        const Json::JsonReader same = whole->at(streamedKey).at(key);
        for (const QString& name : value.keys())
            FuzzInput::require(integerOf(value, name) == integerOf(same, name), "integers differ");
    }
    QJsonObject rebuilt = rest->value().toObject();
    rebuilt.insert(streamedKey, members);
    FuzzInput::require(QJsonValue(rebuilt) == whole->value(), "values differ");
    for (const QString& name : rest->keys())
        FuzzInput::require(integerOf(*rest, name) == integerOf(*whole, name), "integers differ");
}

QJsonValue elementValue(const Json::JsonReader& element)
{
    return element.value();
}

// What a reading gives: the value and the list of the watched array, or the error text.
struct Outcome
{
    QJsonValue value;
    std::optional<QList<QJsonValue>> elements;
    QString error;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const std::function<Json::JsonReader()>& read, const QString& member)
{
    Outcome outcome;
    try {
        const Json::JsonReader reader = read();
        outcome.value = reader.value();
        try {
            outcome.elements = member.isEmpty() ? reader.array(&elementValue) : reader.array(member, &elementValue);
        } catch (const Json::DecodingError& error) {
            outcome.error = error.debugDescription() + QLatin1Char('@') + error.codingPathText();
        }
    } catch (const Json::DecodingError& error) {
        outcome.error = error.debugDescription();
    }
    return outcome;
}

// The text fed in pieces of `pieceSize` bytes, its array `member` cut into batches of
// `batchSize`, against the same text read whole.
void compareFed(const QByteArray& bytes, const QByteArray& member, qsizetype pieceSize, qsizetype batchSize)
{
    const Outcome whole = outcomeOf([&] { return Json::JsonReader::parse(bytes); }, QString::fromUtf8(member));
    auto stream = std::make_shared<Json::JsonDocumentStream>(Json::ArrayPredecoding(member, &elementValue), batchSize);
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        stream->append(QByteArrayView(bytes.constData() + at, std::min(pieceSize, bytes.size() - at)));
    QFuture<Outcome> fed = stream->finish<Outcome>([&member](const Json::JsonReader& reader) {
        return outcomeOf([&] { return reader; }, QString::fromUtf8(member));
    });
    Outcome result;
    try {
        result = fed.result();
    } catch (const QUnhandledException& wrapped) {
        try {
            std::rethrow_exception(wrapped.exception());
        } catch (const Json::DecodingError& error) {
            result.error = error.debugDescription();
        }
    }
    FuzzInput::require(result == whole, "read as it arrives, the text reads otherwise", bytes);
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
    compareWithQt(bytes);
    comparePiecewise(bytes, QStringLiteral("entries"));
    comparePiecewise(bytes, QStringLiteral("a"));
    compareFed(bytes, QByteArray(), 1, 8);
    compareFed(bytes, QByteArrayLiteral("a"), 3, 16);
    compareFed(bytes, QByteArrayLiteral("entries"), 4096, 32);
    return 0;
}
