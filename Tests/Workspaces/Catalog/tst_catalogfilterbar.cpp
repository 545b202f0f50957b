/*
 * Drives the catalogue's filter bar and checks that it and the application model stay in step in
 * both directions. Seeded devices give the counts in the menus and chips, while a triggered menu
 * action or a click writes a filter back to the model, which is then read together with the label,
 * the tint and the reset button. Texts are compared as echoed keys with their arguments. The last
 * test needs an exposed window, since it measures real geometry.
 */
#include "CatalogPageFixture.h"

#include "Shell/Kit/BrowserFilterChip.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Catalog/BrowserSortMenu.h"
#include "Workspaces/Catalog/CatalogFacetMenu.h"
#include "Workspaces/Catalog/CatalogFilterBar.h"

#include <QAbstractButton>
#include <QMenu>
#include <QTest>

namespace {

// Reads the options rather than the menu's actions, so headings and notes do not appear in the
// list.
QStringList optionTexts(const CatalogFacetMenu* menu)
{
    QStringList texts;
    for (const CatalogFacetMenu::Option& option : menu->options())
        texts.append(option.text);
    return texts;
}

// The older 17.6 of the first iPhone is there to be ignored. By newest build there are three
// devices on 18, one on 17 and one on 15, and only the iPod is unsigned; counting older builds
// would make it two on 17 and two unsigned.
const QStringList mixedDevices{
    QStringLiteral("iPhone15,2|iPhone 14 Pro|18.2/s;17.6/u"),
    QStringLiteral("iPhone15,3|iPhone 14 Pro Max|18.2/s"),
    QStringLiteral("AppleTV6,2|Apple TV 4K|18.2/s"),
    QStringLiteral("iPad8,1|iPad Pro|17.7/s"),
    QStringLiteral("iPod9,1|iPod touch|15.8/u"),
};

} // namespace

class CatalogFilterBarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void itemsShowBareTitlesUntilTheFirstCount()
    {
        CatalogPageFixture fixture;
        // Empty counts are set before the bar is built, so it starts without any figures.
        fixture.model().setCatalogFacetCounts(CatalogFacetCounts{});
        CatalogFilterBar bar(fixture.model());
        QCOMPARE(optionTexts(bar.libraryMenu()).first(), QStringLiteral("catalog.facet.library.any"));
        QCOMPARE(optionTexts(bar.releasedMenu()).last(), QStringLiteral("catalog.facet.released.year"));
        // Unlike the other menus, the train menu already shows its figure, a 0, and has no trains
        // to offer.
        QCOMPARE(optionTexts(bar.trainMenu()),
                 QStringList{QStringLiteral("catalog.facet.option catalog.facet.train.any 0")});
        // At its default a pill shows its bare title, untinted.
        QCOMPARE(bar.libraryMenu()->labelText(), QStringLiteral("catalog.facet.library"));
        QVERIFY(!bar.libraryMenu()->isActive());
        // The bar is never shown here, so isVisible() would be false for any child. isHidden()
        // tells whether the button itself was hidden.
        QVERIFY(bar.resetButton()->isHidden());
    }

    void countedItemsAndTrainsNameTheirPlatforms()
    {
        CatalogPageFixture fixture;
        fixture.seed(mixedDevices);
        CatalogFilterBar bar(fixture.model());
        QCOMPARE(optionTexts(bar.libraryMenu()).first(),
                 QStringLiteral("catalog.facet.option catalog.facet.library.any 5"));
        QCOMPARE(optionTexts(bar.signingMenu()).last(),
                 QStringLiteral("catalog.facet.option catalog.facet.signing.unsigned 1"));
        // Train 18 is shared by two iPhones and an Apple TV, so it names both platforms after a
        // dash. A train with one platform puts the name in front, as in "iOS 17".
        QCOMPARE(optionTexts(bar.trainMenu()),
                 (QStringList{QStringLiteral("catalog.facet.option catalog.facet.train.any 5"),
                              QStringLiteral("catalog.facet.option 18 \u2014 iOS, tvOS 3"),
                              QStringLiteral("catalog.facet.option iOS 17 1"),
                              QStringLiteral("catalog.facet.option iOS 15 1")}));
        // The menu is rebuilt before its actions are read. The note comes after the options and is
        // an action only, which is why it is missing from optionTexts.
        bar.signingMenu()->rebuildMenu();
        QVERIFY(bar.signingMenu()->facetMenu()->actions().last()->text()
                == QStringLiteral("catalog.facet.signing.note"));
    }

    void choosingAnOptionWritesTheSelectionOnce()
    {
        CatalogPageFixture fixture;
        fixture.seed(mixedDevices);
        CatalogFilterBar bar(fixture.model());
        int writes = 0;
        // Only changes of the catalogue filters are counted, because other published values may
        // change along with them. One choice must add exactly one write.
        QObject::connect(
            &fixture.model(), &IPSWViewModel::publishedValueChanged, &bar,
            [&](PublishedProperty property) { writes += property == PublishedProperty::catalogFilters ? 1 : 0; });
        bar.trainMenu()->rebuildMenu();
        const QList<QAction*> actions = bar.trainMenu()->facetMenu()->actions();
        // A section heading, the item for every train, then the trains: 18 is the third.
        actions.at(2)->trigger();
        QCOMPARE(writes, 1);
        QCOMPARE(fixture.model().catalogFilters().train, std::optional<qint64>(18));
        QCOMPARE(bar.trainMenu()->labelText(), QStringLiteral("catalog.facet.train: 18"));
        QVERIFY(bar.trainMenu()->isActive());
        QVERIFY(!bar.resetButton()->isHidden());

        bar.signingMenu()->rebuildMenu();
        // The heading is at 0 and the option for any state at 1, which puts the unsigned one at 3.
        bar.signingMenu()->facetMenu()->actions().at(3)->trigger();
        QCOMPARE(writes, 2);
        QCOMPARE(fixture.model().catalogFilters().signing, CatalogSigningFacet::isUnsigned);
        QCOMPARE(bar.signingMenu()->labelText(),
                 QStringLiteral("catalog.facet.signing: catalog.facet.signing.unsigned"));

        QTest::mouseClick(bar.resetButton(), Qt::LeftButton);
        // A single click has to clear the train and the signing choice together, so the whole
        // filter value is compared with a fresh one.
        QCOMPARE(fixture.model().catalogFilters(), CatalogFilters{});
    }

    void aFamilyChipClickedTwiceReturnsToAllAndAloneShowsReset()
    {
        CatalogPageFixture fixture;
        fixture.seed(mixedDevices);
        CatalogFilterBar bar(fixture.model());
        bar.show();
        const QList<BrowserFilterChip*> chips = bar.familyChips();
        QCOMPARE(chips.first()->text(), QStringLiteral("filter.all"));
        QCOMPARE(chips.first()->count(), std::optional<int>(5));
        QVERIFY(chips.first()->isSelected());
        // The chip is looked up by its text, so the test does not depend on the order of the
        // families.
        BrowserFilterChip* phones = nullptr;
        for (BrowserFilterChip* chip : chips) {
            if (chip->text() == u"iPhone")
                phones = chip;
        }
        QVERIFY(phones);
        QTest::mouseClick(phones, Qt::LeftButton);
        QCOMPARE(fixture.model().activeDeviceTypeFilter(), std::optional<QString>(QStringLiteral("iPhone")));
        QVERIFY(phones->isSelected());
        QVERIFY(!chips.first()->isSelected());
        // The family is held apart from the catalogue filters, so the button has to appear for it
        // even when no pill is set.
        QVERIFY(!bar.resetButton()->isHidden());
        QTest::mouseClick(phones, Qt::LeftButton);
        QCOMPARE(fixture.model().activeDeviceTypeFilter(), std::nullopt);
        QVERIFY(chips.first()->isSelected());
        QVERIFY(bar.resetButton()->isHidden());
        // The chips were kept, not made anew.
        QCOMPARE(bar.familyChips(), chips);
    }

    // Choosing the version key turns the direction to newest first, and returning to the name ends
    // at A to Z. The direction's wording depends on the key.
    void theSortKeySetsItsOwnDefaultDirection()
    {
        CatalogPageFixture fixture;
        fixture.seed(mixedDevices);
        CatalogFilterBar bar(fixture.model());
        BrowserSortMenu* sort = bar.sortMenu();
        QCOMPARE(sort->directionTitle(), QStringLiteral("premium.catalog.order.az"));
        QCOMPARE(sort->toolTip(), QStringLiteral("sidebar.sort.label"));
        sort->chooseKey(QStringLiteral("firmwareVersion"));
        QCOMPARE(fixture.model().sortOption(), SidebarSortOption::firmwareVersion);
        QCOMPARE(sort->directionTitle(), QStringLiteral("premium.catalog.order.newest"));
        // True stands for ascending, which for versions means the oldest first.
        sort->chooseDirection(true);
        QCOMPARE(sort->directionTitle(), QStringLiteral("premium.catalog.order.oldest"));
        sort->chooseKey(QStringLiteral("modelReleaseDate"));
        // This key brings a help text of its own, while the name key shows the general label.
        QCOMPARE(sort->toolTip(), QStringLiteral("sidebar.sort.model_release.help"));
        sort->chooseKey(QStringLiteral("name"));
        QCOMPARE(sort->directionTitle(), QStringLiteral("premium.catalog.order.az"));
        QCOMPARE(sort->accessibleName(),
                 QStringLiteral("sidebar.sort.label: sidebar.sort.name, premium.catalog.order.az"));
    }

    void aNarrowBarPutsTheSortMenuUnderThePills()
    {
        CatalogPageFixture fixture;
        fixture.seed(mixedDevices);
        CatalogFilterBar bar(fixture.model());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        CatalogFacetRow* row = bar.facetRow();
        // wideWidth() is the exact limit: at this width the row is still wide, and one pixel less
        // must break it. Both widths are printed on failure, since the test counts on the row
        // filling the bar.
        bar.resize(row->wideWidth(), 200);
        // Lets the resize and the layout it causes finish before any geometry is read.
        QCoreApplication::processEvents();
        QVERIFY2(row->isWide(), qPrintable(QStringLiteral("%1 %2").arg(row->wideWidth()).arg(row->width())));
        QCOMPARE(bar.sortMenu()->geometry().top(), bar.libraryMenu()->geometry().top());
        bar.resize(row->wideWidth() - 1, 200);
        QCoreApplication::processEvents();
        QVERIFY(!row->isWide());
        QVERIFY(bar.sortMenu()->geometry().top() > bar.libraryMenu()->geometry().bottom());
        // QRect::right() is the left edge plus the width minus one, so a menu flush with the edge
        // of a 700 pixel row ends at 699.
        QCOMPARE(bar.sortMenu()->geometry().right(), row->width() - 1);
    }
};

VELTRANE_TEST_MAIN(CatalogFilterBarTest)
#include "tst_catalogfilterbar.moc"
