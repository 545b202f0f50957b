// The companion application's firmware links: which are accepted, and what they carry.

#include "Devices/CompanionFirmwareRequest.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

// Runs CompanionFirmwareRequest through two tables: whole links parsed by fromURL, and bare model
// identifiers judged by isValidIdentifier. QTest runs each test function once per row of the
// function with the same name plus "_data", and QFETCH picks the values up by column name, so
// names and types must agree in both. The outcome of a link is flattened into one string, so that
// a single comparison covers acceptance, identifier and sender.
class CompanionFirmwareRequestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "identifier" (from another sender), "identifier tidewell", or "-" for a refused link.
    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        // The link is also the row's name, so a failure shows which link broke.
        const auto row = [](const char* link, const char* expected) {
            QTest::newRow(link) << QString::fromUtf8(link) << QString::fromUtf8(expected);
        };
        row("veltrane://firmware?model=Mac14,7&from=tidewell", "Mac14,7 tidewell");
        row("VELTRANE://FIRMWARE?model=Mac14,7", "Mac14,7");
        row("veltrane://firmware?model=mac14,7&from=TIDEWELL", "mac14,7 tidewell");
        row("veltrane://firmware?from=tidewell&model=iMac21,1&extra=1", "iMac21,1 tidewell");
        // Percent escapes are decoded before the identifier is checked: "%2C" becomes the comma
        // and, in the next row, "%4D" the capital M.
        row("veltrane://firmware?model=Mac14%2C7", "Mac14,7");
        row("veltrane://firmware?model=%4Dac14,7", "Mac14,7");
        // Of a repeated key the first value counts. A bad first model refuses the link although a
        // good one follows, and a first sender "other" hides a later "tidewell".
        row("veltrane://firmware?model=Mac14,7&model=nonsense", "Mac14,7");
        row("veltrane://firmware?model=nonsense&model=Mac14,7", "-");
        row("veltrane://firmware?model=Mac14,7&from=tidewell&from=other", "Mac14,7 tidewell");
        row("veltrane://firmware?model=Mac14,7&from=other&from=tidewell", "Mac14,7");
        // Key names are case-sensitive, unlike the scheme, the host and the sender's value in the
        // rows above.
        row("veltrane://firmware?Model=Mac14,7", "-");
        row("veltrane://firmware?model", "-");
        row("veltrane://firmware?model=", "-");
        row("veltrane://firmware", "-");
        row("veltrane://firmware?", "-");
        row("veltrane://firmware?from=tidewell", "-");
        row("veltrane://catalog?model=Mac14,7", "-");
        row("otherscheme://firmware?model=Mac14,7", "-");
        // Without the two slashes "firmware" is a path and not a host; with three, in the next
        // row, the host is empty.
        row("veltrane:firmware?model=Mac14,7", "-");
        row("veltrane:///firmware?model=Mac14,7", "-");
        row("veltrane://firmware?model=Mac14,7&from=tidewell2", "Mac14,7");
        row("veltrane://firmware?model=Mac14,7&from=", "Mac14,7");
        row("veltrane://firmware?model=Mac14,7&from", "Mac14,7");
        row("veltrane://firmware/any/path?model=Mac14,7#fragment", "Mac14,7");
        row("veltrane://firmware?model=Mac14,7%20", "-");
        row("veltrane://firmware?model=Mac14,7+", "-");
        row("veltrane://firmware?model=Mac14.7", "-");
        row("veltrane://firmware?model=Mac14,7%00", "-");
        row("veltrane://firmware?model=%E2%80%AEMac14,7", "-");
        row("veltrane://firmware?model=Mac%0A14,7", "-");
        row("veltrane://firmware?model=VirtualMac2,1&from=TideWell", "VirtualMac2,1 tidewell");
    }

    void links()
    {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        const std::optional<CompanionFirmwareRequest> request =
            CompanionFirmwareRequest::fromURL(QUrl(link, QUrl::TolerantMode));
        // No valid identifier is "-", so that text can stand for a refused link without ambiguity.
        const QString got = !request
            ? QStringLiteral("-")
            : request->identifier + (request->fromTidewell ? QStringLiteral(" tidewell") : QString());
        QCOMPARE(got, expected);
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("valid");
        const auto row = [](const QString& identifier, bool valid) {
            QTest::newRow(qPrintable(identifier.isEmpty() ? QStringLiteral("(empty)") : identifier))
                << identifier << valid;
        };
        for (const char* good : {"Mac14,7", "MacBookPro18,3", "iMac21,1", "VirtualMac2,1", "iPhone15,2", "iPad13,18",
                                 "ab1,1", "Mac123,123"})
            row(QString::fromLatin1(good), true);
        // The longest accepted run of letters is 20; the next row has one more. The rows above set
        // the lower end at two letters ("ab1,1" against "M1,1" below) and allow up to three digits
        // on either side of the comma.
        row(QString(20, QLatin1Char('a')) + QStringLiteral("1,1"), true);
        row(QString(21, QLatin1Char('a')) + QStringLiteral("1,1"), false);
        // The trailing line feed needs its own case because "$" in a regular expression can also
        // match just before a final line feed.
        for (const char* bad : {"M1,1", "Mac1234,1", "Mac14,1234", "Mac14,7 ", " Mac14,7", "Mac14.7", "Mac14,", "Mac,7",
                                "Mac14,7,1", "", "Mac14,7\n", "14,7"})
            row(QString::fromLatin1(bad), false);
        // Letters and digits outside ASCII do not count.
        row(QStringLiteral("Mäc14,7"), false);
        row(QStringLiteral("Mac١٤,7"), false);
    }

    void identifiers()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, valid);
        QCOMPARE(CompanionFirmwareRequest::isValidIdentifier(identifier), valid);
    }
};

VELTRANE_APPLESS_TEST_MAIN(CompanionFirmwareRequestTest)
#include "tst_companionfirmwarerequest.moc"
