/*
 * Draws a capsule-shaped button by hand and measures itself with the same paddings, fonts and gaps
 * that it paints with. sizeHint(), titleAvailableWidth() and paintEvent() each walk the same
 * sequence of padding, symbol, title, count and padding, so a change to one has to be made in all
 * three. m_selected, not the button's checked flag, decides the look, and it changes only through
 * setState(). Colours are worked out at each paint from the state, the hover flag and the
 * environment.
 */
#include "Shell/Kit/BrowserFilterChip.h"

#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int chipSymbolSide = 12;
constexpr double countPaddingX = 6;
constexpr double countPaddingY = 1.5;

QFont smallFont()
{
    return KitText::font(KitStyle::chipSmallPointSize, QFont::DemiBold);
}

} // namespace

BrowserFilterChip::BrowserFilterChip(const QString& title, std::optional<SymbolName> symbol, std::optional<int> count,
                                     bool isSelected, const QColor& tint, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_symbol(symbol), m_count(count), m_selected(isSelected), m_tint(tint)
{
    setText(title);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleLabel(title, count));
    // A checkable button toggles itself before it emits clicked, which is why the handler below
    // puts the checked flag back to m_selected. It is connected first, so handlers connected later
    // by callers already find the flag restored.
    setCheckable(true);
    setChecked(isSelected);
    // The selection is the caller's: a click runs the action, and the caller rebuilds the
    // chip with its new state.
    connect(this, &QAbstractButton::clicked, this, [this] { setChecked(m_selected); });
}

void BrowserFilterChip::setState(const QString& title, std::optional<SymbolName> symbol, std::optional<int> count,
                                 bool isSelected, const QColor& tint)
{
    // The views are compared only when both symbols exist: the first test settles that they are
    // both present or both absent, and !symbol covers the absent case.
    const bool sameSymbol =
        symbol.has_value() == m_symbol.has_value() && (!symbol || symbol->view() == m_symbol->view());
    // Must run before the members are assigned, since countText() still reads the old count here.
    // Selection counts as a change of size because titleFont() is heavier when selected. Going
    // from 9 to 12 changes the digits and so the badge's width, while a new tint alone leads to a
    // repaint without a relayout.
    const bool resized = title != m_title || !sameSymbol || count.has_value() != m_count.has_value()
        || (count && countText() != QString::number(*count)) || isSelected != m_selected;
    if (!resized && count == m_count && tint == m_tint)
        return; // nothing to show anew: no relayout, no repaint
    m_title = title;
    m_symbol = symbol;
    m_count = count;
    m_selected = isSelected;
    m_tint = tint;
    setText(title);
    setAccessibleName(accessibleLabel(title, count));
    setChecked(isSelected);
    if (resized)
        updateGeometry();
    update();
}

BrowserFilterChip::Colors BrowserFilterChip::colors(bool selected, bool hovered, std::optional<int> count,
                                                    const QColor& tint, const KitEnvironment& environment)
{
    const bool dark = environment.isDark();
    const QColor primary = environment.primary();
    // Hover, count and scheme make no difference to a selected chip. Its border is fully
    // transparent, which makes paintEvent() skip the stroke.
    if (selected)
        return {Qt::white, tint, Qt::transparent, QColor::fromRgbF(1, 1, 1, 0.92f), QColor::fromRgbF(1, 1, 1, 0.2f)};
    const double fill = hovered ? (dark ? KitStyle::chipHoverOpacityDark : KitStyle::chipHoverOpacityLight)
                                : (dark ? KitStyle::chipRestOpacityDark : KitStyle::chipRestOpacityLight);
    // A count of 0 dims the title and symbol to the secondary colour; a missing count does not.
    return {count && *count == 0 ? environment.secondary() : primary, withOpacity(primary, fill),
            withOpacity(primary, dark ? KitStyle::chipBorderOpacityDark : KitStyle::chipBorderOpacityLight),
            environment.secondary(), withOpacity(primary, 0.07)};
}

int BrowserFilterChip::leadingPadding(bool hasSymbol)
{
    return hasSymbol ? KitStyle::chipLeadingWithSymbol : KitStyle::chipPlainPadding;
}

int BrowserFilterChip::trailingPadding(bool hasCount)
{
    return hasCount ? KitStyle::chipTrailingWithCount : KitStyle::chipPlainPadding;
}

QString BrowserFilterChip::accessibleLabel(const QString& title, std::optional<int> count)
{
    return count ? title + QStringLiteral(", ") + QString::number(*count) : title;
}

QFont BrowserFilterChip::titleFont() const
{
    return KitText::font(KitStyle::chipTitlePointSize, m_selected ? QFont::DemiBold : QFont::Medium);
}

QString BrowserFilterChip::countText() const
{
    return m_count ? QString::number(*m_count) : QString();
}

int BrowserFilterChip::countWidth() const
{
    if (!m_count)
        return 0;
    // The text's width plus 6 on each side, 12 in all.
    return KitText::neededWidth(countText(), smallFont()) + int(2 * countPaddingX);
}

int BrowserFilterChip::titleNeededWidth() const
{
    return KitText::neededWidth(m_title, titleFont());
}

// The reverse of sizeHint(): at exactly the hinted width this equals titleNeededWidth(), and a
// chip 10 narrower has 10 less than the title needs. The result can be negative in a very narrow
// chip.
int BrowserFilterChip::titleAvailableWidth() const
{
    int used = leadingPadding(m_symbol.has_value()) + trailingPadding(m_count.has_value());
    if (m_symbol)
        used += chipSymbolSide + KitStyle::chipSpacing;
    if (m_count)
        used += KitStyle::chipSpacing + countWidth();
    return width() - used;
}

QSize BrowserFilterChip::sizeHint() const
{
    int w = leadingPadding(m_symbol.has_value()) + titleNeededWidth() + trailingPadding(m_count.has_value());
    if (m_symbol)
        w += chipSymbolSide + KitStyle::chipSpacing;
    if (m_count)
        w += KitStyle::chipSpacing + countWidth();
    // The 8 leaves 4 above and 4 below the centred title, so a font 20 high asks for 28 unless the
    // minimum is larger.
    const int h = std::max(KitStyle::chipMinimumHeight, QFontMetrics(titleFont()).height() + 8);
    return {w, h};
}

void BrowserFilterChip::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    const Colors c = colors(m_selected, m_hovered, m_count, m_tint, environment);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    painter.fillPath(capsule, c.fill);
    if (c.border.alpha() > 0) {
        QPainterPath border;
        // A pen 1 wide straddles its path, so the path is moved in by 0.5 to keep the whole stroke
        // inside the widget. A chip of 80 by 24 gets a border path of 79 by 23 with a radius of
        // 11.5 instead of 12.
        border.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.strokePath(border, QPen(c.border, 1));
    }
    double x = leadingPadding(m_symbol.has_value());
    const double midY = bounds.center().y();
    if (m_symbol) {
        painter.drawPixmap(QPointF(x, midY - chipSymbolSide / 2.0),
                           SymbolCatalog::pixmap(*m_symbol, c.foreground, chipSymbolSide, devicePixelRatioF()));
        x += chipSymbolSide + KitStyle::chipSpacing;
    }
    painter.setFont(titleFont());
    painter.setPen(c.foreground);
    // The title gets its full needed width, not the available one, so the badge starts where
    // sizeHint() reckoned it would.
    const int titleWidth = titleNeededWidth();
    painter.drawText(QRectF(x, 0, titleWidth, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    x += titleWidth;
    if (m_count) {
        x += KitStyle::chipSpacing;
        const QFont font = smallFont();
        // The pill's height follows the small font plus 1.5 above and below: a font 12 high gives
        // 15, with ends rounded at 7.5.
        const double h = QFontMetricsF(font).height() + 2 * countPaddingY;
        const QRectF badge(x, midY - h / 2, countWidth(), h);
        QPainterPath pill;
        pill.addRoundedRect(badge, h / 2, h / 2);
        painter.fillPath(pill, c.countFill);
        painter.setFont(font);
        painter.setPen(c.countForeground);
        painter.drawText(badge, Qt::AlignCenter, countText());
    }
}

void BrowserFilterChip::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BrowserFilterChip::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Limits presses to the same capsule that paintEvent() fills, so the corners of the widget's
// rectangle do not react. In a chip 24 high the ends are arcs of radius 12, and the point (0, 0)
// lies outside them.
bool BrowserFilterChip::hitButton(const QPoint& position) const
{
    const QRectF bounds(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    return capsule.contains(position);
}
