/*
 * Checks the onboarding drawing code in two ways: by comparing what the OnboardingPaint functions
 * return with worked values, and by rendering widgets off screen and reading single pixels.
 * Table-driven tests take their rows from the slot of the same name ending in _data, which Qt Test
 * runs first. Colours that went through floating-point mixing are compared with a tolerance. Where
 * a widget follows the theme, the test changes it through the settings fixture and reads the
 * widget again.
 */
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Onboarding/OnboardingKit.h"
#include "Onboarding/OnboardingPaint.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Support/TestProgram/TestMain.h"

#include <QLabel>
#include <QTest>

using namespace OnboardingPaint;

namespace {

// QColor stores RGB channels as integers, so a channel set from a fraction can come back slightly
// changed and an exact comparison could fail. The limit of 0.002 is about half of one 8-bit step
// (1/255 is about 0.0039), so colours a full step apart still count as different.
bool nearlyEqual(const QColor& a, const QColor& b)
{
    return std::abs(a.redF() - b.redF()) < 0.002 && std::abs(a.greenF() - b.greenF()) < 0.002
        && std::abs(a.blueF() - b.blueF()) < 0.002 && std::abs(a.alphaF() - b.alphaF()) < 0.002;
}

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// The colour a card paints at a point, on a plain background, in a scheme.
QColor cardPixel(bool selected, std::optional<QColor> tint, bool dark, QPoint at)
{
    // The host is the card's parent and deletes it, so the raw pointer below needs no delete.
    // Nothing is shown: grab() renders the card at the geometry set here.
    QWidget host;
    WindowHarness::applyLook(&host, dark ? ColorScheme::dark : ColorScheme::light);
    host.resize(120, 80);
    // Without a tint the source stays empty, which is how a card is told to fall back to its
    // untinted look.
    std::optional<Onboarding::ColorSource> source;
    if (tint)
        source = Onboarding::fixedColor(*tint);
    auto* card = new OnboardingCard(16, source, selected, &host);
    card->setGeometry(0, 0, 120, 80);
    const QImage image = card->grab().toImage();
    return image.pixelColor(at);
}

} // namespace

class tst_OnboardingKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The amounts are how far each stop is mixed towards black. The rows fit 0.6 × depth, depth,
    // and depth + 0.3 capped at 0.85: depth 0.2 gives 0.12, 0.2, 0.5, and depth 1 gives 0.6, 1.0,
    // 0.85 instead of 1.3.
    void fieldStops_data()
    {
        QTest::addColumn<double>("depth");
        QTest::addColumn<QList<double>>("amounts");
        QTest::newRow("0") << 0.0 << QList<double>{0, 0, 0.3};
        QTest::newRow("0.2 (the artwork)") << 0.2 << QList<double>{0.12, 0.2, 0.5};
        QTest::newRow("0.55 reaches the cap") << 0.55 << QList<double>{0.33, 0.55, 0.85};
        QTest::newRow("1") << 1.0 << QList<double>{0.6, 1.0, 0.85};
    }

    void fieldStops()
    {
        QFETCH(double, depth);
        QFETCH(QList<double>, amounts);
        const QColor tint = rgb(0.15, 0.42, 0.96);
        const QList<QColor> stops = OnboardingPaint::fieldStops(tint, depth);
        // A failed QCOMPARE returns from the test, so this also keeps the indexing in the loop
        // within range.
        QCOMPARE(stops.size(), qsizetype(3));
        for (int i = 0; i < 3; ++i) {
            // The part of the tint that is left. At depth 0.2 the first stop keeps 0.88, so its
            // red is 0.15 × 0.88 = 0.132. Alpha must stay 1: the field darkens, it does not fade.
            const double keep = 1 - amounts[i];
            QVERIFY2(nearlyEqual(stops[i], rgb(0.15 * keep, 0.42 * keep, 0.96 * keep)),
                     qPrintable(QStringLiteral("stop %1 is %2").arg(i).arg(stops[i].name())));
            QCOMPARE(stops[i].alphaF(), 1.0f);
        }
    }

    void rings()
    {
        // Seven rings in a 300 × 200 space: sides 200 × i / 7, centred, the smallest the most visible.
        const QList<Ring> seven = OnboardingPaint::rings(300, 200, 7);
        QCOMPARE(seven.size(), qsizetype(7));
        for (int i = 1; i <= 7; ++i) {
            const Ring& ring = seven[i - 1];
            const double side = 200.0 * i / 7;
            // QCOMPARE compares doubles approximately, so sides such as 200 / 7 need not match to
            // the last bit.
            QCOMPARE(ring.rect.width(), side);
            QCOMPARE(ring.rect.height(), side);
            QCOMPARE(ring.rect.center(), QPointF(150, 100));
            QCOMPARE(ring.cornerRadius, 0.2237 * side);
            // Opacity falls evenly with size: ring 1 has 0.03 + 0.16 × 6/7, about 0.167, and ring
            // 7 has just the base 0.03.
            QCOMPARE(ring.opacity, 0.03 + 0.16 * (1 - double(i) / 7));
        }
        QVERIFY(seven.first().opacity > seven.last().opacity);

        const QList<Ring> one = OnboardingPaint::rings(80, 120, 1);
        QCOMPARE(one.size(), qsizetype(1));
        // The side comes from the shorter dimension, 80, and the square is centred in the longer
        // one: (120 - 80) / 2 = 20 from the top. As the only ring is also the last, its opacity is
        // the base value.
        QCOMPARE(one.first().rect, QRectF(0, 20, 80, 80));
        QCOMPARE(one.first().opacity, 0.03);

        // A count of zero or less gives an empty list, and so does a space whose shorter side is
        // zero, even when the other side is 300.
        QVERIFY(OnboardingPaint::rings(300, 200, 0).isEmpty());
        QVERIFY(OnboardingPaint::rings(300, 200, -3).isEmpty());
        QVERIFY(OnboardingPaint::rings(0, 0, 7).isEmpty());
        QVERIFY(OnboardingPaint::rings(300, 0, 7).isEmpty());
    }

    void ringsWidgetWithoutRingsPaints()
    {
        // A count below 1 paints nothing at all (and divides by nothing).
        OnboardingRings none(0, Onboarding::fixedColor(Qt::red));
        none.resize(50, 50);
        QImage image(50, 50, QImage::Format_ARGB32);
        // A new QImage has undefined contents, so it must be cleared before alpha 0 can mean that
        // nothing was painted.
        image.fill(Qt::transparent);
        // The empty flags leave out DrawWindowBackground, which render() uses by default. With it
        // the window background would fill the image and the alpha checks would fail.
        none.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(image.pixelColor(25, 25).alpha(), 0);
        QCOMPARE(image.pixelColor(0, 25).alpha(), 0);
    }

    void themeColors()
    {
        // The loop relies on the themes being numbered from 0 without gaps and amethyst being the
        // last; a theme added after it would not be checked here.
        for (int raw = 0; raw <= int(AppTheme::amethyst); ++raw) {
            const AppTheme theme = AppTheme(raw);
            QCOMPARE(OnboardingPaint::themeColors(theme).accent, ThemePalette::accentRGB(theme));
        }
        QCOMPARE(OnboardingPaint::themeColors(AppTheme::obsidian).glow, (ThemeRGB{0.96, 0.80, 0.46}));
        QCOMPARE(OnboardingPaint::themeColors(AppTheme::amethyst).glow, (ThemeRGB{0.80, 0.60, 1.00}));
    }

    void cardBorder_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("width");
        const QColor tint(200, 40, 90);
        const QColor accent = ThemePalette::accentRGB(AppTheme::cobalt).toColor();
        // The rows show that a selected card takes its own tint before the accent. The unselected
        // light row passes a tint as well, to prove that it is ignored when the card is not
        // selected.
        QTest::newRow("selected, tinted") << true << true << false << withAlpha(tint, 0.85) << 1.5;
        QTest::newRow("selected, no tint: the accent") << true << false << true << withAlpha(accent, 0.85) << 1.5;
        QTest::newRow("not selected, light") << false << true << false << QColor::fromRgbF(0, 0, 0, 0.08f) << 1.0;
        QTest::newRow("not selected, dark") << false << false << true << QColor::fromRgbF(1, 1, 1, 0.1f) << 1.0;
    }

    void cardBorder()
    {
        QFETCH(bool, selected);
        QFETCH(bool, tinted);
        QFETCH(bool, dark);
        QFETCH(QColor, color);
        QFETCH(double, width);
        // Must stay the same colour as the tint in cardBorder_data, because the rows carry only a
        // flag saying whether to pass it. The same goes for the cobalt accent.
        const QColor tint(200, 40, 90);
        const CardBorder border =
            OnboardingPaint::cardBorder(selected, tinted ? std::optional<QColor>(tint) : std::nullopt,
                                        ThemePalette::accentRGB(AppTheme::cobalt).toColor(), dark);
        QVERIFY2(nearlyEqual(border.color, color), qPrintable(border.color.name(QColor::HexArgb)));
        QCOMPARE(border.width, width);
        QCOMPARE(OnboardingPaint::cardTintOpacity(selected), selected ? 0.09 : 0.04);
    }

    void cardPixels()
    {
        // Inside the card: the control background with the tint layer over it.
        const QColor tint(255, 0, 0);
        // (60, 40) is the middle of the 120 × 80 card, well away from the border and the rounded
        // corners.
        const QColor selectedLight = cardPixel(true, tint, false, QPoint(60, 40));
        const QColor plainLight = cardPixel(false, tint, false, QPoint(60, 40));
        QVERIFY(selectedLight.green() < plainLight.green()); // 0.09 of the tint against 0.04
        // Pure red over white leaves red at 255 and lowers only green and blue. At 0.04 green
        // becomes 255 × 0.96 = 244.8, so 245, with one step allowed for rounding in the blend.
        QCOMPARE(plainLight.red(), 255);
        QVERIFY(qAbs(plainLight.green() - qRound(255 * 0.96)) <= 1);
        // With no tint the bare background shows, which gives the reference values: 255 in light
        // and 30 in dark.
        QCOMPARE(cardPixel(false, std::nullopt, false, QPoint(60, 40)), QColor(255, 255, 255));
        QCOMPARE(cardPixel(false, std::nullopt, true, QPoint(60, 40)), QColor(30, 30, 30));

        // On the straight top edge: the border. Selected red is strongly red; the neutral
        // light border is a faint grey, the dark one a faint light grey.
        const QColor selectedEdge = cardPixel(true, tint, false, QPoint(60, 0));
        QVERIFY2(selectedEdge.red() > 200 && selectedEdge.green() < 80, qPrintable(selectedEdge.name()));
        const QColor lightEdge = cardPixel(false, tint, false, QPoint(60, 0));
        QVERIFY2(lightEdge.green() < plainLight.green() && lightEdge.green() > 200, qPrintable(lightEdge.name()));
        const QColor darkEdge = cardPixel(false, std::nullopt, true, QPoint(60, 0));
        // The limits are ranges because the exact value depends on blending and antialiasing. The
        // lower one, 30, is the dark card's own background, so the edge has to be lighter than the
        // fill.
        QVERIFY2(darkEdge.red() > 30 && darkEdge.red() < 70, qPrintable(darkEdge.name()));
    }

    void headingEyebrowFollowsTheTheme()
    {
        SettingsFixture fixture;
        OnboardingHeading plain(std::nullopt, QStringLiteral("Title"), QStringLiteral("Message"), 30,
                                fixture.settings());
        QVERIFY(!plain.eyebrowLabel());
        const QList<QLabel*> labels = plain.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        // findChildren() returns direct children in the order they were added, so an empty eyebrow
        // label placed before the title would be found first and fail here.
        QCOMPARE(labels.first()->text(), QStringLiteral("Title")); // no empty line above the title

        // The theme is set before the heading is built to test its starting colour, and changed
        // afterwards to test that a living heading follows.
        fixture.settings().setSelectedTheme(AppTheme::forest);
        OnboardingHeading heading(QStringLiteral("Welcome"), QStringLiteral("Title"), QStringLiteral("Message"), 30,
                                  fixture.settings());
        QCOMPARE(heading.eyebrowLabel()->text(), QStringLiteral("WELCOME"));
        // A lambda rather than a stored colour, so that each call reads the label's current
        // palette.
        const auto eyebrowColor = [&] { return heading.eyebrowLabel()->palette().color(QPalette::WindowText); };
        QCOMPARE(eyebrowColor(), ThemePalette::accentRGB(AppTheme::forest).toColor());
        fixture.settings().setSelectedTheme(AppTheme::ruby);
        // No events are processed after the theme change, so the label has to be recoloured within
        // the setter call itself.
        QCOMPARE(eyebrowColor(), ThemePalette::accentRGB(AppTheme::ruby).toColor());
    }

    void aLongTicketTitleWidensTheTicket()
    {
        const auto white = Onboarding::fixedColor(Qt::white);
        OnboardingTicket shortTicket("folder"_sym, QStringLiteral("iOS 18"), QStringLiteral("Signed"), white);
        OnboardingTicket longTicket("folder"_sym, QStringLiteral("iOS 18.2 (22C152) for every iPhone"),
                                    QStringLiteral("Signed"), white);
        QVERIFY(longTicket.sizeHint().width() > shortTicket.sizeHint().width());
        // Equal heights show that the longer title makes the ticket wider and does not wrap onto
        // another line.
        QCOMPARE(longTicket.sizeHint().height(), shortTicket.sizeHint().height());
    }

    void abbreviatedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("shown");
        QTest::newRow("inside") << "/home/ada/Library/Firmware" << "/home/ada" << "~/Library/Firmware";
        // Home is given with a trailing slash and the path without one, and the two must still
        // match.
        QTest::newRow("home itself") << "/home/ada" << "/home/ada/" << "~";
        // A bare prefix test would turn this into "~m/x"; the match has to end at a folder
        // boundary.
        QTest::newRow("same prefix, other folder") << "/home/adam/x" << "/home/ada" << "/home/adam/x";
        QTest::newRow("outside") << "/Volumes/Disk/Firmware" << "/home/ada" << "/Volumes/Disk/Firmware";
        // Every absolute path starts with "/", and every path starts with an empty home, so both
        // of these homes must switch the shortening off.
        QTest::newRow("root home") << "/x" << "/" << "/x";
        QTest::newRow("no home") << "/x" << "" << "/x";
    }

    void abbreviatedPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, home);
        QFETCH(QString, shown);
        QCOMPARE(OnboardingPaint::abbreviatedPath(path, home), shown);
    }

private:
    // Takes the colour by value, so the caller's colour keeps its alpha.
    static QColor withAlpha(QColor color, double alpha)
    {
        color.setAlphaF(float(alpha));
        return color;
    }
};

VELTRANE_TEST_MAIN(tst_OnboardingKit)
#include "tst_onboardingkit.moc"
