/*
 * Draws the kit's components and backdrops for each theme in light and dark, and checks what can
 * be measured in the result. One test builds a full page from sample data, shows it at the minimum
 * window size, grabs it and then looks for labels, chips and buttons that are too narrow for their
 * text. Another paints the backdrops straight into images and reads the centre pixel. The last
 * checks the banner height arithmetic without drawing. The pictures pass through one helper, which
 * writes files only when a folder is named in the environment.
 */
#include "Settings/ThemePalette.h"
#include "Shell/Kit/AdaptiveButtonRow.h"
#include "Shell/Kit/AppGlyphIcon.h"
#include "Shell/Kit/BackdropRenderer.h"
#include "Shell/Kit/BrowserControls.h"
#include "Shell/Kit/BrowserFilterChip.h"
#include "Shell/Kit/BrowserFilterRow.h"
#include "Shell/Kit/BrowserPresentationPicker.h"
#include "Shell/Kit/ChromeGroup.h"
#include "Shell/Kit/DownloadStatePresentation.h"
#include "Shell/Kit/FlowLayout.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/MenuBarIconPreview.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/PremiumMetricTile.h"
#include "Shell/Kit/PremiumSectionHeader.h"
#include "Shell/Kit/PremiumStatusBadge.h"
#include "Shell/Kit/StatusIconPainter.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Shell/Kit/TransferStatusStrip.h"
#include "Shell/Kit/TransferStripSource.h"
#include "Shell/Kit/WindowBackdrop.h"
#include "Shell/Kit/WorkspaceHeaderBackdrop.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Fixed transfer data for the status strip, with one device paused and the other downloading, so
// both states are present at once. The pause and resume calls do nothing, which keeps the picture
// the same however often it is drawn.
class SampleTransfers : public TransferStripSource
{
public:
    bool hasPausedTransfers() const override { return true; }
    double overallTransferProgress() const override { return 0.42; }
    QString overallProgressSummary() const override { return QStringLiteral("3 downloads, 42 %"); }
    QString transferByteSummary() const override { return QStringLiteral("4.1 GB of 9.8 GB"); }
    QStringList devicesWithCancellableTransfers() const override
    {
        return {QStringLiteral("iPhone15,2"), QStringLiteral("iPad14,1")};
    }
    std::optional<DownloadState> downloadState(const QString& id) const override
    {
        // Any other identifier counts as downloading, so this source always returns a state, never
        // an empty optional.
        return id == QStringLiteral("iPad14,1") ? DownloadState::paused() : DownloadState::downloading(0.4);
    }
    void pauseAllTransfers() override {}
    void resumeAllTransfers() override {}
};

QString themeName(AppTheme theme)
{
    return RawValues::text(theme);
}

// The choices are listed by hand, so a new artwork is drawn and checked by the backdrop test only
// once it is added here.
QList<BackgroundChoice> everyChoice()
{
    return {BackgroundChoice::off(),
            BackgroundChoice::theme(),
            BackgroundChoice::artwork(BackdropArtwork::aurora),
            BackgroundChoice::artwork(BackdropArtwork::waves),
            BackgroundChoice::artwork(BackdropArtwork::contours),
            BackgroundChoice::artwork(BackdropArtwork::grid),
            BackgroundChoice::image()};
}

// A sample picture for the image choice: a diagonal gradient.
QImage samplePicture()
{
    // This format has no transparency, so the picture itself is opaque wherever it is drawn.
    QImage image(400, 260, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 400, 260);
    gradient.setColorAt(0, QColor(250, 180, 90));
    gradient.setColorAt(1, QColor(40, 70, 160));
    painter.fillRect(image.rect(), gradient);
    return image;
}

} // namespace

// Every component and backdrop in light and dark for each theme, drawn offscreen at the
// window's minimum size. With VELTRANE_GALLERY_DIR set the pictures are written there as
// PNG files for a person to look at.
class tst_KitGallery : public QObject
{
    Q_OBJECT

    SampleTransfers m_transfers;

    // Builds the sample page and returns it without a parent, so the caller must delete it. The
    // strip on the page refers to m_transfers, which belongs to the test object and so outlives
    // each page.
    QWidget* buildPage(AppTheme theme, ColorScheme scheme)
    {
        auto* page = new WindowBackdrop();
        WindowBackdropInputs inputs;
        inputs.theme = theme;
        inputs.choice = BackgroundChoice::artwork(BackdropArtwork::aurora);
        inputs.intensity = 0.35;
        inputs.scheme = scheme;
        page->setInputs(inputs);
        const bool dark = scheme == ColorScheme::dark;
        // Child widgets inherit these colours from the page. Without them, standard controls such
        // as the Reload button would take the platform's own palette, whatever scheme the page is
        // drawn in.
        QPalette palette = page->palette();
        palette.setColor(QPalette::WindowText, KitStyle::primaryLabel(dark));
        palette.setColor(QPalette::ButtonText, KitStyle::primaryLabel(dark));
        palette.setColor(QPalette::Button, KitStyle::controlBackground(dark));
        page->setPalette(palette);
        // Applied to the page while it has no children yet, and once more at the end of the
        // function when the whole tree exists.
        KitEnvironment::set(page, {{theme, true}, scheme});

        auto* header = new WorkspaceHeaderBackdrop(page);
        // The banner uses another artwork than the window behind it, so one picture shows both and
        // their edge can be told apart.
        header->setBanner({theme, BackgroundChoice::artwork(BackdropArtwork::waves), scheme, {}});
        header->setHeader(QRectF(0, 0, 1040, 96));
        // The backdrop is not part of the column layout, so nothing else sizes it. Its geometry
        // has to match the header rectangle given just above, 1040 by 96 from the page's corner.
        header->setGeometry(0, 0, 1040, 96);

        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(14);
        auto* headerRow = new QHBoxLayout();
        auto* glyph = new AppGlyphIcon(theme, scheme, 48, 0.4, page);
        headerRow->addWidget(glyph);
        auto* trailing = new QPushButton(QStringLiteral("Reload"));
        headerRow->addWidget(new PremiumSectionHeader(QStringLiteral("Catalogue"),
                                                      QStringLiteral("Every device and its signed firmware"), trailing,
                                                      page),
                             1);
        column->addLayout(headerRow);
        column->addSpacing(12);

        auto* chips = new BrowserFilterRow(page);
        // The four chips cover different shapes: selected with a count, with a symbol and a count,
        // with a count of zero, and with a symbol but no count at all. Each takes its colour from
        // the theme's accent.
        chips->addChip(new BrowserFilterChip(QStringLiteral("All"), std::nullopt, 214, true,
                                             ThemePalette::accentRGB(theme).toColor()));
        chips->addChip(new BrowserFilterChip(QStringLiteral("iPhone"), "ipad.and.iphone"_sym, 61, false,
                                             ThemePalette::accentRGB(theme).toColor()));
        chips->addChip(new BrowserFilterChip(QStringLiteral("Vision"), std::nullopt, 0, false,
                                             ThemePalette::accentRGB(theme).toColor()));
        chips->addChip(new BrowserFilterChip(QStringLiteral("Mac"), "externaldrive"_sym, std::nullopt, false,
                                             ThemePalette::accentRGB(theme).toColor()));
        auto* controls = new QWidget();
        auto* controlsRow = new QHBoxLayout(controls);
        controlsRow->setContentsMargins(0, 0, 0, 0);
        // Adding the chips to this row makes them children of the controls widget, although they
        // were created on the page. The stretch of 1 gives them the width that the picker leaves
        // over.
        controlsRow->addWidget(chips, 1);
        controlsRow->addWidget(new BrowserPresentationPicker(CatalogPresentation::grid, page));
        auto* bar = new BrowserControls(QStringLiteral("214 devices"), controls, page);
        // The busy state adds its own text to the bar, which makes the row compete for width and
        // so tests the narrow window harder.
        bar->setBusy(true, QStringLiteral("Refreshing"));
        column->addWidget(bar);

        auto* tiles = new QHBoxLayout();
        tiles->setSpacing(12);
        tiles->addWidget(new PremiumMetricTile(QStringLiteral("Library"), QStringLiteral("128 files"),
                                               "externaldrive"_sym, KitStyle::blue(), QStringLiteral("642 GB"), page));
        // This tile has no detail text, unlike its two neighbours, so the row also shows how tiles
        // with different content line up.
        tiles->addWidget(new PremiumMetricTile(QStringLiteral("Transfers"), QStringLiteral("3"),
                                               "arrow.down.circle"_sym, KitStyle::orange(), std::nullopt, page));
        tiles->addWidget(new PremiumMetricTile(QStringLiteral("Problems"), QStringLiteral("0"), "waveform.path.ecg"_sym,
                                               KitStyle::green(), QStringLiteral("Nothing needs your attention"),
                                               page));
        column->addLayout(tiles);

        auto* badges = new QWidget(page);
        auto* flow = new FlowLayout(6, badges);
        // One badge for each listed state, with title, symbol and tint taken from the shared
        // presentation functions. The tint also depends on the scheme. Seven badges may not fit in
        // one row, and the flow layout then wraps them.
        for (const DownloadState& state :
             {DownloadState::downloading(0.3), DownloadState::queued(), DownloadState::paused(),
              DownloadState::verifying(), DownloadState::completed(QUrl(QStringLiteral("file:///f.ipsw"))),
              DownloadState::failed(QStringLiteral("x")), DownloadState::idle()})
            flow->addWidget(new PremiumStatusBadge(
                DownloadStatePresentation::statusTitle(state), DownloadStatePresentation::statusSymbol(state),
                DownloadStatePresentation::statusTint(state, dark), std::nullopt, badges));
        column->addWidget(badges);

        auto* links = new AdaptiveButtonRow(10, page);
        links->addWidget(new ThemedLinkButton(QStringLiteral("Open the library folder")));
        // The second link is disabled so that both looks of the button appear side by side.
        auto* disabled = new ThemedLinkButton(QStringLiteral("Reveal in Files"));
        disabled->setEnabled(false);
        links->addWidget(disabled);
        column->addWidget(links);

        auto* empty = new PremiumEmptyState(
            QStringLiteral("No plans yet"), QStringLiteral("A plan keeps the firmware of your devices current."),
            "checklist"_sym, QStringLiteral("New Plan"), [] {}, page);
        // The empty state is the only item in the column with a stretch factor, so it takes up the
        // height that the other rows leave.
        column->addWidget(empty, 1);

        auto* group = new ChromeGroup(8, page);
        // The two callbacks do nothing, since the page is only looked at and never operated.
        auto* strip = new TransferStatusStrip(m_transfers, [] {}, [] {});
        strip->setTheme(theme);
        group->addWidget(strip);
        column->addWidget(group);

        KitEnvironment::set(page, {{theme, true}, scheme});
        // Resized last, when the column holds its full content, so that the layout has to fit
        // everything into the smallest window.
        page->resize(KitStyle::windowMinimumWidth, KitStyle::windowMinimumHeight);
        // Puts the header backdrop behind its sibling widgets. It overlaps the top of the column
        // and would otherwise be able to cover it.
        header->lower();
        return page;
    }

    // Writes a picture only when the variable is set and not empty. A failed save marks the test
    // as failed, but the check returns from this helper alone, so the caller carries on with its
    // next step.
    static void saveIfAsked(const QImage& image, const QString& name)
    {
        const QString folder = qEnvironmentVariable("VELTRANE_GALLERY_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QVERIFY(image.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }

    static QImage statusIcons(AppTheme theme)
    {
        // One row of four cells, each 40 wide, for two styles times two activities. Each icon is
        // 36 across with a margin of 2, so the cells start at 0, 40, 80 and 120 and the icons at
        // 2, 42, 82 and 122.
        QImage image(4 * 40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(236, 236, 236));
        QPainter painter(&image);
        const QColor tint = ThemePalette::accentRGB(theme).toColor();
        int x = 0;
        for (StatusBarIconStyle style : {StatusBarIconStyle::monochrome, StatusBarIconStyle::colored}) {
            for (const MenuBarActivity& activity : {MenuBarActivity::idle(), MenuBarActivity::transferringWith(0.35)}) {
                StatusIconPainter::makeStatusBarIcon(style, activity, tint).paint(&painter, QRect(x + 2, 2, 36, 36));
                x += 40;
            }
        }
        return image;
    }

private Q_SLOTS:
    void everyComponentInEveryThemeAndScheme_data()
    {
        QTest::addColumn<AppTheme>("theme");
        QTest::addColumn<ColorScheme>("scheme");
        // The rows come from the theme table itself, so a theme added there gets a light and a
        // dark run without a change here.
        for (const auto& row : RawValueTable<AppTheme>::rows) {
            for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                const QString name = QString::fromLatin1(row.raw)
                    + (scheme == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
                QTest::newRow(qPrintable(name)) << row.value << scheme;
            }
        }
    }

    void everyComponentInEveryThemeAndScheme()
    {
        QFETCH(AppTheme, theme);
        QFETCH(ColorScheme, scheme);
        // Owned here because the page has no parent. It is deleted even when a failed check leaves
        // the function early.
        std::unique_ptr<QWidget> page(buildPage(theme, scheme));
        page->show();
        // The widths checked further down are valid only after the layout has run, which showing
        // the window brings about.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // A window's layout does not let it become smaller than its content's minimum. If the
        // components needed more room than the minimum window offers, the page would be larger
        // than requested and this comparison would fail.
        QCOMPARE(page->size(), QSize(KitStyle::windowMinimumWidth, KitStyle::windowMinimumHeight));
        const QImage picture = page->grab().toImage();
        QVERIFY(!picture.isNull());
        saveIfAsked(
            picture,
            QStringLiteral("components-%1-%2").arg(themeName(theme), scheme == ColorScheme::dark ? "dark" : "light"));
        // The status icons take no scheme, so one picture for each theme is enough. Saving it in
        // the light run avoids writing the same file twice.
        if (scheme == ColorScheme::light)
            saveIfAsked(statusIcons(theme), QStringLiteral("status-icons-%1").arg(themeName(theme)));
        for (StatusBarIconStyle style : {StatusBarIconStyle::monochrome, StatusBarIconStyle::colored}) {
            MenuBarIconPreview preview(style, ThemePalette::accentRGB(theme).toColor(),
                                       MenuBarActivity::transferringWith(0.6), scheme == ColorScheme::dark);
            // The preview is in no layout and is never shown, so it has to be given its ideal size
            // before it is grabbed.
            preview.resize(preview.sizeHint());
            const QImage bar = preview.grab().toImage();
            QCOMPARE(bar.height(), 26);
            saveIfAsked(
                bar,
                QStringLiteral("menu-bar-%1-%2-%3")
                    .arg(themeName(theme), RawValues::text(style), scheme == ColorScheme::dark ? "dark" : "light"));
        }

        // No text is cut at the minimum window size: each one-line label has the width it
        // needs, and so have the chips' titles and the buttons.
        for (QLabel* label : page->findChildren<QLabel*>()) {
            // Hidden and empty labels have no text to cut, and a wrapping label may be narrower
            // than its text because it continues on the next line.
            if (!label->isVisibleTo(page.get()) || label->text().isEmpty() || label->wordWrap())
                continue;
            // Measured with the label's own font, since labels differ in size and weight. A text
            // that needs 120 in a label 118 wide fails, and the message names the text and both
            // widths.
            const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
            QVERIFY2(label->width() >= needed,
                     qPrintable(
                         QStringLiteral("\"%1\" needs %2, has %3").arg(label->text()).arg(needed).arg(label->width())));
        }
        // A chip reports the needed and available width of its title itself. Comparing the
        // widget's overall width would not tell whether the title alone fits.
        for (BrowserFilterChip* chip : page->findChildren<BrowserFilterChip*>())
            QVERIFY2(chip->titleAvailableWidth() >= chip->titleNeededWidth(), qPrintable(chip->text()));
        for (QPushButton* button : page->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(page.get()) || button->text().isEmpty())
                continue;
            // The ideal width of a button includes its frame and padding as well as its text, so
            // this is stricter than comparing the text alone.
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }

    // Runs as one test without data rows. Each theme gives 2 schemes times 7 choices, each with a
    // window and a banner, so 28 pictures. The first failed comparison ends the function, and the
    // combinations after it are not drawn.
    void everyBackdropInEveryThemeAndScheme()
    {
        const QImage picture = samplePicture();
        for (const auto& row : RawValueTable<AppTheme>::rows) {
            for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                for (const BackgroundChoice& choice : everyChoice()) {
                    const QString suffix = QStringLiteral("%1-%2-%3")
                                               .arg(QString::fromLatin1(row.raw), choice.identifier(),
                                                    scheme == ColorScheme::dark ? "dark" : "light");
                    QImage window(480, 300, QImage::Format_ARGB32_Premultiplied);
                    // Starts fully transparent, so an opaque pixel afterwards can only come from
                    // the renderer.
                    window.fill(Qt::transparent);
                    {
                        // The inner block ends the painter before the image is read and saved.
                        QPainter painter(&window);
                        // The sample picture is handed over with each choice, not just the image
                        // one, so a single call serves the whole list.
                        BackdropRenderer::paintWindowBackdrop(painter, QSizeF(window.size()),
                                                              {row.value, choice, 0.5, scheme, picture});
                    }
                    // Every window backdrop covers the window.
                    QCOMPARE(qAlpha(window.pixel(240, 150)), 255);
                    saveIfAsked(window, QStringLiteral("window-") + suffix);
                    QImage banner(480, 120, QImage::Format_ARGB32_Premultiplied);
                    banner.fill(Qt::transparent);
                    {
                        QPainter painter(&banner);
                        BackdropRenderer::paintBannerBackdrop(painter, QSizeF(banner.size()),
                                                              {row.value, choice, scheme, picture});
                    }
                    // The list includes the choice to have no background, so the banner must come
                    // out opaque for that one too when it is painted directly.
                    QCOMPARE(qAlpha(banner.pixel(240, 60)), 255);
                    saveIfAsked(banner, QStringLiteral("banner-") + suffix);
                }
            }
        }
    }

    void theHeaderBannerFollowsTheHeader()
    {
        const BackgroundChoice theme = BackgroundChoice::theme();
        // An empty optional means that there is no banner to draw. That is the result without a
        // header rectangle and, in the next check, when the background is off.
        QVERIFY(!WorkspaceHeaderBackdrop::bannerHeight(std::nullopt, theme, 0, false));
        QVERIFY(!WorkspaceHeaderBackdrop::bannerHeight(QRectF(0, 0, 100, 80), BackgroundChoice::off(), 0, false));
        // Scrolled until its bottom edge reaches the top: gone.
        QVERIFY(!WorkspaceHeaderBackdrop::bannerHeight(QRectF(0, -80, 100, 80), theme, 0, false));
        // The height is the header's bottom edge: -30 + 80 = 50, so the banner shrinks as the
        // header scrolls up.
        QCOMPARE(WorkspaceHeaderBackdrop::bannerHeight(QRectF(0, -30, 100, 80), theme, 0, false), 50.0);
        QCOMPARE(WorkspaceHeaderBackdrop::bannerHeight(QRectF(0, 0, 100, 80), theme, 28, false), 80.0);
        // The 28 counts only when the last argument is true, giving 80 + 28 = 108. With false, the
        // line above stays at 80.
        QCOMPARE(WorkspaceHeaderBackdrop::bannerHeight(QRectF(0, 0, 100, 80), theme, 28, true), 108.0);
    }
};

VELTRANE_TEST_MAIN(tst_KitGallery)
#include "tst_kitgallery.moc"
