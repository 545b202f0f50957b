// The facet selection, the per-device facet tests and the facet counts of the catalogue.

#include "Support/TestProgram/TestMain.h"
#include "ViewModel/CatalogFacetCounts.h"
#include "ViewModel/CatalogFilterFacts.h"
#include "ViewModel/CatalogFilters.h"

#include <QTest>

namespace {

// All ages in these tests are measured back from this fixed moment, so a boundary such as exactly
// seven days gives the same result on every run.
const Date now = Date::fromUnixSeconds(1'750'000'000);

// "iPhone15,2 iOS 17 signed current idle -3d": identifier, label, train ("-" none),
// signing (signed, unsigned, none), library relation, transfer relation, release date as
// days before now ("-" none).
CatalogFilterFacts facts(const QString& row)
{
    // Every row needs seven fields parted by single spaces. A doubled space yields an empty field
    // and shifts the rest, and a short row runs past the end of the list in at().
    const QStringList f = row.split(u' ');
    CatalogFilterFacts facts;
    facts.identifier = f.at(0);
    facts.osLabel = f.at(1);
    // With "-" the train stays unset, which the tests keep apart from a train of 0.
    if (f.at(2) != u"-")
        facts.train = f.at(2).toLongLong();
    // Two flags carry three cases: "signed" sets both, "unsigned" sets only hasAnyBuild, and
    // "none" sets neither. That is how a device without builds differs from one whose builds are
    // all unsigned.
    facts.hasSignedBuild = f.at(3) == u"signed";
    facts.hasAnyBuild = f.at(3) != u"none";
    // Any word other than "missing" and "current" becomes outdated, so a misspelt row changes its
    // meaning without an error. The transfer field treats failed the same way.
    facts.library = f.at(4) == u"missing" ? CatalogFilterFacts::LibraryRelation::missing
        : f.at(4) == u"current"           ? CatalogFilterFacts::LibraryRelation::current
                                          : CatalogFilterFacts::LibraryRelation::outdated;
    facts.transfer = f.at(5) == u"idle" ? CatalogFilterFacts::TransferRelation::idle
        : f.at(5) == u"active"          ? CatalogFilterFacts::TransferRelation::active
                                        : CatalogFilterFacts::TransferRelation::failed;
    // The days are read as a double so that a row can sit a second past a boundary. "-" leaves the
    // release date unset.
    if (f.at(6) != u"-")
        facts.releaseDate = now.addingSeconds(-f.at(6).toDouble() * 86400);
    return facts;
}

} // namespace

// The slots share no state: each builds its filters and devices locally and passes the fixed time
// in, so they can run alone or in any order.
class CatalogFacetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void activeFacetCountCountsFacetsAwayFromTheirDefault()
    {
        CatalogFilters filters;
        QCOMPARE(filters.activeFacetCount(), 0);
        filters.train = 0; // a selected train 0 is a selection
        QCOMPARE(filters.activeFacetCount(), 1);
        QVERIFY(filters != CatalogFilters());
        // Each of these three moves one more facet off its default, so with the train the count
        // reaches 4.
        filters.library = CatalogLibraryFacet::failed;
        filters.signing = CatalogSigningFacet::isUnsigned;
        filters.released = CatalogReleaseFacet::year;
        QCOMPARE(filters.activeFacetCount(), 4);
    }

    // Parsing must accept the exact text only. Case is significant and surrounding spaces are not
    // trimmed, so both near misses below give no value.
    void rawValuesAreExact()
    {
        QCOMPARE(RawValues::parse<CatalogLibraryFacet>(u"inLibrary"), CatalogLibraryFacet::inLibrary);
        QVERIFY(!RawValues::parse<CatalogLibraryFacet>(u"inlibrary"));
        // The text is "unsigned" although the enumerator is isUnsigned, because unsigned is a C++
        // keyword and cannot name an enumerator.
        QCOMPARE(RawValues::parse<CatalogSigningFacet>(u"unsigned"), CatalogSigningFacet::isUnsigned);
        QCOMPARE(RawValues::text(CatalogReleaseFacet::quarter), QStringLiteral("quarter"));
        QVERIFY(!RawValues::parse<CatalogReleaseFacet>(u"quarter "));
    }

    // Each row streams its values in the order of the columns, and matches() fetches them by the
    // same names, so a renamed column must change in both places.
    void matches_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<CatalogFilters>("filters");
        QTest::addColumn<bool>("expected");
        // Applies one change to a fresh default selection and returns it by value, so a row
        // differs from the defaults only in the facet it is about.
        const auto with = [](auto change) {
            CatalogFilters filters;
            change(filters);
            return filters;
        };
        const QString base = QStringLiteral("d iOS 17 signed current idle 3");
        // This device has no train, no build and no date, yet it passes, because a facet at its
        // default rejects nothing.
        QTest::newRow("default passes everything")
            << QStringLiteral("d iOS - none missing idle -") << CatalogFilters() << true;
        // An outdated copy is kept out of inLibrary; the next row shows that the same device is
        // found under updatable instead.
        QTest::newRow("outdated is not in library")
            << QStringLiteral("d iOS 17 signed outdated idle 3")
            << with([](CatalogFilters& f) { f.library = CatalogLibraryFacet::inLibrary; }) << false;
        QTest::newRow("updatable") << QStringLiteral("d iOS 17 signed outdated idle 3")
                                   << with([](CatalogFilters& f) { f.library = CatalogLibraryFacet::updatable; })
                                   << true;
        // The library relation is current here, so only the transfer relation can produce the
        // match.
        QTest::newRow("failed by the transfer alone")
            << QStringLiteral("d iOS 17 signed current failed 3")
            << with([](CatalogFilters& f) { f.library = CatalogLibraryFacet::failed; }) << true;
        QTest::newRow("transferring") << QStringLiteral("d iOS 17 signed missing active 3")
                                      << with([](CatalogFilters& f) { f.library = CatalogLibraryFacet::transferring; })
                                      << true;
        // Both build flags are false here. A test of "has no signed build" alone would wrongly
        // accept this device, so unsigned also requires that some build exists.
        QTest::newRow("no build is not unsigned")
            << QStringLiteral("d iOS - none missing idle -")
            << with([](CatalogFilters& f) { f.signing = CatalogSigningFacet::isUnsigned; }) << false;
        QTest::newRow("only unsigned builds")
            << QStringLiteral("d iOS 17 unsigned missing idle 3")
            << with([](CatalogFilters& f) { f.signing = CatalogSigningFacet::isUnsigned; }) << true;
        QTest::newRow("signed is not unsigned")
            << base << with([](CatalogFilters& f) { f.signing = CatalogSigningFacet::isUnsigned; }) << false;
        QTest::newRow("train equal") << base << with([](CatalogFilters& f) { f.train = 17; }) << true;
        QTest::newRow("train other") << base << with([](CatalogFilters& f) { f.train = 18; }) << false;
        // The filter asks for train 0 and the device has none. Reading an absent train as 0 would
        // turn this into a match.
        QTest::newRow("train absent on device")
            << QStringLiteral("d iOS - none missing idle -") << with([](CatalogFilters& f) { f.train = 0; }) << false;
        // The limit is inclusive: 7 days are 604800 seconds, and an age of exactly that still
        // counts as within the week.
        QTest::newRow("week: exactly 7 days")
            << QStringLiteral("d iOS 17 signed current idle 7")
            << with([](CatalogFilters& f) { f.released = CatalogReleaseFacet::week; }) << true;
        // 7.0000116 days times 86400 is about 604801 seconds, one past the limit.
        QTest::newRow("week: 7 days and a second")
            << QStringLiteral("d iOS 17 signed current idle 7.0000116")
            << with([](CatalogFilters& f) { f.released = CatalogReleaseFacet::week; }) << false;
        // A device without a release date fails even the year limit, since an unknown age cannot
        // be shown to lie within it.
        QTest::newRow("year without a date")
            << QStringLiteral("d iOS 17 signed current idle -")
            << with([](CatalogFilters& f) { f.released = CatalogReleaseFacet::year; }) << false;
        QTest::newRow("quarter") << QStringLiteral("d iOS 17 signed current idle 89")
                                 << with([](CatalogFilters& f) { f.released = CatalogReleaseFacet::quarter; }) << true;
    }
    void matches()
    {
        QFETCH(QString, row);
        QFETCH(CatalogFilters, filters);
        QFETCH(bool, expected);
        QCOMPARE(facts(row).matches(filters, now), expected);
    }

    // The optional third argument names one facet to skip. Train 18 rejects this train 17 device
    // until the train facet is skipped; skipping the library facet changes nothing, because the
    // train is still tested.
    void aLeftOutFacetIsNotTested()
    {
        CatalogFilters filters;
        filters.train = 18;
        const CatalogFilterFacts device = facts(QStringLiteral("d iOS 17 signed current idle 3"));
        QVERIFY(!device.matches(filters, now));
        QVERIFY(device.matches(filters, now, CatalogFacetKind::train));
        QVERIFY(!device.matches(filters, now, CatalogFacetKind::library));
    }

    void noFactsCountZeroForEveryCase()
    {
        const CatalogFacetCounts counts({}, CatalogFilters(), now);
        // The sizes are checked because value() also returns 0 for a key that is absent. They
        // prove that every choice has its own entry, "any" included, so a new choice in a facet
        // changes these numbers.
        QCOMPARE(counts.library.size(), 6);
        QCOMPARE(counts.signing.size(), 3);
        QCOMPARE(counts.released.size(), 5);
        for (int count : counts.library)
            QCOMPARE(count, 0);
        QVERIFY(counts.trains.isEmpty());
        QVERIFY(counts != CatalogFacetCounts()); // the empty value has no entries at all

        CatalogFilters filters;
        // A selected train is listed even when no device has it, with count 0 and no labels, so
        // the selection stays visible among the options.
        filters.train = 16;
        const CatalogFacetCounts selected({}, filters, now);
        QCOMPARE(selected.trains, (QList<CatalogTrainOption>{{16, 0, {}}}));
    }

    // The counts for one facet apply the filters of the other three but not its own, so they tell
    // how many devices each choice of that facet would leave.
    void eachFacetIsCountedUnderTheOtherThree()
    {
        const QList<CatalogFilterFacts> list{
            facts(QStringLiteral("iPhone1 iOS 18 signed outdated idle 3")),
            facts(QStringLiteral("iPhone2 iOS 18 signed missing idle 40")),
            facts(QStringLiteral("AppleTV1 tvOS 18 signed outdated active 100")),
            facts(QStringLiteral("iPhone3 iOS 17 unsigned current failed 400")),
            facts(QStringLiteral("iPhone4 iOS - none missing idle -")),
        };
        CatalogFilters filters;
        filters.library = CatalogLibraryFacet::updatable;
        const CatalogFacetCounts counts(list, filters, now);

        // The library facet does not restrict its own counts.
        QCOMPARE(counts.library.value(CatalogLibraryFacet::any), 5);
        // The two are iPhone2 and iPhone4. The choices overlap, so their counts do not add up to
        // 5: AppleTV1 is both updatable and transferring, and iPhone3 is both inLibrary and
        // failed.
        QCOMPARE(counts.library.value(CatalogLibraryFacet::missing), 2);
        QCOMPARE(counts.library.value(CatalogLibraryFacet::inLibrary), 1);
        QCOMPARE(counts.library.value(CatalogLibraryFacet::updatable), 2);
        QCOMPARE(counts.library.value(CatalogLibraryFacet::transferring), 1);
        QCOMPARE(counts.library.value(CatalogLibraryFacet::failed), 1);
        // The others cover only the two updatable devices.
        QCOMPARE(counts.signing.value(CatalogSigningFacet::any), 2);
        QCOMPARE(counts.signing.value(CatalogSigningFacet::isSigned), 2);
        QCOMPARE(counts.signing.value(CatalogSigningFacet::isUnsigned), 0);
        QCOMPARE(counts.released.value(CatalogReleaseFacet::any), 2);
        // The two devices are 3 and 100 days old. The periods are nested, so the younger one
        // counts in week, month, quarter and year, while the older one joins only at year.
        QCOMPARE(counts.released.value(CatalogReleaseFacet::week), 1);
        QCOMPARE(counts.released.value(CatalogReleaseFacet::month), 1);
        QCOMPARE(counts.released.value(CatalogReleaseFacet::quarter), 1);
        QCOMPARE(counts.released.value(CatalogReleaseFacet::year), 2);
        // Trains are grouped by number alone, so iOS 18 and tvOS 18 share one option that carries
        // both labels. With more than one label the title is just the number.
        QCOMPARE(counts.trains, (QList<CatalogTrainOption>{{18, 2, {QStringLiteral("iOS"), QStringLiteral("tvOS")}}}));
        QCOMPARE(counts.trains.first().title(), QStringLiteral("18"));
    }

    // The order is numeric and descending, independent of the input order. Compared as text, 9
    // would come before 18.
    void trainsAreOrderedHighestFirstWithTheirLabels()
    {
        const QList<CatalogFilterFacts> list{
            facts(QStringLiteral("a iOS 17 signed missing idle 3")),
            facts(QStringLiteral("b iOS 18 signed missing idle 3")),
            facts(QStringLiteral("c iOS 18 signed missing idle 3")),
            facts(QStringLiteral("d iOS 9 signed missing idle 3")),
        };
        CatalogFilters filters;
        filters.train = 12; // selected but absent: listed with count 0
        const CatalogFacetCounts counts(list, filters, now);
        // Three trains come from the devices, with the two on 18 merged, and the fourth is the
        // selected 12.
        QCOMPARE(counts.trains.size(), 4);
        QCOMPARE(counts.trains.at(0), (CatalogTrainOption{18, 2, {QStringLiteral("iOS")}}));
        // With a single label the title can name the system in front of the number.
        QCOMPARE(counts.trains.at(0).title(), QStringLiteral("iOS 18"));
        QCOMPARE(counts.trains.at(1).major, 17);
        // The absent train takes its place by number between 17 and 9 instead of going to the end.
        // It has no labels because labels come from devices.
        QCOMPARE(counts.trains.at(2), (CatalogTrainOption{12, 0, {}}));
        QCOMPARE(counts.trains.at(3).major, 9);
        // The train facet does not narrow its own counts, but the others are narrowed by it.
        QCOMPARE(counts.library.value(CatalogLibraryFacet::any), 0);
    }
};

// The Q_OBJECT class is defined in a source file, so the moc output is included below, after the
// class is complete.
VELTRANE_GUILESS_TEST_MAIN(CatalogFacetsTest)
#include "tst_catalogfacets.moc"
