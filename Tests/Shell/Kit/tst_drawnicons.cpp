/*
 * Checks icons that are painted in code, by drawing them into images and reading single pixels.
 * The status glyph tests go through statusGlyph, which paints at four times the size, and alphaAt,
 * which takes positions in the glyph's own 18-point coordinates. Other tests check the pure
 * calculations behind the drawing, such as arc end, border width and corner radius, as well as
 * spoken texts. The thresholds are loose because antialiasing changes the exact alpha at an edge.
 */
#include "Shell/Kit/AppGlyphIcon.h"
#include "Shell/Kit/StatusIconPainter.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <numbers>

// Probes of the drawn icons, in a 4x image of the 18-point status glyph: the ring has its
// centre at (9, 9) and radius 8, so its top is at (9, 1).
class tst_DrawnIcons : public QObject
{
    Q_OBJECT

    static constexpr int scale = 4;

    // Returns a null image when the painter function reports that it drew nothing, so a refused
    // drawing is not mistaken for an empty glyph.
    static QImage statusGlyph(const MenuBarActivity& activity)
    {
        QImage image(18 * scale, 18 * scale, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Without this fill, the alpha checks on untouched
        // areas would read leftovers.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(scale, scale);
        const bool drew = StatusIconPainter::drawTemplateStatusGlyph(&painter, activity, QRectF(0, 0, 18, 18));
        // Painting has to be finished before the image is handed out.
        painter.end();
        return drew ? image : QImage();
    }

    static int alphaAt(const QImage& image, double x, double y)
    {
        // Positions are scaled and then cut to whole pixels: (9, 1) reads pixel (36, 4).
        // Coordinates must stay below 18, since 18 would give index 72, one past the edge.
        return qAlpha(image.pixel(int(x * scale), int(y * scale)));
    }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Angles start at the top, -pi/2, and grow by a full turn: end = -pi/2 + 2 * pi * fraction.
    // Half gives pi/2. 0.01 is raised to 0.02, so -1.5708 + 0.1257 = -1.4451, and 1.5 is held at
    // 1, giving 3 * pi / 2. An empty end means that no arc is drawn.
    void progressArcEnd_data()
    {
        QTest::addColumn<std::optional<double>>("fraction");
        QTest::addColumn<std::optional<double>>("end");
        QTest::newRow("none") << std::optional<double>() << std::optional<double>();
        QTest::newRow("0 draws no arc") << std::optional<double>(0) << std::optional<double>();
        QTest::newRow("0.01 is the minimum sliver")
            << std::optional<double>(0.01) << std::optional<double>(-1.4451326206513049);
        QTest::newRow("0.02 too") << std::optional<double>(0.02) << std::optional<double>(-1.4451326206513049);
        QTest::newRow("half") << std::optional<double>(0.5) << std::optional<double>(std::numbers::pi / 2);
        QTest::newRow("1.5 is a full ring")
            << std::optional<double>(1.5) << std::optional<double>(3 * std::numbers::pi / 2);
    }

    void progressArcEnd()
    {
        QFETCH(std::optional<double>, fraction);
        QFETCH(std::optional<double>, end);
        const std::optional<double> got = StatusIconPainter::progressArcEnd(fraction);
        // A mismatch stops the test here, so the dereference below is reached only when both
        // values exist.
        QCOMPARE(got.has_value(), end.has_value());
        if (end)
            QVERIFY(qAbs(*got - *end) < 1e-12);
    }

    void fractionZeroLeavesTheRingTopToTheTrack()
    {
        const QImage image = statusGlyph(MenuBarActivity::transferringWith(0.0));
        const int top = alphaAt(image, 9, 1);
        // 30 % of 255 is about 77, in the middle of the accepted range. An arc over the track
        // would push the alpha well above 120.
        QVERIFY2(top > 40 && top < 120, qPrintable(QString::number(top))); // the track at 30 %
    }

    void aTinyFractionShowsTheMinimumSliver()
    {
        const QImage image = statusGlyph(MenuBarActivity::transferringWith(0.01));
        // The arc covers 0.02 of a turn, enough to make the ring's top nearly opaque. The second
        // probe, at 45 degrees, lands near (14.66, 3.34), well beyond the end of the sliver.
        QVERIFY(alphaAt(image, 9, 1) > 200);
        // An eighth of a turn on, only the track.
        QVERIFY(alphaAt(image, 9 + 8 * std::sin(std::numbers::pi / 4), 9 - 8 * std::cos(std::numbers::pi / 4)) < 120);
    }

    void noFractionShowsOnlyTheTrackAndTheArrow()
    {
        const QImage none = statusGlyph(MenuBarActivity::transferringWith(std::nullopt));
        QVERIFY(alphaAt(none, 9, 1) < 120);
        // The ring's right side, a quarter turn on from the top. The full ring below must be
        // strong both here and at (1, 9), three quarters round, while without a fraction it stays
        // faint.
        QVERIFY(alphaAt(none, 17, 9) < 120);
        QVERIFY(alphaAt(none, 9, 9) > 200); // the arrow's shaft
        const QImage full = statusGlyph(MenuBarActivity::transferringWith(1.5));
        QVERIFY(alphaAt(full, 17, 9) > 200);
        QVERIFY(alphaAt(full, 1, 9) > 200);
    }

    void idleDrawsTheDevice()
    {
        const QImage image = statusGlyph(MenuBarActivity::idle());
        // The body's left edge: centred 11.2 wide, inset 0.75, so at x = 9 - 5.6 + 0.75.
        QVERIFY(alphaAt(image, 9 - 5.6 + 0.75, 9) > 150);
        // The ring of a transfer would cross this point. An exact 0 shows that idle draws no track
        // there, not even a faint one.
        QCOMPARE(alphaAt(image, 1, 9), 0);
    }

    void withoutAPainterNothingIsDrawn()
    {
        QVERIFY(!StatusIconPainter::drawTemplateStatusGlyph(nullptr, MenuBarActivity::idle(), QRectF(0, 0, 18, 18)));
        // A QPainter without a device is not active. Both the null and the inactive painter are
        // refused with false, the result that statusGlyph turns into a null image.
        QPainter inactive;
        QVERIFY(!StatusIconPainter::drawColoredStatusGlyph(&inactive, MenuBarActivity::idle(), Qt::blue,
                                                           QRectF(0, 0, 18, 18)));
    }

    void onlyTheMonochromeIconIsAMask()
    {
        const QIcon mono =
            StatusIconPainter::makeStatusBarIcon(StatusBarIconStyle::monochrome, MenuBarActivity::idle(), Qt::blue);
        const QIcon colored =
            StatusIconPainter::makeStatusBarIcon(StatusBarIconStyle::colored, MenuBarActivity::idle(), Qt::blue);
        // A mask icon may be recoloured by the system from its alpha alone, which suits the
        // monochrome glyph. Marking the coloured one as a mask would lose its tint.
        QVERIFY(mono.isMask());
        QVERIFY(!colored.isMask());
        // Drawn on demand at any size: the coloured tile fills the middle in the tint's hue.
        const QImage big = colored.pixmap(QSize(72, 72)).toImage();
        QCOMPARE(big.size(), QSize(72, 72));
        // Near the left edge at mid-height, where the tile should be fully opaque.
        QVERIFY(qAlpha(big.pixel(6, 36)) == 255);
        QVERIFY(qBlue(big.pixel(6, 36)) > qRed(big.pixel(6, 36)));
    }

    void accessibilityTexts()
    {
        QCOMPARE(StatusIconPainter::statusIconAccessibilityText(MenuBarActivity::idle()), QStringLiteral("Veltrane"));
        QCOMPARE(StatusIconPainter::statusIconAccessibilityText(MenuBarActivity::transferringWith(std::nullopt)),
                 QStringLiteral("statusbar.accessibility.working"));
        // 0.125 is 12.5 %, spoken as 13, so the percentage is rounded and not cut. In echo mode
        // the argument follows the key after a space. Without a fraction a separate text with no
        // number is used.
        QCOMPARE(StatusIconPainter::statusIconAccessibilityText(MenuBarActivity::transferringWith(0.125)),
                 QStringLiteral("statusbar.accessibility.progress 13"));
    }

    void glyphBorder_data()
    {
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("border");
        // The border is 0.006 of the side: 128 gives 0.768, but 40 would give 0.24 and is raised
        // to 0.5.
        QTest::newRow("40 keeps the 0.5 minimum") << 40.0 << 0.5;
        QTest::newRow("128") << 128.0 << 0.768;
    }

    void glyphBorder()
    {
        QFETCH(double, side);
        QFETCH(double, border);
        QVERIFY(qAbs(AppGlyphIcon::borderWidth(side) - border) < 1e-12);
        // The corner radius has no such minimum; it stays in proportion at both sizes, 8.948 for a
        // side of 40.
        QVERIFY(qAbs(AppGlyphIcon::cornerRadius(side) - 0.2237 * side) < 1e-12);
    }

    void theGlyphIsDrawnInTheThemeAndShadowsOnlyWhenAsked()
    {
        // The tile sits inside a margin that leaves space for the shadow, so each probe adds it.
        // The margin depends on the side and not on the shadow strength, so the same positions
        // work in both images.
        const int margin = AppGlyphIcon::shadowMargin(128);
        const QImage plain = AppGlyphIcon::render(AppTheme::ruby, ColorScheme::light, 128, 0);
        const QImage shadowed = AppGlyphIcon::render(AppTheme::ruby, ColorScheme::light, 128, 1);
        // Below the tile: empty without a shadow, tinted with one.
        const QPoint below(margin + 64, margin + 128 + 6);
        QCOMPARE(qAlpha(plain.pixel(below)), 0);
        QVERIFY(qAlpha(shadowed.pixel(below)) > 0);
        // The glyph's shaft is white-ish; the tile's left side takes the ruby red.
        const QColor shaft = plain.pixelColor(margin + 64, margin + int(0.35 * 128));
        QVERIFY(shaft.red() > 230 && shaft.green() > 230);
        const QColor side = plain.pixelColor(margin + 12, margin + 64);
        QVERIFY(side.red() > side.blue() && side.red() > side.green());
    }

    void aThemeChangeFadesToTheNewColours()
    {
        AppGlyphIcon icon(AppTheme::cobalt, ColorScheme::light, 64, 0);
        // grab() renders the widget at its current size, so it needs its full hint for the probe
        // below to hit the tile.
        icon.resize(icon.sizeHint());
        icon.setTheme(AppTheme::ruby);
        // The theme is reported as changed at once, although the colours are still on their way.
        QCOMPARE(icon.theme(), AppTheme::ruby);
        // Settles on the new theme's colours within the fade.
        const int margin = AppGlyphIcon::shadowMargin(64);
        // The macro evaluates the expression again on each try, so the lambda grabs a fresh
        // picture of the fade every time. The probe lies 6 pixels inside the tile's left edge at
        // mid-height, clear of the glyph in the middle.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QColor c = icon.grab().toImage().pixelColor(margin + 6, margin + 32);
                return c.red() > c.blue();
            }(),
            3000);
    }
};

// As the test class is defined in this .cpp, the generated .moc has to follow it.
VELTRANE_TEST_MAIN(tst_DrawnIcons)
#include "tst_drawnicons.moc"
