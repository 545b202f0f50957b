/*
 * Checks how the settings window is sized and placed, using plain rectangles and no real window.
 * Each _data slot fills a table, and QTest runs the slot of the same name once per row. fit() is
 * also fed its own result, zoomFrame() is checked through fit(), and storable() through
 * storedSize(), so two functions that stop agreeing fail here.
 */
#include "SettingsWindow/SettingsWindowFrame.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <cmath>
#include <limits>

// QTest stores the cells of a data row by meta type, so the optionals used as columns are declared
// to it, outside the namespace as the macro requires.
Q_DECLARE_METATYPE(std::optional<QRect>)
Q_DECLARE_METATYPE(std::optional<QSize>)
Q_DECLARE_METATYPE(std::optional<QVariant>)

namespace {

// A row cell must have exactly its column's type; a bare std::nullopt would be streamed as
// std::nullopt_t and not match.
std::optional<QRect> noRect()
{
    return std::nullopt;
}

} // namespace

// The size and place rules of the settings window, on their own.
class tst_SettingsWindowFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The bounds less 24 on each side give the maximum, which is not let below 860x600. The
    // current size is held between that minimum and the maximum, then centred. First row: 1280 -
    // 48 = 1232 and 820 - 48 = 772; 1000x700 fits, so x = 100 + 280 / 2 = 240 and y = 50 + 120 / 2
    // = 110.
    void fitsCentredAndSmallerThanTheAnchor_data()
    {
        QTest::addColumn<std::optional<QRect>>("anchor");
        QTest::addColumn<std::optional<QRect>>("screen");
        QTest::addColumn<QRect>("current");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("maximum");

        // Anchored rows get a screen too, to show that the anchor wins: by the screen, the first
        // row would land at (460, 190).
        const std::optional<QRect> screen = QRect(0, 0, 1920, 1080);
        QTest::newRow("anchor well above the minimum + 48")
            << std::optional(QRect(100, 50, 1280, 820)) << screen << QRect(0, 0, 1000, 700)
            << QRect(240, 110, 1000, 700) << QSize(1232, 772);
        QTest::newRow("larger than the anchor allows: inset 24")
            << std::optional(QRect(0, 0, 1000, 700)) << screen << QRect(500, 500, 1200, 800) << QRect(24, 24, 952, 652)
            << QSize(952, 652);
        QTest::newRow("anchor below the minimum + 48: the minimum, centred")
            << std::optional(QRect(0, 0, 880, 620)) << screen << QRect(0, 0, 1000, 700) << QRect(10, 10, 860, 600)
            << QSize(860, 600);
        // (800 - 860) / 2 = -30 and (500 - 600) / 2 = -50: the frame stays centred and is not
        // pushed back onto the screen.
        QTest::newRow("anchor smaller than the minimum: reaches beyond it")
            << std::optional(QRect(0, 0, 800, 500)) << screen << QRect(0, 0, 1000, 700) << QRect(-30, -50, 860, 600)
            << QSize(860, 600);
        QTest::newRow("below the minimum: raised to it")
            << std::optional(QRect(0, 0, 1280, 820)) << screen << QRect(0, 0, 300, 200) << QRect(210, 110, 860, 600)
            << QSize(1232, 772);
        QTest::newRow("no anchor: the screen")
            << noRect() << screen << QRect(5, 5, 1000, 700) << QRect(460, 190, 1000, 700) << QSize(1872, 1032);
        // The current frame serves as the bounds: 900 - 48 = 852 is raised to 860, 650 - 48 = 602
        // stands. Fitting the result again would shrink 602 to 600 and move it.
        QTest::newRow("no anchor, no screen: where it is")
            << noRect() << noRect() << QRect(10, 20, 900, 650) << QRect(30, 44, 860, 602) << QSize(860, 602);
        QTest::newRow("halves away from zero")
            << std::optional(QRect(0, 0, 1301, 801)) << screen << QRect(0, 0, 1000, 700) << QRect(151, 51, 1000, 700)
            << QSize(1253, 753);
        // The origin is added before rounding: -1301 + 150.5 = -1150.5 becomes -1151. Rounding the
        // offset first would give -1150.
        QTest::newRow("halves away from zero, negative")
            << std::optional(QRect(-1301, -801, 1301, 801)) << screen << QRect(0, 0, 1000, 700)
            << QRect(-1151, -751, 1000, 700) << QSize(1253, 753);
    }
    void fitsCentredAndSmallerThanTheAnchor()
    {
        QFETCH(std::optional<QRect>, anchor);
        QFETCH(std::optional<QRect>, screen);
        QFETCH(QRect, current);
        QFETCH(QRect, frame);
        QFETCH(QSize, maximum);
        const SettingsWindowFrame::Fit fitted = SettingsWindowFrame::fit(anchor, screen, current);
        QCOMPARE(fitted.frame, frame);
        QCOMPARE(fitted.maximumSize, maximum);
        // A fitted frame stays put (without bounds the window is its own, and moves).
        if (anchor || screen)
            QCOMPARE(SettingsWindowFrame::fit(anchor, screen, fitted.frame), fitted);
    }

    void zoomIsTheAnchorInset()
    {
        const QRect anchor(100, 50, 1280, 820);
        const QRect zoomed = SettingsWindowFrame::zoomFrame(anchor);
        QCOMPARE(zoomed, QRect(124, 74, 1232, 772));
        // The zoomed size equals the maximum for this anchor, so centring must give back the same
        // 24 inset.
        QCOMPARE(SettingsWindowFrame::fit(anchor, std::nullopt, zoomed).frame, zoomed);
    }

    void readsTheStoredSize_data()
    {
        QTest::addColumn<std::optional<QVariant>>("stored");
        QTest::addColumn<std::optional<QSize>>("size");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        const std::optional<QSize> none;
        QTest::newRow("none") << std::optional<QVariant>() << none;
        // Size limits are applied to a readable value; a value of the wrong shape or type gives no
        // size at all, so numeric text is refused too.
        QTest::newRow("[500, 400]: raised to the minimum")
            << std::optional<QVariant>(QVariantList{500.0, 400.0}) << std::optional(QSize(860, 600));
        QTest::newRow("three numbers") << std::optional<QVariant>(QVariantList{1200.0, 800.0, 1.0}) << none;
        QTest::newRow("one number") << std::optional<QVariant>(QVariantList{1200.0}) << none;
        QTest::newRow("two strings") << std::optional<QVariant>(
            QVariantList{QStringLiteral("1200"), QStringLiteral("800")})
                                     << none;
        QTest::newRow("[NaN, 700]") << std::optional<QVariant>(QVariantList{nan, 700.0}) << none;
        QTest::newRow("[1200, infinity]") << std::optional<QVariant>(QVariantList{1200.0, infinity}) << none;
        QTest::newRow("not an array") << std::optional<QVariant>(QStringLiteral("1200x800")) << none;
        QTest::newRow("[1200, 800]") << std::optional<QVariant>(QVariantList{1200.0, 800.0})
                                     << std::optional(QSize(1200, 800));
        QTest::newRow("[1200, 800] as integers")
            << std::optional<QVariant>(QVariantList{qint64(1200), qint64(800)}) << std::optional(QSize(1200, 800));
        // 1e300 is finite, so unlike infinity it is accepted, and cut to 100,000 before it becomes
        // an int.
        QTest::newRow("huge: saturates") << std::optional<QVariant>(QVariantList{1e300, 800.0})
                                         << std::optional(QSize(100'000, 800));
    }
    void readsTheStoredSize()
    {
        QFETCH(std::optional<QVariant>, stored);
        QFETCH(std::optional<QSize>, size);
        QCOMPARE(SettingsWindowFrame::storedSize(stored), size);
    }

    void storesTwoNumbers()
    {
        const QVariantList stored = SettingsWindowFrame::storable(QSize(1200, 800));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(stored, (QVariantList{1200.0, 800.0}));
        QCOMPARE(SettingsWindowFrame::storedSize(QVariant(stored)), std::optional(QSize(1200, 800)));
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_SettingsWindowFrame)
#include "tst_settingswindowframe.moc"
