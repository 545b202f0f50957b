/*
 * Paints a small picture of what a background choice looks like, either as a banner or as a window
 * backdrop. paintEvent settles the missing-picture case first, then branches on the kind: banners
 * come from the shared pixmap cache, windows are painted by paintWindowBackdropPreview with a
 * sample card on top. The setters and the image store's changed signal only ask for a repaint,
 * since everything else is looked up while painting. The placeholder's geometry is shared by its
 * painting and by paintedTexts, so the reported text area matches the drawn one.
 */
#include "SettingsWindow/BackgroundPreview.h"

#include "Settings/ThemePalette.h"
#include "SettingsWindow/SettingsSymbols.h"
#include "Shell/Kit/BackdropRenderer.h"
#include "Shell/Kit/BackgroundImageStore.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/ThemeArtworkPainter.h"
#include "Support/L10n/L10n.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

constexpr int placeholderSymbolSide = 17;
constexpr int placeholderSpacing = 4;
constexpr double glowRadius = 110;

QFont placeholderFont()
{
    return KitText::font(10, QFont::Medium);
}

QString placeholderText()
{
    return L10n::tr(QStringLiteral("settings.background.image.choose"));
}

void fillRounded(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(path, color);
}

// A title bar above a subtitle bar, at the leading edge, centred vertically.
void paintTextBars(QPainter& painter, const QSizeF& size, const QColor& first, const QColor& second)
{
    // Title bar 7, gap 5 and subtitle bar 4 make 16. At the fixed height of 56 the top is (56 -
    // 16) / 2 = 20, and the second bar starts 7 + 5 = 12 lower, at 32.
    const double height = 7 + 5 + 4;
    const double top = std::max(10.0, (size.height() - height) / 2);
    fillRounded(painter, QRectF(10, top, 46, 7), 2, first);
    fillRounded(painter, QRectF(10, top + 12, 70, 4), 2, second);
}

} // namespace

BackgroundPreview::BackgroundPreview(BackgroundChoice choice, Kind kind, BackgroundImageStore& images, QWidget* parent)
    : QWidget(parent), m_choice(choice), m_kind(kind), m_images(&images)
{
    // Lets presses through to the widget underneath, so the preview does not swallow clicks meant
    // for the tile around it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&images, &BackgroundImageStore::changed, this, qOverload<>(&QWidget::update));
}

void BackgroundPreview::setTheme(AppTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

void BackgroundPreview::setImageFile(const QString& imageFile)
{
    if (imageFile == m_imageFile)
        return;
    m_imageFile = imageFile;
    update();
}

QImage BackgroundPreview::picture() const
{
    // Without a store or a picture name the result is a null image, which callers treat as nothing
    // to show.
    if (!m_images || m_imageFile.isEmpty())
        return {};
    // A banner shows the picture sharp, a window backdrop shows it blurred.
    return m_kind == Kind::banner ? m_images->image(m_imageFile) : m_images->blurredImage(m_imageFile);
}

bool BackgroundPreview::showsPlaceholder() const
{
    // Also true when a picture is named but the store returns a null image for it.
    return m_choice == BackgroundChoice::image() && picture().isNull();
}

void BackgroundPreview::paintWindowBackdropPreview(QPainter& painter, const QSizeF& size,
                                                   const BackgroundChoice& choice, AppTheme theme, ColorScheme scheme,
                                                   const QImage& blurred)
{
    const QRectF bounds(QPointF(0, 0), size);
    const bool dark = scheme == ColorScheme::dark;
    // Off uses the plain window colour and not the theme's, so it leaves before the theme fill;
    // its case in the switch below is there only for completeness.
    if (choice.kind() == BackgroundChoice::Kind::off) {
        painter.fillRect(bounds, KitStyle::windowBackground(dark));
        return;
    }
    painter.fillRect(bounds, ThemePalette::backgroundRGB(theme, scheme).toColor());
    switch (choice.kind()) {
    case BackgroundChoice::Kind::off: break;
    case BackgroundChoice::Kind::theme: {
        const QColor glow = withOpacity(ThemePalette::secondaryRGB(theme).toColor(), dark ? 0.30 : 0.20);
        QRadialGradient gradient(bounds.topRight(), glowRadius);
        gradient.setColorAt(0, glow);
        // The same colour at zero opacity lets the glow fade out over glowRadius from the top
        // right corner.
        gradient.setColorAt(1, withOpacity(glow, 0));
        painter.fillRect(bounds, gradient);
        break;
    }
    case BackgroundChoice::Kind::artwork:
        painter.save();
        painter.setOpacity(0.45);
        // The artwork is dereferenced unchecked, which relies on a choice of this kind having one.
        paintThemeArtwork(painter, size, *choice.artwork(), ArtworkColors::forTheme(theme, false));
        painter.restore();
        break;
    case BackgroundChoice::Kind::image: {
        // Guards the divisions below; the theme's plain fill then remains.
        if (blurred.isNull() || blurred.width() <= 0 || blurred.height() <= 0)
            break;
        // The larger ratio makes the picture cover the area and the excess is clipped evenly. A
        // 200 by 100 picture in 120 by 56 gets max(0.6, 0.56) = 0.6, is drawn 120 by 60 and starts
        // at y = -2.
        const double scale = std::max(size.width() / blurred.width(), size.height() / blurred.height());
        const QSizeF drawn(blurred.width() * scale, blurred.height() * scale);
        painter.save();
        painter.setClipRect(bounds);
        painter.setOpacity(0.55);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(
            QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn), blurred);
        painter.restore();
        break;
    }
    }
}

QRect BackgroundPreview::placeholderTextRect() const
{
    const QFontMetrics metrics(placeholderFont());
    const int textHeight = metrics.height();
    // Centres symbol, gap and text as one block. With a text height of 13 the top is (56 - 17 - 4
    // - 13) / 2 = 11 and the text starts at 11 + 17 + 4 = 32.
    const int top = (height() - placeholderSymbolSide - placeholderSpacing - textHeight) / 2;
    return {0, top + placeholderSymbolSide + placeholderSpacing, width(), textHeight};
}

void BackgroundPreview::paintPlaceholder(QPainter& painter) const
{
    const KitEnvironment environment = KitEnvironment::of(this);
    painter.fillRect(rect(), withOpacity(environment.primary(), 0.05));
    const QRect text = placeholderTextRect();
    // Works back from the text's place, so the symbol follows any change made in
    // placeholderTextRect.
    const int symbolTop = text.top() - placeholderSpacing - placeholderSymbolSide;
    painter.drawPixmap((width() - placeholderSymbolSide) / 2, symbolTop,
                       SettingsSymbols::pixmap("photo.badge.plus"_sym, environment.secondary(), placeholderSymbolSide,
                                               devicePixelRatioF()));
    painter.setFont(placeholderFont());
    painter.setPen(environment.secondary());
    painter.drawText(text, Qt::AlignCenter, placeholderText());
}

QList<PaintedText> BackgroundPreview::paintedTexts() const
{
    if (!showsPlaceholder())
        return {};
    const QFontMetrics metrics(placeholderFont());
    const QString text = placeholderText();
    const QSize needed(metrics.horizontalAdvance(text), metrics.height());
    const QRect area = placeholderTextRect();
    // The rectangle is limited to the area's width while needed keeps the full size, so a caller
    // can tell from the difference that the text does not fit.
    return {{text,
             QRect(area.center().x() - std::min(needed.width(), area.width()) / 2, area.top(),
                   std::min(needed.width(), area.width()), area.height()),
             needed}};
}

void BackgroundPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitEnvironment environment = KitEnvironment::of(this);
    const ColorScheme scheme = environment.scheme;
    const QSizeF size = QSizeF(this->size());
    // Fetched once, so the placeholder test and the painting below use the same image.
    const QImage shown = m_choice == BackgroundChoice::image() ? picture() : QImage();
    if (m_choice == BackgroundChoice::image() && shown.isNull()) {
        paintPlaceholder(painter);
        return;
    }
    if (m_kind == Kind::banner) {
        if (m_choice == BackgroundChoice::off()) {
            painter.fillRect(rect(), ThemePalette::backgroundRGB(m_theme, scheme).toColor());
            paintTextBars(painter, size, withOpacity(environment.primary(), 0.55),
                          withOpacity(environment.primary(), 0.22));
            return;
        }
        BannerBackdropInputs inputs;
        inputs.theme = m_theme;
        inputs.choice = m_choice;
        inputs.outerScheme = scheme;
        inputs.picture = shown;
        painter.drawPixmap(0, 0, BackdropPixmapCache::shared().banner(this->size(), devicePixelRatioF(), inputs));
        // The bars are white here in either scheme, unlike the off case, which takes them from the
        // environment's primary colour.
        paintTextBars(painter, size, QColor::fromRgbF(1, 1, 1, 0.9f), QColor::fromRgbF(1, 1, 1, 0.5f));
        return;
    }
    paintWindowBackdropPreview(painter, size, m_choice, m_theme, scheme, shown);
    // The sample card follows the backdrop: the neutral control colour when off, the theme's
    // surface colour otherwise.
    const QColor card = m_choice == BackgroundChoice::off() ? KitStyle::controlBackground(environment.isDark())
                                                            : ThemePalette::surfaceRGB(m_theme, scheme).toColor();
    fillRounded(painter, QRectF(10, 30, 58, 22), 4, card);
    fillRounded(painter, QRectF(10, 10, 40, 6), 2, withOpacity(environment.primary(), 0.5));
}
