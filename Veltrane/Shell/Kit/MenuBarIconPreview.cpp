/*
 * Paints a small imitation of a menu bar by hand, without child widgets. The constructor fixes
 * style, activity and look, and only the tint can change later, through a repaint. The size hint
 * and the paint pass rest on the same constants and the same clock font, so a change to the row's
 * contents has to be made in both.
 */
#include "Shell/Kit/MenuBarIconPreview.h"

#include "Shell/Kit/KitText.h"
#include "Shell/Kit/StatusIconPainter.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int spacing = 10;
constexpr int paddingX = 12;
constexpr int barHeight = 26;
constexpr int previewSymbolSide = 15;
constexpr int iconSide = 18;

QFont clockFont()
{
    return KitText::font(13, QFont::Medium);
}

const QString clockText = QStringLiteral("9:41");

} // namespace

MenuBarIconPreview::MenuBarIconPreview(StatusBarIconStyle style, const QColor& tint, const MenuBarActivity& activity,
                                       bool dark, QWidget* parent)
    : QWidget(parent), m_style(style), m_tint(tint), m_activity(activity), m_dark(dark)
{
    // Clicks and hovers go to whatever lies beneath, as the preview is only a picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor MenuBarIconPreview::foreground() const
{
    return m_dark ? QColor(Qt::white) : QColor::fromRgbF(0, 0, 0, 0.85f);
}

void MenuBarIconPreview::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

QSize MenuBarIconPreview::sizeHint() const
{
    // Without the clock this is 24 + 15 + 18 + 15 + 30 = 102; the clock's measured width comes on
    // top.
    return {2 * paddingX + previewSymbolSide + iconSide + previewSymbolSide
                + KitText::neededWidth(clockText, clockFont()) + 3 * spacing,
            barHeight};
}

void MenuBarIconPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, 0, width(), barHeight);
    QPainterPath shape;
    shape.addRoundedRect(bar, 7, 7);
    const double white = m_dark ? 0.16 : 0.93;
    painter.fillPath(shape, QColor::fromRgbF(float(white), float(white), float(white), 1));
    QPainterPath border;
    // A 0.5 wide pen centred on a path inset by 0.25 covers 0 to 0.5, so the border stays inside
    // the bar. The radius shrinks by the same 0.25 to remain concentric.
    border.addRoundedRect(bar.adjusted(0.25, 0.25, -0.25, -0.25), 6.75, 6.75);
    painter.strokePath(border, QPen(m_dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.08f), 0.5));
    const QColor ink = foreground();
    // The left edge of the next item: 12 for the first symbol, then 37, 65 and, for the clock, 90.
    double x = paddingX;
    const double midY = bar.center().y();
    painter.drawPixmap(QPointF(x, midY - previewSymbolSide / 2.0),
                       SymbolCatalog::pixmap("wifi"_sym, ink, previewSymbolSide, devicePixelRatioF()));
    x += previewSymbolSide + spacing;
    // The monochrome icon is a mask: drawn in the bar's own ink, as the menu bar would.
    QImage icon(QSize(iconSide, iconSide) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    // At a ratio of 2 the image holds 36 x 36 pixels, yet the painter below still works in 18 x 18
    // units. The ratio has to be set before that painter is opened.
    icon.setDevicePixelRatio(devicePixelRatioF());
    // A new QImage holds uninitialised pixels, and the mask step below depends on the alpha around
    // the icon being zero.
    icon.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn into the bar.
        QPainter iconPainter(&icon);
        StatusIconPainter::makeStatusBarIcon(m_style, m_activity, m_tint)
            .paint(&iconPainter, QRect(0, 0, iconSide, iconSide));
        if (m_style == StatusBarIconStyle::monochrome) {
            // SourceIn keeps the coverage already drawn and replaces its colour, so the fill shows
            // only where the icon has alpha.
            iconPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            iconPainter.fillRect(QRect(0, 0, iconSide, iconSide), ink);
        }
    }
    painter.drawImage(QPointF(x, midY - iconSide / 2.0), icon);
    x += iconSide + spacing;
    painter.drawPixmap(QPointF(x, midY - previewSymbolSide / 2.0),
                       SymbolCatalog::pixmap("battery.75percent"_sym, ink, previewSymbolSide, devicePixelRatioF()));
    x += previewSymbolSide + spacing;
    painter.setFont(clockFont());
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, width() - x, barHeight), Qt::AlignLeft | Qt::AlignVCenter, clockText);
}
