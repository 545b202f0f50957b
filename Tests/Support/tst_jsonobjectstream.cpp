/*
 * Checks that reading JSON from a device, with the members of one chosen object handed to a
 * callback, agrees with reading the whole text at once. The helper stream() collects the
 * handed-over members, puts them back into what the reader returns and so gives a value that can
 * be compared with JsonReader::parse(). Texts the streaming reader declines give no value at all,
 * and the tests pin down which ones those are. The last tests cover what a handler sees for
 * rounded integers and when its errors come out.
 */
#include "Support/Fixtures/Printers.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonObjectStream.h"
#include "Support/Json/JsonReader.h"
#include "Support/TestProgram/TestMain.h"

#include <QBuffer>
#include <QJsonObject>
#include <QTest>

using namespace Json;

namespace {

struct Streamed
{
    std::optional<QJsonObject> whole; // the kept members with the streamed ones put back
    QStringList paths;                // the coding path of each member handed over
};

// The handler runs while read() is still going on, so paths can be filled even when whole stays
// empty in the end. The member is recorded before extra runs, so a throw from extra does not lose
// it.
Streamed stream(const QByteArray& text, const JsonObjectStream::MemberHandler& extra = {})
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    Streamed result;
    QJsonObject members;
    const std::optional<JsonReader> rest =
        JsonObjectStream::read(buffer, u"entries", [&](const QString& key, const JsonReader& value) {
            members.insert(key, value.value());
            result.paths.append(value.codingPathText());
            if (extra)
                extra(key, value);
        });
    if (rest) {
        QJsonObject whole = rest->value().toObject();
        // insert() replaces a value already under the key, so the result is the same whether or
        // not the rest keeps an entry for it.
        whole.insert(QStringLiteral("entries"), members);
        result.whole = whole;
    }
    return result;
}

} // namespace

class JsonObjectStreamTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatTheWholeTextReaderReads_data();
    void readsWhatTheWholeTextReaderReads();
    void leavesOtherTextsToTheWholeTextReader_data();
    void leavesOtherTextsToTheWholeTextReader();
    void roundedIntegersAreToldApartByPlace();
    void handlerErrorsComeAfterTheWholeText();
};

void JsonObjectStreamTest::readsWhatTheWholeTextReaderReads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("members around the streamed object")
        << QByteArray(R"({"a":1,"entries":{"x":{"n":[1,2.5,"s"]},"y":null},"b":{"c":[true,false]}})")
        << QStringList{"entries.x", "entries.y"};
    QTest::newRow("empty streamed object") << QByteArray(R"( { "entries" : { } } )") << QStringList();
    QTest::newRow("kept member named twice: the last")
        << QByteArray(R"({"a":1,"entries":{"x":[]},"a":{"b":2}})") << QStringList{"entries.x"};
    // The doubled backslashes reach the parser as JSON escapes, while \xc3\xa9 is raw UTF-8. The
    // surrogate pair has to become one character, and the escaped NUL must not end the string.
    QTest::newRow("escapes and text beyond ASCII")
        << QByteArray("{\"entries\":{\"\\u00e9\\n\":\"\\ud83d\\ude00 \xc3\xa9\\u0000\"}}")
        << QStringList{"entries.\u00e9\n"};
    // 9223372036854775807 is the largest qint64 and the number after it is one too many, so the
    // two sit on either side of the integer limit.
    QTest::newRow("numbers as Qt keeps them")
        << QByteArray(R"({"entries":{"x":[-0,-0.0,1.0,2.5e1,1e-5,9223372036854775807,9223372036854775808,1e300]}})")
        << QStringList{"entries.x"};
    // Longer than one piece of the device, with strings across the piece boundaries.
    QByteArray large = R"({"entries":{)";
    QStringList largePaths;
    // Forty values of 5000 letters make over 200,000 bytes. Neighbours have different letters, so
    // text taken from the wrong member would show in the comparison.
    for (int i = 0; i < 40; ++i) {
        large += (i ? "," : "")
            + QStringLiteral(R"("m%1":{"s":"%2"})").arg(i).arg(QString(5000, QChar(char16_t(u'a' + i % 26)))).toUtf8();
        largePaths.append(QStringLiteral("entries.m%1").arg(i));
    }
    QTest::newRow("several pieces") << large + "}}" << largePaths;
}

void JsonObjectStreamTest::readsWhatTheWholeTextReaderReads()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, paths);
    const Streamed streamed = stream(text);
    QVERIFY(streamed.whole);
    QCOMPARE(QJsonValue(*streamed.whole), JsonReader::parse(text).value());
    // Comparing objects says nothing about order; the list of paths does, and it must follow the
    // text.
    QCOMPARE(streamed.paths, paths);
}

void JsonObjectStreamTest::leavesOtherTextsToTheWholeTextReader_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("not JSON") << QByteArray("entries");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << QByteArray(R"({"entries":{"x":1})");
    QTest::newRow("an array") << QByteArray(R"([{"entries":{}}])");
    QTest::newRow("a number") << QByteArray("1");
    QTest::newRow("no streamed member") << QByteArray(R"({"a":{}})");
    QTest::newRow("streamed member not an object") << QByteArray(R"({"entries":[]})");
    QTest::newRow("streamed member null") << QByteArray(R"({"entries":null})");
    // A kept member may be named twice, but not the streamed one or a member in it: what the
    // handler has been given cannot be replaced by a later value.
    QTest::newRow("streamed member twice") << QByteArray(R"({"entries":{"x":1},"entries":{}})");
    QTest::newRow("streamed member named twice in it") << QByteArray(R"({"entries":{"x":1,"x":2}})");
    QTest::newRow("text after the top level") << QByteArray(R"({"entries":{}} x)");
    // The length is given because the constructor would otherwise stop at the NUL: 14 bytes of
    // JSON, the NUL and the x make 16.
    QTest::newRow("NUL after the top level") << QByteArray("{\"entries\":{}}\0x", 16);
    QTest::newRow("number past a double") << QByteArray(R"({"entries":{"x":1e400}})");
    QTest::newRow("bad UTF-8") << QByteArray("{\"entries\":{\"x\":\"\xff\"}}");
    QTest::newRow("lone surrogate escape") << QByteArray(R"({"entries":{"x":"\ud800"}})");
    QTest::newRow("trailing comma") << QByteArray(R"({"entries":{"x":1,}})");
    // The two objects around the arrays add to the nesting, so maximumDepth brackets already go
    // past the limit.
    QTest::newRow("too deep") << "{\"entries\":{\"x\":" + QByteArray(JsonObjectStream::maximumDepth, '[')
            + QByteArray(JsonObjectStream::maximumDepth, ']') + "}}";
}

void JsonObjectStreamTest::leavesOtherTextsToTheWholeTextReader()
{
    QFETCH(QByteArray, text);
    QVERIFY(!stream(text).whole);
}

void JsonObjectStreamTest::roundedIntegersAreToldApartByPlace()
{
    // 9007199254740993 is 2^53 + 1, which no double can hold; it rounds to 2^53, the number
    // written plainly in y and m. The values are then equal, and only the place in the text tells
    // which one was rounded.
    const QByteArray text =
        R"({"n":9007199254740993.0,"entries":{"x":{"n":9007199254740993.0},"y":{"n":9007199254740992}},"m":9007199254740992})";
    QStringList refused;
    const Streamed streamed = stream(text, [&refused](const QString&, const JsonReader& value) {
        try {
            // The error is caught inside the handler, so reading goes on to y, whose exact 2^53 is
            // accepted.
            QCOMPARE(value.int64("n"), qint64(1) << 53);
        } catch (const DecodingError& error) {
            refused.append(codingPathText(error.codingPath()));
        }
    });
    QVERIFY(streamed.whole);
    QCOMPARE(refused, QStringList{"entries.x.n"});
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    // No handler is given here; the kept members must still tell the rounded n from the exact m.
    const std::optional<JsonReader> rest = JsonObjectStream::read(buffer, u"entries", {});
    QVERIFY(rest);
    QCOMPARE(rest->int64("m"), qint64(1) << 53);
    QVERIFY_THROWS_EXCEPTION(DecodingError, rest->int64("n"));
}

void JsonObjectStreamTest::handlerErrorsComeAfterTheWholeText()
{
    int calls = 0;
    const auto decode = [&calls](const QString&, const JsonReader& value) {
        ++calls;
        value.string("name");
    };
    // The first error is thrown once the text is read through; no member is handed over after it.
    QVERIFY_THROWS_EXCEPTION(DecodingError, stream(R"({"entries":{"a":{},"b":{"name":"b"}},"x":1})", decode));
    QCOMPARE(calls, 1);
    // Text that is not JSON after it is left to the whole-text reader, as before any record.
    calls = 0;
    // The text breaks off after "x":, so the missing value wins over the handler's error: the call
    // returns empty instead of throwing, although the handler did run.
    QVERIFY(!stream(R"({"entries":{"a":{}},"x":)", decode).whole);
    QCOMPARE(calls, 1);
}

VELTRANE_GUILESS_TEST_MAIN(JsonObjectStreamTest)
#include "tst_jsonobjectstream.moc"
