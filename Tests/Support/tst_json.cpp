/*
 * Checks JSON reading and writing, along with the dates, UUIDs, bytes and raw-value enumerations
 * carried in it, through the public calls alone. Tables of rows drive many tests: a data function
 * adds the documents and expected results, and the test of the same name runs once for each row.
 * Where rows differ in what they read, the row carries the read itself as a Read closure, which
 * the test calls on the parsed document. Failures are checked by kind, coding path and detail, so
 * the place an error names is tested as closely as the error. Some rules on enumeration tables are
 * settled by static_assert, before any test runs.
 */
#include "Support/Fixtures/Printers.h"
#include "Support/Json/Date.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/EncodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"
#include "Support/Json/RawValue.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>
#include <QTimeZone>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

using namespace Json;
using Read = std::function<void(const JsonReader&)>;
// Qt Test keeps column values by their metatype, so a std::function can be a column for addColumn
// and QFETCH only once it is declared to Qt.
Q_DECLARE_METATYPE(Read)

// A raw-value enumeration of the tests' own, and tables that must not compile into one.
enum class Shade { light, dark, clear };

template<>
struct RawValueTable<Shade>
{
    // The name is what describe puts before the case, as in "Shade.clear", and what the error for
    // a stray value has to contain.
    static constexpr const char* name = "Shade";
    // The rows stand in the order of the enumeration's cases. allCases returns them in this order,
    // and coversCases measures other tables against it.
    static constexpr RawValueRow<Shade> rows[] = {
        {Shade::light, "light"},
        {Shade::dark, "dark"},
        {Shade::clear, "clear"},
    };
};

enum class Twice { one, two };

// Both cases carry "one", so that text could not lead back to a single case. The table exists only
// to be refused by the static_assert below.
template<>
struct RawValueTable<Twice>
{
    static constexpr const char* name = "Twice";
    static constexpr RawValueRow<Twice> rows[] = {{Twice::one, "one"}, {Twice::two, "one"}};
};

static_assert(RawValues::detail::isWellFormed<Shade>());
static_assert(!RawValues::detail::isWellFormed<Twice>(), "a text named twice is refused");

namespace {

// A second table keyed by the same cases, holding something other than their JSON text. rowOf
// hands back the whole row, so a caller reads the title from it.
struct ShadeTitle
{
    Shade value;
    const char* title;
};

// Only the first table passes coversCases. The second lacks clear; the third has all three cases
// but swaps light and dark, so it is the order alone that refuses it.
constexpr ShadeTitle shadeTitles[] = {{Shade::light, "Light"}, {Shade::dark, "Dark"}, {Shade::clear, "Clear"}};
constexpr ShadeTitle missingRow[] = {{Shade::light, "Light"}, {Shade::dark, "Dark"}};
constexpr ShadeTitle outOfOrder[] = {{Shade::dark, "Dark"}, {Shade::light, "Light"}, {Shade::clear, "Clear"}};
static_assert(RawValues::coversCases<Shade>(shadeTitles));
static_assert(!RawValues::coversCases<Shade>(missingRow));
static_assert(!RawValues::coversCases<Shade>(outOfOrder));

// The value goes in as raw JSON and the name is not escaped. So member("n", "1.5") gives
// {"n":1.5}, while a string value must bring its own quotes, as in R"("true")".
QByteArray member(const QByteArray& name, const QByteArray& valueText)
{
    return "{\"" + name + "\":" + valueText + "}";
}

} // namespace

class JsonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests, except those ending in _data, which it calls first
    // to fill the table for the slot named without the suffix. Rename both of a pair together, or
    // the QFETCH lines find no columns.
    void decodingErrors_data();
    void decodingErrors();
    void optionalMembersAreAbsentWhenMissingOrNull();
    void memberReadsAgreeWithQtsParser_data();
    void memberReadsAgreeWithQtsParser();
    void exactIntegers_data();
    void exactIntegers();
    void roundedIntegersAreToldApartByPlace_data();
    void roundedIntegersAreToldApartByPlace();
    void arraysDecodeEachElementAtItsIndex();
    void compactOutputIsSortedWithoutSpaces();
    void orderedOutputKeepsTheGivenOrder();
    void unwritableValuesAreRefused();
    void datesRoundTripBitExactly_data();
    void datesRoundTripBitExactly();
    void dateConversions();
    void isoDateTextReadsBackAsWritten_data();
    void isoDateTextReadsBackAsWritten();
    void uuidsAndBytesRoundTrip();
    void rawValuesAreExact();
    void rawValueOfNoCaseIsAnError();
    void rawValuesInJson();
};

// Each row gives a document, the read to try on it and the error that must come out. An empty
// Read() marks a document that has to fail in parse already, before there is a reader to call.
// Rows of kind dataCorrupted leave the detail empty, since neither a type nor a key is at fault.
void JsonTest::decodingErrors_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<Read>("read");
    QTest::addColumn<DecodingError::Kind>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("detail"); // the expected type, or the missing key

    using K = DecodingError::Kind;
    // The closure keeps the pointer, not a copy of the key, and runs long after this function has
    // returned. String literals live as long as the program, so pass nothing shorter-lived.
    const auto int64At = [](const char* key) { return Read([key](const JsonReader& r) { r.int64(key); }); };

    // The first two elements have no filesize and read as absent; only the third fails, which puts
    // index 2 in the path. Digits inside a string are not converted to a number.
    QTest::newRow("string for int64 deep in an array")
        << QByteArray(R"({"firmwares":[{},{},{"filesize":"12"}]})") << Read([](const JsonReader& r) {
               r.array("firmwares", [](const JsonReader& e) { return e.optionalInt64("filesize"); });
           })
        << K::typeMismatch << "firmwares[2].filesize" << "Int64";
    // For a missing key the path stops at the object that lacks it, devices[0], and the key is
    // reported apart from the path. A null member, further down, is itself part of the path.
    QTest::newRow("missing key") << QByteArray(R"({"devices":[{"name":"a"}]})")
                                 << Read([](const JsonReader& r) { r.at("devices").at(0).string("identifier"); })
                                 << K::keyNotFound << "devices[0]" << "identifier";
    QTest::newRow("missing key through at")
        << QByteArray(R"({"a":{}})") << Read([](const JsonReader& r) { r.at("a").at(u"b"); }) << K::keyNotFound << "a"
        << "b";
    QTest::newRow("null for a required member")
        << QByteArray(R"({"a":null})") << Read([](const JsonReader& r) { r.string("a"); }) << K::valueNotFound << "a"
        << "String";
    // Stepping to the null with at raises nothing. The error comes from int64, which is why it can
    // name Int64 as the expected type.
    QTest::newRow("null reached through at")
        << QByteArray(R"({"a":{"b":null}})") << Read([](const JsonReader& r) { r.at("a").at("b").int64(); })
        << K::valueNotFound << "a.b" << "Int64";
    // Optional reads forgive a missing member or a null, not a value of another type.
    QTest::newRow("optional member of the wrong type")
        << QByteArray(R"({"a":true})") << Read([](const JsonReader& r) { r.optionalString("a"); }) << K::typeMismatch
        << "a" << "String";
    QTest::newRow("optional object of the wrong type")
        << QByteArray(R"({"a":[]})") << Read([](const JsonReader& r) { r.optional("a")->string("x"); })
        << K::typeMismatch << "a" << "Dictionary";
    QTest::newRow("fraction for int64") << member("n", "1.5") << int64At("n") << K::typeMismatch << "n" << "Int64";
    // The largest qint64 is 9223372036854775807, about 9.22e18, so 9.3e18 is whole but too large.
    // The row for 2^63 is just one past the limit.
    QTest::newRow("9.3e18 for int64") << member("n", "9.3e18") << int64At("n") << K::typeMismatch << "n" << "Int64";
    QTest::newRow("1e300 for int64") << member("n", "1e300") << int64At("n") << K::typeMismatch << "n" << "Int64";
    QTest::newRow("2^63 for int64") << member("n", "9223372036854775808") << int64At("n") << K::typeMismatch << "n"
                                    << "Int64";
    // Qt's parser turns these into integers that differ from the text.
    QTest::newRow("below INT64_MIN") << member("n", "-9223372036854775809") << int64At("n") << K::typeMismatch << "n"
                                     << "Int64";
    // The text says 2^53 + 1, which a double cannot hold; it becomes 9007199254740992. Returning
    // that would be a silent change of value, so the read is refused.
    QTest::newRow("decimal beyond 2^53") << member("n", "9007199254740993.0") << int64At("n") << K::typeMismatch << "n"
                                         << "Int64";
    // Here the rounding hides the fraction: 9007199254740993.5 becomes the double
    // 9007199254740994, which looks like a whole number. The large integer in "m" stands beside it
    // so that the document holds both sorts.
    QTest::newRow("rounded decimal beyond 2^53") << QByteArray(R"({"n":9007199254740993.5,"m":9007199254740995})")
                                                 << int64At("n") << K::typeMismatch << "n" << "Int64";
    // 2147483648 is 2^31, one more than an int32 holds. The error names Int32, the type asked for,
    // although the number would fit an Int64.
    QTest::newRow("int32 past its range")
        << member("n", "2147483648") << Read([](const JsonReader& r) { r.int32("n"); }) << K::typeMismatch << "n"
        << "Int32";
    QTest::newRow("number for string") << member("s", "5") << Read([](const JsonReader& r) { r.string("s"); })
                                       << K::typeMismatch << "s" << "String";
    // Dates travel as a number of seconds, so date text is a wrong type here and not corrupt data.
    // ISO 8601 text has its own way in, Date::fromISO8601.
    QTest::newRow("text for date") << member("d", R"("2020-01-01")") << Read([](const JsonReader& r) { r.date("d"); })
                                   << K::typeMismatch << "d" << "Date";
    QTest::newRow("text for bool") << member("b", R"("true")") << Read([](const JsonReader& r) { r.boolean("b"); })
                                   << K::typeMismatch << "b" << "Bool";
    QTest::newRow("array where an object is read")
        << QByteArray("[1]") << Read([](const JsonReader& r) { r.string("x"); }) << K::typeMismatch << ""
        << "Dictionary";
    QTest::newRow("object where an array is read") << member("a", "{}") << Read([](const JsonReader& r) {
        r.array("a", [](const JsonReader& e) { return e.int64(); });
    }) << K::typeMismatch << "a" << "Array";
    // The array has one element, so index 1 is the first beyond it. The path names the element
    // that is not there, and the type is "Any" because at asks for no particular one.
    QTest::newRow("index out of range") << member("a", "[1]") << Read([](const JsonReader& r) { r.at("a").at(1); })
                                        << K::valueNotFound << "a[1]" << "Any";
    // A path that starts in an array begins with the bracket, with no dot before it.
    QTest::newRow("path from a top-level array")
        << QByteArray(R"([{"name":"a"},{"name":1}])")
        << Read([](const JsonReader& r) { r.array([](const JsonReader& e) { return e.string("name"); }); })
        << K::typeMismatch << "[1].name" << "String";
    QTest::newRow("nested arrays") << QByteArray(R"({"m":[[1,2],[3,"x"]]})")
                                   << Read([](const JsonReader& r) { r.at("m").at(1).at(1).int64(); })
                                   << K::typeMismatch << "m[1][1]" << "Int64";
    // Base64 works in groups of four characters. Five leave a single one over, whose six bits
    // cannot make a byte. The value is a string as required, so the kind is dataCorrupted, not
    // typeMismatch.
    QTest::newRow("Base64 of a bad length")
        << member("b", R"("YWJjZ")") << Read([](const JsonReader& r) { r.bytes("b"); }) << K::dataCorrupted << "b"
        << "";
    QTest::newRow("Base64 with a bad character")
        << member("b", R"("YW=I")") << Read([](const JsonReader& r) { r.bytes("b"); }) << K::dataCorrupted << "b" << "";
    // QUuid itself reads the braced form, so the reader has to be stricter than QUuid to refuse
    // it.
    QTest::newRow("UUID in braces") << member("u", R"("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")")
                                    << Read([](const JsonReader& r) { r.uuid("u"); }) << K::dataCorrupted << "u" << "";
    QTest::newRow("UUID with a stray character")
        << member("u", R"("E621E1F8-C36C-495A-93FC-0C247A3E6E5G")") << Read([](const JsonReader& r) { r.uuid("u"); })
        << K::dataCorrupted << "u" << "";
    // fail lets the code that decodes a record raise an error for a rule of its own, and the
    // reader it is called on supplies the path.
    QTest::newRow("a record's own check")
        << member("kind", R"("weird")") << Read([](const JsonReader& r) { r.at("kind").fail(u"Unknown kind"_qs); })
        << K::dataCorrupted << "kind" << "";
    const auto shadeAt = [](const char* key) { return Read([key](const JsonReader& r) { r.rawValue<Shade>(key); }); };
    QTest::newRow("raw value of no case") << member("s", R"("grey")") << shadeAt("s") << K::dataCorrupted << "s" << "";
    // Raw values are matched exactly, with regard to upper and lower case: "Dark" is not "dark".
    QTest::newRow("raw value in another case")
        << member("s", R"("Dark")") << shadeAt("s") << K::dataCorrupted << "s" << "";
    QTest::newRow("number for a raw value") << member("s", "1") << shadeAt("s") << K::typeMismatch << "s" << "String";
    QTest::newRow("null for a raw value") << member("s", "null") << shadeAt("s") << K::valueNotFound << "s" << "String";
    QTest::newRow("optional raw value of no case")
        << member("s", R"("")") << Read([](const JsonReader& r) { r.optionalRawValue<Shade>("s"); }) << K::dataCorrupted
        << "s" << "";
    QTest::newRow("invalid JSON") << QByteArray(R"({"a":)") << Read() << K::dataCorrupted << "" << "";
    QTest::newRow("empty document") << QByteArray() << Read() << K::dataCorrupted << "" << "";
    // A document must have an object or an array at the top to be parsed, although writeCompact
    // will write a lone string.
    QTest::newRow("scalar at the top") << QByteArray("3") << Read() << K::dataCorrupted << "" << "";
    QTest::newRow("garbage after the document") << QByteArray("{} x") << Read() << K::dataCorrupted << "" << "";
}

void JsonTest::decodingErrors()
{
    QFETCH(QByteArray, document);
    QFETCH(Read, read);
    QFETCH(DecodingError::Kind, kind);
    QFETCH(QString, path);
    QFETCH(QString, detail);

    // parse belongs inside the try, because some rows fail there and their errors go through the
    // same comparisons.
    try {
        const JsonReader reader = JsonReader::parse(document);
        // Only rows with an empty Read can stop here, and only if parse wrongly accepted their
        // document. Without the check, calling the empty function would throw
        // std::bad_function_call, which the handler does not catch.
        QVERIFY2(read, "the document should not parse");
        read(reader);
        QFAIL("no error was raised");
    } catch (const DecodingError& error) {
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.codingPathText(), path);
        QCOMPARE(kind == DecodingError::Kind::keyNotFound ? error.key() : error.expectedType(), detail);
        QVERIFY(!error.debugDescription().isEmpty());
        // what() may say more than the description, so the test asks only that the description be
        // contained in it.
        QVERIFY(QByteArray(error.what()).contains(error.debugDescription().toUtf8()));
    }
}

void JsonTest::optionalMembersAreAbsentWhenMissingOrNull()
{
    const JsonReader reader = JsonReader::parse(R"({"a":null,"n":7})");
    QCOMPARE(reader.optionalString("a"), std::nullopt);
    QCOMPARE(reader.optionalInt64("missing"), std::nullopt);
    QVERIFY(!reader.optional("a"));
    QVERIFY(!reader.optional("missing"));
    // The optional reads treat a null and a missing member alike; contains is what tells them
    // apart.
    QVERIFY(reader.contains("a"));
    QVERIFY(!reader.contains("missing"));
    QCOMPARE(reader.optionalInt64("n"), 7);
    QCOMPARE(reader.optionalNumber("n"), 7.0);
    QCOMPARE(reader.keys(), QStringList({"a", "n"}));

    // Keys may be given in any string form, including non-ASCII UTF-8.
    const JsonReader accented = JsonReader::parse("{\"\xc3\xa9t\xc3\xa9\":1}");
    // The escape \xa9 ends before the t because t is no hexadecimal digit. A letter from a to f in
    // its place would be taken into the escape and change the key.
    QCOMPARE(accented.int64("\xc3\xa9t\xc3\xa9"), 1);
    QCOMPARE(accented.int64(QString::fromUtf8("\xc3\xa9t\xc3\xa9")), 1);
    QCOMPARE(accented.int64(u"\u00e9t\u00e9"), 1);
}

namespace {

// What a read gives: its value as text, "none", or the error's kind, path and description.
template<class T>
QString outcomeOf(const std::function<T()>& read)
{
    // Success and failure both become text, so one QCOMPARE can hold two readers against each
    // other whichever way the read goes. The prefix keeps a string "none" ("value none") apart
    // from an absent value ("none").
    try {
        const T value = read();
        // The branch is chosen at compile time from T. For an optional, the condition asks whether
        // a value is there, not what it is: an optional<bool> holding false gives "value 0", not
        // "none". Plain bool and qint64 share the last branch.
        if constexpr (std::is_same_v<T, QString>)
            return u"value "_qs + value;
        else if constexpr (std::is_same_v<T, std::optional<QString>>)
            return value ? u"value "_qs + *value : u"none"_qs;
        else if constexpr (std::is_same_v<T, std::optional<bool>> || std::is_same_v<T, std::optional<qint64>>)
            return value ? u"value "_qs + QString::number(qint64(*value)) : u"none"_qs;
        else
            return u"value "_qs + QString::number(qint64(value));
    } catch (const DecodingError& error) {
        // The path and description go into one arg call together. In separate calls, a path that
        // contained something like %3 would itself be filled in by the next one.
        return QStringLiteral("error %1 at %2: %3")
            .arg(int(error.kind()))
            .arg(error.codingPathText(), error.debugDescription());
    }
}

} // namespace

void JsonTest::memberReadsAgreeWithQtsParser_data()
{
    // An object's members; the reads go through the tree, and again through Qt's parser.
    QTest::addColumn<QByteArray>("members");
    QTest::newRow("plain values") << QByteArray(R"("s":"text","b":true,"i":42,"n":null)");
    // Both readers must settle a repeated name the same way, by keeping the last: "two", true and
    // 2.
    QTest::newRow("named twice: the last") << QByteArray(R"("s":"one","b":false,"i":1,"s":"two","b":true,"i":2)");
    QTest::newRow("other types") << QByteArray(R"("s":7,"b":"yes","i":1.5,"n":[])");
    QTest::newRow("escapes and large integers")
        << QByteArray(R"("s":"\u00e9\n","i":9007199254740993.0,"b":{},"n":9223372036854775807)");
}

void JsonTest::memberReadsAgreeWithQtsParser()
{
    QFETCH(QByteArray, members);
    const JsonReader tree = JsonReader::parse("{" + members + "}");
    // A lone surrogate escape is left to Qt's parser, which then reads the whole text.
    const JsonReader qt = JsonReader::parse("{" + members + R"(,"z":"\uDC00"})");
    // Each member is read as each type, so many of these reads fail on purpose: "text" read as a
    // boolean must give the same kind, path and description from both readers. The last key covers
    // a member that neither document has.
    for (const char* key : {"s", "b", "i", "n", "missing"}) {
        const QByteArray name(key);
        QCOMPARE(outcomeOf<QString>([&] { return tree.string(key); }),
                 outcomeOf<QString>([&] { return qt.string(key); }));
        QCOMPARE(outcomeOf<std::optional<QString>>([&] { return tree.optionalString(key); }),
                 outcomeOf<std::optional<QString>>([&] { return qt.optionalString(key); }));
        QCOMPARE(outcomeOf<bool>([&] { return tree.boolean(key); }), outcomeOf<bool>([&] { return qt.boolean(key); }));
        QCOMPARE(outcomeOf<std::optional<bool>>([&] { return tree.optionalBoolean(key); }),
                 outcomeOf<std::optional<bool>>([&] { return qt.optionalBoolean(key); }));
        QCOMPARE(outcomeOf<qint64>([&] { return tree.int64(key); }), outcomeOf<qint64>([&] { return qt.int64(key); }));
        QCOMPARE(outcomeOf<std::optional<qint64>>([&] { return tree.optionalInt64(key); }),
                 outcomeOf<std::optional<qint64>>([&] { return qt.optionalInt64(key); }));
        // Given as text rather than a literal, the name finds the same member.
        QCOMPARE(outcomeOf<std::optional<QString>>([&] { return tree.optionalString(QString::fromLatin1(name)); }),
                 outcomeOf<std::optional<QString>>([&] { return tree.optionalString(key); }));
    }
}

// The third column is the text expected when the number is written again. It differs from the
// input where the same integer was spelled another way, such as 1e3 or -2.0.
void JsonTest::exactIntegers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QByteArray>("written");

    // This is the first positive integer that a double cannot hold; a detour through double would
    // return 9007199254740992.
    QTest::newRow("2^53+1") << QByteArray("9007199254740993") << qint64(9007199254740993)
                            << QByteArray("9007199254740993");
    QTest::newRow("INT64_MAX") << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max()
                               << QByteArray("9223372036854775807");
    // The minimum comes from numeric_limits because C++ has no negative literals:
    // 9223372036854775808 would have to fit a signed type before the minus applied, and it does
    // not.
    QTest::newRow("INT64_MIN") << QByteArray("-9223372036854775808") << std::numeric_limits<qint64>::min()
                               << QByteArray("-9223372036854775808");
    QTest::newRow("exponent form") << QByteArray("1e3") << qint64(1000) << QByteArray("1000");
    QTest::newRow("integral decimal") << QByteArray("-2.0") << qint64(-2) << QByteArray("-2");
    // Being beyond 2^53 is not by itself a reason to refuse. 10^18 is 2^18 times 5^18, and the odd
    // factor fits in a double's 53 bits, so nothing is rounded.
    QTest::newRow("exact large exponent")
        << QByteArray("1e18") << qint64(1000000000000000000) << QByteArray("1000000000000000000");
    QTest::newRow("negative zero") << QByteArray("-0") << qint64(0) << QByteArray("0");
}

void JsonTest::exactIntegers()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, expected);
    QFETCH(QByteArray, written);

    const JsonReader reader = JsonReader::parse("{\"n\":" + text + "}");
    QCOMPARE(reader.int64("n"), expected);
    QCOMPARE(reader.at("n").int64(), expected);
    const QByteArray out = writeCompact(QJsonObject{{"n", expected}});
    QCOMPARE(out, "{\"n\":" + written + "}");
    QCOMPARE(JsonReader::parse(out).int64("n"), expected);

    // Numbers that Qt rounded elsewhere in the document, and digits inside strings, leave
    // other large integers alone.
    const QByteArray mixed =
        "{\"big\":9007199254740993.5,\"s\":\"x\\\"9007199254740995.5\",\"m\":9007199254740996,\"n\":" + text + "}";
    // The string member holds an escaped quote followed by digits. Code that took that quote for
    // the end of the string would see a number there and lose its place for the members after it.
    const JsonReader mixedReader = JsonReader::parse(mixed);
    QCOMPARE(mixedReader.int64("n"), expected);
    QCOMPARE(mixedReader.int64("m"), 9007199254740996);
    // Doubles in this range are two apart, and 9007199254740993.5 lies nearer to ...994 than to
    // ...992. number accepts the rounding; int64 on the same member must not.
    QCOMPARE(mixedReader.number("big"), 9007199254740994.0);
    QVERIFY_THROWS_EXCEPTION(DecodingError, mixedReader.int64("big"));
}

void JsonTest::roundedIntegersAreToldApartByPlace_data()
{
    // A document with a rounded number and an exact one of the same value: only the
    // rounded one is refused. `read` picks the value; -1 stands for a refusal.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<Read>("read");
    QTest::addColumn<qint64>("expected");

    const qint64 twoTo53 = qint64(1) << 53;
    // 9007199254740993.0 lies halfway between two doubles and rounds to the even one,
    // 9007199254740992, so "a" and "b" end up with equal values. Only their place in the document
    // can tell which was rounded.
    const QByteArray pair = R"({"a":9007199254740993.0,"b":9007199254740992})";
    QTest::newRow("exact 2^53 beside a rounded 2^53")
        << pair << Read([](const JsonReader& r) { QCOMPARE(r.int64("b"), qint64(1) << 53); }) << twoTo53;
    QTest::newRow("the rounded one is refused")
        << pair << Read([](const JsonReader& r) { r.int64("a"); }) << qint64(-1);
    QTest::newRow("exact before the rounded one in an array")
        << QByteArray(R"({"l":[9007199254740992,9007199254740993.0]})")
        << Read([](const JsonReader& r) { QCOMPARE(r.at("l").at(0).int64(), qint64(1) << 53); }) << twoTo53;
    // Both numbers are element 0 of their own array, so an index is not enough to find the rounded
    // one; the enclosing arrays count too.
    QTest::newRow("rounded at the same index of another array")
        << QByteArray(R"({"l":[[9007199254740993.0],[9007199254740992]]})")
        << Read([](const JsonReader& r) { QCOMPARE(r.at("l").at(1).at(0).int64(), qint64(1) << 53); }) << twoTo53;
    // The rounded number is replaced by the later member, and the refusal must go with it rather
    // than stay attached to the name "n". The next row turns the order round.
    QTest::newRow("member named twice: the kept one counts")
        << QByteArray(R"({"n":9007199254740993.0,"n":9007199254740992})")
        << Read([](const JsonReader& r) { QCOMPARE(r.int64("n"), qint64(1) << 53); }) << twoTo53;
    QTest::newRow("member named twice: the kept one is rounded")
        << QByteArray(R"({"n":9007199254740992,"n":9007199254740993.0})")
        << Read([](const JsonReader& r) { r.int64("n"); }) << qint64(-1);
    QTest::newRow("member name with an escaped quote")
        << QByteArray(R"({"a\"":9007199254740993.0,"a":9007199254740992})")
        << Read([](const JsonReader& r) { QCOMPARE(r.int64("a"), qint64(1) << 53); }) << twoTo53;
    QTest::newRow("member name spelled with an escape")
        << QByteArray(R"({"\u0062":9007199254740993.0,"a":9007199254740992})")
        << Read([](const JsonReader& r) { r.int64("b"); }) << qint64(-1);
}

void JsonTest::roundedIntegersAreToldApartByPlace()
{
    QFETCH(QByteArray, document);
    QFETCH(Read, read);
    QFETCH(qint64, expected);
    const JsonReader reader = JsonReader::parse(document);
    // Only the sign of expected is used here, to choose between the two outcomes. The value itself
    // is compared inside the row's Read.
    if (expected < 0)
        QVERIFY_THROWS_EXCEPTION(DecodingError, read(reader));
    else
        read(reader);
}

void JsonTest::arraysDecodeEachElementAtItsIndex()
{
    const JsonReader reader = JsonReader::parse(R"({"items":[{"v":1},{"v":2},{"v":3}],"empty":[]})");
    const QList<qint64> values = reader.array("items", [](const JsonReader& e) { return e.int64("v"); });
    QCOMPARE(values, QList<qint64>({1, 2, 3}));
    QCOMPARE(reader.at("items").count(), 3);
    QCOMPARE(reader.at("items").elements().at(2).codingPathText(), u"items[2]"_qs);
    // An empty array gives an empty list, while a missing one gives std::nullopt on the next line,
    // so callers can tell the two apart.
    QVERIFY(reader.array("empty", [](const JsonReader& e) { return e.string(); }).isEmpty());
    QCOMPARE(reader.optionalArray("missing", [](const JsonReader& e) { return e.string(); }), std::nullopt);

    // A reader outlives the reader it came from.
    const JsonReader inner = JsonReader::parse(R"({"a":{"b":[0,"x"]}})").at("a").at("b").at(1);
    // The readers in the chain above were temporaries and are gone by now. inner still has to
    // reach its value and know the full path to it.
    try {
        inner.int64();
        QFAIL("no error was raised");
    } catch (const DecodingError& error) {
        QCOMPARE(error.codingPathText(), u"a.b[1]"_qs);
    }
}

void JsonTest::compactOutputIsSortedWithoutSpaces()
{
    const QJsonObject object{
        {"b", 1},
        {"a", QJsonArray{true, QJsonValue::Null, "x y"}},
        {"Z", QJsonObject{{"d", 2.5}, {"c", QString::fromUtf8("é\"")}}},
    };
    // Names are sorted by character code at each level, so "Z" comes before "a". The é is written
    // as itself in UTF-8, and only the quote is escaped.
    QCOMPARE(writeCompact(object), QByteArray("{\"Z\":{\"c\":\"é\\\"\",\"d\":2.5},\"a\":[true,null,\"x y\"],\"b\":1}"));
    // Pins the spelling of numbers: a whole double loses its fraction, and very large or small
    // ones take an exponent with a sign.
    QCOMPARE(writeCompact(QJsonArray{0.1, 1e21, -1e-7, 123456789012.0}), QByteArray("[0.1,1e+21,-1e-07,123456789012]"));
    QCOMPARE(writeCompact(QJsonValue(u"text"_qs)), QByteArray(R"("text")"));
}

void JsonTest::orderedOutputKeepsTheGivenOrder()
{
    const QJsonObject nested{{"z", 1}, {"a", QJsonArray{1.5, "s"}}};
    const QByteArray ordered =
        writeOrdered({{"version", 2}, {"list", nested}, {"a\"b", QJsonValue::Null}, {"date", dateValue(Date{0.25})}});
    // Only the outermost members keep the order given. nested is a QJsonObject, which sorts its
    // own names, so its "a" comes out before "z".
    QCOMPARE(ordered, QByteArray("{\"version\":2,\"list\":{\"a\":[1.5,\"s\"],\"z\":1},\"a\\\"b\":null,\"date\":0.25}"));

    // Given in sorted order, the text is that of writeCompact.
    QCOMPARE(writeOrdered({{"a", 1}, {"b", nested}}), writeCompact(QJsonObject{{"b", nested}, {"a", 1}}));
    QCOMPARE(writeOrdered({}), QByteArray("{}"));
    // A QJsonObject would keep just one of two members with the same name; the ordered writer
    // raises an error instead of dropping one.
    QVERIFY_THROWS_EXCEPTION(EncodingError, writeOrdered({{"a", 1}, {"a", 2}}));
}

void JsonTest::unwritableValuesAreRefused()
{
    // JSON has no spelling for NaN or infinity. The error names the exact element, list[1], in the
    // same path style as decoding errors.
    try {
        writeCompact(QJsonObject{{"ok", 1}, {"list", QJsonArray{1, std::numeric_limits<double>::quiet_NaN()}}});
        QFAIL("no error was raised");
    } catch (const EncodingError& error) {
        QCOMPARE(error.codingPathText(), u"list[1]"_qs);
    }
    try {
        // dateValue does not know which member it is for, so an error that names "end" must come
        // from the writing step.
        writeOrdered({{"ok", 1}, {"end", dateValue(Date{std::numeric_limits<double>::infinity()})}});
        QFAIL("no error was raised");
    } catch (const EncodingError& error) {
        QCOMPARE(error.codingPathText(), u"end"_qs);
    }
    QVERIFY_THROWS_EXCEPTION(EncodingError, writeCompact(QJsonValue(QJsonValue::Undefined)));
}

// The rows cover the edges of double: the smallest positive value, the largest finite one, a
// negative date and 2^53 + 2, which is even and so held exactly.
void JsonTest::datesRoundTripBitExactly_data()
{
    QTest::addColumn<double>("seconds");
    QTest::newRow("fraction") << 726000000.123456789;
    QTest::newRow("third") << 1.0 / 3.0;
    QTest::newRow("before 2001") << -31536000.000001;
    QTest::newRow("whole") << 726000000.0;
    QTest::newRow("tiny") << 5e-324;
    QTest::newRow("huge") << 1.7976931348623157e308;
    QTest::newRow("past 2^53") << 9007199254740994.0;
}

void JsonTest::datesRoundTripBitExactly()
{
    QFETCH(double, seconds);
    QJsonObject object;
    object.insert("d", dateValue(Date{seconds}));
    insertOptional(object, "o", std::optional<Date>(Date{seconds}));
    // An empty optional inserts no member at all. The last check would fail on a null, because
    // contains is true for one.
    insertOptional(object, "none", std::optional<Date>());
    const JsonReader reader = JsonReader::parse(writeCompact(object));
    // QCOMPARE lets doubles that are nearly equal pass. Comparing the bits makes a difference in
    // the very last place fail.
    QCOMPARE(std::bit_cast<quint64>(reader.date("d").secondsSinceReferenceDate), std::bit_cast<quint64>(seconds));
    QCOMPARE(std::bit_cast<quint64>(reader.optionalDate("o")->secondsSinceReferenceDate),
             std::bit_cast<quint64>(seconds));
    QVERIFY(!reader.contains("none"));
}

void JsonTest::dateConversions()
{
    // Second 0 is the start of 2001 in UTC, which is 978307200 in Unix seconds. The conversions
    // below are all measured from it.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    QCOMPARE(Date{0}.toDateTime(), reference);
    QCOMPARE(Date::fromDateTime(reference.addMSecs(-1500)).secondsSinceReferenceDate, -1.5);
    QCOMPARE(Date::fromUnixSeconds(978307200.25).secondsSinceReferenceDate, 0.25);
    QCOMPARE(Date{0.25}.unixSeconds(), 978307200.25);
    // QDateTime counts whole milliseconds, so the 0.4 ms in 1.0004 are lost on the way.
    QCOMPARE(Date{1.0004}.toDateTime(), reference.addSecs(1));
    QVERIFY(!Date{std::numeric_limits<double>::quiet_NaN()}.toDateTime().isValid());
    QVERIFY(Date{1}.addingSeconds(-2) < Date{0});
    QCOMPARE(Date{1}.addingSeconds(0.5), Date{1.5});
    const Date now = Date::now();
    // The clock is read twice, at slightly different moments, so the two are only asked to be
    // within five seconds of each other.
    QVERIFY(std::abs(now.toDateTime().msecsTo(QDateTime::currentDateTimeUtc())) < 5000);
}

void JsonTest::isoDateTextReadsBackAsWritten_data()
{
    // The text read, and what the moment writes ("" when the text is refused). Writing that
    // text back must read as the same moment.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("offset") << "2026-03-01T10:00:00+01:00" << "2026-03-01T09:00:00Z";
    // Rounding up instead would carry the last second of 9999 into the year 10000, which four
    // digits cannot show.
    QTest::newRow("fraction dropped") << "9999-12-31T23:59:59.999Z" << "9999-12-31T23:59:59Z";
    QTest::newRow("year 0000") << "0000-01-01T00:00:00Z" << "0000-01-01T00:00:00Z";
    QTest::newRow("year 0000 is a leap year") << "0000-02-29T12:00:00Z" << "0000-02-29T12:00:00Z";
    // Half past midnight at +01:00 is 23:30 the day before in UTC, which falls in year 0000 and is
    // still accepted.
    QTest::newRow("offset back into year 0000") << "0001-01-01T00:30:00+01:00" << "0000-12-31T23:30:00Z";
    // Converted to UTC this is 00:59:59 on the first day of year 10000. The limit applies to the
    // converted moment, not to the year in the text.
    QTest::newRow("offset past year 9999") << "9999-12-31T23:59:59-01:00" << "";
    QTest::newRow("offset before year 0000") << "0000-01-01T00:30:00+01:00" << "";
}

void JsonTest::isoDateTextReadsBackAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    const std::optional<Date> read = Date::fromISO8601(text);
    if (written.isEmpty()) {
        QVERIFY(!read);
        return;
    }
    QVERIFY(read);
    QCOMPARE(read->iso8601Text(), written);
    const std::optional<Date> again = Date::fromISO8601(written);
    QVERIFY(again);
    QCOMPARE(again->iso8601Text(), written);
    // Writing drops the fraction of a second. floor is needed rather than truncation because
    // moments before 2001 are negative, and dropping their fraction moves them to the earlier
    // second.
    QCOMPARE(again->secondsSinceReferenceDate, std::floor(read->secondsSinceReferenceDate));
}

void JsonTest::uuidsAndBytesRoundTrip()
{
    const QUuid uuid("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}");
    QCOMPARE(uuidText(uuid), u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_qs);
    QCOMPARE(uuidText(QUuid()), u"00000000-0000-0000-0000-000000000000"_qs);

    // All 256 byte values are used, including zero and bytes that are not valid UTF-8, which could
    // not pass through a JSON string unencoded.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    QJsonObject object{{"u", uuidText(uuid)},
                       {"lower", uuid.toString(QUuid::WithoutBraces)},
                       {"b", bytesValue(everyByte)},
                       {"e", bytesValue(QByteArray())},
                       {"nil", uuidText(QUuid())}};
    insertOptional(object, "ou", std::optional<QUuid>(uuid));
    const JsonReader reader = JsonReader::parse(writeCompact(object));
    // uuidText writes capitals and QUuid::toString writes small letters; both must read back as
    // the same UUID.
    QCOMPARE(reader.uuid("u"), uuid);
    QCOMPARE(reader.uuid("lower"), uuid);
    QCOMPARE(reader.optionalUuid("ou"), uuid);
    // An all-zero UUID is written out in full and read back as a value, not treated as absent.
    QVERIFY(reader.uuid("nil").isNull());
    QCOMPARE(reader.bytes("b"), everyByte);
    QCOMPARE(reader.bytes("e"), QByteArray());
}

void JsonTest::rawValuesAreExact()
{
    QCOMPARE(RawValues::allCases<Shade>(), (QList<Shade>{Shade::light, Shade::dark, Shade::clear}));
    for (Shade shade : RawValues::allCases<Shade>())
        QCOMPARE(RawValues::parse<Shade>(RawValues::text(shade)), std::optional(shade));
    QCOMPARE(RawValues::text(Shade::dark), QStringLiteral("dark"));
    // These are near misses. "darker" and "dar" check that a shared beginning is not enough in
    // either direction.
    for (const char* text : {"Dark", "dark ", "", "darker", "dar"})
        QVERIFY2(!RawValues::parse<Shade>(QString::fromLatin1(text)), text);
    QCOMPARE(RawValues::describe(Shade::clear), QStringLiteral("Shade.clear"));
    QCOMPARE(RawValues::rowOf(shadeTitles, Shade::clear).title, "Clear");
    // Hashed like the text, so a set of cases and a set of their texts agree.
    QCOMPARE(qHash(Shade::dark, 7), qHash(QStringLiteral("dark"), 7));
    QVERIFY(qHash(Shade::dark, 0) != qHash(Shade::light, 0));
}

void JsonTest::rawValueOfNoCaseIsAnError()
{
    // A stray number cast to the enumeration is no case: nothing answers with the first row.
    const Shade stray = Shade(7);
    // A stray value is a mistake in the program, not in a document, so it raises std::logic_error
    // and not a DecodingError.
    try {
        RawValues::text(stray);
        QFAIL("a stray value had a text");
    } catch (const std::logic_error& error) {
        QVERIFY2(QByteArray(error.what()).contains("Shade"), error.what());
    }
    QVERIFY_THROWS_EXCEPTION(std::logic_error, RawValues::rowOf(shadeTitles, stray));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, Json::jsonValue(stray));
    // describe still answers for a stray value, giving the number in place of a case name, so it
    // can be used in messages about one.
    QCOMPARE(RawValues::describe(stray), QStringLiteral("Shade(7)"));
    // With no text to hash, the number behind the case is hashed instead, using the same seed.
    QCOMPARE(qHash(stray, 3), qHash(7, 3)); // a hash never throws
}

void JsonTest::rawValuesInJson()
{
    QJsonObject object;
    Json::insertOptional(object, QStringLiteral("absent"), std::optional<Shade>());
    Json::insertOptional(object, QStringLiteral("shade"), std::optional(Shade::dark));
    // Comparing the whole object proves two things at once: the empty optional left no member
    // behind, and the case was stored as its plain text.
    QCOMPARE(object, (QJsonObject{{QStringLiteral("shade"), QStringLiteral("dark")}}));
    const JsonReader reader = JsonReader::parse(R"({"shade":"dark","none":null})");
    QCOMPARE(reader.rawValue<Shade>("shade"), Shade::dark);
    QCOMPARE(reader.optionalRawValue<Shade>("shade"), std::optional(Shade::dark));
    QCOMPARE(reader.optionalRawValue<Shade>("none"), std::optional<Shade>());
    QCOMPARE(reader.optionalRawValue<Shade>("missing"), std::optional<Shade>());
}

// The class has Q_OBJECT inside a .cpp file, so the generated tst_json.moc must be included here,
// after the class definition. Without it the program does not link.
VELTRANE_GUILESS_TEST_MAIN(JsonTest)
#include "tst_json.moc"
