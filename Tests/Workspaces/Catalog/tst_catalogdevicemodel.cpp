/*
 * Checks which item-model signals CatalogDeviceModel sends when the application model beneath it
 * changes. A test seeds the application model, builds the device model over it and attaches a
 * ChangeLog last, so the first filling is not logged. It then changes a filter, a download or the
 * selection and compares the logged lines, clearing the log between steps. After a refilter the
 * shown identifiers must also match the application model's filtered list.
 */
#include "CatalogPageFixture.h"

#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Catalog/CatalogDeviceModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// What the model told its views, as text: "remove 1-2", "insert 0-0", "layout", "reset",
// "change 3-3".
class ChangeLog : public QObject
{
public:
    // Writes down the row numbers as they stand when each signal is sent, so the lines depend on
    // the order of the steps. Moves of rows are not logged, and neither are the roles of a data
    // change.
    explicit ChangeLog(CatalogDeviceModel& model)
    {
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
            lines.append(QStringLiteral("remove %1-%2").arg(first).arg(last));
        });
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            lines.append(QStringLiteral("insert %1-%2").arg(first).arg(last));
        });
        connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { lines.append(QStringLiteral("layout")); });
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { lines.append(QStringLiteral("reset")); });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& first, const QModelIndex& last) {
                    lines.append(QStringLiteral("change %1-%2").arg(first.row()).arg(last.row()));
                });
    }
    QStringList lines;
};

// Keeps the row order, so comparing it with filteredIdentifiers checks the sequence as well as the
// membership.
QStringList shownIdentifiers(const CatalogDeviceModel& model)
{
    QStringList ids;
    for (const CatalogDeviceItem& item : model.items())
        ids.append(item.device.identifier);
    return ids;
}

QStringList filteredIdentifiers(const IPSWViewModel& model)
{
    QStringList ids;
    for (const IPSWDevice& device : model.filteredDevices())
        ids.append(device.identifier);
    return ids;
}

// The names A to E make name order equal to the order here, and the two kinds alternate, so the
// iPads stand at rows 1 and 3.
const QStringList mixed{
    QStringLiteral("iPhone10,1|A iPhone|18.2/s"), QStringLiteral("iPad10,1|B iPad|18.2/s"),
    QStringLiteral("iPhone10,2|C iPhone|18.2/s"), QStringLiteral("iPad10,2|D iPad|18.2/s"),
    QStringLiteral("iPhone10,3|E iPhone|18.2/s"),
};

} // namespace

class CatalogDeviceModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void aRefilterReachesTheViewAsTheSmallestChange()
    {
        CatalogPageFixture fixture;
        fixture.seed(mixed);
        CatalogDeviceModel model(fixture.model());
        ChangeLog log(model);

        fixture.model().setActiveDeviceTypeFilter(QStringLiteral("iPhone"));
        // Row 3 goes before row 1, because removing row 1 first would move the second iPad up to
        // row 2.
        QCOMPARE(log.lines, (QStringList{"remove 3-3", "remove 1-1"}));
        QCOMPARE(shownIdentifiers(model), filteredIdentifiers(fixture.model()));

        log.lines.clear();
        fixture.model().setActiveDeviceTypeFilter(std::nullopt);
        // Insertion runs from the top: once B is back at row 1, D belongs at row 3.
        QCOMPARE(log.lines, (QStringList{"insert 1-1", "insert 3-3"}));
        QCOMPARE(shownIdentifiers(model), filteredIdentifiers(fixture.model()));

        log.lines.clear();
        fixture.model().setSortAscending(false);
        // The same five devices merely change places, so nothing is removed or inserted.
        QCOMPARE(log.lines, QStringList{"layout"});
        QCOMPARE(shownIdentifiers(model), filteredIdentifiers(fixture.model()));

        // A change scattered over many places reaches the view as one layout change.
        QStringList many;
        // Each odd number gets an unsigned build, so 30 of the 60 rows match the filter below and
        // no two of them are neighbours. Reported singly, that would be 30 removals.
        for (int i = 0; i < 60; ++i)
            many.append(QStringLiteral("iPhone%1,1|Phone %2|%3")
                            .arg(20 + i)
                            .arg(i, 3, 10, QChar(u'0'))
                            .arg(i % 2 ? "17.5/u" : "18.2/s"));
        fixture.seed(many);
        // Seeding again has itself changed the rows, so its lines are dropped before the filter is
        // set.
        log.lines.clear();
        CatalogFilters unsignedOnly;
        unsignedOnly.signing = CatalogSigningFacet::isUnsigned;
        fixture.model().setCatalogFilters(unsignedOnly);
        QCOMPARE(log.lines, QStringList{"layout"});
        QCOMPARE(shownIdentifiers(model), filteredIdentifiers(fixture.model()));
        log.lines.clear();
        fixture.model().setCatalogFilters(CatalogFilters{});
        QCOMPARE(log.lines, QStringList{"layout"});
        QCOMPARE(shownIdentifiers(model), filteredIdentifiers(fixture.model()));

        // A refilter that changes nothing says nothing.
        log.lines.clear();
        fixture.model().refreshFilteredDevices();
        QVERIFY(log.lines.isEmpty());
    }

    void aProgressTickChangesOneRow()
    {
        CatalogPageFixture fixture;
        fixture.seed(mixed);
        // Both downloads are set before the model is built and so belong to its starting state.
        // The queued one at row 4 must stay out of the log when row 1 moves on.
        fixture.setDownload(QStringLiteral("iPad10,1"), DownloadState::downloading(0.1));
        fixture.setDownload(QStringLiteral("iPhone10,3"), DownloadState::queued());
        CatalogDeviceModel model(fixture.model());
        ChangeLog log(model);
        fixture.setDownload(QStringLiteral("iPad10,1"), DownloadState::downloading(0.125));
        QCOMPARE(log.lines, QStringList{"change 1-1"});
        const CatalogDeviceItem& item = model.item(1);
        // 0.125 is 12.5 percent, which the title rounds up to 13. In echo mode the text is the key
        // followed by its argument.
        QCOMPARE(item.rowState.status.title(), QStringLiteral("catalog.state.downloading 13"));
        QVERIFY(item.hasActiveDownload());

        log.lines.clear();
        fixture.model().setSelectedDeviceIDs({QStringLiteral("iPhone10,2"), QStringLiteral("iPad10,2")});
        // The two selected devices stand at rows 2 and 3, so their changes are joined into one
        // range.
        QCOMPARE(log.lines, QStringList{"change 2-3"});
        QVERIFY(model.item(2).selected && model.item(3).selected && !model.item(4).selected);
    }

    // An added firmware list leaves the look as it was, while the selection and the row status
    // each change it.
    void itemsCompareByWhatTheyShow()
    {
        CatalogDeviceItem a;
        a.device.identifier = QStringLiteral("iPhone10,1");
        a.device.name = QStringLiteral("A");
        CatalogDeviceItem b = a;
        b.device.firmwares = QList<IPSWFirmware>{IPSWFirmware{}};
        QVERIFY(a.sameLook(b));
        b.selected = true;
        QVERIFY(!a.sameLook(b));
        // Takes back the selection, so that the status is the one difference left.
        b = a;
        b.rowState.status = CatalogRowState::Status::of(CatalogRowState::Status::Kind::queued);
        QVERIFY(!a.sameLook(b));
    }
};

VELTRANE_TEST_MAIN(CatalogDeviceModelTest)
#include "tst_catalogdevicemodel.moc"
