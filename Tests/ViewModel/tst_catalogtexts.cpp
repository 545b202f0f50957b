/*
 * Pins down the wording that the catalogue's sort and facet menus build from model values. Echo
 * mode is switched on once before the first test, so translated text comes back as its key
 * followed by its arguments, and the expected strings hold keys instead of words in some language.
 * The direction tests are table driven: a row names a sort key, the key is parsed into its enum,
 * and the resulting options are flattened to one string by a helper. The facet tests call static
 * functions with small hand-made values and share no state, so the tests can run in any order.
 */
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/CatalogFacetTexts.h"
#include "ViewModel/SortDirectionOption.h"

#include <QTest>

namespace {

// Flattens the options into one string, so that a single comparison covers their number, order,
// direction and title. Two options come out as "asc A, desc B".
QString directionsText(const QList<SortDirectionOption>& options)
{
    QStringList parts;
    for (const SortDirectionOption& option : options)
        parts.append((option.ascending ? QStringLiteral("asc ") : QStringLiteral("desc ")) + option.title);
    return parts.join(QStringLiteral(", "));
}

CatalogTrainOption train(qint64 major, int count, QStringList labels)
{
    return {major, count, std::move(labels)};
}

} // namespace

// The texts the catalogue's sort and facet menus show, worked out from the model's values.
class CatalogTextsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // The part before the colon says which enum the key belongs to. It is needed because both the
    // catalogue and the library have a key called "name".
    void directionsPutEachKeysDefaultFirst_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("directions");
        // Names run from A to Z by default and dates from newest to oldest, so the first entry is
        // ascending in one text and descending in the other.
        const QString az = QStringLiteral("asc premium.catalog.order.az, desc premium.catalog.order.za");
        const QString newest = QStringLiteral("desc premium.catalog.order.newest, asc premium.catalog.order.oldest");
        QTest::newRow("name") << "catalog:name" << az;
        QTest::newRow("deviceType") << "catalog:deviceType" << az;
        QTest::newRow("firmwareVersion") << "catalog:firmwareVersion" << newest;
        QTest::newRow("firmwareReleaseDate") << "catalog:firmwareReleaseDate" << newest;
        QTest::newRow("modelReleaseDate") << "catalog:modelReleaseDate" << newest;
        QTest::newRow("library date") << "library:date" << newest;
        QTest::newRow("library name") << "library:name" << az;
        QTest::newRow("library size") << "library:size"
                                      << "desc library.order.largest, asc library.order.smallest";
    }
    void directionsPutEachKeysDefaultFirst()
    {
        QFETCH(QString, key);
        QFETCH(QString, directions);
        // Takes everything after the first colon, so "library:size" gives "size".
        const QString raw = key.section(u':', 1);
        // The parse result is dereferenced at once, so a new row must use a raw value that its
        // enum knows.
        const QList<SortDirectionOption> options = key.startsWith(u"catalog")
            ? SortDirectionOption::options(*RawValues::parse<SidebarSortOption>(raw))
            : SortDirectionOption::options(*RawValues::parse<LibrarySortKey>(raw));
        QCOMPARE(directionsText(options), directions);
    }

    void trainItemsAndPill()
    {
        // One train with two labels, one with a single label and one with none, because the number
        // of labels decides how the item is worded.
        const QList<CatalogTrainOption> trains{train(18, 2, {"iOS", "tvOS"}), train(17, 3, {"iOS"}), train(9, 0, {})};
        QCOMPARE(CatalogFacetTexts::trainItemName(trains.at(0)), QStringLiteral("18 \u2014 iOS, tvOS"));
        QCOMPARE(CatalogFacetTexts::trainItemName(trains.at(1)), QStringLiteral("iOS 17"));
        QCOMPARE(CatalogFacetTexts::trainItemName(trains.at(2)), QStringLiteral("9"));
        // The count beside "any" is the sum over the trains: 2 + 3 + 0 = 5. An empty list still
        // shows a count, namely 0.
        QCOMPARE(CatalogFacetTexts::anyTrainItemText(trains),
                 QStringLiteral("catalog.facet.option catalog.facet.train.any 5"));
        QCOMPARE(CatalogFacetTexts::anyTrainItemText({}),
                 QStringLiteral("catalog.facet.option catalog.facet.train.any 0"));
        QCOMPARE(CatalogFacetTexts::trainPillValue(trains, std::nullopt), std::nullopt);
        QCOMPARE(CatalogFacetTexts::trainPillValue(trains, 17), std::optional<QString>(QStringLiteral("iOS 17")));
        // With two labels the pill falls back to the bare number, although the menu item for the
        // same train lists both. Train 17 has one label and keeps it in both places.
        QCOMPARE(CatalogFacetTexts::trainPillValue(trains, 18), std::optional<QString>(QStringLiteral("18")));
        // A selected train no option lists any more reads as its bare number.
        QCOMPARE(CatalogFacetTexts::trainPillValue(trains, 0), std::optional<QString>(QStringLiteral("0")));
    }

    void optionsAndPillsReadTheirTitle()
    {
        QCOMPARE(CatalogFacetTexts::optionText(QStringLiteral("Any"), std::nullopt), QStringLiteral("Any"));
        // Zero is a real count and is shown. Leaving the count out takes a null value, as in the
        // line before.
        QCOMPARE(CatalogFacetTexts::optionText(QStringLiteral("Any"), 0), QStringLiteral("catalog.facet.option Any 0"));
        QCOMPARE(CatalogFacetTexts::pillLabel(QStringLiteral("Library"), std::nullopt), QStringLiteral("Library"));
        QCOMPARE(CatalogFacetTexts::pillLabel(QStringLiteral("Library"), QStringLiteral("Failed")),
                 QStringLiteral("Library: Failed"));
        QCOMPARE(CatalogFacetTexts::librarySymbol(CatalogLibraryFacet::transferring),
                 QStringLiteral("arrow.down.circle.dotted"));
        QCOMPARE(CatalogFacetTexts::signingSymbol(CatalogSigningFacet::isUnsigned),
                 QStringLiteral("clock.badge.xmark"));
    }
};

VELTRANE_GUILESS_TEST_MAIN(CatalogTextsTest)
#include "tst_catalogtexts.moc"
