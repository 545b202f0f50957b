/*
 * Checks how the text printed by cfgutil becomes device records, typed values and a short failure
 * text. Table rows feed JSON documents to CfgutilJSON::deviceRecords() and compare the records, or
 * the exception, that come out. Further tables read single properties through string(), int64()
 * and boolean(), shorten plain output with cfgutilFailureSummary(), and turn a record into a
 * ConnectedDevice. A test with rows takes them from the function of the same name ending in _data,
 * and the column names there must match the QFETCH names.
 */
#include "Devices/CfgutilFailureSummary.h"
#include "Devices/CfgutilJSON.h"
#include "Devices/ConnectedDevice.h"
#include "Support/Json/DecodingError.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <optional>

using Records = QList<CfgutilDeviceRecord>;
using Properties = QHash<QString, QString>;
using OptionalInt = std::optional<qint64>;
using OptionalBool = std::optional<bool>;
// QTest columns carry their values through Qt's meta types, so the optional types are declared
// here before readers_data() uses them as columns.
Q_DECLARE_METATYPE(OptionalInt)
Q_DECLARE_METATYPE(OptionalBool)

namespace QTest {
// QCOMPARE prints a record through this when a comparison fails. QTest frees the text with
// delete[], so it must come from qstrdup and not point into a local string.
template<>
char* toString(const CfgutilDeviceRecord& record)
{
    QStringList properties;
    for (auto it = record.properties.constBegin(); it != record.properties.constEnd(); ++it)
        properties << it.key() + u'=' + it.value();
    QStringList errors;
    for (auto it = record.errors.constBegin(); it != record.errors.constEnd(); ++it)
        errors << it.key() + u'=' + it.value();
    // Codes go into the same list as messages, told apart by the sign: an empty message with code
    // 5 for serialNumber gives "serialNumber=" and "serialNumber#5".
    for (auto it = record.errorCodes.constBegin(); it != record.errorCodes.constEnd(); ++it)
        errors << it.key() + u'#' + QString::number(it.value());
    // QHash has no fixed iteration order; sorting makes the printed texts of two equal records the
    // same.
    properties.sort();
    errors.sort();
    return qstrdup(
        qPrintable(QStringLiteral("%1 {%2} errors {%3}").arg(record.ecid, properties.join(u", "), errors.join(u", "))));
}
} // namespace QTest

namespace {

CfgutilDeviceRecord record(const QString& ecid, Properties properties, Properties errors = {},
                           QHash<QString, qint64> codes = {})
{
    return {ecid, std::move(properties), std::move(errors), std::move(codes)};
}

CfgutilDeviceRecord withProperty(const QString& key, const QString& value)
{
    return record(QStringLiteral("0x1"), {{key, value}});
}

} // namespace

class CfgutilJSONTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void records_data();
    void records();
    void failures_data();
    void failures();
    void malformedJSONThrowsTheParserError();
    void readers_data();
    void readers();
    void failureSummary_data();
    void failureSummary();
    void connectedDeviceNeedsAUsableECID_data();
    void connectedDeviceNeedsAUsableECID();
};

void CfgutilJSONTest::records_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<Records>("expected");

    QTest::newRow("empty") << "" << Records{};
    QTest::newRow("white space only") << " \n\t " << Records{};
    QTest::newRow("another Type is ignored") << R"({"Type":"CommandOutput","Output":{}})" << Records{};

    // B and A come first because Devices lists them in that order, one as a text and one as an
    // object; 7 names nothing. C follows as an unlisted key, Z holds no object and gives no
    // record, and Errors is not taken for a device. An error entry without a message, or one that
    // is no object like 3, still leaves an empty message under its property.
    QTest::newRow("keyed: listed names first, then the rest sorted, with errors")
        << R"({"Devices":["B",{"ECID":"A"},7],
               "Output":{"C":{"name":"c"},"A":{"name":"a"},"B":{"name":"b"},"Z":"not an object",
                         "Errors":{"B":{"serialNumber":{"Code":5},"name":{"Message":"locked"},"x":3}}}})"
        << Records{record("B", {{"ECID", "B"}, {"name", "b"}}, {{"serialNumber", ""}, {"name", "locked"}, {"x", ""}},
                          {{"serialNumber", 5}}),
                   record("A", {{"ECID", "A"}, {"name", "a"}}), record("C", {{"ECID", "C"}, {"name", "c"}})};
    // Code 1.5 is no whole number, so serialNumber keeps its empty message but gets no entry among
    // the codes.
    QTest::newRow("keyed: a locked device answers under Errors alone, with negative codes")
        << R"({"Devices":["0x1A75D23A2B803A"],"Output":{"Errors":{"0x1A75D23A2B803A":{
               "name":{"Domain":"d","FailureReason":"","Message":"The device is locked.","Code":-402653103},
               "UDID":{"Domain":"d","Message":"The value is missing.","Code":-402653163},
               "serialNumber":{"Message":"","Code":1.5}}}}})"
        << Records{record("0x1A75D23A2B803A", {{"ECID", "0x1A75D23A2B803A"}},
                          {{"name", "The device is locked."}, {"UDID", "The value is missing."}, {"serialNumber", ""}},
                          {{"name", -402653103}, {"UDID", -402653163}})};
    // Listing b twice gives two records, and "missing" gets one with nothing but its ECID. Plain
    // order compares character codes, so B (0x42) comes before a (0x61); the record of B then
    // takes 0xB from its own ECID instead of the key.
    QTest::newRow("keyed: a name listed twice, unlisted keys in plain order, own ECID kept")
        << R"({"Devices":["b","b","missing"],"Output":{"b":{},"a":{},"B":{"ECID":"0xB"}}})"
        << Records{record("b", {{"ECID", "b"}}), record("b", {{"ECID", "b"}}), record("missing", {{"ECID", "missing"}}),
                   record("0xB", {{"ECID", "0xB"}}), record("a", {{"ECID", "a"}})};
    QTest::newRow("keyed: a listed device without an object of its own")
        << R"({"Devices":["0x2","0x1",""],"Output":{"0x1":{"name":"Pad"}}})"
        << Records{record("0x2", {{"ECID", "0x2"}}), record("0x1", {{"ECID", "0x1"}, {"name", "Pad"}})};
    // x and y show that a blank own ECID drops the entry; it does not fall back to the key. 0x4
    // stands under Errors with no error inside, which is enough for a record.
    QTest::newRow("keyed: blank keys of Output and Errors and a blank own ECID name no device")
        << R"({"Output":{"":{},"  ":{"name":"blank"},"x":{"ECID":""},"y":{"ECID":" "},"0x3":{},
                         "Errors":{"":{"name":{"Message":"m"}},"0x4":{}}}})"
        << Records{record("0x3", {{"ECID", "0x3"}}), record("0x4", {{"ECID", "0x4"}})};
    QTest::newRow("keyed: only blank names, as the fuzzer found them")
        << R"({"Output":{"Errors":{"":{}}}})" << Records{};
    // An array named devices inside Output selects the list form. Numbers and booleans become
    // text, so 1e20 reads "1e+20"; null, arrays and objects leave no property at all.
    QTest::newRow("list: scalars as text, others dropped, elements without ECID skipped")
        << R"({"Output":{"devices":[
               {"ECID":"0x1","name":"x","locationID":12,"isPaired":true,"battery":1.5,"big":1e20,"none":null,"list":[1],"obj":{}},
               {"ECID":""},{"name":"no ECID"}]}})"
        << Records{record("0x1",
                          {{"ECID", "0x1"},
                           {"name", "x"},
                           {"locationID", "12"},
                           {"isPaired", "true"},
                           {"battery", "1.5"},
                           {"big", "1e+20"}})};
    // Six significant digits, a common default for number text, would turn this ECID into 6e+15,
    // which no longer addresses the device.
    QTest::newRow("list: an integer ECID keeps all its digits")
        << R"({"Output":{"devices":[{"ECID":6000000000000001,"flag":false}]}})"
        << Records{record("6000000000000001", {{"ECID", "6000000000000001"}, {"flag", "false"}})};
    // The 1 beside the object rules out the list form, so even the element with ECID x is not
    // read. Taken as a key, devices holds an array and no object, which leaves A.
    QTest::newRow("a devices array holding a non-object is read as keyed")
        << R"({"Output":{"devices":[{"ECID":"x"},1],"A":{}}})" << Records{record("A", {{"ECID", "A"}})};
}

void CfgutilJSONTest::records()
{
    QFETCH(QString, document);
    QFETCH(Records, expected);
    QCOMPARE(CfgutilJSON::deviceRecords(document), expected);
}

void CfgutilJSONTest::failures_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<CfgutilJSON::Failure::Kind>("kind");
    QTest::addColumn<QString>("message");

    using K = CfgutilJSON::Failure::Kind;
    QTest::newRow("error with a message")
        << R"({"Type":"Error","Message":"No devices","Output":{}})" << K::reported << "No devices";
    // Without a usable text the message falls back to "cfgutil", whether Message is absent or, as
    // in the next row, a number.
    QTest::newRow("error without a message") << R"({"Type":"Error"})" << K::reported << "cfgutil";
    QTest::newRow("error with a non-text message") << R"({"Type":"Error","Message":3})" << K::reported << "cfgutil";
    QTest::newRow("no Output") << R"({"Type":"CommandOutput"})" << K::unreadable << "";
    QTest::newRow("Output not an object") << R"({"Output":[]})" << K::unreadable << "";
    QTest::newRow("an array on top") << R"([{"Output":{}}])" << K::unreadable << "";
    // A string literal may not spell a surrogate as an escape, so the QChar is joined in. The text
    // has no valid UTF-8 form, and the outcome is a Failure of kind unreadable, not a
    // Json::DecodingError.
    QTest::newRow("a lone surrogate") << QStringLiteral("{\"Output\":{\"A\":{\"name\":\"") + QChar(0xD800) + "\"}}}"
                                      << K::unreadable << "";
}

void CfgutilJSONTest::failures()
{
    QFETCH(QString, document);
    QFETCH(CfgutilJSON::Failure::Kind, kind);
    QFETCH(QString, message);
    try {
        CfgutilJSON::deviceRecords(document);
        QFAIL("no failure");
    } catch (const CfgutilJSON::Failure& failure) {
        QCOMPARE(failure.kind(), kind);
        QCOMPARE(failure.message(), message);
    }
}

void CfgutilJSONTest::malformedJSONThrowsTheParserError()
{
    QVERIFY_THROWS_EXCEPTION(Json::DecodingError, CfgutilJSON::deviceRecords(QStringLiteral("{\"Output\": {")));
    QVERIFY_THROWS_EXCEPTION(Json::DecodingError, CfgutilJSON::deviceRecords(QStringLiteral("42")));
}

void CfgutilJSONTest::readers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text"); // null: no text
    QTest::addColumn<OptionalInt>("integer");
    QTest::addColumn<OptionalBool>("boolean");

    const OptionalInt noInt;
    const OptionalBool noBool;
    QTest::newRow("integer with spaces") << " 42\n" << "42" << OptionalInt(42) << noBool;
    QTest::newRow("signed integer") << "+7" << "+7" << OptionalInt(7) << noBool;
    QTest::newRow("64-bit maximum") << "9223372036854775807" << "9223372036854775807"
                                    << OptionalInt(std::numeric_limits<qint64>::max()) << noBool;
    QTest::newRow("64-bit minimum") << "-9223372036854775808" << "-9223372036854775808"
                                    << OptionalInt(std::numeric_limits<qint64>::min()) << noBool;
    // One more than the maximum gives no integer at all; it is neither capped nor wrapped around.
    // The text stays readable.
    QTest::newRow("just past 64 bits") << "9223372036854775808" << "9223372036854775808" << noInt << noBool;
    // Rounding down instead would give -4.
    QTest::newRow("decimal truncates toward zero") << "-3.9" << "-3.9" << OptionalInt(-3) << noBool;
    QTest::newRow("huge decimal") << "1e300" << "1e300" << noInt << noBool;
    QTest::newRow("not a number") << "nan" << "nan" << noInt << noBool;
    QTest::newRow("infinity") << "inf" << "inf" << noInt << noBool;
    QTest::newRow("one") << "1" << "1" << OptionalInt(1) << OptionalBool(true);
    QTest::newRow("zero") << "0" << "0" << OptionalInt(0) << OptionalBool(false);
    QTest::newRow("YES") << "YES" << "YES" << noInt << OptionalBool(true);
    QTest::newRow("False") << " False " << "False" << noInt << OptionalBool(false);
    QTest::newRow("other text") << "maybe" << "maybe" << noInt << noBool;
    QTest::newRow("empty") << "" << QString() << noInt << noBool;
    QTest::newRow("white space") << " \t\n" << QString() << noInt << noBool;
}

void CfgutilJSONTest::readers()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(OptionalInt, integer);
    QFETCH(OptionalBool, boolean);
    const CfgutilDeviceRecord device = withProperty(QStringLiteral("k"), value);
    // QFETCH keeps a null QString null, so isNull() picks out the rows that expect no text; a
    // blank value must read as absent, not as an empty string.
    QCOMPARE(device.string(QStringLiteral("k")), text.isNull() ? std::nullopt : std::optional(text));
    QCOMPARE(device.int64(QStringLiteral("k")), integer);
    QCOMPARE(device.boolean(QStringLiteral("k")), boolean);
    QCOMPARE(device.string(QStringLiteral("missing")), std::nullopt);
    QCOMPARE(device.int64(QStringLiteral("missing")), std::nullopt);
    QCOMPARE(device.boolean(QStringLiteral("missing")), std::nullopt);
}

void CfgutilJSONTest::failureSummary_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("summary");

    QTest::newRow("progress only") << "Step=Restoring;\nProgress=0.5;\nType=Progress;\n" << "";
    // Matching ignores case, and the leading spaces and the carriage return are trimmed. One error
    // line is enough to push out plain ones such as "Preparing".
    QTest::newRow("an error line wins") << "Preparing\n  CFGUTIL: ERROR: no device ;\r\nStep=A;\nsomething else\n"
                                        << "CFGUTIL: ERROR: no device ;";
    QTest::newRow("every error line, in order")
        << "cfgutil: error one\nplain\ncfgutil: Error two" << "cfgutil: error one\ncfgutil: Error two";
    QTest::newRow("a device-prefixed error line wins")
        << "Step=Restoring;\nType=Step;\niPhone (ECID: 0x1A75D23A2B803A): Restoring 12%\n"
           "iPhone (ECID: 0x1A75D23A2B803A): Error: The device is locked with a passcode. (Code -402653158)\n"
           "Done\n"
        << "iPhone (ECID: 0x1A75D23A2B803A): Error: The device is locked with a passcode. (Code -402653158)";
    QTest::newRow("the error prefix after the device")
        << "one\niPad (ECID: 0xAB): cfgutil: ERROR no device\ntwo" << "iPad (ECID: 0xAB): cfgutil: ERROR no device";
    QTest::newRow("': Error:' anywhere in a line") << "one\nrestore: Error: disk full\ntwo\n"
                                                   << "restore: Error: disk full";
    QTest::newRow("'Error' without the colons is a plain line") << "Error count 0\nErrors: none\n"
                                                                << "Error count 0\nErrors: none";
    QTest::newRow("seven plain lines keep the last four") << "1\n2\r\n3\r4\u20285\u00856\f\t7\t\n" << "4\n5\n6\n7";
    // A passcode-locked device: cfgutil prints the same error for every property it could
    // not read. Four such lines once filled 599 characters, five cut the first mid-text.
    const QString locked = QStringLiteral("Luca\u2019s iPhone 15 Pro (ECID: 0x11148E08F9E526): Error: The device is "
                                          "passcode protected. (com.apple.configurator.MobileDeviceKit.amd.error "
                                          "-402653158)");
    // The next rows depend on this length: five copies with line breaks take 5 * 149 + 4 = 749
    // characters, over the limit of 600, while one copy takes 149.
    QCOMPARE(locked.size(), 149);
    QTest::newRow("a locked device's error, once") << QStringList(5, locked).join(u'\n') + u'\n' << locked;
    const QString other = QStringLiteral("Luca\u2019s iPhone 15 Pro (ECID: 0x11148E08F9E526): Error: The value is "
                                         "missing. (com.apple.configurator.MobileDeviceKit.amd.error -402653163)");
    QTest::newRow("distinct error lines once each, in order")
        << QStringList{locked, other, locked, QStringLiteral("Step=A;"), other, locked}.join(u'\n')
        << locked + u'\n' + other;
    // Repeats are dropped first, keeping the first place of each: 1, 2, 3, 4, 5, of which the last
    // four remain. Cutting to four lines before that would leave 3, 4, 5.
    QTest::newRow("repeated plain lines count once") << "1\n2\n1\n3\n3\n4\n5\n5\n" << "2\n3\n4\n5";
    QTest::newRow("no output") << "" << "";
    QTest::newRow("a long result keeps its last 600 characters")
        << QString(100, u'a') + QString(600, u'b') << QString(600, u'b');
    // Each emoji takes two UTF-16 units, so 601 of them are 1202 units but 601 characters. The
    // limit of 600 characters drops one emoji, which is the two units that sliced(2) skips.
    QString emoji;
    for (int i = 0; i < 601; ++i)
        emoji += QStringLiteral("\U0001F4F1");
    QTest::newRow("characters, not halves of surrogate pairs") << emoji << emoji.sliced(2);
}

void CfgutilJSONTest::failureSummary()
{
    QFETCH(QString, output);
    QFETCH(QString, summary);
    QCOMPARE(cfgutilFailureSummary(output, 600), summary);
}


// A record reaches the restore only with an ECID to address the device by.
void CfgutilJSONTest::connectedDeviceNeedsAUsableECID_data()
{
    QTest::addColumn<QString>("ecid");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ECID") << QStringLiteral("0x1A") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("white space") << QStringLiteral(" \t") << false;
}

void CfgutilJSONTest::connectedDeviceNeedsAUsableECID()
{
    QFETCH(QString, ecid);
    QFETCH(bool, accepted);
    // deviceType and name are filled in for each row, so the ECID alone decides whether a device
    // comes back.
    const std::optional<ConnectedDevice> device =
        ConnectedDevice::fromRecord(record(ecid, {{"deviceType", "iPhone15,2"}, {"name", "Phone"}}));
    QCOMPARE(device.has_value(), accepted);
    if (device)
        QCOMPARE(device->ecid, ecid);
}

VELTRANE_GUILESS_TEST_MAIN(CfgutilJSONTest)
#include "tst_cfgutiljson.moc"
