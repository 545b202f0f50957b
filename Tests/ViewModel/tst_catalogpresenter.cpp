// The catalogue list of the application model: visibility and family chips, search,
// facets, counts and label, when refilters run, and the selection.

#include "ViewModelHarness.h"

#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/CatalogPresenter.h"

#include <limits>


namespace {

// "18.2/s/3;17.1/u/400": version, signed or unsigned, release date as days before now.
QList<IPSWFirmware> builds(const QString& identifier, const QString& line)
{
    QList<IPSWFirmware> list;
    // Splitting an empty text still gives one empty item, and reading its second field would be
    // out of range.
    if (line.isEmpty())
        return list;
    int n = 0;
    for (const QString& item : line.split(u';')) {
        const QStringList f = item.split(u'/');
        IPSWFirmware firmware;
        firmware.identifier = identifier;
        firmware.version = f.at(0);
        // The running number keeps the build ids within one device distinct: "18.2/s/3;17.6/u/200"
        // gives 18.2B1 and 17.6B2.
        firmware.buildid = QStringLiteral("%1B%2").arg(f.at(0)).arg(++n);
        // Anything other than "s" counts as unsigned.
        firmware.isSigned = f.at(1) == u"s";
        // A round size for every build, so that the expected download totals can be worked out in
        // the head.
        firmware.filesize = qint64(1'000'000'000);
        // Counted back from the current time, so that a build 3 days old stays within the week
        // facet on whatever day the test runs. The text is read as a double, so fractions of a day
        // work too.
        firmware.releasedate =
            QDateTime::currentDateTimeUtc().addSecs(qint64(-f.at(2).toDouble() * 86400)).toString(Qt::ISODate);
        list.append(firmware);
    }
    return list;
}

// One device per row: "identifier|name|entry", the entry "-" (none), "device:<builds>",
// "bulk:<builds>" or "fallback:<builds>".
struct Catalogue
{
    QList<IPSWDevice> devices;
    FirmwareCatalog catalog;
};

// Fills two separate structures from the same rows: every row gives a device, but only rows with a
// source give a catalogue entry.
Catalogue catalogue(const QStringList& rows)
{
    Catalogue result;
    FirmwareCatalog::Entries entries;
    for (const QString& row : rows) {
        const QStringList f = row.split(u'|');
        result.devices.append(testDevice(f.at(0), f.at(1)));
        // No entry at all, which is different from "device:" with an empty build list: the first
        // leaves the device visible, the second hides it.
        if (f.at(2) == u"-")
            continue;
        // The part before the first colon names the source; everything after it goes to builds().
        // The name must be one that parse() knows, because the result is dereferenced directly.
        const QString source = f.at(2).section(u':', 0, 0);
        entries.insert(f.at(0),
                       FirmwareCatalog::Entry{builds(f.at(0), f.at(2).section(u':', 1)), Date::now(),
                                              *RawValues::parse<FirmwareCatalog::Source>(source)});
    }
    result.catalog = FirmwareCatalog(entries);
    return result;
}

// About thirty devices of every family, with the excluded ones and one without a family.
const QStringList fixtureRows{
    QStringLiteral("iPhone15,2|iPhone 14 Pro|device:18.2/s/3;17.6/u/200"),
    QStringLiteral("iPhone15,3|iPhone 14 Pro Max|device:18.2/s/3"),
    QStringLiteral("iPhone14,7|iPhone 14|device:18.2/s/3"),
    QStringLiteral("iPhone16,1|iPhone 15 Pro|device:18.2/s/3"),
    QStringLiteral("iPhone16,2|iPhone 15 Pro Max|device:18.2/s/3"),
    QStringLiteral("iPhone17,1|iPhone 16 Pro|device:18.2/s/3"),
    QStringLiteral("iPhone12,8|iPhone SE (2nd generation)|device:17.7/s/60"),
    QStringLiteral("iPhone11,8|iPhone XR|device:17.7/s/60"),
    QStringLiteral("iPhone10,3|iPhone X|device:"),
    QStringLiteral("iPhone17,3|iPhone 16|-"),
    QStringLiteral("iPad13,1|iPad Air (4th generation)|device:18.2/s/3"),
    QStringLiteral("iPad14,1|iPad mini (6th generation)|device:18.2/s/3"),
    QStringLiteral("iPad8,1|iPad Pro (11-inch)|device:17.7/s/60"),
    QStringLiteral("iPad7,11|iPad (7th generation)|bulk:"),
    QStringLiteral("iPad16,3|iPad Pro (M4)|bulk:18.2/s/3"),
    QStringLiteral("iPod9,1|iPod touch (7th generation)|device:15.8/u/500"),
    QStringLiteral("AppleTV6,2|Apple TV 4K|device:18.2/s/3"),
    QStringLiteral("AppleTV14,1|Apple TV 4K (3rd generation)|device:18.2/s/3"),
    QStringLiteral("AudioAccessory5,1|HomePod mini|device:18.2/s/20"),
    QStringLiteral("RealityDevice14,1|Apple Vision Pro|device:2.2/s/20"),
    QStringLiteral("iBridge2,1|Apple T2 Security Chip|device:22.2/s/20"),
    QStringLiteral("Mac14,2|MacBook Air (M2, 2022)|device:15.2/s/10"),
    QStringLiteral("MacBookPro18,3|MacBook Pro (14-inch, 2021)|device:15.2/s/10"),
    QStringLiteral("Macmini9,1|Mac mini (M1, 2020)|device:15.2/s/10"),
    QStringLiteral("iMac21,1|iMac (24-inch, M1, 2021)|device:14.7/s/100"),
    QStringLiteral("ADP3,2|Developer Transition Kit|device:11.0/u/2000"),
    QStringLiteral("VirtualMac2,1|Apple Virtual Machine 1|device:15.2/s/10"),
    QStringLiteral("virtualmac3,1|Apple Virtual Machine 2|-"),
    QStringLiteral("Watch6,1|Apple Watch Series 6|device:11.2/s/10"),
    QStringLiteral("fallbackonly1,1|Unknown|-"),
};

// Keeps the order of the list, so comparing the result checks the sequence as well as the members.
QStringList identifiers(const QList<IPSWDevice>& devices)
{
    QStringList list;
    for (const IPSWDevice& device : devices)
        list.append(device.identifier);
    return list;
}

// Writes the filters as "iPhone:9 iPad:5", in their given order, so that one comparison covers
// which chips there are, their order and their counts.
QString chips(const QList<DeviceTypeFilter>& filters)
{
    QStringList list;
    for (const DeviceTypeFilter& filter : filters)
        list.append(QStringLiteral("%1:%2").arg(filter.id).arg(filter.count));
    return list.join(u' ');
}

// The catalogue is set before the devices, and tests read the filtered list straight after this
// call. The reference comes from the harness, which therefore has to stay alive as long as the
// model is used.
IPSWViewModel& loaded(ViewModelHarness& harness, const QStringList& rows = fixtureRows)
{
    IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
    const Catalogue data = catalogue(rows);
    model.setFirmwareCatalog(data.catalog);
    model.setDevices(data.devices);
    return model;
}

} // namespace

class CatalogPresenterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Real texts instead of echoed keys, since the labels are compared as "24 devices" and the
    // like.
    void initTestCase() { L10n::setKeyEchoMode(false); }

    // --- Device index and visibility ---

    void theIndexLeavesOutExcludedAndUnknownIdentifiers()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        const ProductTypeIndex& index = model.catalog().productTypeIndex();
        // The set is spelled as the devices are: the lower-case virtualmac3,1 is recognised and
        // keeps its spelling.
        QCOMPARE(index.structurallyExcludedIdentifiers(), (QSet<QString>{"ADP3,2", "VirtualMac2,1", "virtualmac3,1"}));
        for (QString id : {"ADP3,2", "VirtualMac2,1", "virtualmac3,1", "Watch6,1", "fallbackonly1,1"})
            QVERIFY2(!index.keysByIdentifier().contains(id), qPrintable(id));
        // Four different prefixes, Mac, MacBookPro, Macmini and iMac, lead to the same family key.
        for (QString id : {"MacBookPro18,3", "Macmini9,1", "iMac21,1", "Mac14,2"})
            QCOMPARE(index.familyKey(id), QStringLiteral("AppleSiliconMac"));
        QCOMPARE(index.familyKey(QStringLiteral("iBridge2,1")), QStringLiteral("iBridge"));

        // Two devices with one identifier give one entry.
        model.setDevices({testDevice("iPhone15,2", "a"), testDevice("iPhone15,2", "b")});
        QCOMPARE(model.catalog().productTypeIndex().keysByIdentifier().size(), 1);
    }

    void visibility_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("showWithoutFirmware");
        QTest::addColumn<QStringList>("hiddenTypes");
        QTest::addColumn<QString>("family"); // selected family, honoured; empty: none
        QTest::addColumn<bool>("expected");
        const QStringList none;
        QTest::newRow("device answer with builds") << "iPhone15,2" << false << none << "" << true;
        // A device source that answered with no builds is taken as knowledge that there are none,
        // so the device is hidden.
        QTest::newRow("device answer without builds") << "iPhone10,3" << false << none << "" << false;
        QTest::newRow("… shown when devices without firmware are") << "iPhone10,3" << true << none << "" << true;
        // Nothing is known yet about this device, and that alone does not hide it.
        QTest::newRow("no entry") << "iPhone17,3" << false << none << "" << true;
        // An empty list from the bulk source is no proof that builds are missing, so it is treated
        // like no entry.
        QTest::newRow("empty bulk entry") << "iPad7,11" << false << none << "" << true;
        // This row and the three after it switch on devices without firmware, to show that the
        // setting does not bring back excluded identifiers or those without a family.
        QTest::newRow("ADP3,2") << "ADP3,2" << true << none << "" << false;
        QTest::newRow("VirtualMac2,1") << "VirtualMac2,1" << true << none << "" << false;
        QTest::newRow("virtualmac3,1") << "virtualmac3,1" << true << none << "" << false;
        QTest::newRow("no family") << "Watch6,1" << true << none << "" << false;
        QTest::newRow("hidden family") << "AppleTV6,2" << false << QStringList{"AppleTV"} << "" << false;
        QTest::newRow("other family hidden") << "iPhone15,2" << false << QStringList{"AppleTV"} << "" << true;
        QTest::newRow("selected family") << "iPad13,1" << false << none << "iPad" << true;
        QTest::newRow("other family selected") << "iPhone15,2" << false << none << "iPad" << false;
        // Visibility asks whether there are builds, not whether one of them is signed.
        QTest::newRow("unsigned only stays") << "iPod9,1" << false << none << "" << true;
    }
    void visibility()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, showWithoutFirmware);
        QFETCH(QStringList, hiddenTypes);
        QFETCH(QString, family);
        QFETCH(bool, expected);
        ViewModelHarness harness;
        // The settings are made before the model is loaded, so the first filtering already sees
        // them.
        harness.settings->setShowDevicesWithoutFirmware(showWithoutFirmware);
        harness.settings->setExcludedProductTypes(QSet<QString>(hiddenTypes.begin(), hiddenTypes.end()));
        IPSWViewModel& model = loaded(harness);
        if (!family.isEmpty())
            model.setActiveDeviceTypeFilter(family);
        // The second argument says whether the selected family is to be honoured.
        QCOMPARE(model.catalog().isDeviceVisible(identifier, true), expected);
        // Without the family honoured, a selected family hides nothing.
        QCOMPARE(model.catalog().isDeviceVisible(identifier, false), expected || !family.isEmpty());
    }

    // --- The refilter ---

    void theFixtureGivesItsChipsCountsAndLabel()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);

        // Of the 30 rows 24 are left: three are excluded identifiers, two have no family, and
        // iPhone10,3 has an empty device answer. That last one is why iPhone shows 9 and not 10.
        QCOMPARE(chips(model.availableDeviceTypeFilters()),
                 QStringLiteral("iPhone:9 iPad:5 iPod:1 AppleTV:2 AudioAccessory:1 RealityDevice:1 iBridge:1 "
                                "AppleSiliconMac:4"));
        QCOMPARE(model.availableDeviceTypeFilters().first().label, QStringLiteral("iPhone"));
        QCOMPARE(model.allFamiliesCount(), 24);
        QCOMPARE(model.filteredDevices().size(), 24);
        QCOMPARE(model.deviceCountLabel(), QStringLiteral("24 devices"));
        // Sorted by name and not by identifier: "Apple T2 Security Chip", "Apple TV 4K", "Apple TV
        // 4K (3rd generation)".
        QCOMPARE(identifiers(model.filteredDevices()).mid(0, 3),
                 (QStringList{"iBridge2,1", "AppleTV6,2", "AppleTV14,1"}));

        const CatalogFacetCounts& counts = model.catalogFacetCounts();
        QCOMPARE(counts.library.value(CatalogLibraryFacet::any), 24);
        // No local versions are set, so every visible device is missing from the library.
        QCOMPARE(counts.library.value(CatalogLibraryFacet::missing), 24);
        // 21 signed and 1 unsigned make 22. iPhone17,3 and iPad7,11 have no builds and count as
        // neither.
        QCOMPARE(counts.signing.value(CatalogSigningFacet::isSigned), 21);
        QCOMPARE(counts.signing.value(CatalogSigningFacet::isUnsigned), 1); // the iPod
        // The devices released 3 days ago: six iPhones, three iPads and two Apple TVs.
        QCOMPARE(counts.released.value(CatalogReleaseFacet::week), 11);
        // The 11 of the week, three Macs at 10 days and three devices at 20 days. The ranges
        // include one another.
        QCOMPARE(counts.released.value(CatalogReleaseFacet::month), 17);
        // Trains are listed from the highest major down; 22 comes from the build 22.2 of
        // iBridge2,1.
        QCOMPARE(counts.trains.first().major, 22);
        QCOMPARE(counts.trains.first().title(), QStringLiteral("BridgeOS 22"));

        // A selected train nobody has: an empty list, the train still offered with 0.
        CatalogFilters filters;
        filters.train = 12;
        model.setCatalogFilters(filters);
        QVERIFY(model.filteredDevices().isEmpty());
        // The selected major is put in its place in the descending order, after 22, 18, 17, 15 and
        // 14, hence index 5.
        QCOMPARE(model.catalogFacetCounts().trains.at(5), (CatalogTrainOption{12, 0, {}}));
        // A facet lowers the chip counts but removes no chip: the families stay on offer with 0.
        QCOMPARE(chips(model.availableDeviceTypeFilters()),
                 QStringLiteral("iPhone:0 iPad:0 iPod:0 AppleTV:0 AudioAccessory:0 RealityDevice:0 iBridge:0 "
                                "AppleSiliconMac:0"));
        QCOMPARE(model.deviceCountLabel(), QStringLiteral("0 of 24 devices"));
    }

    void searchFamilyAndFacetsNarrowTheirOwnParts()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);

        model.setSearchText(QStringLiteral("pro"));
        // A changed search text waits for a pause in typing; the explicit call applies it without
        // moving the scheduler.
        model.refreshFilteredDevices();
        // Five iPhones, two iPads, the Vision Pro and one MacBook Pro have "pro" in their names, 9
        // in all. Families without a hit keep their chip with 0.
        QCOMPARE(chips(model.availableDeviceTypeFilters()),
                 QStringLiteral("iPhone:5 iPad:2 iPod:0 AppleTV:0 AudioAccessory:0 RealityDevice:1 iBridge:0 "
                                "AppleSiliconMac:1"));
        QCOMPARE(model.allFamiliesCount(), 9);
        QCOMPARE(model.deviceCountLabel(), QStringLiteral("9 of 24 devices"));

        // A family changes the list and the total, not the chips; the facet counts count
        // only within it.
        const QList<DeviceTypeFilter> chipsBefore = model.availableDeviceTypeFilters();
        model.setActiveDeviceTypeFilter(QStringLiteral("iPad"));
        QCOMPARE(model.availableDeviceTypeFilters(), chipsBefore);
        QCOMPARE(identifiers(model.filteredDevices()), (QStringList{"iPad8,1", "iPad16,3"}));
        // Counts the hits across the families, so choosing one leaves it at 9.
        QCOMPARE(model.allFamiliesCount(), 9);
        QCOMPARE(model.catalogFacetCounts().library.value(CatalogLibraryFacet::any), 2);
        // The total follows the family: five iPads are visible without the search, and two of them
        // match it.
        QCOMPARE(model.deviceCountLabel(), QStringLiteral("2 of 5 devices"));
        QVERIFY(model.catalog().hasActiveCatalogFilters());

        // Only a family: the plain label.
        model.setSearchText(QString());
        model.refreshFilteredDevices();
        QCOMPARE(model.deviceCountLabel(), QStringLiteral("5 devices"));
        // A selected family alone does not count as an active filter; the search text and the
        // facets do.
        QVERIFY(!model.catalog().hasActiveCatalogFilters());

        // Blanks count as a search but match everything.
        model.setSearchText(QStringLiteral("   "));
        model.refreshFilteredDevices();
        QVERIFY(model.catalog().hasActiveCatalogFilters());
        QCOMPARE(model.deviceCountLabel(), QStringLiteral("5 of 5 devices"));
    }

    void libraryAndTransferFactsReachTheFacets()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        // One device for each case: 18.1 is behind the catalogue's 18.2, 18.2 is up to date, and
        // iPhone17,3 has no catalogue entry to compare with.
        model.setLocalVersionsByIdentifier(
            {{"iPhone15,2", {"18.1"}}, {"iPhone15,3", {"18.2"}}, {"iPhone17,3", {"1.0"}}});
        // A failed, a paused and a completed task. The paused one counts as transferring; the
        // completed one is in neither transfer facet.
        model.setDownloadTasks({{"iPad13,1", testTask("iPad13,1", DownloadState::failed(QStringLiteral("x")))},
                                {"iPad14,1", testTask("iPad14,1", DownloadState::paused())},
                                {"iPad8,1", testTask("iPad8,1", DownloadState::completed(QUrl("file:///x")))}});
        model.refreshFilteredDevices();
        const CatalogFacetCounts& counts = model.catalogFacetCounts();
        QCOMPARE(counts.library.value(CatalogLibraryFacet::updatable), 1);
        QCOMPARE(counts.library.value(CatalogLibraryFacet::inLibrary), 2); // no digest: never outdated
        // 24 devices less the three with a local version. The devices with tasks are among the 21,
        // because a transfer, even a completed one, does not by itself put a device into the
        // library.
        QCOMPARE(counts.library.value(CatalogLibraryFacet::missing), 21);
        QCOMPARE(counts.library.value(CatalogLibraryFacet::failed), 1);
        QCOMPARE(counts.library.value(CatalogLibraryFacet::transferring), 1);

        CatalogFilters filters;
        filters.library = CatalogLibraryFacet::updatable;
        model.setCatalogFilters(filters);
        QCOMPARE(identifiers(model.filteredDevices()), QStringList{"iPhone15,2"});
        // The status carries both versions, the one in the library and the newer one.
        QCOMPARE(model.catalog().rowState(model.filteredDevices().first()).status,
                 CatalogRowState::Status::updateAvailable("18.1", "18.2"));
    }

    // The refilters read per-device rows kept between them: a change of the downloads, the
    // library, the catalogue or the published sort metadata reaches the next refilter; a
    // change of the facets alone rebuilds none of the rows.
    void aRefilterSeesEveryChangeOfWhatTheRowsComeFrom()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        model.setDownloadTasks({{"iPad14,1", testTask("iPad14,1", DownloadState::paused())}});
        model.refreshFilteredDevices();
        // Copies the four rebuild counters into a list, so that the values before and after a step
        // can be compared.
        const auto rebuilds = [&] {
            const CatalogDeviceTable::Rebuilds& r = model.catalog().deviceTable().rebuilds();
            return QList<int>{r.rows, r.catalogue, r.library, r.transfers};
        };
        const QList<int> before = rebuilds();
        CatalogFilters filters;
        filters.library = CatalogLibraryFacet::transferring;
        // Setting different filters refilters on its own, so no explicit refresh follows here,
        // unlike after the changes of tasks, library and catalogue.
        model.setCatalogFilters(filters);
        QCOMPARE(identifiers(model.filteredDevices()), QStringList{"iPad14,1"});
        QCOMPARE(rebuilds(), before);

        // A task changed in its map.
        model.modifyDownloadTasks(
            [](DownloadTaskMap& tasks) { tasks[QStringLiteral("iPad14,1")].state = DownloadState::failed("x"); });
        // Changing the map does not refilter by itself. The only transferring device has failed
        // now, so the list becomes empty.
        model.refreshFilteredDevices();
        QVERIFY(model.filteredDevices().isEmpty());
        filters.library = CatalogLibraryFacet::failed;
        model.setCatalogFilters(filters);
        QCOMPARE(identifiers(model.filteredDevices()), QStringList{"iPad14,1"});

        // The library.
        filters.library = CatalogLibraryFacet::inLibrary;
        model.setCatalogFilters(filters);
        QVERIFY(model.filteredDevices().isEmpty());
        model.setLocalVersionsByIdentifier({{"iPhone16,1", {"18.2"}}});
        model.refreshFilteredDevices();
        QCOMPARE(identifiers(model.filteredDevices()), QStringList{"iPhone16,1"});

        // The catalogue: a newer signed build makes the library copy outdated; an answer
        // without builds hides the device.
        model.modifyFirmwareCatalog([](FirmwareCatalog& catalog) {
            // The library holds 18.2 while the newest build is now 18.3, so the device leaves the
            // inLibrary facet and turns up under updatable.
            catalog.update(QStringLiteral("iPhone16,1"), builds("iPhone16,1", "18.3/s/1;18.2/u/3"), Date::now(),
                           FirmwareCatalog::Source::device);
        });
        model.refreshFilteredDevices();
        QVERIFY(model.filteredDevices().isEmpty());
        filters.library = CatalogLibraryFacet::updatable;
        model.setCatalogFilters(filters);
        QCOMPARE(identifiers(model.filteredDevices()), QStringList{"iPhone16,1"});
        // Back to no facet, so that the next drop from 24 to 23 can only come from the catalogue.
        model.setCatalogFilters(CatalogFilters());
        QCOMPARE(model.filteredDevices().size(), 24);
        // The same device is now answered with an empty list, which hides it as the fixture's
        // iPhone10,3 is hidden.
        model.modifyFirmwareCatalog([](FirmwareCatalog& catalog) {
            catalog.update(QStringLiteral("iPhone16,1"), QList<IPSWFirmware>(), Date::now(),
                           FirmwareCatalog::Source::device);
        });
        model.refreshFilteredDevices();
        QCOMPARE(model.filteredDevices().size(), 23);
        QVERIFY(!model.visibleDeviceIdentifiers().contains(QStringLiteral("iPhone16,1")));

        // The published sort metadata, under the version sort.
        model.setSortOption(SidebarSortOption::firmwareVersion);
        // The highest version leads under this sort, 22.2 in the fixture.
        QCOMPARE(model.filteredDevices().first().identifier, QStringLiteral("iBridge2,1"));
        DeviceSortMetadata published;
        // Higher than any fixture version, and given to a device without a catalogue entry, so the
        // published value is the one that counts and moves it to the front.
        published.latestFirmwareVersion = QStringLiteral("99.0");
        model.setDeviceSortMetadata({{QStringLiteral("iPhone17,3"), published}});
        model.refreshFilteredDevices();
        QCOMPARE(model.filteredDevices().first().identifier, QStringLiteral("iPhone17,3"));
    }

    void theSameSequenceDoesNotRepublishTheList()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        QList<PublishedProperty> published;
        // Connected after loading, so that the first publication of the list is not recorded.
        connect(&model, &IPSWViewModel::publishedValueChanged, &model,
                [&](PublishedProperty property) { published.append(property); });

        model.setDevices(catalogue(fixtureRows).devices); // same identifiers, same order
        model.refreshFilteredDevices();
        model.setCatalogFilters(CatalogFilters()); // equal: no refilter
        // Shows that the connection works. With an empty list the loop below would check nothing
        // and still pass.
        QVERIFY(!published.isEmpty());
        for (PublishedProperty property : published) {
            // The refilter did run, but its five results equal the old ones and must not be
            // published again, or views would update for nothing.
            QVERIFY(property != PublishedProperty::filteredDevices);
            QVERIFY(property != PublishedProperty::availableDeviceTypeFilters);
            QVERIFY(property != PublishedProperty::catalogFacetCounts);
            QVERIFY(property != PublishedProperty::deviceCountLabel);
            QVERIFY(property != PublishedProperty::allFamiliesCount);
        }
    }

    void hiddenFamiliesLoseTheirDevicesAndChip()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        // No refresh follows: the change of the setting reaches the model and refilters by itself.
        harness.settings->setExcludedProductTypes({QStringLiteral("AppleSiliconMac"), QStringLiteral("iPod")});
        // The hidden families lose their chip altogether, unlike a family without hits, which
        // stays with 0. 24 less four Macs and one iPod leaves 19.
        QCOMPARE(chips(model.availableDeviceTypeFilters()),
                 QStringLiteral("iPhone:9 iPad:5 AppleTV:2 AudioAccessory:1 RealityDevice:1 iBridge:1"));
        QCOMPARE(model.filteredDevices().size(), 19);
    }

    // --- When refilters run ---

    void threeKeystrokesRefilterOnce()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        const int before = model.catalog().refilterCount();
        for (const char* text : {"i", "iP", "iPa"}) {
            model.setSearchText(QString::fromLatin1(text));
            // Shorter than the search pause, so each keystroke starts the wait afresh before the
            // previous one could run out.
            harness.scheduler->advance(100ms);
        }
        QCOMPARE(model.catalog().refilterCount(), before);
        // A whole pause after the last keystroke, whatever its length, so the test need not change
        // with the constant. "iPa" then finds the five iPads.
        harness.scheduler->advance(CatalogPresenter::searchPause);
        QCOMPARE(model.catalog().refilterCount(), before + 1);
        QCOMPARE(model.filteredDevices().size(), 5);
    }

    void aFacetChangeRefiltersAtOnceAndDropsThePendingSearch()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        const int before = model.catalog().refilterCount();
        model.setSearchText(QStringLiteral("iPad"));
        CatalogFilters filters;
        filters.signing = CatalogSigningFacet::isSigned;
        // Refilters at once with the search text that is still waiting.
        model.setCatalogFilters(filters);
        QCOMPARE(model.catalog().refilterCount(), before + 1);
        // Four of the five iPads have a signed build; iPad7,11 has no builds.
        QCOMPARE(model.filteredDevices().size(), 4); // the search is already applied
        harness.scheduler->advance(1s);
        // The waiting search refilter was cancelled. Had it still run, the count would be two
        // above the start.
        QCOMPARE(model.catalog().refilterCount(), before + 1);
    }

    void tenHistoryAnswersRefilterOnce()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        const int before = model.catalog().refilterCount();
        // Ten requests spread over 300 ms of scheduler time, as answers arriving one after the
        // other would make them.
        for (int i = 0; i < 10; ++i) {
            model.scheduleCoalescedRefresh();
            harness.scheduler->advance(30ms);
        }
        harness.scheduler->advance(CatalogPresenter::coalescedRefreshInterval);
        // All ten requests together cost one refilter.
        QCOMPARE(model.catalog().refilterCount(), before + 1);
    }

    void needsRefilterOnlyWhenAChangeCanMoveTheDevice()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        // Name sort, no search, no facet: only a change of visibility counts.
        QVERIFY(!model.catalog().needsRefilter(QStringLiteral("iPhone15,2")));
        // Hidden before and still hidden, so there is nothing to move.
        QVERIFY(!model.catalog().needsRefilter(QStringLiteral("iPhone10,3")));
        model.modifyFirmwareCatalog([](FirmwareCatalog& catalog) {
            catalog.update(QStringLiteral("iPhone10,3"), builds("iPhone10,3", "16.7/s/300"), Date::now(),
                           FirmwareCatalog::Source::device);
        });
        // The new build would make the device visible while the current list does not show it yet,
        // so a refilter is due.
        QVERIFY(model.catalog().needsRefilter(QStringLiteral("iPhone10,3")));

        model.setSortOption(SidebarSortOption::firmwareVersion);
        // Nothing about this device has changed, but under a version sort new firmware can move a
        // visible device, so the answer is yes.
        QVERIFY(model.catalog().needsRefilter(QStringLiteral("iPhone15,2")));
    }

    void resetClearsSearchFamilyAndFacets()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        model.setActiveDeviceTypeFilter(QStringLiteral("iPad"));
        CatalogFilters filters;
        filters.released = CatalogReleaseFacet::week;
        model.setCatalogFilters(filters);
        // Left pending on purpose: the reset has to clear the text and also cancel the refilter
        // waiting for it.
        model.setSearchText(QStringLiteral("mini"));
        const int before = model.catalog().refilterCount();

        model.catalog().resetCatalogFilters();
        QCOMPARE(model.searchText(), QString());
        QCOMPARE(model.activeDeviceTypeFilter(), std::nullopt);
        QCOMPARE(model.catalogFilters(), CatalogFilters());
        // The reset costs two refilters, and the check after the advance shows that no third one
        // comes from the pending search.
        QCOMPARE(model.catalog().refilterCount(), before + 2);
        QCOMPARE(model.filteredDevices().size(), 24);
        harness.scheduler->advance(1s);
        QCOMPARE(model.catalog().refilterCount(), before + 2);
    }

    // --- Selection ---

    void rangeClicks_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("anchor"); // "" none; set through a plain click first
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QStringList>("expected");
        // The shown order under the search "iPhone 1": 14, 14 Pro, 14 Pro Max, 15 Pro, 15 Pro Max, 16, 16 Pro.
        QTest::newRow("no anchor toggles") << QStringList{} << "" << "iPhone16,1" << QStringList{"iPhone16,1"};
        // A range from a device to itself is no range; the click acts as a plain toggle.
        QTest::newRow("anchor itself toggles")
            << QStringList{} << "iPhone16,1" << "iPhone16,1" << QStringList{"iPhone16,1"};
        // The search hides the anchor iPad13,1, so there is no range to span. The hidden device
        // stays selected.
        QTest::newRow("hidden anchor toggles")
            << QStringList{"iPad13,1"} << "iPad13,1" << "iPhone16,1" << QStringList{"iPad13,1", "iPhone16,1"};
        // The range runs in the shown order, not by identifier: 14, 14 Pro, 14 Pro Max and 15 Pro,
        // both ends included. iPhone15,3 was already selected and stays so.
        QTest::newRow("unselected end selects the range")
            << QStringList{"iPhone15,3"} << "iPhone14,7" << "iPhone16,1"
            << QStringList{"iPhone14,7", "iPhone15,2", "iPhone15,3", "iPhone16,1"};
        // The state of the clicked device decides: it was selected, so the range is cleared.
        // iPhone12,8 lies outside it, hidden by the search, and stays.
        QTest::newRow("selected end deselects the range")
            << QStringList{"iPhone16,1", "iPhone12,8"} << "iPhone14,7" << "iPhone16,1" << QStringList{"iPhone12,8"};
    }
    void rangeClicks()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, anchor);
        QFETCH(QString, clicked);
        QFETCH(QStringList, expected);
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        if (!anchor.isEmpty()) {
            model.catalog().toggleSelection(anchor); // becomes the anchor …
            model.catalog().toggleSelection(anchor); // … and leaves the selection as it was
        }
        // The search follows the anchor clicks, so that a row can have an anchor the search then
        // hides.
        model.setSearchText(QStringLiteral("iPhone 1"));
        model.refreshFilteredDevices();
        // Sets the selection directly, without a click, so the anchor chosen above remains in
        // force.
        model.setSelectedDeviceIDs(QSet<QString>(selected.begin(), selected.end()));

        model.catalog().selectDevice(clicked, true);
        QCOMPARE(model.selectedDeviceIDs(), QSet<QString>(expected.begin(), expected.end()));
        // The clicked device becomes the next anchor in every row, even where the click deselected
        // it.
        QCOMPARE(model.catalog().lastClickedDeviceID(), clicked);
    }

    void visibleSelectionCommandsKeepOrDropHiddenDevices()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        // One device that the search will hide, one it will show, and one that is in no list at
        // all.
        model.setSelectedDeviceIDs({"iPad13,1", "iPhone15,2", "gone1,1"});
        model.setSearchText(QStringLiteral("iPhone 14"));
        model.refreshFilteredDevices(); // shows iPhone14,7, iPhone15,2, iPhone15,3

        model.catalog().invertVisibleSelection();
        // Only the three shown devices are flipped: iPhone15,2 goes and the other two come. The
        // hidden and the unlisted one are left alone.
        QCOMPARE(model.selectedDeviceIDs(), (QSet<QString>{"iPad13,1", "gone1,1", "iPhone14,7", "iPhone15,3"}));
        model.catalog().invertVisibleSelection();
        QCOMPARE(model.selectedDeviceIDs(), (QSet<QString>{"iPad13,1", "iPhone15,2", "gone1,1"}));

        model.catalog().deselectVisibleDevices();
        QCOMPARE(model.selectedDeviceIDs(), (QSet<QString>{"iPad13,1", "gone1,1"}));
        model.catalog().selectVisibleDevices();
        // Adds the three shown devices to the two that are kept.
        QCOMPARE(model.selectedDeviceIDs().size(), 5);
        model.catalog().selectAllVisibleDevices();
        // In contrast to the command before, this one replaces the selection, so the hidden and
        // the unlisted device drop out.
        QCOMPARE(model.selectedDeviceIDs(), (QSet<QString>{"iPhone14,7", "iPhone15,2", "iPhone15,3"}));
    }

    void selectedDevicesAndTheirDownloadSize()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        model.setSelectedDeviceIDs({"iPod9,1", "iPhone15,2", "iPhone17,3", "gone1,1", "iPad13,1"});
        // gone1,1 is left out because no listed device has that identifier.
        QCOMPARE(identifiers(model.catalog().selectedDevices()),
                 (QStringList{"iPad13,1", "iPhone15,2", "iPhone17,3", "iPod9,1"})); // by plain name order
        // iPod: its newest unsigned build; iPhone17,3: no digest; gone1,1: not listed.
        QCOMPARE(model.catalog().selectedDownloadSize(), (CatalogSelection::DownloadSize{3'000'000'000, 2}));

        // Sizes saturate.
        model.modifyFirmwareCatalog([](FirmwareCatalog& catalog) {
            QList<IPSWFirmware> huge = builds("iPad13,1", "18.2/s/3");
            // One below the largest value, so adding the other two sizes of 1,000,000,000 would
            // overflow a signed number, which is undefined in C++. The sum has to stop at the
            // maximum instead.
            huge.first().filesize = std::numeric_limits<qint64>::max() - 1;
            catalog.update(QStringLiteral("iPad13,1"), huge, Date::now(), FirmwareCatalog::Source::device);
        });
        QCOMPARE(model.catalog().selectedDownloadSize().totalBytes, std::numeric_limits<qint64>::max());
    }

    void selectionSurvivesARefilterOnlyForShownDevicesInRangeClicks()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = loaded(harness);
        // A click without range, which selects the device and makes it the anchor.
        model.catalog().selectDevice(QStringLiteral("iPad13,1"), false);
        model.setSearchText(QStringLiteral("iPhone"));
        model.refreshFilteredDevices();
        // The anchor is hidden now: a range click toggles only the clicked device.
        model.catalog().selectDevice(QStringLiteral("iPhone15,2"), true);
        // The iPad is hidden by the search but remains selected; no range was drawn from it.
        QCOMPARE(model.selectedDeviceIDs(), (QSet<QString>{"iPad13,1", "iPhone15,2"}));
    }
};

VELTRANE_GUILESS_TEST_MAIN(CatalogPresenterTest)
#include "tst_catalogpresenter.moc"
