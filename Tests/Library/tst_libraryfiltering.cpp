/*
 * Exercises the library list's pure functions: sorting, device families and their symbols, search
 * and filtering, and grouping by device. Test records are written as short strings, turned into
 * LocalFirmwareRecord values by record(), handed to the function under test, and mostly compared
 * by file name. The tests share one piece of state, the L10n key echo mode: initTestCase() turns
 * it on, so titles compare as their keys, and a test that turns it off has to put it back.
 */
#include "Library/LibraryDeviceGroup.h"
#include "Library/LibraryFamily.h"
#include "Library/LibraryFilter.h"
#include "Library/LibraryRecordOrder.h"
#include "Library/LibrarySortKey.h"
#include "Settings/LibraryGrouping.h"
#include "Support/Fixtures/Printers.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QtTest>

#include <algorithm>
#include <limits>

namespace {

// A record from a compact notation: "file|identifier|name|size|date", where an empty
// identifier, name or date means none (the date is seconds since 2001).
LocalFirmwareRecord record(const QString& notation)
{
    // Empty parts are kept by split(), so a field stays at its index even when those before it are
    // blank: "x.ipsw|||9|" still has its size at index 3. value() returns an empty string past the
    // end, which lets a notation such as "f.ipsw" stop early.
    const QStringList parts = notation.split(u'|');
    LocalFirmwareRecord result;
    result.fileName = parts.value(0);
    // The id and location follow from the file name alone, so two records with the same file name
    // also share an id unless a test overwrites it.
    result.id = QStringLiteral("/library/") + result.fileName;
    result.location = QUrl::fromLocalFile(result.id);
    // The field is left unset instead of being set to an empty string, because the two are
    // different inputs for the family and filter code. A test that needs an empty but present
    // identifier must assign it itself.
    if (!parts.value(1).isEmpty())
        result.deviceIdentifier = parts.value(1);
    if (!parts.value(2).isEmpty())
        result.deviceName = parts.value(2);
    // Blank text converts to 0, so a notation without a size describes a record of zero bytes.
    result.fileSize = parts.value(3).toLongLong();
    // A blank date stays unset and is not the same as second 0; the date rows of the order test
    // depend on that difference.
    if (!parts.value(4).isEmpty())
        result.modifiedAt = Date{parts.value(4).toDouble()};
    return result;
}

// Keeps the order of the notations, which is what lets a table list its records in the expected
// result order.
QList<LocalFirmwareRecord> records(const QStringList& notations)
{
    QList<LocalFirmwareRecord> result;
    for (const QString& notation : notations)
        result.append(record(notation));
    return result;
}

// Reduces a result to its order and membership, giving short failure messages. Differences in
// other fields go unnoticed, so tests that care about them compare whole records.
QStringList fileNames(const QList<LocalFirmwareRecord>& list)
{
    QStringList names;
    for (const LocalFirmwareRecord& item : list)
        names.append(item.fileName);
    return names;
}

// The library of the search and filter table.
const QStringList searchLibrary = {
    QStringLiteral("iPhone15,2_17.1_21B80_Restore.ipsw|iPhone15,2|iPhone 14 Pro|1|"),
    QStringLiteral("UniversalMac_14.1_23B74_Restore.ipsw|Mac14,2|MacBook Air (M2)|1|"),
    QStringLiteral("custom.ipsw|||1|"),
    QStringLiteral("renamed.ipsw|iPad13,1|iPad Air (4th generation)|1|"),
    QStringLiteral("orphan.ipsw||Stray Name|1|"),
};

} // namespace

// Qt Test runs the private slots as test functions; a slot ending in _data fills the table whose
// rows are then fed one by one to the slot of the same name without that ending.
class LibraryFilteringTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Raw values must match exactly: another case, a leading space or an extra letter gives no
    // key. The -1 used for "none" works only while no enumerator has that value.
    void sortKeyRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("key"); // -1: none
        QTest::newRow("date") << "date" << int(LibrarySortKey::date);
        QTest::newRow("name") << "name" << int(LibrarySortKey::name);
        QTest::newRow("size") << "size" << int(LibrarySortKey::size);
        QTest::newRow("Date is no key") << "Date" << -1;
        QTest::newRow("upper case") << "NAME" << -1;
        QTest::newRow("leading space") << " size" << -1;
        QTest::newRow("longer") << "dates" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void sortKeyRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, key);
        const std::optional<LibrarySortKey> parsed = RawValues::parse<LibrarySortKey>(raw);
        QCOMPARE(parsed ? int(*parsed) : -1, key);
        // The way back is checked as well: a key that was parsed must be written as the very text
        // it came from.
        if (parsed)
            QCOMPARE(RawValues::text(*parsed), raw);
    }

    void titles()
    {
        QCOMPARE(LibrarySortKeys::title(LibrarySortKey::date), QStringLiteral("library.sort.date"));
        QCOMPARE(LibrarySortKeys::title(LibrarySortKey::name), QStringLiteral("library.sort.name"));
        QCOMPARE(LibrarySortKeys::title(LibrarySortKey::size), QStringLiteral("library.sort.size"));
        QCOMPARE(LibraryGroupings::title(LibraryGrouping::flat), QStringLiteral("library.group.flat"));
        QCOMPARE(LibraryGroupings::title(LibraryGrouping::byDevice), QStringLiteral("library.group.device"));
        // Fixes the order of the cases too, not just their presence. The large sort test builds
        // its rows from this same list.
        QCOMPARE(RawValues::allCases<LibrarySortKey>(),
                 (QList<LibrarySortKey>{LibrarySortKey::date, LibrarySortKey::name, LibrarySortKey::size}));
    }

    // Each row lists the records in their expected order; the sort is given them reversed
    // (and the comparison asked in both directions of every pair), so the order cannot
    // come from the input.
    void order_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("expected");
        const int date = int(LibrarySortKey::date);
        const int name = int(LibrarySortKey::name);
        const int size = int(LibrarySortKey::size);
        // A record without a date counts as older than any dated one, so it leads when ascending
        // and ends the list when descending.
        QTest::newRow("date ascending, missing date oldest")
            << date << true << QStringList{"c.ipsw|||0|", "a.ipsw|||0|100", "b.ipsw|||0|200"};
        QTest::newRow("date descending, missing date last")
            << date << false << QStringList{"b.ipsw|||0|200", "a.ipsw|||0|100", "c.ipsw|||0|"};
        // Only the date is reversed by the direction; the tie break stays ascending. The three
        // records at 100 come out as a, B, c, which also shows that case is ignored, since by
        // character code B would precede a.
        QTest::newRow("equal dates by file name ascending, also descending")
            << date << false << QStringList{"z.ipsw|||0|300", "a.ipsw|||0|100", "B.ipsw|||0|100", "c.ipsw|||0|100"};
        QTest::newRow("size ascending") << size << true << QStringList{"b.ipsw|||1|", "a.ipsw|||20|", "c.ipsw|||300|"};
        // Digits in file names compare as numbers: "file 2" comes before "file 10", although
        // character by character "1" sorts before "2".
        QTest::newRow("equal sizes by file name ascending, also descending")
            << size << false << QStringList{"x.ipsw|||9|", "file 2.ipsw|||5|", "file 10.ipsw|||5|", "a.ipsw|||1|"};
        // The text sorted by is the device name, else the identifier, else the file name. Here
        // that gives "iPad 9", "iPad 10", "iPhone15,2", "m.ipsw", while the file names run z, y,
        // x, m, so sorting by file name would fail the row.
        QTest::newRow("name: device name, identifier, file name; numeric")
            << name << true
            << QStringList{"z.ipsw|iPad13,1|iPad 9|0|", "y.ipsw|iPad14,1|iPad 10|0|", "x.ipsw|iPhone15,2||0|",
                           "m.ipsw|||0|"};
        // There are no ties in this row, so descending is the exact reverse of the row before.
        QTest::newRow("name descending") << name << false
                                         << QStringList{"m.ipsw|||0|", "x.ipsw|iPhone15,2||0|",
                                                        "y.ipsw|iPad14,1|iPad 10|0|", "z.ipsw|iPad13,1|iPad 9|0|"};
        // "iphone", "iPhone" and "IPHONE" count as one name, so the file names decide and stay a,
        // b, c in a descending sort. "Zeta" leads because it is the greatest name.
        QTest::newRow("names equal ignoring case by file name, also descending")
            << name << false
            << QStringList{"q.ipsw||Zeta|0|", "a.ipsw||iphone|0|", "b.ipsw||iPhone|0|", "c.ipsw||IPHONE|0|"};
    }
    void order()
    {
        QFETCH(int, key);
        QFETCH(bool, ascending);
        QFETCH(QStringList, expected);
        const auto sortKey = LibrarySortKey(key);
        QList<LocalFirmwareRecord> input = records(expected);
        std::reverse(input.begin(), input.end());

        QCOMPARE(fileNames(sortedLibraryRecords(input, sortKey, ascending)), fileNames(records(expected)));

        const QList<LocalFirmwareRecord> ordered = records(expected);
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            for (qsizetype j = 0; j < ordered.size(); ++j) {
                // The comparison must be strict, as the standard sort algorithms require: a record
                // never precedes itself, so i == j has to give false. With three records, nine
                // questions are asked and exactly three, (0,1), (0,2) and (1,2), are answered yes.
                const bool precedes = libraryRecordPrecedes(ordered.at(i), ordered.at(j), sortKey, ascending);
                QVERIFY2(precedes == (i < j),
                         qPrintable(ordered.at(i).fileName + QStringLiteral(" / ") + ordered.at(j).fileName));
            }
        }
    }

    // Equal in both comparisons: neither precedes, and the sort keeps the given order.
    void fullyEqualRecordsKeepTheirOrder()
    {
        // The names differ only in case and the sizes are equal, so neither the key nor the tie
        // break can separate the two. The ids are made different to show that the id takes no part
        // in the comparison.
        LocalFirmwareRecord first = record(QStringLiteral("Same.ipsw|||7|"));
        LocalFirmwareRecord second = record(QStringLiteral("same.ipsw|||7|"));
        second.id = QStringLiteral("/elsewhere/same.ipsw");
        QVERIFY(!libraryRecordPrecedes(first, second, LibrarySortKey::size, true));
        QVERIFY(!libraryRecordPrecedes(second, first, LibrarySortKey::size, true));
        // Whole records are compared below, so swapping the two would show in both the file name
        // and the id. The direction is descending here, which must not reverse equal records
        // either.
        const QList<LocalFirmwareRecord> sorted = sortedLibraryRecords({second, first}, LibrarySortKey::size, false);
        QCOMPARE(sorted, (QList<LocalFirmwareRecord>{second, first}));
    }

    // A list long enough to be keyed on several threads, with many ties of every kind,
    // sorts as the pairwise comparison orders it.
    void largeSortAgreesWithTheComparison_data()
    {
        // Three keys in two directions make six rows, and a sort key added to allCases() is
        // covered without touching this table.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ascending");
        for (const LibrarySortKey key : RawValues::allCases<LibrarySortKey>()) {
            for (const bool ascending : {true, false}) {
                QTest::addRow("%s %s", qPrintable(RawValues::text(key)), ascending ? "ascending" : "descending")
                    << int(key) << ascending;
            }
        }
    }
    void largeSortAgreesWithTheComparison()
    {
        QFETCH(int, key);
        QFETCH(bool, ascending);
        QList<LocalFirmwareRecord> library;
        // The fields repeat with different periods, so ties and gaps fall in many combinations.
        // Record 100 becomes "File x_100.ipsw|iPad7,1|Device 13|18|26"; record 0 has no
        // identifier, name or date. The running number keeps file names distinct even when case is
        // ignored, so the final tie break can settle any pair.
        for (int i = 0; i < 3000; ++i) {
            const QString date = i % 11 == 0 ? QString() : QString::number(i % 37);
            const QString name = i % 13 == 0 ? QString() : QStringLiteral("Device %1").arg(i % 29);
            const QString identifier = i % 17 == 0 ? QString() : QStringLiteral("iPad%1,1").arg(i % 31);
            // Successive arg() calls fill the lowest place marker left, so the order of the calls
            // matters. The inserted texts must not contain a percent sign followed by a digit, or
            // a later call would replace it.
            library.append(record(QStringLiteral("File %1_%2.ipsw|%3|%4|%5|%6")
                                      .arg(i % 53 == 0 ? QStringLiteral("X") : QStringLiteral("x"))
                                      .arg(i)
                                      .arg(identifier, name)
                                      .arg(i % 41)
                                      .arg(date)));
        }
        QList<LocalFirmwareRecord> expected = library;
        // The reference order comes from the pairwise comparison itself, so this test proves that
        // the two functions agree, not that the order is right; the small table in order_data()
        // covers that.
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            return libraryRecordPrecedes(a, b, LibrarySortKey(key), ascending);
        });
        QCOMPARE(fileNames(sortedLibraryRecords(library, LibrarySortKey(key), ascending)), fileNames(expected));
    }

    // The family is the run of leading letters, with some prefixes mapped to a shared or
    // friendlier name: "Macmini9,1" and "iMac21,1" both give "Mac", "Watch6,1" gives "Apple
    // Watch". A prefix without a mapping, such as "iBridge", is returned as it stands.
    void family_data()
    {
        QTest::addColumn<QString>("identifier"); // "-": none
        QTest::addColumn<QString>("family");     // "-": none
        QTest::newRow("iMac") << "iMac21,1" << "Mac";
        QTest::newRow("MacBook Pro") << "MacBookPro18,3" << "Mac";
        QTest::newRow("MacBook Air") << "MacBookAir10,1" << "Mac";
        QTest::newRow("Mac mini") << "Macmini9,1" << "Mac";
        QTest::newRow("Mac Pro") << "MacPro7,1" << "Mac";
        QTest::newRow("Mac") << "Mac14,2" << "Mac";
        QTest::newRow("HomePod") << "AudioAccessory5,1" << "HomePod";
        QTest::newRow("bridge keeps its prefix") << "iBridge2,1" << "iBridge";
        QTest::newRow("reality device") << "RealityDevice14,1" << "RealityDevice";
        QTest::newRow("iPhone") << "iPhone15,2" << "iPhone";
        QTest::newRow("iPad") << "iPad13,1" << "iPad";
        QTest::newRow("iPod") << "iPod9,1" << "iPod";
        QTest::newRow("Apple TV") << "AppleTV14,1" << "Apple TV";
        QTest::newRow("Watch") << "Watch6,1" << "Apple Watch";
        // The answer uses the family's own spelling, not that of the identifier, so differently
        // cased identifiers end up in one family.
        QTest::newRow("case ignored") << "IPHONE15,2" << "iPhone";
        // Digits first, an empty identifier and an unset one lead to the same result: no family,
        // instead of a family with an empty name.
        QTest::newRow("no leading letters") << "15,2" << "-";
        QTest::newRow("empty identifier") << "" << "-";
        QTest::newRow("no identifier") << "-" << "-";
        QTest::newRow("letters only") << "VirtualMac" << "VirtualMac";
    }
    void family()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, family);
        LocalFirmwareRecord item = record(QStringLiteral("f.ipsw"));
        // The notation cannot express an empty identifier, since blank means unset there, so the
        // value is assigned directly. The "-" row skips this and leaves the field unset.
        if (identifier != u"-")
            item.deviceIdentifier = identifier;
        const std::optional<QString> answer = libraryFamily(item);
        QCOMPARE(answer.value_or(QStringLiteral("-")), family);
    }

    void familyCounts()
    {
        const QList<LocalFirmwareRecord> library =
            records({"a|iPhone15,2||0|", "b|Mac14,2||0|", "c|iPad13,1||0|", "d||||", "e|iPhone14,5||0|",
                     "f|iPad7,11||0|", "g|iMac21,1||0|", "h|15,2||0|", "i|iBridge2,1||0|"});
        using Count = std::pair<QString, qsizetype>;
        // Higher counts come first and equal counts go by name ignoring case, so iPad, iPhone and
        // Mac precede iBridge although its name would sort first. Records d (no identifier) and h
        // ("15,2") have no family and are left out, so the counts add up to 7 of the 9 records.
        const QList<Count> expected = {{"iPad", 2}, {"iPhone", 2}, {"Mac", 2}, {"iBridge", 1}};
        QCOMPARE(libraryFamilyCounts(library), expected);
        QVERIFY(libraryFamilyCounts({}).isEmpty());
    }

    // The symbol is chosen from the identifier's own beginning and not from the family: "iMac21,1"
    // belongs to the Mac family above, yet it gets the general "shippingbox" here, as does
    // whatever else has no symbol of its own.
    void familySymbol_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("iPhone") << "iPhone15,2" << "iphone";
        QTest::newRow("iPad") << "iPad13,1" << "ipad";
        QTest::newRow("iPod") << "iPod9,1" << "ipodtouch";
        QTest::newRow("Apple TV") << "AppleTV14,1" << "appletv";
        QTest::newRow("Watch") << "Watch6,1" << "applewatch";
        QTest::newRow("MacBook Pro") << "MacBookPro18,3" << "laptopcomputer";
        QTest::newRow("Mac") << "Mac14,2" << "laptopcomputer";
        QTest::newRow("HomePod") << "AudioAccessory5,1" << "homepod";
        QTest::newRow("iMac does not begin with mac") << "iMac21,1" << "shippingbox";
        QTest::newRow("bridge") << "iBridge2,1" << "shippingbox";
        QTest::newRow("empty") << "" << "shippingbox";
    }
    void familySymbol()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, symbol);
        QCOMPARE(libraryFamilySymbol(identifier), symbol);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<LibraryFilter>("filter");
        QTest::addColumn<QStringList>("expected");
        const LibraryFilter all = LibraryFilter::all();
        // Taken from the table itself, so a record added to searchLibrary does not break the rows
        // that expect the whole library.
        const QStringList everything = fileNames(records(searchLibrary));
        QTest::newRow("blank search matches all") << "" << all << everything;
        QTest::newRow("spaces and line breaks are no search") << "  \n\t " << all << everything;
        QTest::newRow("file name, case ignored")
            << "iphone15,2_17" << all << QStringList{"iPhone15,2_17.1_21B80_Restore.ipsw"};
        // The text occurs in the identifier "iPad13,1" but not in "renamed.ipsw", so this row
        // fails if only file names are searched.
        QTest::newRow("start of an identifier not in the file name") << "ipad13" << all << QStringList{"renamed.ipsw"};
        // The blanks around the search text are trimmed before matching. Both hits come back in
        // library order.
        QTest::newRow("device name") << "  Air " << all
                                     << QStringList{"UniversalMac_14.1_23B74_Restore.ipsw", "renamed.ipsw"};
        QTest::newRow("combined label") << "generation) \u2022 iPad1" << all << QStringList{"renamed.ipsw"};
        QTest::newRow("combined label, another device")
            << "Pro \u2022 iPhone" << all << QStringList{"iPhone15,2_17.1_21B80_Restore.ipsw"};
        // orphan.ipsw has a device name but no identifier, so no bullet is joined to its name and
        // this search finds nothing. The next row shows that the name alone is still searchable.
        QTest::newRow("name without identifier: label is the file name") << "Name \u2022" << all << QStringList{};
        QTest::newRow("name without identifier is its display name") << "stray" << all << QStringList{"orphan.ipsw"};
        QTest::newRow("no match") << "watch" << all << QStringList{};
        // Matching goes by identifier against the set passed in by filter(). Of its entries only
        // "iPhone15,2" occurs in the library; "iPad99,9" shows that an entry without a record adds
        // nothing.
        QTest::newRow("updatable") << "" << LibraryFilter::updatable()
                                   << QStringList{"iPhone15,2_17.1_21B80_Restore.ipsw"};
        // Unsigned firmware is recognised by file name, so records without an identifier can be
        // found too.
        QTest::newRow("unsigned") << "" << LibraryFilter::unsignedFirmware()
                                  << QStringList{"custom.ipsw", "orphan.ipsw"};
        QTest::newRow("family") << "" << LibraryFilter::family(QStringLiteral("Mac"))
                                << QStringList{"UniversalMac_14.1_23B74_Restore.ipsw"};
        // Unlike the search text, the family name is case sensitive: "ipad" does not select the
        // "iPad" family.
        QTest::newRow("family compared exactly")
            << "" << LibraryFilter::family(QStringLiteral("ipad")) << QStringList{};
        // Both conditions must hold. "restore" alone would also match the UniversalMac file; the
        // family leaves only the iPhone one.
        QTest::newRow("search and filter together") << "restore" << LibraryFilter::family(QStringLiteral("iPhone"))
                                                    << QStringList{"iPhone15,2_17.1_21B80_Restore.ipsw"};
    }
    void filter()
    {
        QFETCH(QString, search);
        QFETCH(LibraryFilter, filter);
        QFETCH(QStringList, expected);
        // The empty identifier in the updatable set must not let records without one in.
        const QSet<QString> updatable = {QStringLiteral("iPhone15,2"), QString(), QStringLiteral("iPad99,9")};
        const QSet<QString> unsignedNames = {QStringLiteral("custom.ipsw"), QStringLiteral("orphan.ipsw")};
        QCOMPARE(fileNames(filterLibraryRecords(records(searchLibrary), search, filter, updatable, unsignedNames)),
                 expected);
    }

    // An empty library gives an empty result with and without a search text, and with empty sets
    // for the other inputs.
    void filterOfNoRecords()
    {
        QVERIFY(filterLibraryRecords({}, QStringLiteral("x"), LibraryFilter::all(), {}, {}).isEmpty());
        QVERIFY(filterLibraryRecords({}, QString(), LibraryFilter::updatable(), {}, {}).isEmpty());
    }

    // Two filters are equal when their kind and, for families, their name agree. The set also
    // needs hashing that fits this equality: of the four entries, the repeated Mac family
    // collapses and three remain.
    void filterIdentity()
    {
        QCOMPARE(LibraryFilter::family(QStringLiteral("Mac")), LibraryFilter::family(QStringLiteral("Mac")));
        QVERIFY(LibraryFilter::family(QStringLiteral("Mac")) != LibraryFilter::family(QStringLiteral("iPad")));
        QVERIFY(LibraryFilter::all() != LibraryFilter::updatable());
        const QSet<LibraryFilter> set = {LibraryFilter::all(), LibraryFilter::family(QStringLiteral("Mac")),
                                         LibraryFilter::family(QStringLiteral("Mac")),
                                         LibraryFilter::unsignedFirmware()};
        QCOMPARE(set.size(), 3);
    }

    void groups()
    {
        const QList<LocalFirmwareRecord> library = records({
            "a.ipsw|iPhone15,2||100|",
            "b.ipsw|||7|",
            "c.ipsw|iPad13,1||20|",
            "d.ipsw|iPhone15,2||300|",
            "e.ipsw|Unknown1,1||1|",
            "f.ipsw|||8|",
            "g.ipsw|iPad10,1||5|",
        });
        // Titles come from outside and need not fit the library: one identifier has no title, and
        // one title belongs to a device without any record, which must not produce a group.
        const QHash<QString, QString> titles = {{"iPhone15,2", "iPhone 14 Pro"},
                                                {"iPad13,1", "iPad Air"},
                                                {"iPad10,1", "ipad air"}, // equal title: first seen first
                                                {"NotInLibrary1,1", "Aardvark"}};
        const QList<LibraryDeviceGroup> groups = orderedLibraryGroups(library, titles);

        QStringList ids;
        for (const LibraryDeviceGroup& group : groups)
            ids.append(group.id);
        // Groups are ordered by title ignoring case. "iPad Air" and "ipad air" tie, so iPad13,1
        // stays ahead because c.ipsw comes before g.ipsw in the library; ordering by identifier
        // would put iPad10,1 first.
        QCOMPARE(ids, (QStringList{"iPad13,1", "iPad10,1", "iPhone15,2", "Unknown1,1", "__unattributed"}));

        // The group keeps its records in library order, and its size is their sum: 100 + 300 =
        // 400.
        const LibraryDeviceGroup phone{"iPhone15,2", "iPhone 14 Pro", QStringLiteral("iPhone15,2"),
                                       QList<LocalFirmwareRecord>{library.at(0), library.at(3)}, 400};
        QCOMPARE(groups.at(2), phone);
        // Without a title of its own, a group shows its identifier.
        QCOMPARE(groups.at(3).title, QStringLiteral("Unknown1,1"));
        // Records without an identifier share one group with a fixed id and no identifier, 7 + 8 =
        // 15 bytes. Its title is a key only because echo mode is on.
        const LibraryDeviceGroup unattributed{"__unattributed", "library.group.unattributed", std::nullopt,
                                              QList<LocalFirmwareRecord>{library.at(1), library.at(5)}, 15};
        QCOMPARE(groups.last(), unattributed);
    }

    // The unattributed group is last even when its title sorts first.
    void unattributedGroupIsAlwaysLast()
    {
        L10n::setKeyEchoMode(false);
        // A failing QCOMPARE or QVERIFY returns from the function at once. The guard turns echo
        // mode back on in that case too, so later tests that expect keys are not affected.
        auto restore = qScopeGuard([] { L10n::setKeyEchoMode(true); });
        const QList<LibraryDeviceGroup> groups =
            orderedLibraryGroups(records({"a.ipsw|||1|", "b.ipsw|Z1,1||1|"}), {{"Z1,1", "zzzz"}});
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).id, QStringLiteral("Z1,1"));
        QCOMPARE(groups.at(1).id, QStringLiteral("__unattributed"));
        // Confirms the premise of the test: by title alone this group would come first, so its
        // last place must come from the special rule.
        QVERIFY(groups.at(1).title < QStringLiteral("zzzz"));
        // The unattributed group exists only when it has records; an empty library gives no groups
        // at all.
        QVERIFY(orderedLibraryGroups({}, {}).isEmpty());
    }

    void groupTotalSaturates()
    {
        QList<LocalFirmwareRecord> library = records({"a.ipsw|X1,1||0|", "b.ipsw|X1,1||0|"});
        // The sum would be four above the largest qint64, and signed overflow is undefined
        // behaviour in C++. The total has to stop at the maximum instead of wrapping to a negative
        // size.
        library[0].fileSize = std::numeric_limits<qint64>::max() - 1;
        library[1].fileSize = 5;
        QHash<QString, QList<LocalFirmwareRecord>> byKey = {{"X1,1", library}};
        QCOMPARE(makeLibraryDeviceGroup(QStringLiteral("X1,1"), byKey, {}).totalBytes,
                 std::numeric_limits<qint64>::max());
        // A key that is not in the map gives a group without records, not a failure.
        QVERIFY(makeLibraryDeviceGroup(QStringLiteral("Y1,1"), byKey, {}).records.isEmpty());
    }
};

// The moc output is included at the end because the Q_OBJECT class is defined in this source, and
// the generated code needs to see that definition.
VELTRANE_GUILESS_TEST_MAIN(LibraryFilteringTest)
#include "tst_libraryfiltering.moc"
