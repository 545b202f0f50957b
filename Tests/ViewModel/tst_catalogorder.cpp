// The catalogue's search test, its sort orders and where the sort finds its metadata.

#include "Model/FirmwareCatalog.h"
#include "Model/PlainStringOrder.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/CatalogDeviceOrder.h"
#include "ViewModel/CatalogSortMetadata.h"
#include "ViewModel/CatalogSorter.h"
#include "ViewModel/DeviceSearch.h"

#include <QTest>

#include <algorithm>

namespace {

// Sets the two fields that search and name order use; tests that need builds fill in firmwares
// themselves.
IPSWDevice device(const QString& identifier, const QString& name)
{
    IPSWDevice device;
    device.identifier = identifier;
    device.name = name;
    return device;
}

// The date is an ISO 8601 text, or nullopt for a build whose release date is unknown.
IPSWFirmware build(const QString& version, const QString& buildid, const std::optional<QString>& date = std::nullopt,
                   bool isSigned = true)
{
    IPSWFirmware firmware;
    firmware.version = version;
    firmware.buildid = buildid;
    firmware.releasedate = date;
    firmware.isSigned = isSigned;
    return firmware;
}

// Day n as seconds, so day(50) is 4,320,000. Returned as an optional so that it fits the metadata
// fields directly; the sort tests rely only on which day is later.
std::optional<Date> day(double n)
{
    return Date{n * 86400};
}

// The sort fixture: d1 … d8 with their metadata (see the sort table).
struct SortFixture
{
    // The positions matter twice: label() numbers the devices by them, and d6 stands before d7
    // although its identifier is the greater one, which tells the given order from the identifier
    // order.
    QList<IPSWDevice> devices{
        device(QStringLiteral("iPad13,1"), QStringLiteral("iPad Air")),         // d1
        device(QStringLiteral("iPhone15,4"), QStringLiteral("iPhone 15")),      // d2
        device(QStringLiteral("AppleTV6,2"), QStringLiteral("apple tv")),       // d3
        device(QStringLiteral("Macmini9,1"), QStringLiteral("Mac mini")),       // d4
        device(QStringLiteral("AudioAccessory1,1"), QStringLiteral("HomePod")), // d5
        device(QStringLiteral("iPhone10,6"), QStringLiteral("Same")),           // d6
        device(QStringLiteral("iPhone10,3"), QStringLiteral("Same")),           // d7
        device(QStringLiteral("Watch6,1"), QStringLiteral("Watch")),            // d8
    };
    // Per device the newest version, the release date of that firmware and the release date of the
    // model. d4 and d8 have no entry, d5 has only a model date. 17.9 next to 17.10 shows whether
    // versions are compared as numbers.
    QHash<QString, DeviceSortMetadata> metadata{
        {QStringLiteral("iPad13,1"), {QStringLiteral("17.9"), day(300), day(50)}},
        {QStringLiteral("iPhone15,4"), {QStringLiteral("17.10"), day(200), day(80)}},
        {QStringLiteral("AppleTV6,2"), {QStringLiteral("17.10"), day(200), day(20)}},
        {QStringLiteral("AudioAccessory1,1"), {std::nullopt, std::nullopt, day(10)}},
        {QStringLiteral("iPhone10,6"), {QStringLiteral("16.0"), day(50), std::nullopt}},
        {QStringLiteral("iPhone10,3"), {QStringLiteral("16.0"), day(50), std::nullopt}},
    };

    QString label(const QList<IPSWDevice>& sorted) const
    {
        QStringList names;
        // indexOf() compares whole devices, so d6 and d7 are told apart by their identifiers
        // despite the shared name.
        for (const IPSWDevice& d : sorted)
            names.append(QStringLiteral("d%1").arg(devices.indexOf(d) + 1));
        return names.join(u' ');
    }
};

} // namespace

class CatalogOrderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("hasBuild");
        QTest::addColumn<bool>("expected");
        // Trimmed to nothing, and an empty needle matches every device.
        QTest::newRow("blanks and line breaks") << " \n\t " << "iPhone 15" << "iPhone15,4" << false << true;
        // The name "Phone" does not contain the text, so the hit has to come from the identifier.
        QTest::newRow("identifier, any case") << "iphone15" << "Phone" << "iPhone15,2" << false << true;
        // Only blanks at the ends are removed. "iPhone 15" with its blank occurs neither in
        // "Phone" nor in "iPhone15,2".
        QTest::newRow("inner blank is part of the needle") << "iPhone 15" << "Phone" << "iPhone15,2" << false << false;
        QTest::newRow("name with the blank") << "iPhone 15" << "iPhone 15 Pro" << "iPhone16,1" << false << true;
        QTest::newRow("trimmed") << "  pro \n" << "iPhone 15 Pro" << "iPhone16,1" << false << true;
        // Part of the version is enough: 18.1 is found in the 18.1.1 of the reference build.
        QTest::newRow("version of the reference build") << "18.1" << "iPad" << "iPad8,1" << true << true;
        // Found in 22B91, so case is ignored for build ids as well.
        QTest::newRow("build id of the reference build") << "22b9" << "iPad" << "iPad8,1" << true << true;
        QTest::newRow("no reference build: name and identifier only")
            << "18.1" << "iPad" << "iPad8,1" << false << false;
        QTest::newRow("diacritics are significant") << "cafe" << "Café" << "x" << false << false;
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QFETCH(bool, hasBuild);
        QFETCH(bool, expected);
        // One fixed reference build for the rows that ask for one. The other rows pass nullopt,
        // which leaves name and identifier as the searched texts.
        const std::optional<IPSWFirmware> latest =
            hasBuild ? std::optional(build(QStringLiteral("18.1.1"), QStringLiteral("22B91"))) : std::nullopt;
        QCOMPARE(DeviceSearch::deviceMatchesSearch(text, name, identifier, latest), expected);
    }

    void sortTable_data()
    {
        QTest::addColumn<SidebarSortOption>("option");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("expected");
        // Equal names keep no order of their own: by identifier under the name sort, and
        // in their given order (d6 before d7) under the others.
        QTest::newRow("name ascending") << SidebarSortOption::name << true << "d3 d5 d1 d2 d4 d7 d6 d8";
        // Not the mirror image of the row above: d7 stays ahead of d6, because the identifier
        // tie-break does not turn round with the direction.
        QTest::newRow("name descending") << SidebarSortOption::name << false << "d8 d7 d6 d4 d2 d1 d5 d3";
        // Devices of one family form a group. Turning the direction reverses the groups, while d2
        // d6 d7 within the iPhones keep their order in both rows.
        QTest::newRow("type ascending") << SidebarSortOption::deviceType << true << "d4 d3 d5 d1 d2 d6 d7 d8";
        QTest::newRow("type descending") << SidebarSortOption::deviceType << false << "d8 d2 d6 d7 d1 d5 d3 d4";
        // 17.10 (d3, d2) comes before 17.9 (d1) and 16.0 (d6, d7). d3 precedes d2 by name, as
        // "apple tv" sorts before "iPhone 15". The devices without a version follow at the end,
        // also by name: HomePod, Mac mini, Watch.
        QTest::newRow("version descending") << SidebarSortOption::firmwareVersion << false << "d3 d2 d1 d6 d7 d5 d4 d8";
        // The missing versions stay at the end here too, and the 17.10 pair keeps its name order;
        // only the known versions are reversed.
        QTest::newRow("version ascending") << SidebarSortOption::firmwareVersion << true << "d6 d7 d1 d3 d2 d5 d4 d8";
        // By firmware date: day 300, twice day 200, twice day 50, then the three devices without
        // one.
        QTest::newRow("release descending")
            << SidebarSortOption::firmwareReleaseDate << false << "d1 d3 d2 d6 d7 d5 d4 d8";
        QTest::newRow("release ascending")
            << SidebarSortOption::firmwareReleaseDate << true << "d6 d7 d3 d2 d1 d5 d4 d8";
        // The fixture has model dates for four devices: days 80, 50, 20 and 10. The rest follow by
        // name, so d4 (Mac mini) now comes before d6 and d7 (Same).
        QTest::newRow("model descending") << SidebarSortOption::modelReleaseDate << false << "d2 d1 d3 d5 d4 d6 d7 d8";
        QTest::newRow("model ascending") << SidebarSortOption::modelReleaseDate << true << "d5 d3 d1 d2 d4 d6 d7 d8";
    }
    void sortTable()
    {
        QFETCH(SidebarSortOption, option);
        QFETCH(bool, ascending);
        QFETCH(QString, expected);
        const SortFixture fixture;
        // value() yields default metadata for an unlisted identifier, which is how d4 and d8 reach
        // the sort without any keys.
        const auto lookup = [&](const IPSWDevice& d) { return fixture.metadata.value(d.identifier); };

        CatalogSorter sorter;
        const QList<IPSWDevice> sorted = sorter.sorted(fixture.devices, option, ascending, lookup);
        QCOMPARE(fixture.label(sorted), expected);
        // Sorting again from the cached keys gives the same order.
        QCOMPARE(fixture.label(sorter.sorted(fixture.devices, option, ascending, lookup)), expected);

        // The pairwise comparator agrees with the sorter.
        QList<IPSWDevice> pairwise = fixture.devices;
        // The sort must be stable: outside the name sort the comparator treats d6 and d7 as equal,
        // and std::sort would be free to swap them.
        std::stable_sort(pairwise.begin(), pairwise.end(), [&](const IPSWDevice& a, const IPSWDevice& b) {
            return CatalogDeviceOrder::compareDevices(a, b, option, ascending, lookup);
        });
        QCOMPARE(fixture.label(pairwise), expected);
    }

    // Enough texts that the sorter's tables grow while one sort runs, and a second list
    // whose new texts fall between those already ranked.
    void aLargeListSortsLikeThePairwiseOrder()
    {
        QList<IPSWDevice> devices;
        QHash<QString, DeviceSortMetadata> metadata;
        for (int i = 0; i < 700; ++i) {
            static const char* const prefixes[] = {"iPhone", "iPad", "Mac", "AppleTV", "Watch"};
            // The index at the end makes each identifier unique. For i = 7 the text is "Mac57,7",
            // since 259 % 101 = 57.
            const QString id = QStringLiteral("%1%2,%3").arg(QLatin1String(prefixes[i % 5])).arg((i * 37) % 101).arg(i);
            // Names do repeat, which exercises the tie-breaks: i = 1 and i = 98 both give "Device
            // 53 Pro".
            devices.append(device(id, QStringLiteral("Device %1 %2").arg((i * 53) % 97).arg(i % 3 ? "Pro" : "mini")));
            // Every fourth device stays without metadata, so missing values are mixed in among the
            // known ones. Minor versions run up to 12, which separates numeric from textual order.
            if (i % 4 != 0)
                metadata.insert(id, {QStringLiteral("%1.%2").arg(10 + i % 9).arg(i % 13), day(i % 40), std::nullopt});
        }
        const auto lookup = [&](const IPSWDevice& d) { return metadata.value(d.identifier); };
        // Sorts the list once with the comparator and once with the given sorter, whose cached
        // state carries over from call to call, and tells whether both orders are the same.
        const auto sortsPairwise = [&](CatalogSorter& sorter, const QList<IPSWDevice>& list, SidebarSortOption option,
                                       bool ascending) {
            QList<IPSWDevice> pairwise = list;
            std::stable_sort(pairwise.begin(), pairwise.end(), [&](const IPSWDevice& a, const IPSWDevice& b) {
                return CatalogDeviceOrder::compareDevices(a, b, option, ascending, lookup);
            });
            // A temporary list is reordered in place; the given one stays as it was.
            const QList<IPSWDevice> sorted = sorter.sorted(QList<IPSWDevice>(list), option, ascending, lookup);
            // The form with four iterators also fails when the lengths differ. Comparing
            // identifiers is enough because they are unique here.
            return std::equal(sorted.cbegin(), sorted.cend(), pairwise.cbegin(), pairwise.cend(),
                              [](const IPSWDevice& a, const IPSWDevice& b) { return a.identifier == b.identifier; });
        };
        for (SidebarSortOption option :
             {SidebarSortOption::name, SidebarSortOption::deviceType, SidebarSortOption::firmwareVersion})
            for (bool ascending : {true, false}) {
                // One sorter per option and direction, shared by the three lists below so that its
                // cache is carried from one to the next.
                CatalogSorter sorter;
                QVERIFY(sortsPairwise(sorter, devices.mid(0, 350), option, ascending));
                // Brings in 350 devices the sorter has not seen, next to the 350 it has already
                // ranked.
                QVERIFY(sortsPairwise(sorter, devices, option, ascending));
                // The opposite case: a shorter list made up wholly of devices it already knows.
                QVERIFY(sortsPairwise(sorter, devices.mid(100, 300), option, ascending));
            }
    }

    void equalDevicesCompareFalseBothWays()
    {
        const IPSWDevice a = device(QStringLiteral("iPhone10,3"), QStringLiteral("Same"));
        for (SidebarSortOption option : RawValues::allCases<SidebarSortOption>())
            for (bool ascending : {true, false}) {
                // A device must not precede itself in either direction. Were a descending order
                // built by negating the ascending one, this would be true, and the standard sorts
                // would have undefined behaviour.
                QVERIFY(!CatalogDeviceOrder::compareDeviceValues(a, a, option, ascending, {}, {}));
            }
    }

    void metadataIsFilledFieldByField()
    {
        IPSWDevice d = device(QStringLiteral("iPhone15,4"), QStringLiteral("iPhone 15"));
        // The newest build stands in the middle, so neither the first nor the last element is
        // right by accident, and a textual comparison would pick 17.9.
        d.firmwares = QList<IPSWFirmware>{
            build(QStringLiteral("17.9"), QStringLiteral("21H1"), QStringLiteral("2024-01-10T00:00:00Z")),
            build(QStringLiteral("17.10"), QStringLiteral("21H2"), QStringLiteral("2024-03-01T00:00:00Z")),
            build(QStringLiteral("17.0"), QStringLiteral("21A1"), QStringLiteral("2023-09-18T00:00:00Z")),
        };
        const Date march = *Date::fromISO8601(u"2024-03-01T00:00:00Z");
        const Date september = *Date::fromISO8601(u"2023-09-18T00:00:00Z");

        // Neither the cache nor published metadata: the device's own list.
        const DeviceSortMetadata own = CatalogSortMetadata::resolvedSortMetadata(d, FirmwareCatalog(), std::nullopt);
        // Version and firmware date come from the newest build, 17.10. The model date is the
        // earliest date in the list, that of 17.0.
        QCOMPARE(own, (DeviceSortMetadata{QStringLiteral("17.10"), march, september}));

        // A cache digest with a version but no dates: dates from the published metadata.
        FirmwareCatalog catalog(
            {{d.identifier,
              {{build(QStringLiteral("18.0"), QStringLiteral("22A1"))}, Date{}, FirmwareCatalog::Source::bulk}}});
        // Its version must lose against the catalogue, its firmware date must be used, and its
        // missing model date must be filled from a later source.
        const DeviceSortMetadata published{QStringLiteral("1.0"), Date{5}, std::nullopt};
        // Each field falls through on its own: 18.0 from the catalogue, Date{5} from the published
        // metadata, September from the device's builds.
        QCOMPARE(CatalogSortMetadata::resolvedSortMetadata(d, catalog, published),
                 (DeviceSortMetadata{QStringLiteral("18.0"), Date{5}, september}));
        // … else from the device's own list.
        QCOMPARE(CatalogSortMetadata::resolvedSortMetadata(d, catalog, std::nullopt),
                 (DeviceSortMetadata{QStringLiteral("18.0"), march, september}));

        // No source at all.
        QCOMPARE(CatalogSortMetadata::resolvedSortMetadata(device(QStringLiteral("x"), QStringLiteral("x")),
                                                           FirmwareCatalog(), std::nullopt),
                 DeviceSortMetadata());
        // Without a second source the fields stay as they are, including the empty one.
        QCOMPARE(CatalogSortMetadata::filled(published, std::nullopt), published);
    }

    void newerFirmware_data()
    {
        QTest::addColumn<IPSWFirmware>("a");
        QTest::addColumn<IPSWFirmware>("b");
        QTest::addColumn<bool>("expected");
        const QString early = QStringLiteral("2024-01-01T00:00:00Z");
        const QString late = QStringLiteral("2024-02-01T00:00:00Z");
        // The newer version wins although its date is the earlier one, so dates matter only
        // between equal versions.
        QTest::newRow("17.10 after 17.9") << build("17.10", "A", early) << build("17.9", "B", late) << true;
        QTest::newRow("17.9 before 17.10") << build("17.9", "B", late) << build("17.10", "A", early) << false;
        QTest::newRow("equal versions: the later date")
            << build("17.1", "A", late) << build("17.1", "B", early) << true;
        // 21B80 against 21B74, with version and date equal.
        QTest::newRow("equal dates: the greater build")
            << build("17.1", "21B80", early) << build("17.1", "21B74", early) << true;
        // A date on one side only is ignored. The builds then decide, and 21B74 is below 21B80
        // although its build is the dated one.
        QTest::newRow("one date missing: builds decide")
            << build("17.1", "21B74", late) << build("17.1", "21B80") << false;
        // Neither build is newer than the other, as a strict order requires.
        QTest::newRow("equal builds are not newer") << build("17.1", "21B80") << build("17.1", "21B80") << false;
    }
    void newerFirmware()
    {
        QFETCH(IPSWFirmware, a);
        QFETCH(IPSWFirmware, b);
        QFETCH(bool, expected);
        QCOMPARE(CatalogSortMetadata::isNewerFirmware(a, b), expected);
    }

    void localRecordsNewestFirstThenByFileName()
    {
        const auto record = [](const QString& name, std::optional<Date> modified) {
            LocalFirmwareRecord r;
            r.fileName = name;
            r.modifiedAt = modified;
            return r;
        };
        QVERIFY(CatalogSortMetadata::localRecordPrecedes(record("b.ipsw", Date{20}), record("a.ipsw", Date{10})));
        QVERIFY(!CatalogSortMetadata::localRecordPrecedes(record("a.ipsw", Date{10}), record("b.ipsw", Date{20})));
        // With equal dates the names are compared without regard to case; by plain character codes
        // "B" would come before "a".
        QVERIFY(CatalogSortMetadata::localRecordPrecedes(record("a.ipsw", Date{10}), record("B.ipsw", Date{10})));
        // A dated record does not move ahead of an undated one: the names decide.
        QVERIFY(!CatalogSortMetadata::localRecordPrecedes(record("z.ipsw", Date{99}), record("a.ipsw", std::nullopt)));
        QVERIFY(CatalogSortMetadata::localRecordPrecedes(record("a.ipsw", std::nullopt), record("z.ipsw", Date{99})));
        // No dates give no result instead of some default date.
        QCOMPARE(CatalogSortMetadata::earliestDate({}), std::nullopt);
        QCOMPARE(CatalogSortMetadata::earliestDate({Date{3}, Date{1}, Date{2}}), Date{1});
    }

    void plainOrderIsCanonicalAndByScalar()
    {
        QVERIFY(PlainStringOrder::less(QStringLiteral("B"), QStringLiteral("a"))); // no case folding
        // An e with a combining acute and the single character é are canonically equivalent, so
        // they compare equal although their code units differ.
        QCOMPARE(PlainStringOrder::compare(QStringLiteral("e\u0301"), QStringLiteral("\u00E9")), 0);
        // Digits are compared one by one: "1" is below "9", so 10 precedes 9. A numeric order
        // would turn this round.
        QVERIFY(PlainStringOrder::less(QStringLiteral("iPhone 10"), QStringLiteral("iPhone 9")));
        // A scalar beyond U+FFFF sorts after U+FFFD, which UTF-16 units would not.
        QVERIFY(PlainStringOrder::less(QStringLiteral("\uFFFD"), QString::fromUcs4(U"\U0001F600")));
    }
};

VELTRANE_GUILESS_TEST_MAIN(CatalogOrderTest)
#include "tst_catalogorder.moc"
