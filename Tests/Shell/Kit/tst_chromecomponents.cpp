/*
 * Checks the shared building blocks of the window chrome: surfaces, badges, headers, metric tiles,
 * link buttons, folding rows and the look of download states. Colours depend on a KitEnvironment,
 * which pairs a theme setting with a light or dark scheme; tests either pass one directly or set
 * it on a parent widget and let the child find it. Two tests are table-driven, with a _data slot
 * that fills the rows its partner fetches. Key echo, switched on once at the start, makes the
 * download titles comparable as localisation keys.
 */
#include "Settings/ThemePalette.h"
#include "Shell/Kit/AdaptiveButtonRow.h"
#include "Shell/Kit/DownloadStatePresentation.h"
#include "Shell/Kit/FittedText.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumMetricTile.h"
#include "Shell/Kit/PremiumSectionHeader.h"
#include "Shell/Kit/PremiumStatusBadge.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// Makes DownloadState known to Qt's meta-type system, through which addColumn and QFETCH store and
// fetch test values. It specialises a template, so it stands at namespace scope and ahead of its
// use in the data slot.
Q_DECLARE_METATYPE(DownloadState)

class tst_ChromeComponents : public QObject
{
    Q_OBJECT

    static bool near(double a, double b) { return qAbs(a - b) < 0.003; }

private Q_SLOTS:
    // Runs once before the tests; the download titles below are compared as keys and would not
    // match translated text.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Qt Test pairs this slot with the test of the same name by its _data suffix and runs that
    // test once per row, here once per scheme.
    void surfacesFillWithTheThemeOnlyWhenThemed_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void surfacesFillWithTheThemeOnlyWhenThemed()
    {
        QFETCH(bool, dark);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        // Both environments name the forest theme and differ just in the flag, so any difference
        // in the fill comes from the flag. Unset, the fill is the neutral control background; set,
        // it is the theme's surface colour.
        const KitEnvironment plain{{AppTheme::forest, false}, scheme};
        const KitEnvironment themed{{AppTheme::forest, true}, scheme};
        QCOMPARE(SurfaceStyle::card(plain).fill, KitStyle::controlBackground(dark));
        QCOMPARE(SurfaceStyle::chrome(plain, std::nullopt).fill, KitStyle::controlBackground(dark));
        QCOMPARE(SurfaceStyle::card(themed).fill, ThemePalette::surfaceRGB(AppTheme::forest, scheme).toColor());
        QVERIFY(near(SurfaceStyle::card(themed).border.alphaF(), dark ? 0.10 : 0.075));
        // A card casts no shadow, whereas chrome, checked further down, has one that is heavier in
        // the dark scheme.
        QCOMPARE(SurfaceStyle::card(themed).shadow.alpha(), 0);
        // Chrome: a neutral border without a tint, the tint at 0.45 with one; the fill
        // never takes the tint.
        const SurfaceStyle neutral = SurfaceStyle::chrome(themed, std::nullopt);
        QVERIFY(near(neutral.border.alphaF(), dark ? 0.14 : 0.10));
        const SurfaceStyle tinted = SurfaceStyle::chrome(themed, QColor(Qt::red));
        // rgb() leaves the alpha out, so the hue is compared here and the 0.45 strength on its own
        // below.
        QCOMPARE(tinted.border.rgb(), QColor(Qt::red).rgb());
        QVERIFY(near(tinted.border.alphaF(), 0.45));
        QCOMPARE(tinted.fill, neutral.fill);
        QVERIFY(near(neutral.shadow.alphaF(), dark ? 0.32 : 0.14));
        QCOMPARE(neutral.shadowBlur, 14.0);
        QCOMPARE(neutral.shadowOffsetY, 5.0);
    }

    void theEnvironmentIsFoundThroughTheParents()
    {
        QWidget window;
        auto* inner = new QWidget(&window);
        auto* surface = new PremiumSurface(14, inner);
        // With nothing set on any parent, the lookup falls back to a default-constructed
        // environment.
        QCOMPARE(KitEnvironment::of(surface), KitEnvironment{});
        const KitEnvironment dark{{AppTheme::ruby, true}, ColorScheme::dark};
        // Set on the window two levels above the surface, and after the surface was built. The
        // surface must therefore look its environment up through its parents when asked, not keep
        // what it saw at construction.
        KitEnvironment::set(&window, dark);
        QCOMPARE(KitEnvironment::of(surface), dark);
        QCOMPARE(surface->currentStyle().fill, ThemePalette::surfaceRGB(AppTheme::ruby, ColorScheme::dark).toColor());
    }

    void badgeSpeechAndTooltip()
    {
        // Without a detail, the title serves as both spoken name and tooltip. With one, the name
        // joins the two with a full stop and a space, while the tooltip shows the detail alone, as
        // the title is already on the badge.
        PremiumStatusBadge plain(QStringLiteral("Signed"), "checkmark.circle.fill"_sym, Qt::green);
        QCOMPARE(plain.accessibleName(), QStringLiteral("Signed"));
        QCOMPARE(plain.toolTip(), QStringLiteral("Signed"));
        PremiumStatusBadge detailed(QStringLiteral("Signed"), "checkmark.circle.fill"_sym, Qt::green,
                                    QStringLiteral("until Friday"));
        QCOMPARE(detailed.accessibleName(), QStringLiteral("Signed. until Friday"));
        QCOMPARE(detailed.toolTip(), QStringLiteral("until Friday"));
        // Outside text stays plain.
        PremiumStatusBadge markup(QStringLiteral("<b>x</b>"), "xmark"_sym, Qt::red);
        // By default a QLabel guesses the format and would render the tags as bold text. PlainText
        // shows them literally.
        QCOMPARE(markup.titleLabel()->textFormat(), Qt::PlainText);
    }

    void sectionHeaderKeepsTheTrailingViewAway()
    {
        auto* trailing = new QPushButton(QStringLiteral("More"));
        PremiumSectionHeader header(QStringLiteral("Library"), std::nullopt, trailing);
        // A missing subtitle means no label at all, a null pointer, so callers have to test it
        // before use.
        QVERIFY(!header.subtitleLabel());
        header.resize(200, 40);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QVERIFY(trailing->geometry().left() - header.titleLabel()->geometry().right() >= 16);
        PremiumSectionHeader withSubtitle(QStringLiteral("Library"), QStringLiteral("12 files"));
        QVERIFY(withSubtitle.subtitleLabel());
    }

    void metricTileShrinksItsValueThenCutsIt()
    {
        PremiumMetricTile tile(QStringLiteral("Files"), QStringLiteral("1 234 567 890 123 456"), "tray"_sym, Qt::blue);
        QVERIFY(!tile.detailLabel());
        // Accepts the 112 from either place, because a minimum height may come from the size hint
        // or be set on the widget itself.
        QVERIFY(tile.minimumSizeHint().height() >= 112 || tile.minimumHeight() >= 112);
        const QFont base = KitText::font(KitStyle::tileValuePointSize, QFont::DemiBold);
        // The width the value needs at full size. The cases below offer a share of it, which keeps
        // them independent of the fonts installed on the machine.
        const double needed = QFontMetricsF(base).horizontalAdvance(tile.valueLabel()->text());
        // A little short: shrinks, no cut.
        const FittedText slightly = FittedText::fit(tile.valueLabel()->text(), base, needed * 0.9, 0.75);
        // If the text needs 200, it gets 180 here. Shrinking to about 90 % is enough and stays
        // above the 75 % floor, so the font gets smaller but does not reach the limit. The 0.01 in
        // the next check allows for rounding of the point size.
        QVERIFY(slightly.font.pointSizeF() < base.pointSizeF());
        QVERIFY(slightly.font.pointSizeF() >= base.pointSizeF() * 0.75 - 0.01);
        // Far too short: at 75 % and cut with an ellipsis.
        const FittedText cut = FittedText::fit(tile.valueLabel()->text(), base, needed * 0.3, 0.75);
        // Of 200 needed, 60 are offered. At the 75 % floor the text still takes about 150, so
        // shrinking stops there and the rest is cut, marked by the ellipsis character U+2026.
        QVERIFY(near(cut.font.pointSizeF(), base.pointSizeF() * 0.75));
        QVERIFY(cut.text.endsWith(QChar(0x2026)));
        // Enough room: unchanged.
        QCOMPARE(FittedText::fit(QStringLiteral("12"), base, 500, 0.75).text, QStringLiteral("12"));
    }

    void linkButtonColours()
    {
        const QColor accent(Qt::blue);
        const QColor tertiary(128, 128, 128, 60);
        // The flag picks one of the two colours unchanged; the comparison includes the tertiary
        // colour's own alpha of 60. Dimming is a separate factor from labelOpacity, so the two do
        // not mix.
        QCOMPARE(ThemedLinkButton::labelColor(true, accent, tertiary), accent);
        QCOMPARE(ThemedLinkButton::labelColor(false, accent, tertiary), tertiary);
        QCOMPARE(ThemedLinkButton::labelOpacity(true), 0.6);
        QCOMPARE(ThemedLinkButton::labelOpacity(false), 1.0);
    }

    void adaptiveRowFoldsWhenNarrow()
    {
        // Two widths need one gap: 50 + 8 + 50 = 108. An exact fit still counts as a row, and one
        // pixel less folds it.
        QVERIFY(AdaptiveButtonRow::fitsInRow({50, 50}, 8, 108));
        QVERIFY(!AdaptiveButtonRow::fitsInRow({50, 50}, 8, 107));
        AdaptiveButtonRow row(8);
        row.addWidget(new QPushButton(QStringLiteral("Download everything")));
        row.addWidget(new QPushButton(QStringLiteral("Remove everything")));
        row.resize(800, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(row.isRow());
        // The minimum width has to come from the folded form. If it were the width of both buttons
        // side by side, the row would still fit here and never fold.
        row.resize(row.minimumSizeHint().width(), 120);
        QTRY_VERIFY(!row.isRow());
        // Widening again proves that folding is reversible and that the row does not stay stacked
        // once it has been narrow.
        row.resize(800, 60);
        QTRY_VERIFY(row.isRow());
    }

    void downloadStatePresentation_data()
    {
        QTest::addColumn<DownloadState>("state");
        QTest::addColumn<QColor>("tint");
        // The rows give symbol and title as plain literals, which Qt Test converts to QString; the
        // column type has to be QString to match.
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::newRow("downloading") << DownloadState::downloading(0.4) << KitStyle::blue() << "arrow.down.circle.fill"
                                     << "download.in_progress";
        // Queued and paused share the orange tint, so the symbol and the title are what tells them
        // apart.
        QTest::newRow("queued") << DownloadState::queued() << KitStyle::orange() << "clock.arrow.circlepath"
                                << "download.queued";
        QTest::newRow("paused") << DownloadState::paused() << KitStyle::orange() << "pause.circle.fill"
                                << "download.paused";
        QTest::newRow("verifying") << DownloadState::verifying() << KitStyle::mint() << "checkmark.shield.fill"
                                   << "download.state.verifying";
        // The URL here, like the fraction and the error message in other rows, does not show up in
        // the expected title, which depends on the kind of state alone.
        QTest::newRow("completed") << DownloadState::completed(QUrl(QStringLiteral("file:///a.ipsw")))
                                   << KitStyle::green() << "checkmark.circle.fill" << "download.completed";
        QTest::newRow("failed") << DownloadState::failed(QStringLiteral("disk full")) << KitStyle::red()
                                << "exclamationmark.octagon.fill" << "detail.section.failed";
        QTest::newRow("idle") << DownloadState::idle() << KitStyle::secondaryLabel(false) << "circle.dashed"
                              << "workspace.status.ready";
    }

    void downloadStatePresentation()
    {
        QFETCH(DownloadState, state);
        QFETCH(QColor, tint);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QCOMPARE(DownloadStatePresentation::statusTint(state), tint);
        QCOMPARE(DownloadStatePresentation::statusSymbol(state).toString(), symbol);
        QCOMPARE(DownloadStatePresentation::statusTitle(state), title);
    }
};

// The class has Q_OBJECT and lives in a .cpp, so its generated .moc is included after the
// definition.
VELTRANE_TEST_MAIN(tst_ChromeComponents)
#include "tst_chromecomponents.moc"
