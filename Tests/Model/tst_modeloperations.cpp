/*
 * Checks the model's small helpers: ordering of version strings and firmwares, device
 * classification, file-name parsing, date parsing with its cache, size and speed texts, progress
 * texts and free disk space. Most checks come as a pair: a function ending in _data fills a table,
 * and Qt Test runs its partner once per row, which fetches the columns by name. Where a result may
 * be absent, the partner folds it into a sentinel such as an empty string or -999, so one column
 * can hold both outcomes. Expected localised texts are keys, not translations, because key echo is
 * switched on before the first test. The real string tables are therefore loaded and checked on
 * their own.
 */
#include "Model/ByteCountFormatter.h"
#include "Model/CatalogLoadProgress.h"
#include "Model/DeviceClassification.h"
#include "Model/DownloadProgressDetails.h"
#include "Model/FirmwareDateCache.h"
#include "Model/FirmwareFileNames.h"
#include "Model/IPSWFirmware.h"
#include "Model/LockedByteCountFormatter.h"
#include "Model/NumericStringOrder.h"
#include "Model/SidebarSortOption.h"
#include "Model/VolumeCapacity.h"
#include "Support/Fixtures/Printers.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/StringsTable.h"
#include "Support/TestProgram/TestMain.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Fixes identifier and URL so that rows differ only in version, build and date. Leaving out
// releasedate gives std::nullopt, which is a different input from a present but empty QString().
IPSWFirmware build(QString version, QString buildid, std::optional<QString> releasedate = std::nullopt)
{
    IPSWFirmware firmware;
    firmware.identifier = QStringLiteral("iPhone15,2");
    firmware.version = std::move(version);
    firmware.buildid = std::move(buildid);
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/x.ipsw");
    firmware.releasedate = std::move(releasedate);
    return firmware;
}

IPSWDevice device(QString identifier)
{
    IPSWDevice result;
    // The name is copied before identifier is moved from; swapping these two lines would leave the
    // name with a moved-from string.
    result.name = identifier;
    result.identifier = std::move(identifier);
    return result;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration. A slot ending in _data is not run as a test but supplies rows to its namesake.
class ModelOperationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot once, before the other tests. With echo on, a lookup yields the key
    // followed by its arguments, so expectations don't depend on language or wording.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Runs of digits are compared by value and the rest by character. The sign column holds -1, 0
    // or 1 for a against b.
    void numericOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("minor by value") << "17.10" << "17.9" << 1;
        QTest::newRow("build number") << "21B80" << "21B74" << 1;
        // A plain character comparison would stop at '1' against '9' and put 21B100 first; by
        // value, 100 is greater than 99.
        QTest::newRow("longer run wins") << "21B100" << "21B99" << 1;
        QTest::newRow("train letter") << "21C5" << "21B80" << 1;
        QTest::newRow("equal") << "17.1" << "17.1" << 0;
        // Two different strings can compare as equal, so a result of 0 must not be taken as
        // identity of the texts.
        QTest::newRow("leading zeros equal") << "17.01" << "17.1" << 0;
        QTest::newRow("prefix shorter") << "17" << "17.1" << -1;
        // By code unit 'a' (0x61) follows 'B' (0x42). Ignoring case would turn the sign round.
        QTest::newRow("case matters") << "a" << "B" << 1;
        QTest::newRow("empty") << "" << "1" << -1;
        // Both runs exceed the 64-bit range, so the comparison cannot rest on converting them to a
        // built-in integer.
        QTest::newRow("huge runs") << "99999999999999999999999" << "100000000000000000000000" << -1;
    }
    void numericOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int forward = NumericStringOrder::compare(a, b);
        const int backward = NumericStringOrder::compare(b, a);
        // Reduces the result to its sign, since a comparison may return any positive or negative
        // number.
        QCOMPARE((forward > 0) - (forward < 0), sign);
        // Swapping the arguments must flip the sign, or sorting with this comparison would be
        // inconsistent. For 17.10 and 17.9 the pair is 1 and -1.
        QCOMPARE((backward > 0) - (backward < 0), -sign);
    }

    // The expected value is true when the first firmware is newer. Dates decide only if both parse
    // and differ; then the version is compared, and last the build.
    void newerByReleaseDate_data()
    {
        QTest::addColumn<IPSWFirmware>("first");
        QTest::addColumn<IPSWFirmware>("second");
        QTest::addColumn<bool>("newer");
        const QString october = QStringLiteral("2023-10-25T17:00:00Z");
        const QString september = QStringLiteral("2023-09-18T17:00:00Z");
        QTest::newRow("later date wins over version")
            << build("17.0", "21A1", october) << build("17.9", "21Z9", september) << true;
        QTest::newRow("earlier date loses")
            << build("17.9", "21Z9", september) << build("17.0", "21A1", october) << false;
        // The builds "1" and "2" point the other way, so this row also shows that the version is
        // consulted before the build.
        QTest::newRow("equal dates fall to version")
            << build("17.10", "1", october) << build("17.9", "2", october) << true;
        // One missing date is enough to set dates aside. A firmware without a date is not simply
        // treated as the older one, which would give false here.
        QTest::newRow("missing date falls to version") << build("17.10", "1") << build("17.9", "2", october) << true;
        // A date without a time does not parse, so 17.9 against 17.10 decides and gives false. Had
        // the text been accepted, October after September would have given true.
        QTest::newRow("bad date falls to version")
            << build("17.9", "1", QStringLiteral("2023-10-25")) << build("17.10", "2", september) << false;
        QTest::newRow("empty date falls to version")
            << build("17.10", "1", QString()) << build("17.9", "2", september) << true;
        QTest::newRow("17.10 before 17.9") << build("17.10", "21A1") << build("17.9", "21A1") << true;
        QTest::newRow("21B80 before 21B74") << build("17.1", "21B80") << build("17.1", "21B74") << true;
        QTest::newRow("21B74 after 21B80") << build("17.1", "21B74") << build("17.1", "21B80") << false;
        // A firmware is not newer than itself. Sorting algorithms such as std::sort need this
        // strictness and have undefined behaviour without it.
        QTest::newRow("itself") << build("17.1", "21B80", october) << build("17.1", "21B80", october) << false;
        QTest::newRow("itself without date") << build("17.1", "21B80") << build("17.1", "21B80") << false;
    }
    void newerByReleaseDate()
    {
        QFETCH(IPSWFirmware, first);
        QFETCH(IPSWFirmware, second);
        QFETCH(bool, newer);
        QCOMPARE(IPSWFirmware::newerByReleaseDate(first, second), newer);
    }

    void platformAndSymbol_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("AppleTV") << "AppleTV11,1" << "tvOS" << "appletv";
        QTest::newRow("HomePod") << "AudioAccessory5,1" << "audioOS" << "homepod";
        QTest::newRow("Vision") << "RealityDevice14,1" << "visionOS" << "visionpro";
        QTest::newRow("iBridge") << "iBridge2,1" << "BridgeOS" << "laptopcomputer";
        QTest::newRow("Mac") << "Mac14,2" << "macOS" << "cpu";
        QTest::newRow("MacBookPro") << "MacBookPro18,1" << "macOS" << "cpu";
        // iMac does not begin with "Mac", so a prefix test for "Mac" alone would not cover this
        // row.
        QTest::newRow("iMac") << "iMac21,1" << "macOS" << "cpu";
        QTest::newRow("Macmini") << "Macmini9,1" << "macOS" << "cpu";
        QTest::newRow("iPhone") << "iPhone15,2" << "iOS" << "iphone";
        QTest::newRow("iPad") << "iPad13,1" << "iOS" << "ipad";
        QTest::newRow("iPod") << "iPod9,1" << "iOS" << "ipodtouch";
        QTest::newRow("Watch") << "Watch6,1" << "iOS" << "cpu";
        // Matching ignores case, so a lower-case identifier gets the same platform and symbol as
        // the usual spelling.
        QTest::newRow("lower case") << "appletv5,3" << "tvOS" << "appletv";
        // An empty identifier still gets an answer: iOS and cpu are the fallback pair, and no
        // error is reported.
        QTest::newRow("empty") << "" << "iOS" << "cpu";
    }
    // One identifier goes through both functions, so the platform and the symbol of a device
    // family are pinned together.
    void platformAndSymbol()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, platform);
        QFETCH(QString, symbol);
        QCOMPARE(DeviceClassification::platformName(identifier), platform);
        QCOMPARE(DeviceClassification::deviceSymbolName(identifier), symbol);
    }

    // The first non-empty part between points must be an integer as a whole. If it isn't, the
    // result is none, and later parts are not tried.
    void majorVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("major"); // -999 for none
        QTest::newRow("17.1") << "17.1" << qint64(17);
        QTest::newRow("17") << "17" << qint64(17);
        // The empty part before the point is skipped, so the 5 after it becomes the major version.
        QTest::newRow(".5") << ".5" << qint64(5);
        QTest::newRow("empty") << "" << qint64(-999);
        QTest::newRow("points only") << "..." << qint64(-999);
        // The search stops at "beta"; the 1 after the point is not used in its place.
        QTest::newRow("beta.1") << "beta.1" << qint64(-999);
        QTest::newRow("+3.0") << "+3.0" << qint64(3);
        QTest::newRow("-2") << "-2" << qint64(-2);
        QTest::newRow("sign only") << "+" << qint64(-999);
        QTest::newRow("17a") << "17a.1" << qint64(-999);
        // The number is above the qint64 maximum of 9223372036854775807. It yields none instead of
        // a clamped or wrapped value.
        QTest::newRow("too big") << "99999999999999999999" << qint64(-999);
    }
    void majorVersion()
    {
        QFETCH(QString, version);
        QFETCH(qint64, major);
        const std::optional<qint64> result = DeviceClassification::majorVersion(version);
        // The sentinel -999 works because no row expects it as a real version, while a negative
        // result such as -2 is possible.
        QCOMPARE(result.value_or(-999), major);
    }

    // The raw text of an option is its case name, and "type" shows that a part of a name is not
    // accepted.
    void sortOptions()
    {
        QCOMPARE(RawValues::parse<SidebarSortOption>(u"deviceType"), SidebarSortOption::deviceType);
        QVERIFY(!RawValues::parse<SidebarSortOption>(u"type"));
        // Pins the number of options, so adding or removing one means updating this line as well.
        QCOMPARE(RawValues::allCases<SidebarSortOption>().size(), 5);
        // Each option must survive the way to text and back, or a choice stored as text could not
        // be read again.
        for (SidebarSortOption option : RawValues::allCases<SidebarSortOption>())
            QCOMPARE(RawValues::parse<SidebarSortOption>(RawValues::text(option)), option);
        // The key comes back in place of a title only because initTestCase turned key echo on.
        QCOMPARE(SidebarSortOptions::title(SidebarSortOption::firmwareReleaseDate),
                 QStringLiteral("sidebar.sort.release_date"));
    }

    // Accepted texts have a full date, a 'T', a time with seconds and a zone. Rows that must fail
    // carry an invalid QDateTime, which is not looked at.
    void dateParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime five = QDateTime(QDate(2023, 10, 25), QTime(17, 0), Qt::UTC);
        QTest::newRow("whole seconds") << "2023-10-25T17:00:00Z" << true << five;
        // The fraction is kept as milliseconds: .123 adds 123 to the whole second.
        QTest::newRow("fraction") << "2023-10-25T17:00:00.123Z" << true << five.addMSecs(123);
        // The offset is subtracted to reach UTC: 19:00 minus 2 hours is 17:00. In the next row,
        // 12:30 with -04:30 gives 12:30 plus 4:30, again 17:00.
        QTest::newRow("offset") << "2023-10-25T19:00:00+02:00" << true << five;
        QTest::newRow("negative offset") << "2023-10-25T12:30:00-04:30" << true << five;
        QTest::newRow("date only") << "2023-10-25" << false << QDateTime();
        QTest::newRow("space for T") << "2023-10-25 17:00:00Z" << false << QDateTime();
        QTest::newRow("no zone") << "2023-10-25T17:00:00" << false << QDateTime();
        QTest::newRow("empty") << "" << false << QDateTime();
        QTest::newRow("lower-case t") << "2023-10-25t17:00:00Z" << false << QDateTime();
        QTest::newRow("month 13") << "2023-13-25T17:00:00Z" << false << QDateTime();
        // Hour 24 is refused and not rolled over to midnight of the following day.
        QTest::newRow("hour 24") << "2023-10-25T24:00:00Z" << false << QDateTime();
        QTest::newRow("padded") << " 2023-10-25T17:00:00Z" << false << QDateTime();
        // In many regular expression engines '$' also matches before a final line break, so a
        // pattern for this format must anchor its end more strictly.
        QTest::newRow("trailing line break") << "2023-10-25T17:00:00Z\n" << false << QDateTime();
        QTest::newRow("empty fraction") << "2023-10-25T17:00:00.Z" << false << QDateTime();
        QTest::newRow("offset without colon") << "2023-10-25T17:00:00+0200" << false << QDateTime();
    }
    void dateParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(QDateTime, expected);
        const std::optional<Date> date = FirmwareDateCache::shared().date(text);
        QCOMPARE(date.has_value(), parses);
        // Instants are compared as milliseconds since the epoch, so the zone kept in the value
        // doesn't matter. The optional is read only when the row parses; the check above has
        // already ended the function on a mismatch.
        if (parses)
            QCOMPARE(date->toDateTime().toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    // Uses a cache of its own, because the shared one may already hold entries from other tests
    // and would upset the counts.
    void dateCacheBound()
    {
        FirmwareDateCache cache;
        QVERIFY(!cache.date(QStringLiteral("nonsense")));
        QCOMPARE(cache.cachedCount(), 0); // failures are not cached
        const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        // Each i gives a different second and so a different text; repeated texts would not fill
        // the cache.
        const auto text = [&](int i) { return start.addSecs(i).toString(Qt::ISODate); };
        for (int i = 0; i < FirmwareDateCache::maximumEntries; ++i)
            QVERIFY(cache.date(text(i)));
        QCOMPARE(cache.cachedCount(), FirmwareDateCache::maximumEntries);
        // A text already held is answered without adding an entry, even when the cache is full.
        const std::optional<Date> again = cache.date(text(7));
        QCOMPARE(cache.cachedCount(), FirmwareDateCache::maximumEntries);
        QCOMPARE(again->toDateTime(), start.addSecs(7));
        QVERIFY(cache.date(text(FirmwareDateCache::maximumEntries)));
        // One entry beyond the limit empties the whole cache and leaves just the new one; entries
        // are not evicted singly.
        QCOMPARE(cache.cachedCount(), 1);
    }

    // The name is split at underscores, and the first part made of digit groups joined by single
    // points is the version.
    void firmwareVersion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version"); // empty for none
        QTest::newRow("iPhone") << "iPhone15,2_17.1_21B80_Restore.ipsw" << "17.1";
        QTest::newRow("Mac") << "UniversalMac_14.1_23B74_Restore.ipsw" << "14.1";
        // A group of digits without a point counts too, so 2023 is taken before 17.1 is reached.
        QTest::newRow("first number part") << "Backup_2023_17.1_x.ipsw" << "2023";
        QTest::newRow("double point") << "x_17..1_y" << "";
        QTest::newRow("trailing point") << "x_17.1._y" << "";
        QTest::newRow("leading point") << "x_.1_y" << "";
        // Without an underscore the whole name is a single part, and its "ipsw" ending keeps it
        // from being a version.
        QTest::newRow("no underscore") << "17.1.ipsw" << "";
        QTest::newRow("whole name numbers") << "17.1.2" << "17.1.2";
        QTest::newRow("empty parts") << "__17.2__" << "17.2";
    }
    void firmwareVersion()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QCOMPARE(FirmwareFileNames::firmwareVersion(name).value_or(QString()), version);
    }

    // An identifier matches at the start of the name or after a comma, and must end there as a
    // whole identifier.
    void matchingDevice_data()
    {
        QTest::addColumn<QStringList>("identifiers");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("match"); // empty for none
        const QStringList pair{QStringLiteral("iPhone15,2"), QStringLiteral("iPhone15,3")};
        QTest::newRow("prefix") << pair << "iPhone15,3_17.1_21B80_Restore.ipsw" << "iPhone15,3";
        QTest::newRow("after comma") << pair << "iPhone14,2,iPhone15,2_17.1_21B80_Restore.ipsw" << "iPhone15,2";
        // Both devices occur in the name. The order of the device list decides, not the order in
        // the name, so iPhone15,2 is returned.
        QTest::newRow("list order wins") << pair << "iPhone15,3,iPhone15,2_17.1_Restore.ipsw" << "iPhone15,2";
        // "iPhone1,1" is a textual prefix of "iPhone1,10", so a plain prefix test would pick the
        // wrong device.
        QTest::newRow("no prefix of longer id")
            << QStringList{QStringLiteral("iPhone1,1")} << "iPhone1,10_4.0_8A293_Restore.ipsw" << "";
        // Letter case is ignored in the search, but the result keeps the spelling of the device
        // list.
        QTest::newRow("case folded") << pair << "IPHONE15,2_17.1_21B80_RESTORE.IPSW" << "iPhone15,2";
        QTest::newRow("none") << pair << "UniversalMac_14.1_23B74_Restore.ipsw" << "";
    }
    void matchingDevice()
    {
        QFETCH(QStringList, identifiers);
        QFETCH(QString, name);
        QFETCH(QString, match);
        QList<IPSWDevice> devices;
        for (const QString& identifier : identifiers)
            devices.append(device(identifier));
        const std::optional<IPSWDevice> found = FirmwareFileNames::matchingDevice(name, devices);
        QCOMPARE(found ? found->identifier : QString(), match);
    }

    // An identifier is letters, digits, a comma and digits. Only the part of the name before the
    // first underscore is searched.
    void deviceIdentifiers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("identifiers");
        // The comma occurs inside an identifier and between two of them, so splitting at commas
        // would cut iPad13,16 in half.
        QTest::newRow("two ids") << "iPad13,16,iPad13,17_18.0_22A3354_Restore.ipsw"
                                 << QStringList{"iPad13,16", "iPad13,17"};
        QTest::newRow("AppleTV") << "AppleTV5,3_13.0_17J586_Restore.ipsw" << QStringList{"AppleTV5,3"};
        QTest::newRow("UniversalMac") << "UniversalMac_14.1_23B74_Restore.ipsw" << QStringList{};
        // "x86" is followed by a letter and not by a comma, so it is given up and the search goes
        // on at "y".
        QTest::newRow("x86y1,2") << "x86y1,2_1.0_A_Restore.ipsw" << QStringList{"y1,2"};
        QTest::newRow("only first part") << "iPhone1,1_iPhone1,2" << QStringList{"iPhone1,1"};
        QTest::newRow("whole name") << "iPhone1,1" << QStringList{"iPhone1,1"};
        QTest::newRow("trailing comma") << "iPhone1," << QStringList{};
        QTest::newRow("letters at end") << "iPhone" << QStringList{};
        // Duplicates are kept in the order of the name; a caller that needs unique identifiers
        // must remove them itself.
        QTest::newRow("repeat kept") << "iPhone1,1,iPhone1,1_x" << QStringList{"iPhone1,1", "iPhone1,1"};
        // "a1," has no digit after its comma, so it is dropped and the search continues with b2,3.
        QTest::newRow("comma without numbers") << "a1,b2,3_x" << QStringList{"b2,3"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void deviceIdentifiers()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, identifiers);
        QCOMPARE(FirmwareFileNames::deviceIdentifiers(name), identifiers);
    }

    // Units step by 1000, not 1024. KB values have no decimals, MB values at most one and larger
    // units at most two.
    void byteCounts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "Zero KB";
        QTest::newRow("one") << qint64(1) << "1 byte";
        QTest::newRow("999") << qint64(999) << "999 bytes";
        QTest::newRow("1000") << qint64(1000) << "1 KB";
        QTest::newRow("1499") << qint64(1499) << "1 KB";
        // 1.5 KB is rounded to a whole number and gives 2, while 1499 in the row above gives 1.
        QTest::newRow("1500") << qint64(1500) << "2 KB";
        QTest::newRow("999499") << qint64(999499) << "999 KB";
        // 999.5 KB would round to "1000 KB", so the unit must be chosen with rounding in mind and
        // the text becomes 1 MB.
        QTest::newRow("999500 rounds up a unit") << qint64(999500) << "1 MB";
        QTest::newRow("1.5 MB") << qint64(1500000) << "1.5 MB";
        QTest::newRow("12.3 MB") << qint64(12345678) << "12.3 MB";
        QTest::newRow("3.65 GB") << qint64(3652675161) << "3.65 GB";
        // Trailing zeros are removed: 1.50 is written as 1.5, and 2.00 in the next row as 2.
        QTest::newRow("1.5 GB") << qint64(1500000000) << "1.5 GB";
        QTest::newRow("2 TB") << qint64(2000000000000) << "2 TB";
        QTest::newRow("max") << std::numeric_limits<qint64>::max() << "9.22 EB";
        QTest::newRow("negative") << qint64(-1500000) << "-1.5 MB";
        // The magnitude of the smallest qint64 does not fit into a qint64, so negating it there
        // would overflow.
        QTest::newRow("min") << std::numeric_limits<qint64>::min() << "-9.22 EB";
    }
    void byteCounts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ByteCountFormatter::string(bytes), text);
        // The shared formatter must give the same text as the static function, since both produce
        // sizes for the same values.
        QCOMPARE(FirmwareStorage::byteCountFormatter().string(bytes), text);
    }

    // Rates that are zero, negative or not a number show a dash; the others are cut to whole bytes
    // and formatted as a size with "/s".
    void speedText_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        const QString dash = QString(QChar(0x2014));
        QTest::newRow("zero") << 0.0 << dash;
        QTest::newRow("negative") << -5.0 << dash;
        // Comparisons with NaN are false, so a check written as "rate <= 0" would let it through,
        // whereas "not rate > 0" catches it.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << dash;
        QTest::newRow("truncated") << 1500000.9 << ByteCountFormatter::string(1500000) + "/s";
        // 0.5 is above zero and so gets no dash, but it is cut to 0 bytes, which reads "Zero KB".
        QTest::newRow("below a byte") << 0.5 << "Zero KB/s";
        // Converting infinity to an integer is undefined in C++, so the rate must be limited
        // first; the result is the text of the largest qint64.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity()
                                  << ByteCountFormatter::string(std::numeric_limits<qint64>::max()) + "/s";
    }
    void speedText()
    {
        QFETCH(double, rate);
        QFETCH(QString, text);
        DownloadProgressDetails details;
        details.bytesPerSecond = rate;
        QCOMPARE(details.speedText(), text);
    }

    // A text exists only while the total is above zero. A total of 0 or -1 gives none, whatever
    // the completed count is.
    void unitsText()
    {
        CatalogLoadProgress progress{CatalogLoadProgress::Phase::firmwares, 3, 0, true};
        QVERIFY(!progress.unitsText());
        progress.unitsTotal = -1;
        QVERIFY(!progress.unitsText());
        progress.unitsTotal = 12;
        QCOMPARE(progress.unitsText().value_or(QString()), QStringLiteral("catalog.loading.units 3 12"));
        // A completed count above the total is passed on as it is, without being limited to 12.
        progress.unitsCompleted = 15;
        QCOMPARE(progress.unitsText().value_or(QString()), QStringLiteral("catalog.loading.units 15 12"));

        // The copies differ in isInitialLoad alone, so equality must take that member into
        // account.
        CatalogLoadProgress refresh = progress;
        refresh.isInitialLoad = false;
        QVERIFY(!(refresh == progress));
    }

    // The raw text of a phase is the case name, while its title key spells the same phase with
    // underscores; the two forms are not interchangeable.
    void phases()
    {
        QCOMPARE(RawValues::parse<CatalogLoadProgress::Phase>(u"latestVersion"),
                 CatalogLoadProgress::Phase::latestVersion);
        QVERIFY(!RawValues::parse<CatalogLoadProgress::Phase>(u"latest_version"));
        QCOMPARE(CatalogLoadProgress::titleKey(CatalogLoadProgress::Phase::latestVersion),
                 QStringLiteral("catalog.loading.phase.latest_version"));
        QCOMPARE(RawValues::allCases<CatalogLoadProgress::Phase>().size(), 7);
        // The order of the cases is part of the contract: devices comes first and updates last.
        QCOMPARE(RawValues::allCases<CatalogLoadProgress::Phase>().front(), CatalogLoadProgress::Phase::devices);
        QCOMPARE(RawValues::allCases<CatalogLoadProgress::Phase>().back(), CatalogLoadProgress::Phase::updates);
    }

    // Key echo would hide a missing translation from the other tests, so both languages are read
    // here directly from the tables.
    void stringTablesHoldEveryKey()
    {
        // The placeholders belong to the key itself. In echo mode they are replaced by the
        // numbers, as in "catalog.loading.units 3 12".
        QStringList keys{QStringLiteral("catalog.loading.units %lld %lld")};
        for (SidebarSortOption option : RawValues::allCases<SidebarSortOption>())
            keys.append(SidebarSortOptions::titleKey(option));
        for (CatalogLoadProgress::Phase phase : RawValues::allCases<CatalogLoadProgress::Phase>())
            keys.append(CatalogLoadProgress::titleKey(phase));
        for (const char* language : {"en", "it"}) {
            // A path starting with ":/" is a Qt resource, so the tables must be compiled into this
            // test program.
            const L10n::StringsTable table =
                L10n::StringsTable::load(QStringLiteral(":/l10n/%1/Model.strings").arg(QLatin1String(language)));
            QVERIFY2(table.errors().isEmpty(), language);
            // A key that is present but has an empty value fails as well, as it would show a blank
            // label.
            for (const QString& key : keys)
                QVERIFY2(table.contains(key) && !table.value(key).isEmpty(),
                         qPrintable(key + u' ' + QLatin1String(language)));
        }
    }

    void volumeCapacity()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The closing slash marks the location as a folder, so the folder itself is asked. Without
        // it, the path would be read as a file and its parent asked.
        const std::optional<qint64> ofFolder = VolumeCapacity::volumeAvailableCapacity(folder.path() + u'/');
        QVERIFY(ofFolder.has_value());
        QVERIFY(*ofFolder >= 0);
        // A file location is asked through its folder, so the file need not exist.
        QVERIFY(VolumeCapacity::volumeAvailableCapacity(folder.path() + QStringLiteral("/missing.ipsw")).has_value());
        // A folder location that does not exist is asked itself and fails.
        QVERIFY(!VolumeCapacity::volumeAvailableCapacity(folder.path() + QStringLiteral("/missing/")).has_value());
        // Only the direct parent is tried. When that folder is missing too, the query fails and
        // does not climb to one that exists.
        QVERIFY(
            !VolumeCapacity::volumeAvailableCapacity(folder.path() + QStringLiteral("/missing/file.ipsw")).has_value());
    }
};

// The class is declared in a .cpp file, so the moc output included below must supply its
// meta-object code; without it the program does not link.
VELTRANE_GUILESS_TEST_MAIN(ModelOperationsTest)
#include "tst_modeloperations.moc"
