/*
 * Checks how the text a USB device reports as its serial becomes an ECID and a chip ID.
 * parseSerialString() splits the text into KEY:value fields, and ecid() and cpid() read from the
 * same text, with ecid() also accepting a UDID. The free functions normalizedECID() and
 * ecidFromUDID() are tested by themselves with the edge cases of length, sign and zero. Every test
 * is a table: a _data() function fills the rows and the function of the same name runs once for
 * each row.
 */
#include "Devices/NormalizedECID.h"
#include "Devices/USBAppleDevice.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <optional>

using OptionalText = std::optional<QString>;
using Fields = QHash<QString, QString>;
// Lets the ECID and CPID columns hold "no value", which is a different result from an empty
// string.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Varies the serial alone; the registry ID and product ID are fixed fillers that the ECID and CPID
// checks do not look at.
USBAppleDevice deviceWithSerial(const QString& serial)
{
    USBAppleDevice device;
    device.registryID = 7;
    device.productID = 0x1227;
    device.serialString = serial;
    return device;
}

// The last value contains a space, so it needs its brackets: without them it would end after
// "iBoot".
const QString dfuSerial = QStringLiteral("CPID:8020 ECID:00000000000ABCDE SRTG:[iBoot 12.5]");

} // namespace

class USBAppleDeviceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serialFields_data();
    void serialFields();
    void deviceECID_data();
    void deviceECID();
    void normalized_data();
    void normalized();
    void udid_data();
    void udid();
};

void USBAppleDeviceTest::serialFields_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<Fields>("fields");

    // Brackets are removed and the space inside them stays. The ECID keeps its zeros here, since
    // the parser does not normalize values.
    QTest::newRow("dfu serial") << dfuSerial
                                << Fields{{"CPID", "8020"}, {"ECID", "00000000000ABCDE"}, {"SRTG", "iBoot 12.5"}};
    QTest::newRow("empty") << QString() << Fields{};
    QTest::newRow("no colon") << QStringLiteral("just a serial") << Fields{};
    QTest::newRow("hyphenated key dropped") << QStringLiteral("CP-ID:8020 ECID:1") << Fields{{"ECID", "1"}};
    // The key reaches back over the space, so it is "A B" and is dropped whole. Splitting at
    // spaces first would wrongly give B the value 1.
    QTest::newRow("key with space dropped") << QStringLiteral("A B:1") << Fields{};
    QTest::newRow("later key wins") << QStringLiteral("ECID:1 ECID:2") << Fields{{"ECID", "2"}};
    // With no closing bracket the value takes all the remaining text, so the ECID in it is not
    // found as a field.
    QTest::newRow("unclosed bracket runs to the end")
        << QStringLiteral("SRTG:[iBoot 12 ECID:1") << Fields{{"SRTG", "iBoot 12 ECID:1"}};
    // The value ends at the very next space, so A is empty and does not swallow "B:2".
    QTest::newRow("empty value kept") << QStringLiteral("A: B:2") << Fields{{"A", ""}, {"B", "2"}};
    QTest::newRow("extra spaces") << QStringLiteral("  A:1    B:[x]  ") << Fields{{"A", "1"}, {"B", "x"}};
    QTest::newRow("tab around key") << QStringLiteral("\tA\t:1") << Fields{{"A", "1"}};
    // Only the first colon separates key from value; later ones belong to the value, up to the
    // next space.
    QTest::newRow("value with colon") << QStringLiteral("A:1:2 B:3") << Fields{{"A", "1:2"}, {"B", "3"}};
    QTest::newRow("udid") << QStringLiteral("00008020-00000000000ABCDE") << Fields{};
}

void USBAppleDeviceTest::serialFields()
{
    QFETCH(QString, serial);
    QFETCH(Fields, fields);
    QCOMPARE(USBAppleDevice::parseSerialString(serial), fields);
}

void USBAppleDeviceTest::deviceECID_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<OptionalText>("ecid");
    QTest::addColumn<OptionalText>("cpid");

    QTest::newRow("ecid field") << dfuSerial << OptionalText("0xABCDE") << OptionalText("8020");
    // There is no ECID field, so the ECID comes from the second half of the UDID. The chip ID
    // stays unset, although the first half contains 8020.
    QTest::newRow("udid 8-16") << QStringLiteral("00008020-00000000000ABCDE") << OptionalText("0xABCDE")
                               << OptionalText();
    // One digit short in the second half, so the text does not count as a UDID and gives no ECID.
    QTest::newRow("udid 8-15") << QStringLiteral("00008020-0000000000ABCDE") << OptionalText() << OptionalText();
    // A zero ECID counts as missing, and the text is no UDID to fall back on. The CPID is still
    // read.
    QTest::newRow("zero ecid field, no udid")
        << QStringLiteral("CPID:8020 ECID:0") << OptionalText() << OptionalText("8020");
    // Unlike the ECID, the CPID is not normalized: its leading zero stays.
    QTest::newRow("raw cpid kept as written")
        << QStringLiteral("CPID:08020") << OptionalText() << OptionalText("08020");
    // The 40-digit form has no hyphen and so no separate ECID part to read.
    QTest::newRow("legacy 40-digit udid")
        << QStringLiteral("0123456789abcdef0123456789abcdef01234567") << OptionalText() << OptionalText();
    QTest::newRow("empty") << QString() << OptionalText() << OptionalText();
}

void USBAppleDeviceTest::deviceECID()
{
    QFETCH(QString, serial);
    QFETCH(OptionalText, ecid);
    QFETCH(OptionalText, cpid);
    const USBAppleDevice device = deviceWithSerial(serial);
    QCOMPARE(device.ecid(), ecid);
    QCOMPARE(device.cpid(), cpid);
}

void USBAppleDeviceTest::normalized_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalText>("ecid");

    QTest::newRow("leading zeros") << QStringLiteral("00000000000abcde") << OptionalText("0xABCDE");
    QTest::newRow("prefix, spaces, new line") << QStringLiteral(" 0X00ABCDE\n") << OptionalText("0xABCDE");
    QTest::newRow("plus sign") << QStringLiteral("+abcde") << OptionalText("0xABCDE");
    // Sixteen hexadecimal digits are 64 bits, the longest number accepted.
    QTest::newRow("sixteen digits") << QStringLiteral("FFFFFFFFFFFFFFFF") << OptionalText("0xFFFFFFFFFFFFFFFF");
    // The prefix does not count toward the sixteen digits.
    QTest::newRow("prefix and sixteen digits") << QStringLiteral("0x000000000000000A") << OptionalText("0xA");
    QTest::newRow("zero") << QStringLiteral("0x0") << OptionalText();
    QTest::newRow("empty") << QString() << OptionalText();
    QTest::newRow("prefix alone") << QStringLiteral("0x") << OptionalText();
    // The value is just 1, but there are seventeen digits: the limit is on the length as written,
    // before leading zeros are dropped.
    QTest::newRow("seventeen digits") << QStringLiteral("00000000000000001") << OptionalText();
    QTest::newRow("not hexadecimal") << QStringLiteral("0xABCDG") << OptionalText();
    QTest::newRow("sign alone") << QStringLiteral("+") << OptionalText();
    // A plus sign is accepted in front of the digits, a minus sign is not.
    QTest::newRow("minus sign") << QStringLiteral("-1") << OptionalText();
    QTest::newRow("inner space") << QStringLiteral("AB CD") << OptionalText();
    // U+FF11 is a digit one by Unicode's rules, so a check such as QChar::isDigit() would let it
    // through. Only the ASCII digits and letters count.
    QTest::newRow("full-width digit") << QStringLiteral("\uFF11") << OptionalText();
}

void USBAppleDeviceTest::normalized()
{
    QFETCH(QString, text);
    QFETCH(OptionalText, ecid);
    QCOMPARE(normalizedECID(text), ecid);
}

void USBAppleDeviceTest::udid_data()
{
    QTest::addColumn<QString>("udid");
    QTest::addColumn<OptionalText>("ecid");

    QTest::newRow("8-16") << QStringLiteral("00008020-00000000000ABCDE") << OptionalText("0xABCDE");
    // Splitting at hyphens leaves empty pieces at both ends and in the middle; without them the 8
    // and 16 digit pieces remain.
    QTest::newRow("empty pieces dropped") << QStringLiteral("-00008020--00000000000ABCDE-") << OptionalText("0xABCDE");
    QTest::newRow("8-15") << QStringLiteral("00008020-0000000000ABCDE") << OptionalText();
    QTest::newRow("7-16") << QStringLiteral("0008020-00000000000ABCDE") << OptionalText();
    // The digits add up to 24 as in a valid UDID, but they must come in exactly two pieces.
    QTest::newRow("three pieces") << QStringLiteral("00008020-00000000-000ABCDE") << OptionalText();
    // The shape is right, but the ECID half is zero, which normalizing turns into no value.
    QTest::newRow("zero ecid") << QStringLiteral("00008020-0000000000000000") << OptionalText();
}

void USBAppleDeviceTest::udid()
{
    QFETCH(QString, udid);
    QFETCH(OptionalText, ecid);
    QCOMPARE(ecidFromUDID(udid), ecid);
}

VELTRANE_GUILESS_TEST_MAIN(USBAppleDeviceTest)
#include "tst_usbappledevice.moc"
