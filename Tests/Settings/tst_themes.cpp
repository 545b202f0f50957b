/*
 * Checks the colours that ThemePalette computes for a theme in a light or dark scheme, and the
 * text forms in which a BackgroundChoice is stored. Table-driven tests come in pairs: a function
 * ending in _data fills the rows, and Qt Test runs its namesake once for each row. Computed
 * colours are compared through near(), because floating-point mixing rarely gives the exact
 * decimal, and optional choices go through stored(), so that a refused text can be compared as a
 * string. The key echo mode of L10n is global state, which backgroundTitles() has to switch back.
 */
#include "Settings/BackgroundChoice.h"
#include "Settings/ThemePalette.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

namespace QTest {
// Qt Test picks this specialisation by its argument type, so it has to stand in namespace QTest
// and ahead of the first use with a ThemeRGB. Twelve significant digits make differences near the
// 1e-9 tolerance visible; the default of six would print both colours alike.
template<>
char* toString(const ThemeRGB& colour)
{
    const QByteArray text = QByteArray::number(colour.r, 'g', 12) + " / " + QByteArray::number(colour.g, 'g', 12)
        + " / " + QByteArray::number(colour.b, 'g', 12);
    // The text needs storage of its own, because the byte array is destroyed when the function
    // returns.
    return qstrdup(text.constData());
}
} // namespace QTest

namespace {

// Compares channel by channel with an absolute difference; a difference equal to the tolerance
// still passes, and a NaN channel fails.
bool near(const ThemeRGB& a, const ThemeRGB& b, double tolerance)
{
    return qAbs(a.r - b.r) <= tolerance && qAbs(a.g - b.g) <= tolerance && qAbs(a.b - b.b) <= tolerance;
}

// The brackets keep a missing choice apart from "none", which is the identifier of a real choice.
QString stored(const std::optional<BackgroundChoice>& choice)
{
    return choice ? choice->identifier() : QStringLiteral("<none>");
}

} // namespace

class ThemesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void palette_data()
    {
        QTest::addColumn<AppTheme>("theme");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("colour"); // background, sidebar, surface, stop0, stop1, stop2
        QTest::addColumn<ThemeRGB>("expected");

        // Both dark rows start from the same background, whose red is 0.075: the sidebar is 0.075
        // * 0.7 = 0.0525, the surface 0.075 + (1 - 0.075) * 0.055 = 0.125875.
        QTest::newRow("cobalt dark sidebar: 30 % toward black")
            << AppTheme::cobalt << true << "sidebar" << ThemeRGB{0.0525, 0.063, 0.091};
        QTest::newRow("cobalt dark surface: 5.5 % toward white")
            << AppTheme::cobalt << true << "surface" << ThemeRGB{0.125875, 0.14005, 0.17785};
        // (0.953 + (0.15 - 0.953) * 0.045) * 0.975 and likewise.
        QTest::newRow("cobalt light sidebar: toward the accent, then darker")
            << AppTheme::cobalt << false << "sidebar" << ThemeRGB{0.893943375, 0.915100875, 0.9620715};
        // With the accent red of 0.15 used in the sidebar row, stop 0 is 0.15 * 0.58 = 0.087 and
        // stop 1 is 0.15 * 0.9 = 0.135.
        QTest::newRow("cobalt light stop 0") << AppTheme::cobalt << false << "stop0" << ThemeRGB{0.087, 0.2436, 0.5568};
        QTest::newRow("cobalt light stop 1") << AppTheme::cobalt << false << "stop1" << ThemeRGB{0.135, 0.378, 0.864};
        QTest::newRow("cobalt light stop 2")
            << AppTheme::cobalt << false << "stop2" << ThemeRGB{0.2021, 0.5781, 0.91462};
        // Stops 0 and 1 are scaled from one colour, so each channel grows by the same factor:
        // 0.6084 / 0.351 = 0.1092 / 0.063 = 0.234 / 0.135, about 1.733.
        QTest::newRow("ruby dark stop 0") << AppTheme::ruby << true << "stop0" << ThemeRGB{0.351, 0.063, 0.135};
        QTest::newRow("ruby dark stop 1") << AppTheme::ruby << true << "stop1" << ThemeRGB{0.6084, 0.1092, 0.234};
        QTest::newRow("ruby dark stop 2") << AppTheme::ruby << true << "stop2" << ThemeRGB{0.75686, 0.30668, 0.36326};
        // The light surface is its own table, not a mix of the light background.
        QTest::newRow("amethyst light surface")
            << AppTheme::amethyst << false << "surface" << ThemeRGB{0.994, 0.99184, 0.99832};
        QTest::newRow("amethyst dark background")
            << AppTheme::amethyst << true << "background" << ThemeRGB{0.092, 0.078, 0.13};
        QTest::newRow("lagoon light background")
            << AppTheme::lagoon << false << "background" << ThemeRGB{0.942, 0.972, 0.972};
    }

    void palette()
    {
        // The types named here must match the columns added in palette_data(), or Qt Test aborts
        // the run.
        QFETCH(AppTheme, theme);
        QFETCH(bool, dark);
        QFETCH(QString, colour);
        QFETCH(ThemeRGB, expected);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        ThemeRGB actual;
        if (colour == u"background") {
            actual = ThemePalette::backgroundRGB(theme, scheme);
        } else if (colour == u"sidebar") {
            actual = ThemePalette::sidebarRGB(theme, scheme);
        } else if (colour == u"surface") {
            actual = ThemePalette::surfaceRGB(theme, scheme);
        } else {
            // Every name not matched above is taken for a gradient stop, so a new kind of colour
            // in the table needs its own branch.
            const QList<ThemeRGB> stops = ThemePalette::gradientStops(theme, scheme);
            // QCOMPARE leaves the function when it fails, so the lookup below never runs on a
            // shorter list.
            QCOMPARE(stops.size(), 3);
            // The last character is the index: "stop2" reads entry 2.
            actual = stops.at(colour.back().digitValue());
        }
        QVERIFY2(near(actual, expected, 1e-9), QTest::toString(actual));
    }

    // Compares the QColor list with the stops it is made from, for every theme in both schemes, so
    // a newly added theme is covered without a new row.
    void gradientColorsFollowTheStops()
    {
        for (const AppTheme theme : RawValues::allCases<AppTheme>()) {
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                const QList<ThemeRGB> stops = ThemePalette::gradientStops(theme, scheme);
                const QList<QColor> colors = ThemePalette::gradientColors(theme, scheme);
                QCOMPARE(colors.size(), stops.size());
                for (qsizetype i = 0; i < stops.size(); ++i) {
                    const ThemeRGB back{colors[i].redF(), colors[i].greenF(), colors[i].blueF()};
                    // QColor keeps each channel as a 16-bit integer, so a value comes back rounded
                    // to a multiple of 1/65535. One such step is allowed; the 1e-9 of palette()
                    // would be too strict here.
                    QVERIFY2(near(back, stops[i], 1.0 / 65535), QTest::toString(back));
                    // The f suffix matters, as QCOMPARE wants both sides to have the same type and
                    // alphaF() returns a float.
                    QCOMPARE(colors[i].alphaF(), 1.0f);
                }
            }
        }
    }

    void storedBackgroundChoice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // the choice's identifier, or "<none>"
        QTest::newRow("none") << "none" << "none";
        QTest::newRow("theme") << "theme" << "theme";
        QTest::newRow("image") << "image" << "image";
        QTest::newRow("artwork.grid") << "artwork.grid" << "artwork.grid";
        QTest::newRow("artwork.aurora") << "artwork.aurora" << "artwork.aurora";
        // From here on the text must be refused. Matching is exact: no trimming, no change of
        // case, and an artwork name counts only behind its "artwork." prefix.
        QTest::newRow("no such artwork") << "artwork.nebula" << "<none>";
        QTest::newRow("prefix alone") << "artwork." << "<none>";
        QTest::newRow("artwork without prefix") << "grid" << "<none>";
        QTest::newRow("prefix in capitals") << "Artwork.grid" << "<none>";
        QTest::newRow("artwork in capitals") << "artwork.Grid" << "<none>";
        QTest::newRow("trailing space") << "artwork.grid " << "<none>";
        QTest::newRow("leading space") << " none" << "<none>";
        // The stored form of the empty choice is "none", not the case name.
        QTest::newRow("case name off") << "off" << "<none>";
        QTest::newRow("empty") << "" << "<none>";
    }

    void storedBackgroundChoice()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(stored(BackgroundChoice::fromStoredValue(text)), expected);
    }

    // Every choice the settings window offers is stored and read back as itself, and no
    // two share a stored form.
    void allChoicesRoundTripInTheirOrder()
    {
        const QList<BackgroundChoice> choices = BackgroundChoice::allChoices();
        QStringList identifiers;
        for (const BackgroundChoice& choice : choices) {
            identifiers.append(choice.identifier());
            QCOMPARE(BackgroundChoice::fromStoredValue(choice.identifier()), std::optional(choice));
        }
        // The list fixes the order as well as the texts, so moving or adding a choice means
        // changing it here too.
        QCOMPARE(identifiers,
                 (QStringList{"none", "theme", "artwork.aurora", "artwork.waves", "artwork.contours", "artwork.grid",
                              "image"}));
        // A set drops equal elements, so an unchanged size shows that no two choices compare
        // equal.
        QCOMPARE(QSet<BackgroundChoice>(choices.begin(), choices.end()).size(), choices.size());
        // Two artwork choices differ by their artwork, and a choice of another kind has none to
        // report.
        QVERIFY(BackgroundChoice::artwork(BackdropArtwork::grid) != BackgroundChoice::artwork(BackdropArtwork::waves));
        QCOMPARE(BackgroundChoice::artwork(BackdropArtwork::grid).artwork(), std::optional(BackdropArtwork::grid));
        QCOMPARE(BackgroundChoice::theme().artwork(), std::nullopt);
    }

    // The "present" column tells a setting that was never written from one written as an empty
    // text; a string column alone would blur the two.
    void legacyAmbiance_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("retired");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << false << "" << "<none>";
        QTest::newRow("aurora") << true << "aurora" << "artwork.aurora";
        // Two retired names lead to the same artwork, so the mapping cannot be reversed.
        QTest::newRow("nebula") << true << "nebula" << "artwork.aurora";
        QTest::newRow("horizon") << true << "horizon" << "artwork.waves";
        QTest::newRow("classic") << true << "classic" << "theme";
        QTest::newRow("Classic") << true << "Classic" << "<none>";
        QTest::newRow("empty") << true << "" << "<none>";
        // Today's stored forms are not retired values.
        QTest::newRow("waves") << true << "waves" << "<none>";
        QTest::newRow("theme") << true << "theme" << "<none>";
    }

    void legacyAmbiance()
    {
        QFETCH(bool, present);
        QFETCH(QString, retired);
        QFETCH(QString, expected);
        QCOMPARE(stored(BackgroundChoice::legacyAmbiance(present ? std::optional(retired) : std::nullopt)), expected);
    }

    // In key echo mode a title is its translation key, which makes the expected list independent
    // of the language.
    void backgroundTitles()
    {
        L10n::setKeyEchoMode(true);
        QStringList titles;
        for (const BackgroundChoice& choice : BackgroundChoice::allChoices())
            titles.append(choice.title());
        // Switched off before the comparison, because a failing QCOMPARE returns at once and would
        // leave the mode on for later tests.
        L10n::setKeyEchoMode(false);
        QCOMPARE(
            titles,
            (QStringList{"settings.background.none", "settings.background.theme", "settings.background.artwork.aurora",
                         "settings.background.artwork.waves", "settings.background.artwork.contours",
                         "settings.background.artwork.grid", "settings.background.image"}));
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
VELTRANE_GUILESS_TEST_MAIN(ThemesTest)
#include "tst_themes.moc"
