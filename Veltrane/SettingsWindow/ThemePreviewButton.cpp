/*
 * Builds a theme's tile from a painted miniature window, an accent dot, the name and a check mark.
 * The two painted widgets keep only the theme and look their colours up on each paint, so a
 * repaint is enough to follow a changed scheme. Both are transparent to the mouse, which leaves
 * presses to the tile itself. The tile's own changing part is the weight of the name, set by
 * updateContent.
 */
#include "SettingsWindow/ThemePreviewButton.h"

#include "Settings/ThemePalette.h"
#include "SettingsWindow/AppearancePageParts.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int swatchHeight = 82;
// Shared by the label, the width reserved for it and updateContent, which must agree or the name
// could be cut when selected.
constexpr double nameSize = 12;

void fillShape(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(path, color);
}

// The miniature window of a theme.
class ThemeSwatch : public QWidget
{
public:
    ThemeSwatch(AppTheme theme, QWidget* parent) : QWidget(parent), m_theme(theme)
    {
        // Only the height is fixed; the width comes from the tile's layout, so paintEvent derives
        // the content area and the cards from the actual width.
        setFixedHeight(swatchHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KitEnvironment environment = KitEnvironment::of(this);
        const ColorScheme scheme = environment.scheme;
        const QColor primary = environment.primary();
        const QColor accent = ThemePalette::accentRGB(m_theme).toColor();
        const QRectF bounds = QRectF(rect());
        QPainterPath clip;
        clip.addRoundedRect(bounds, 9, 9);
        // Saved so that the rounded clip, which trims the square corners of the fills below, can
        // be dropped again before the outline is drawn.
        painter.save();
        painter.setClipPath(clip);

        const QRectF sidebar(0, 0, 40, bounds.height());
        painter.fillRect(sidebar, ThemePalette::sidebarRGB(m_theme, scheme).toColor());
        // Running top edge of the sidebar items: the accent bar sits at 14 and is 7 high, and
        // after gaps of 5 the three rows start at 26, 35 and 44.
        double y = 14;
        fillShape(painter, QRectF(6, y, 28, 7), 3, withOpacity(accent, 0.28));
        y += 7 + 5;
        for (int row = 0; row < 3; ++row) {
            fillShape(painter, QRectF(6, y, 22, 4), 2, withOpacity(primary, 0.14));
            y += 4 + 5;
        }

        const QRectF content(40, 0, bounds.width() - 40, bounds.height());
        painter.fillRect(content, ThemePalette::backgroundRGB(m_theme, scheme).toColor());
        // The gradient band, faded out downwards.
        QImage band(QSize(int(std::ceil(content.width())), 30), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, so it is cleared before anything is blended onto
        // it.
        band.fill(Qt::transparent);
        // The image is null when the swatch is no wider than the 40 of the sidebar, and a painter
        // cannot be opened on a null image.
        if (!band.isNull()) {
            QPainter bandPainter(&band);
            const QList<QColor> stops = ThemePalette::gradientColors(m_theme, scheme);
            QLinearGradient gradient(QPointF(0, 0), QPointF(band.width(), band.height()));
            // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour goes to 0,
            // which also avoids dividing by zero.
            for (qsizetype i = 0; i < stops.size(); ++i)
                gradient.setColorAt(stops.size() > 1 ? double(i) / double(stops.size() - 1) : 0, stops[i]);
            bandPainter.fillRect(band.rect(), gradient);
            // From here painting only scales what the band already holds by the alpha of the new
            // paint. The mask keeps the upper 15 rows whole and fades the lower 15 to nothing.
            // This needs an image of its own: done directly on the widget, it would erase the
            // background under the band as well.
            bandPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient mask(QPointF(0, 0), QPointF(0, band.height()));
            mask.setColorAt(0, Qt::black);
            mask.setColorAt(0.5, Qt::black);
            mask.setColorAt(1, Qt::transparent);
            bandPainter.fillRect(band.rect(), mask);
        }
        painter.drawImage(content.topLeft(), band);

        const QRectF inner = content.adjusted(6, 6, -6, -6);
        fillShape(painter, QRectF(inner.left() + 2, inner.top() + 12 - 6, 34, 5), 1.5, QColor::fromRgbF(1, 1, 1, 0.9f));
        // Follows the title bar's terms, then adds its height of 5 and a gap of 9. With the swatch
        // 82 high, inner runs from 6 to 76, the title bar starts at 12 and the cards at 26,
        // leaving them 50 high.
        const double cardsTop = inner.top() + 12 - 6 + 5 + 9;
        // Two equal cards with a gap of 5 between them: an inner width of 108 gives 51.5 each.
        const double cardWidth = (inner.width() - 5) / 2;
        const double cardHeight = std::max(0.0, inner.bottom() - cardsTop);
        const QColor surface = ThemePalette::surfaceRGB(m_theme, scheme).toColor();
        for (int card = 0; card < 2; ++card) {
            const QRectF box(inner.left() + card * (cardWidth + 5), cardsTop, cardWidth, cardHeight);
            fillShape(painter, box, 4, surface);
            fillShape(painter, QRectF(box.left() + 5, box.top() + 5, 12, 4), 1.5, withOpacity(accent, 0.7));
        }
        painter.restore();
        QPainterPath outline;
        // The pen is 0.5 wide and centred on its path, so an inset of 0.25 puts its outer edge
        // exactly on the bounds. The radius shrinks by the same 0.25, from 9 to 8.75, to stay
        // parallel to the clip's corner.
        outline.addRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), 8.75, 8.75);
        painter.strokePath(outline, QPen(withOpacity(primary, 0.10), 0.5));
    }

private:
    AppTheme m_theme;
};

class ThemeDot : public QWidget
{
public:
    ThemeDot(AppTheme theme, QWidget* parent) : QWidget(parent), m_theme(theme)
    {
        setFixedSize(9, 9);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With a pen set, an outline would be stroked around the ellipse, half of it outside the 9
        // x 9 widget.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemePalette::accentRGB(m_theme).toColor());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    AppTheme m_theme;
};

} // namespace

ThemePreviewButton::ThemePreviewButton(AppTheme theme, QWidget* parent) : ChoiceTile(Look(), parent), m_theme(theme)
{
    const QString title = TitleKeys::title(theme);
    const QString detail = AppThemes::detailText(theme);
    setAccessibleName(title);
    setAccessibleDescription(detail);
    setToolTip(detail);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    column->addWidget(new ThemeSwatch(theme, this));
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->addWidget(new ThemeDot(theme, this), 0, Qt::AlignVCenter);
    m_name =
        new SettingsToneLabel(title, KitText::font(nameSize, QFont::Medium), SettingsToneLabel::Tone::primary, this);
    // Reserves the width of the heavier selected weight from the start, so selecting the tile
    // neither cuts the name nor shifts the row.
    m_name->setMinimumWidth(KitText::neededWidth(title, KitText::font(nameSize, QFont::DemiBold)));
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    // Takes up the spare width, which keeps the check mark at the trailing edge; the spacing after
    // it holds at least 2 between name and mark when there is none to spare.
    row->addStretch(1);
    row->addSpacing(2);
    row->addWidget(new ChoiceCheckMark(this, 13), 0, Qt::AlignVCenter);
    column->addLayout(row);
    // Has to come after m_name is created, because updateContent uses it without a check.
    updateContent();
}

QColor ThemePreviewButton::accent() const
{
    return ThemePalette::accentRGB(m_theme).toColor();
}

void ThemePreviewButton::updateContent()
{
    m_name->setFont(KitText::font(nameSize, isSelected() ? QFont::DemiBold : QFont::Medium));
    m_name->environmentChanged();
}
