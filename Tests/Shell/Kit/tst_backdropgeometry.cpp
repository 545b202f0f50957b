/*
 * Checks the theme colours, the shapes of the four backdrop artworks and the cache that holds
 * rendered backdrops. The geometry functions take a canvas size and return plain lists of discs,
 * strokes or dots, so their numbers are compared directly, without drawing. Painting is checked at
 * the pixel level: tiny canvases must leave an image untouched, and the cached base and layer must
 * add up to the directly painted backdrop. Cache tests read renderCount() to tell a reused picture
 * from a new one.
 */
#include "Settings/ThemePalette.h"
#include "Shell/Kit/BackdropGeometry.h"
#include "Shell/Kit/BackdropRenderer.h"
#include "Shell/Kit/ColorBlend.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/ThemeArtworkPainter.h"
#include "Support/TestProgram/TestMain.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace BackdropGeometry;

// Holds no state between slots: each cache test builds its own BackdropPixmapCache, so its render
// counts start from zero whatever ran before.
class tst_BackdropGeometry : public QObject
{
    Q_OBJECT

    static bool blank(const QImage& image)
    {
        // Looks at alpha alone and stops at the first pixel that is not fully transparent, so even
        // a faint mark counts as drawing.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    return false;
        return true;
    }

private Q_SLOTS:
    void paletteMatchesTheThemeTable_data()
    {
        // Each colour list holds red, green and blue in that order, as fractions from 0 to 1. The
        // accent column is checked against accentRGB() and the highlight column against
        // secondaryRGB().
        QTest::addColumn<AppTheme>("theme");
        QTest::addColumn<QList<double>>("accent");
        QTest::addColumn<QList<double>>("highlight");
        QTest::newRow("cobalt") << AppTheme::cobalt << QList<double>{0.15, 0.42, 0.96}
                                << QList<double>{0.25, 0.72, 0.98};
        QTest::newRow("forest") << AppTheme::forest << QList<double>{0.05, 0.52, 0.37}
                                << QList<double>{0.22, 0.82, 0.58};
        QTest::newRow("sunset") << AppTheme::sunset << QList<double>{0.86, 0.33, 0.06}
                                << QList<double>{0.99, 0.60, 0.28};
        QTest::newRow("graphite") << AppTheme::graphite << QList<double>{0.38, 0.44, 0.55}
                                  << QList<double>{0.60, 0.66, 0.76};
        QTest::newRow("obsidian") << AppTheme::obsidian << QList<double>{0.64, 0.45, 0.15}
                                  << QList<double>{0.96, 0.80, 0.46};
        QTest::newRow("lagoon") << AppTheme::lagoon << QList<double>{0.02, 0.50, 0.55}
                                << QList<double>{0.35, 0.86, 0.82};
        QTest::newRow("ruby") << AppTheme::ruby << QList<double>{0.78, 0.14, 0.30} << QList<double>{1.00, 0.50, 0.52};
        QTest::newRow("amethyst") << AppTheme::amethyst << QList<double>{0.50, 0.32, 0.86}
                                  << QList<double>{0.80, 0.60, 1.00};
    }

    void paletteMatchesTheThemeTable()
    {
        QFETCH(AppTheme, theme);
        QFETCH(QList<double>, accent);
        QFETCH(QList<double>, highlight);
        QCOMPARE(ThemePalette::accentRGB(theme), (ThemeRGB{accent[0], accent[1], accent[2]}));
        QCOMPARE(ThemePalette::secondaryRGB(theme), (ThemeRGB{highlight[0], highlight[1], highlight[2]}));
        // On a window the lines take the accent; on a banner they are white and the
        // aurora's primary is the highlight.
        const ArtworkColors window = ArtworkColors::forTheme(theme, false);
        // The second argument chooses the banner colours. Both variants are built from the same
        // theme, so a difference between them comes from this flag.
        const ArtworkColors banner = ArtworkColors::forTheme(theme, true);
        QCOMPARE(window.line, ThemePalette::accentRGB(theme).toColor());
        QCOMPARE(banner.line, QColor(Qt::white));
        QCOMPARE(banner.primary, ThemePalette::secondaryRGB(theme).toColor());
        // QColor keeps its channels as integers, so 0.9 does not come back exactly and a small
        // tolerance is needed.
        QVERIFY(qAbs(banner.secondary.alphaF() - 0.9) < 0.01);
    }

    void themePaletteIsThemedUnlessTheWindowBackgroundIsOff()
    {
        // The default value is cobalt and unthemed. Only the off choice gives an unthemed palette
        // here; the plain theme background and an artwork both give a themed one.
        QCOMPARE(ThemePaletteValue{}, (ThemePaletteValue{AppTheme::cobalt, false}));
        QVERIFY(!ThemePaletteValue::make(AppTheme::ruby, BackgroundChoice::off()).isThemed);
        QVERIFY(ThemePaletteValue::make(AppTheme::ruby, BackgroundChoice::theme()).isThemed);
        QVERIFY(ThemePaletteValue::make(AppTheme::ruby, BackgroundChoice::artwork(BackdropArtwork::grid)).isThemed);
        // Unthemed surfaces take the neutral control background in both schemes; themed
        // ones the theme's surface, which differs between them.
        const KitEnvironment plainDark{{AppTheme::ruby, false}, ColorScheme::dark};
        // The theme stays ruby in the unthemed environments, so a surface that still took its
        // colour from the theme would show up in the comparisons below.
        const KitEnvironment plainLight{{AppTheme::ruby, false}, ColorScheme::light};
        QVERIFY(plainDark.surfaceColor() != ThemePalette::surfaceRGB(AppTheme::ruby, ColorScheme::dark).toColor());
        QCOMPARE((KitEnvironment{{AppTheme::ruby, true}, ColorScheme::dark}).surfaceColor(),
                 ThemePalette::surfaceRGB(AppTheme::ruby, ColorScheme::dark).toColor());
        QCOMPARE((KitEnvironment{{AppTheme::ruby, true}, ColorScheme::light}).surfaceColor(),
                 ThemePalette::surfaceRGB(AppTheme::ruby, ColorScheme::light).toColor());
        // Two unthemed environments with different themes must agree, which shows that the theme
        // has no say once isThemed is false.
        QCOMPARE(plainLight.surfaceColor(),
                 (KitEnvironment{{AppTheme::cobalt, false}, ColorScheme::light}).surfaceColor());
    }

    void colourSchemeFollowsTheAppearance()
    {
        // The two palettes differ in their Window colour alone, so in system mode that role
        // decides the scheme. The fixed modes are then given the opposite palette, to show that
        // they ignore it.
        QPalette darkSystem;
        darkSystem.setColor(QPalette::Window, QColor(30, 30, 30));
        QPalette lightSystem;
        lightSystem.setColor(QPalette::Window, QColor(240, 240, 240));
        QCOMPARE(resolveColorScheme(AppAppearanceMode::system, darkSystem), ColorScheme::dark);
        QCOMPARE(resolveColorScheme(AppAppearanceMode::system, lightSystem), ColorScheme::light);
        QCOMPARE(resolveColorScheme(AppAppearanceMode::light, darkSystem), ColorScheme::light);
        QCOMPARE(resolveColorScheme(AppAppearanceMode::dark, lightSystem), ColorScheme::dark);
    }

    void blendColorClampsAndIsOpaque_data()
    {
        // The amount runs from the base, the second argument of blendColor(), to the target, the
        // first. Half way from (0.2, 0.4, 0.6) to white gives 0.2 + 0.8 / 2 = 0.6, 0.4 + 0.6 / 2 =
        // 0.7 and 0.6 + 0.4 / 2 = 0.8.
        QTest::addColumn<double>("amount");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("below 0 gives the base") << -0.5 << QColor::fromRgbF(0.2f, 0.4f, 0.6f);
        QTest::newRow("above 1 gives the target") << 1.7 << QColor::fromRgbF(1, 1, 1);
        QTest::newRow("half way") << 0.5 << QColor::fromRgbF(0.6f, 0.7f, 0.8f);
    }

    void blendColorClampsAndIsOpaque()
    {
        QFETCH(double, amount);
        QFETCH(QColor, expected);
        // Half-transparent inputs still give an opaque result.
        const QColor result =
            blendColor(QColor::fromRgbF(1, 1, 1, 0.5f), QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.3f), amount);
        // alphaF() returns a float, and QCOMPARE wants the same type on both sides, hence 1.0f.
        QCOMPARE(result.alphaF(), 1.0f);
        // 0.002 is just above 1/510, half a step of an 8-bit channel, so a result rounded to eight
        // bits still passes. The input alphas of 0.5 and 0.3 must not weigh on the mix.
        QVERIFY(qAbs(result.redF() - expected.redF()) < 0.002);
        QVERIFY(qAbs(result.greenF() - expected.greenF()) < 0.002);
        QVERIFY(qAbs(result.blueF() - expected.blueF()) < 0.002);
    }

    void tinyCanvasesDrawNothing_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        // One side of 1 is enough to refuse the canvas, however long the other is; the empty row
        // covers zero, where sizes used as divisors or steps would be at their worst.
        QTest::newRow("1 wide") << 1.0 << 300.0;
        QTest::newRow("1 high") << 300.0 << 1.0;
        QTest::newRow("empty") << 0.0 << 0.0;
    }

    void tinyCanvasesDrawNothing()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QVERIFY(auroraDiscs(w, h).isEmpty());
        QVERIFY(wavePolylines(w, h).isEmpty());
        QVERIFY(contourRings(w, h).isEmpty());
        QVERIFY(gridDots(w, h).isEmpty());
        // The painter has to cope with the empty lists as well, so each artwork is painted on a
        // fresh transparent image that must stay blank.
        for (BackdropArtwork artwork :
             {BackdropArtwork::aurora, BackdropArtwork::waves, BackdropArtwork::contours, BackdropArtwork::grid}) {
            QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            paintThemeArtwork(painter, QSizeF(w, h), artwork, ArtworkColors::forTheme(AppTheme::cobalt, false));
            // Painting is ended before the pixels are read, so that nothing is still in progress
            // on the image.
            painter.end();
            QVERIFY(blank(image));
        }
    }

    // Centres are fractions of the width and the height, while the radii are measured from 400 and
    // not from 200: 0.62 * 400 = 248. A centre may lie outside the canvas, as 1.05 * 200 = 210
    // does for the third disc.
    void auroraDiscsFollowTheTable()
    {
        const QList<AuroraDisc> discs = auroraDiscs(400, 200);
        QCOMPARE(discs.size(), 4);
        QCOMPARE(discs[0].centre, QPointF(40, 0));
        QCOMPARE(discs[0].radius, 0.62 * 400);
        QCOMPARE(discs[1].color, AuroraColor::secondary);
        QCOMPARE(discs[1].centre, QPointF(0.86 * 400, 0.18 * 200));
        QCOMPARE(discs[2].centre, QPointF(0.52 * 400, 1.05 * 200));
        QCOMPARE(discs[3].opacity, 0.30);
        QCOMPARE(discs[3].radius, 0.30 * 400);
    }

    // The step fits max(3, width / 180): 540 / 180 = 3 and 1800 / 180 = 10. The points run one
    // step past the right edge, so a width of 60 gives 60 / 3 = 20 steps, one more step and the
    // starting point: 22. From 540 on the count therefore stays at 182.
    void wavesStepAndCurves_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("points");
        QTest::newRow("narrow keeps a step of 3") << 60.0 << 3.0 << 22; // 0 ... 63
        QTest::newRow("540 is the last width at 3") << 540.0 << 3.0 << 182;
        QTest::newRow("wide grows the step") << 1800.0 << 10.0 << 182;
    }

    void wavesStepAndCurves()
    {
        QFETCH(double, w);
        QFETCH(double, step);
        QFETCH(int, points);
        QCOMPARE(waveStep(w), step);
        const QList<Stroke> curves = wavePolylines(w, 300);
        QCOMPARE(curves.size(), 8);
        for (qsizetype i = 0; i < curves.size(); ++i) {
            QCOMPARE(curves[i].points.size(), points);
            QVERIFY(!curves[i].closed);
            // The first curve is the heaviest at 1.6. Opacity falls by 0.05 per curve, from 0.55
            // down to 0.20 for the eighth; the tolerance absorbs the rounding of these decimal
            // fractions.
            QCOMPARE(curves[i].lineWidth, i == 0 ? 1.6 : 1.1);
            QVERIFY(qAbs(curves[i].opacity - (0.55 - 0.05 * double(i))) < 1e-12);
        }
        // The first point of curve 0 sits on its baseline plus the sine of its phase 0.
        QCOMPARE(curves[0].points[0], QPointF(0, 0.30 * 300));
        // Baseline, amplitude and phase each grow with the curve's index. For index 3 and height
        // 300 the baseline is 0.555 * 300 = 166.5, the amplitude 0.078 * 300 = 23.4 and the phase
        // 2.16, which puts the first point near y = 186.
        const double expected = (0.30 + 0.085 * 3) * 300 + (0.045 + 0.011 * 3) * 300 * std::sin(0.72 * 3);
        QVERIFY(qAbs(curves[3].points[0].y() - expected) < 1e-9);
    }

    void contoursHaveTwentyClosedRings()
    {
        const QList<Stroke> rings = contourRings(500, 300);
        QCOMPARE(rings.size(), 20);
        for (qsizetype n = 0; n < rings.size(); ++n) {
            // The style rule counts rings from 1 while the list counts from 0, so the emphasised
            // rings 5, 10, 15 and 20 sit at indexes 4, 9, 14 and 19.
            const int i = int(n) + 1;
            QCOMPARE(rings[n].points.size(), 121);
            QVERIFY(rings[n].closed);
            if (i % 5 == 0) {
                QCOMPARE(rings[n].opacity, 0.5);
                QCOMPARE(rings[n].lineWidth, 1.4);
            } else {
                // The lighter rings fade outwards in the numbering: ring 1 has 0.408 and ring 19
                // has 0.192, still above the floor of 0.12.
                QCOMPARE(rings[n].opacity, std::max(0.42 - 0.012 * i, 0.12));
                QCOMPARE(rings[n].lineWidth, 0.8);
            }
        }
        // j = 0: angle 0, factor 1 + 0.07 sin(a) + 0.045 sin(-b) + 0.03 sin(1.3).
        const double u = 0.042 * 500;
        // This is the wobble of ring 1 at angle 0, about 1.046. With u = 21 the point lies 1.3 *
        // 21 * 1.046, about 28.6, to the right of the centre at x = 410. At angle 0 there is no
        // vertical offset, so y stays at 0.26 * 300 = 78.
        const double k = 1 + 0.07 * std::sin(0.45) + 0.045 * std::sin(-0.30) + 0.03 * std::sin(1.3);
        QVERIFY(qAbs(rings[0].points[0].x() - (0.82 * 500 + 1.3 * u * k)) < 1e-9);
        QVERIFY(qAbs(rings[0].points[0].y() - 0.26 * 300) < 1e-9);
    }

    // The rows fit the whole part of (1 - distance) * 6, capped at 5: 0.1 gives 5.4 and so 5, 0.5
    // gives 3, and 0 would give 6 without the cap. By that sum 0.96 would still be level 0, so the
    // cut after 0.95 is a rule of its own.
    void gridLevelRule_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<int>("level"); // -1: left out
        QTest::newRow("at the reference point: 5, not 6") << 0.0 << 5;
        QTest::newRow("0.1") << 0.1 << 5;
        QTest::newRow("0.5") << 0.5 << 3;
        QTest::newRow("0.95") << 0.95 << 0;
        QTest::newRow("0.96 is left out") << 0.96 << -1;
        QTest::newRow("beyond the reach") << 1.2 << -1;
    }

    void gridLevelRule()
    {
        QFETCH(double, distance);
        QFETCH(int, level);
        const std::optional<int> got = gridLevel(distance);
        // An absent level is turned into -1, which cannot be mistaken for a real one because
        // levels start at 0.
        QCOMPARE(got.value_or(-1), level);
    }

    void gridDotsFillSixLevels()
    {
        // The first row of dots would sit at 7.5, right on the lower edge of this canvas, and must
        // be left out. all_of is also true for an empty list, so the check does not depend on
        // whether levels are returned.
        QVERIFY(std::ranges::all_of(gridDots(300, 7.5), [](const DotLevel& l) { return l.centres.isEmpty(); }));
        const QList<DotLevel> levels = gridDots(300, 100);
        QCOMPARE(levels.size(), 6);
        qsizetype dots = 0;
        for (int n = 0; n < 6; ++n) {
            // The list is in level order and a level's index equals its number. Opacity rises by
            // 0.11 per level, from 0.10 to 0.65.
            QCOMPARE(levels[n].level, n);
            QVERIFY(qAbs(levels[n].opacity - (0.10 + 0.11 * n)) < 1e-12);
            dots += levels[n].centres.size();
        }
        // Without this check the loop below would pass on a grid with no dots. The comparison with
        // 0.0 there can be exact, since 7.5 and multiples of 15 have exact binary values.
        QVERIFY(dots > 0);
        // The first row is at 7.5 and the dots are 15 apart.
        for (const DotLevel& level : levels)
            for (const QPointF& p : level.centres)
                QCOMPARE(std::fmod(p.y() - 7.5, 15.0), 0.0);
    }

    void backdropsAreCachedByTheirInputs()
    {
        BackdropPixmapCache cache(8);
        WindowBackdropInputs inputs;
        inputs.choice = BackgroundChoice::artwork(BackdropArtwork::waves);
        cache.window(QSize(120, 80), 1, inputs);
        cache.window(QSize(120, 80), 1, inputs);
        // The second identical request must be served from the cache.
        QCOMPARE(cache.renderCount(), 1);
        // Each change below stays in place for the next call, so every request differs from the
        // one before in a single input: intensity, scheme, theme, then width. That makes four more
        // renders, five in total.
        inputs.intensity = 0.6;
        cache.window(QSize(120, 80), 1, inputs);
        inputs.scheme = ColorScheme::dark;
        cache.window(QSize(120, 80), 1, inputs);
        inputs.theme = AppTheme::ruby;
        cache.window(QSize(120, 80), 1, inputs);
        cache.window(QSize(121, 80), 1, inputs);
        QCOMPARE(cache.renderCount(), 5);
        // A size with no width gives a null pixmap rather than an empty picture.
        QVERIFY(cache.window(QSize(0, 80), 1, inputs).isNull());
    }

    // The window draws a base and a layer, neither keyed by the intensity: a drag of the
    // intensity draws nothing anew, and the two composed give the whole backdrop.
    void intensityComposesTheCachedParts()
    {
        BackdropPixmapCache cache(8);
        WindowBackdropInputs inputs;
        inputs.choice = BackgroundChoice::artwork(BackdropArtwork::contours);
        const QSize size(90, 60);
        // The cache is shared by the three rounds, so six lookups may cost no more than the two
        // renders counted at the end.
        for (double intensity : {0.1, 0.35, 0.7}) {
            inputs.intensity = intensity;
            const QPixmap base = cache.windowBase(size, 1, inputs);
            const QPixmap layer = cache.windowLayer(size, 1, inputs);
            QImage composed(size, QImage::Format_ARGB32_Premultiplied);
            composed.fill(Qt::transparent);
            QPainter painter(&composed);
            painter.drawPixmap(0, 0, base);
            // The intensity comes in here, as the opacity of the layer when it is drawn. That is
            // why the cached parts need not depend on it.
            painter.setOpacity(intensity);
            painter.drawPixmap(0, 0, layer);
            painter.end();
            QImage whole(size, QImage::Format_ARGB32_Premultiplied);
            whole.fill(Qt::transparent);
            QPainter wholePainter(&whole);
            BackdropRenderer::paintWindowBackdrop(wholePainter, QSizeF(size), inputs);
            wholePainter.end();
            // The two ways of drawing round their 8-bit channels at different points, so the
            // largest difference in red may reach 2 but no more.
            int worst = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    worst = std::max(worst, std::abs(qRed(composed.pixel(x, y)) - qRed(whole.pixel(x, y))));
            QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        }
        // One render for the base and one for the layer, over three intensities.
        QCOMPARE(cache.renderCount(), 2);
        inputs.choice = BackgroundChoice::theme();
        // The plain theme background has no artwork to lay over the base, so there is no layer and
        // callers get a null pixmap.
        QVERIFY(cache.windowLayer(size, 1, inputs).isNull());
    }

    void themeBackdropIgnoresTheIntensity()
    {
        BackdropPixmapCache cache(8);
        WindowBackdropInputs low;
        low.choice = BackgroundChoice::theme();
        low.intensity = 0.1;
        WindowBackdropInputs high = low;
        high.intensity = 0.7;
        // Compared as images, because pixel content is what matters here, not whether both calls
        // returned the same cache entry.
        QCOMPARE(cache.window(QSize(60, 40), 1, low).toImage(), cache.window(QSize(60, 40), 1, high).toImage());
        // The counter-check: with an artwork the same change of intensity must be visible. It
        // would also fail if the cache left the intensity out of its key for whole backdrops.
        WindowBackdropInputs art = low;
        art.choice = BackgroundChoice::artwork(BackdropArtwork::aurora);
        WindowBackdropInputs artHigh = art;
        artHigh.intensity = 0.7;
        QVERIFY(cache.window(QSize(60, 40), 1, art).toImage() != cache.window(QSize(60, 40), 1, artHigh).toImage());
    }
};

// The cache hands out QPixmaps, which need a running QGuiApplication.
VELTRANE_TEST_MAIN(tst_BackdropGeometry)
#include "tst_backdropgeometry.moc"
