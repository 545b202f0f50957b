/*
 * Checks the flow arithmetic twice: first as plain numbers through FlowGeometry, then through a
 * FlowLayout that holds real widgets. Measuring gives the size that wrapped rows take within a
 * width, and placing gives each item's top-left corner in given bounds. The two must break rows at
 * the same points, so the tests feed a measured size back into placing. The same three 50 by 20
 * boxes serve both levels, so their expected numbers agree.
 */
#include "Shell/Kit/FlowGeometry.h"
#include "Shell/Kit/FlowLayout.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>
#include <QWidget>

#include <limits>

// A widget whose ideal size is chosen by the test, so the expected positions depend on no font or
// style.
class FixedBox : public QWidget
{
public:
    FixedBox(QSize hint, QWidget* parent) : QWidget(parent), m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

class tst_FlowLayout : public QObject
{
    Q_OBJECT

    static QList<QSizeF> three() { return {QSizeF(50, 20), QSizeF(50, 20), QSizeF(50, 20)}; }

private Q_SLOTS:
    void noItemsTakeNoSpace()
    {
        QCOMPARE(FlowGeometry::measure({}, 6, 100), QSizeF(0, 0));
        QVERIFY(FlowGeometry::place({}, 6, QRectF(0, 0, 100, 100)).isEmpty());
    }

    void measureAndPlace_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QList<QPointF>>("origins");
        // Two boxes and a gap take 50 + 6 + 50 = 106, which fits in 110, while a third would need
        // 162. Two rows of 20 with one gap make the height 46.
        QTest::newRow("110: two, then one") << 110.0 << QSizeF(106, 46) << QList<QPointF>{{0, 0}, {56, 0}, {0, 26}};
        // One short of the 106 that a pair needs, so each box gets its own row: 3 * 20 + 2 * 6 =
        // 72.
        QTest::newRow("105: one a row") << 105.0 << QSizeF(50, 72) << QList<QPointF>{{0, 0}, {0, 26}, {0, 52}};
        QTest::newRow("unbounded: one row")
            << std::numeric_limits<double>::infinity() << QSizeF(162, 20) << QList<QPointF>{{0, 0}, {56, 0}, {112, 0}};
    }

    void measureAndPlace()
    {
        QFETCH(double, width);
        QFETCH(QSizeF, size);
        QFETCH(QList<QPointF>, origins);
        // The measured width is that of the widest row, here 106 rather than 110, so placing must
        // accept a row that fills its bounds exactly.
        QCOMPARE(FlowGeometry::measure(three(), 6, width), size);
        // Placed in the measured width, the rows break where measuring broke them.
        QCOMPARE(FlowGeometry::place(three(), 6, QRectF(QPointF(0, 0), size)), origins);
        // Placing is relative to the bounds' origin.
        const QList<QPointF> shifted = FlowGeometry::place(three(), 6, QRectF(QPointF(10, 5), size));
        for (qsizetype i = 0; i < origins.size(); ++i)
            QCOMPARE(shifted[i], origins[i] + QPointF(10, 5));
    }

    void anOverWideItemSitsAlone()
    {
        const QList<QSizeF> sizes{QSizeF(200, 20), QSizeF(30, 10)};
        // The first item keeps its full 200, so the measured width may exceed the 100 on offer.
        // The height is 20 + 6 + 10 = 36.
        QCOMPARE(FlowGeometry::measure(sizes, 6, 100), QSizeF(200, 36));
        QCOMPARE(FlowGeometry::place(sizes, 6, QRectF(0, 0, 100, 100)), (QList<QPointF>{{0, 0}, {0, 26}}));
    }

    void rowsAreTopAlignedBelowTheTallest()
    {
        const QList<QSizeF> sizes{QSizeF(40, 10), QSizeF(40, 30), QSizeF(40, 10)};
        // The first row is 40 + 4 + 40 = 84 wide and as tall as its tallest item, 30. The third
        // item therefore starts at 30 + 4 = 34, and the total is 44.
        QCOMPARE(FlowGeometry::measure(sizes, 4, 90), QSizeF(84, 44));
        QCOMPARE(FlowGeometry::place(sizes, 4, QRectF(0, 0, 84, 44)), (QList<QPointF>{{0, 0}, {44, 0}, {0, 34}}));
    }

    void theLayoutPlacesWidgetsAtTheirIdealSizes()
    {
        QWidget host;
        auto* layout = new FlowLayout(6, &host);
        QList<FixedBox*> boxes;
        for (int i = 0; i < 3; ++i) {
            boxes.append(new FixedBox(QSize(50, 20), &host));
            layout->addWidget(boxes.last());
        }
        QCOMPARE(layout->heightForWidth(110), 46);
        QCOMPARE(layout->heightForWidth(105), 72);
        // With no width given, the ideal size is the single unwrapped row, as in the unbounded
        // case.
        QCOMPARE(layout->sizeHint(), QSize(162, 20));
        layout->setGeometry(QRect(0, 0, 110, 46));
        QCOMPARE(boxes[0]->geometry(), QRect(0, 0, 50, 20));
        QCOMPARE(boxes[1]->geometry(), QRect(56, 0, 50, 20));
        QCOMPARE(boxes[2]->geometry(), QRect(0, 26, 50, 20));
    }
};

VELTRANE_TEST_MAIN(tst_FlowLayout)
#include "tst_flowlayout.moc"
