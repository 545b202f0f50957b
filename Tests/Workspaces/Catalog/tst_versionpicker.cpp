/*
 * Tests the popup that lists a device's builds and queues the one clicked. The static filter is
 * checked first on its own, without a window; the other tests seed a CatalogPageFixture, open a
 * picker on its first device, type into the search field and read back the rows and notices shown.
 * Together they fix how the main list and the beta section react to one search, which message an
 * empty list gets, and that a picker is gone after use, with nothing of its search left for the
 * next.
 */
#include "CatalogPageFixture.h"

#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Catalog/CatalogVersionPicker.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Reduces rows to their versions in display order, so one comparison checks both which rows are
// shown and how they are sorted.
QStringList versionsOf(const QList<CatalogBuildRow*>& rows)
{
    QStringList versions;
    for (const CatalogBuildRow* row : rows)
        versions.append(row->firmware().version);
    return versions;
}

// The identifier is that of the seeded device, and the caller files the builds under the same key.
// Fields not set here keep their defaults.
IPSWFirmware beta(const QString& version, const QString& build)
{
    IPSWFirmware firmware;
    firmware.identifier = QStringLiteral("iPhone10,1");
    firmware.version = version;
    firmware.buildid = build;
    firmware.isBeta = true;
    return firmware;
}

} // namespace

class VersionPickerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void theSearchKeepsMatchingBuildsInOrder_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("versions");
        // A search of nothing but white space counts as no search: all four builds stay, in the
        // order they came in.
        QTest::newRow("blanks only") << QStringLiteral(" \n\t") << QStringList{"18.1.1", "18.1", "18.0", "17.10"};
        // The text may occur anywhere in the version, so "18.1" keeps 18.1.1 as well as 18.1 but
        // not 18.0.
        QTest::newRow("version anywhere") << QStringLiteral("18.1") << QStringList{"18.1.1", "18.1"};
        // Build numbers are searched too, without regard to case. 18.1 is second in the seed, so
        // its number ends in B2 and "b2" finds it alone.
        QTest::newRow("build in lower case") << QStringLiteral("b2") << QStringList{"18.1"};
        // The blanks are cut off before matching; what is left, "17.1", is the start of "17.10".
        QTest::newRow("trimmed") << QStringLiteral("  17.1 ") << QStringList{"17.10"};
        QTest::newRow("nothing") << QStringLiteral("16") << QStringList{};
    }
    void theSearchKeepsMatchingBuildsInOrder()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, versions);
        const QList<IPSWFirmware> builds = CatalogPageFixture::parseBuilds(
            QStringLiteral("iPhone10,1"), QStringLiteral("18.1.1/s;18.1/s;18.0/u;17.10/u"));
        QStringList kept;
        for (const IPSWFirmware& build : CatalogVersionPicker::filtered(builds, search))
            kept.append(build.version);
        QCOMPARE(kept, versions);
    }

    void aRowQueuesItsBuildThenCloses()
    {
        CatalogPageFixture fixture;
        fixture.seed({QStringLiteral("iPhone10,1|iPhone A|18.1/s;17.5/u/-")});
        int dismissed = 0;
        // Allocated with new because the picker deletes itself once it is dismissed. The QPointer
        // turns null at that moment, which is how the end of the test sees it.
        auto* picker = new CatalogVersionPicker(fixture.model().devices().first(), fixture.model(), fixture.settings(),
                                                [&] { ++dismissed; });
        QPointer<CatalogVersionPicker> alive(picker);
        picker->popUp(QRect(200, 200, 24, 30));
        // The popup must be on screen before it is clicked.
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        QCOMPARE(versionsOf(picker->shownBuildRows()), (QStringList{"18.1", "17.5"}));
        QVERIFY(picker->emptyLabel()->isHidden());
        QVERIFY(picker->partialNotice()->isHidden()); // a full history
        // The second row's detail is its build number alone: 17.5 in second place gives 175B2.
        QCOMPARE(CatalogBuildRow::detailText(picker->shownBuildRows().at(1)->firmware()), QStringLiteral("175B2"));

        // An unsigned build queues like a signed one.
        QTest::mouseClick(picker->shownBuildRows().at(1), Qt::LeftButton);
        QCOMPARE(fixture.enqueued(), QStringList{QStringLiteral("iPhone10,1 iPhone A 175B2")});
        QCOMPARE(dismissed, 1);
        // The deletion is only posted, and no event loop runs here to carry it out, so the
        // deferred events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
    }

    void reopeningStartsWithAnEmptySearch()
    {
        CatalogPageFixture fixture;
        fixture.seed({QStringLiteral("iPhone10,1|iPhone A|18.1/s;17.5/s")});
        auto* first =
            new CatalogVersionPicker(fixture.model().devices().first(), fixture.model(), fixture.settings(), {});
        first->popUp(QRect(200, 200, 24, 30));
        QTest::keyClicks(first->searchField(), QStringLiteral("17"));
        QCOMPARE(versionsOf(first->shownBuildRows()), QStringList{"17.5"});
        // The first picker is not touched after it closes, as it may delete itself.
        first->close();
        // The empty callback needs its full type here, because make_unique can't deduce one from
        // plain braces.
        auto second = std::make_unique<CatalogVersionPicker>(fixture.model().devices().first(), fixture.model(),
                                                             fixture.settings(), std::function<void()>{});
        QVERIFY(second->searchField()->text().isEmpty());
        QCOMPARE(versionsOf(second->shownBuildRows()), (QStringList{"18.1", "17.5"}));
    }

    void aSearchThatMatchesOnlyBetasSaysNoResultsAndListsThem()
    {
        CatalogPageFixture fixture;
        fixture.settings().setShowBetaFirmware(true);
        // With the "bulk:" prefix the builds count as coming from the bulk list only, which is
        // what makes the partial notice appear.
        fixture.seed({QStringLiteral("iPhone10,1|iPhone A|bulk:18.1/s")});
        fixture.model().setBetaFirmwares({{QStringLiteral("iPhone10,1"),
                                           {beta(QStringLiteral("18.2"), QStringLiteral("22C5109p")),
                                            beta(QStringLiteral("18.2"), QStringLiteral("22C5125e"))}}});
        CatalogVersionPicker picker(fixture.model().devices().first(), fixture.model(), fixture.settings(), {});
        picker.popUp(QRect(200, 200, 24, 30));
        QVERIFY(!picker.partialNotice()->isHidden()); // only the bulk list
        QVERIFY(!picker.betaSection()->isHidden());
        // Matches 22C5109p and 22C5125e despite the lower case, but not the 18.1 build. The main
        // list therefore reports no results while both betas stay listed.
        QTest::keyClicks(picker.searchField(), QStringLiteral("22c51"));
        QVERIFY(picker.shownBuildRows().isEmpty());
        QVERIFY(!picker.emptyLabel()->isHidden());
        QCOMPARE(picker.emptyLabel()->text(), QStringLiteral("search.no_results"));
        QCOMPARE(versionsOf(picker.shownBetaRows()), (QStringList{"18.2", "18.2"}));
        // The label is hidden or shown by way of the widget around it, so that is the one to ask.
        QVERIFY(picker.noBetasLabel()->parentWidget()->isHidden());

        // Typed keys are added to what the field holds; without clearing it the search would be
        // "22c51zzz".
        picker.searchField()->clear();
        QTest::keyClicks(picker.searchField(), QStringLiteral("zzz"));
        QVERIFY(!picker.noBetasLabel()->parentWidget()->isHidden());

        // The open picker follows the setting, so its beta section goes at once and needs no
        // reopening.
        fixture.settings().setShowBetaFirmware(false);
        QVERIFY(picker.betaSection()->isHidden());
    }

    void aDeviceWithoutBuildsSaysSoWithoutASearch()
    {
        CatalogPageFixture fixture;
        fixture.seed({QStringLiteral("iPhone10,1|iPhone A|-")});
        CatalogVersionPicker picker(fixture.model().devices().first(), fixture.model(), fixture.settings(), {});
        // Blanks are no search, so the empty list is put down to the device having no builds and
        // not to a search without results.
        QTest::keyClicks(picker.searchField(), QStringLiteral("  "));
        QCOMPARE(picker.emptyLabel()->text(), QStringLiteral("catalog.download.no_builds"));
        QVERIFY(!picker.partialNotice()->isHidden());
    }
};

// The class lives in this source file, so its moc output is included after it.
VELTRANE_TEST_MAIN(VersionPickerTest)
#include "tst_versionpicker.moc"
