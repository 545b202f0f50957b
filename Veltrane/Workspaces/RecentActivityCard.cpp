/*
 * Lays out and paints a short list of log entries on one card without child widgets. setEntries
 * keeps the entries to show and asks for a new size and a repaint. From then on the height, the
 * reported texts and the painting all go through layoutRows, which works out the rectangles for a
 * given width, so what is measured is also what is drawn. No layout is stored between calls: each
 * call reads the clock again for the relative dates.
 */
#include "Workspaces/RecentActivityCard.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/ActivityTimelineView.h"
#include "Workspaces/PaintedSymbolCache.h"
#include "Workspaces/TransferText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int recentPadding = 11;
constexpr int recentSymbolColumn = 18;
constexpr int recentSpacing = 10;
// The text column's left edge: 11 + 18 + 10 = 39. It has to follow those three constants, or the
// dividers no longer line up with the text.
constexpr int recentDividerIndent = 39;
constexpr int recentEmptyHeight = 116;

// Measures one text and fixes where it goes. A wrapped text keeps the full column width and grows
// downwards, while a single line takes just its own width. The flags used for measuring travel
// with the result, because painting with others could break the lines elsewhere and overrun the
// measured height.
CardText recentText(const QString& text, const QFont& font, CardTone tone, int x, int y, int width, bool wraps)
{
    const QFontMetrics metrics(font);
    int flags = Qt::AlignLeft | Qt::AlignTop;
    QSize needed(metrics.horizontalAdvance(text), metrics.height());
    if (wraps) {
        flags |= Qt::TextWordWrap;
        QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), flags, text);
        // Word wrap leaves a word longer than the column sticking out. In that case the text is
        // measured again with breaks allowed inside words.
        if (bounds.width() > width) {
            flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
            bounds = metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), flags, text);
        }
        // An empty text still takes one line, so the rows below it keep their place.
        needed = QSize(bounds.width(), std::max(bounds.height(), metrics.height()));
        return CardText{text, QRect(x, y, width, needed.height()), font, tone, flags, needed};
    }
    return CardText{text, QRect(x, y, needed.width(), needed.height()), font, tone, flags, needed};
}

} // namespace

RecentActivityCard::RecentActivityCard(std::function<Date()> now, QWidget* parent)
    : QWidget(parent), m_now(std::move(now))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RecentActivityCard::setEntries(const QList<ActivityLogEntry>& entries, int limit)
{
    QList<ActivityLogEntry> shown = entries.mid(0, limit);
    // Compares only what is shown, so a change beyond the limit costs no layout or repaint.
    if (shown == m_entries)
        return;
    m_entries = std::move(shown);
    updateGeometry();
    update();
}

// Stacks one row per entry, in the same order, each starting where the last one ended. The date is
// placed first, from the right edge, and the text gets what is left. At width 400 with a date 40
// wide, the date starts at 400 - 11 - 40 = 349 and the text, from x = 39, is 349 - 10 - 39 = 300
// wide.
QList<RecentActivityCard::RowLayout> RecentActivityCard::layoutRows(int width) const
{
    QList<RowLayout> rows;
    const QFont titleFont = KitText::font(KitStyle::calloutPointSize, QFont::Medium);
    const QFont messageFont = KitText::font(KitStyle::captionPointSize);
    const QFont dateFont = KitText::font(9);
    const Date now = m_now();
    int top = 0;
    for (const ActivityLogEntry& entry : m_entries) {
        RowLayout row;
        row.top = top;
        const int x = recentPadding + recentSymbolColumn + recentSpacing;
        const QString when = TransferText::relativeDateText(entry.timestamp, now);
        const int whenWidth = QFontMetrics(dateFont).horizontalAdvance(when);
        const int whenX = width - recentPadding - whenWidth;
        // The floor of 60 keeps the wrapping width positive on a very narrow card.
        const int textWidth = std::max(60, whenX - recentSpacing - x);
        row.symbol = QRect(recentPadding + 1, top + recentPadding + 1, 16, 16);
        const CardText title =
            recentText(entry.title, titleFont, CardTone::primary, x, top + recentPadding, textWidth, true);
        // QRect::bottom() is the last row of pixels inside the rectangle, so adding 3 leaves a gap
        // of 2. A title at y = 11 and 16 high ends at 26, and its message starts at 29.
        const CardText message =
            recentText(entry.message, messageFont, CardTone::secondary, x, title.rect.bottom() + 3, textWidth, true);
        row.texts = {title, message,
                     recentText(when, dateFont, CardTone::tertiary, whenX, top + recentPadding + 2, whenWidth, false)};
        // The message is the lowest part and sets the height. If it ends at 41 in a row with top
        // 0, the row is 41 + 1 + 11 = 53 high.
        row.height = message.rect.bottom() + 1 + recentPadding - top;
        rows.append(row);
        top += row.height;
    }
    return rows;
}

int RecentActivityCard::heightForWidth(int width) const
{
    // Besides giving the empty card its fixed height, this guards the calls to last() below, which
    // need at least one row.
    if (m_entries.isEmpty())
        return recentEmptyHeight;
    const QList<RowLayout> rows = layoutRows(width);
    return rows.last().top + rows.last().height;
}

QSize RecentActivityCard::sizeHint() const
{
    const int width = std::max(this->width(), 400);
    return QSize(width, heightForWidth(width));
}

QSize RecentActivityCard::minimumSizeHint() const
{
    // The height is taken at the card's real width once that exceeds 240. A wide card therefore
    // doesn't demand the taller height its text would need at 240.
    return QSize(240, heightForWidth(std::max(width(), 240)));
}

void RecentActivityCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can wrap the texts differently and so change the height behind the size hints,
    // which the parent layout has to ask for again.
    updateGeometry();
}

// Reports the texts with the rectangles paintEvent draws them in. The two must change together,
// including the font and the area of the empty message.
QList<PaintedText> RecentActivityCard::paintedTexts() const
{
    QList<PaintedText> texts;
    if (m_entries.isEmpty()) {
        const QString text = L10n::tr(QStringLiteral("premium.activity.empty.message"));
        const QFontMetrics metrics(KitText::font(KitStyle::calloutPointSize));
        const QSize needed(metrics.horizontalAdvance(text), metrics.height());
        texts.append(PaintedText{text, QRect(QPoint(0, 0), size()), needed});
        return texts;
    }
    for (const RowLayout& row : layoutRows(width())) {
        for (const CardText& text : row.texts)
            texts.append(PaintedText{text.text, text.rect, text.needed});
    }
    return texts;
}

void RecentActivityCard::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SurfaceStyle surface = SurfaceStyle::card(environment);
    QPainterPath shape;
    // Half a pixel inwards, so that the outline, 1 wide, lies wholly inside the widget instead of
    // being cut at its edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, surface.fill);
    painter.setPen(QPen(surface.border, 1));
    painter.drawPath(shape);
    if (m_entries.isEmpty()) {
        painter.setFont(KitText::font(KitStyle::calloutPointSize));
        painter.setPen(environment.secondary());
        painter.drawText(rect(), Qt::AlignCenter, L10n::tr(QStringLiteral("premium.activity.empty.message")));
        return;
    }
    const QList<RowLayout> rows = layoutRows(width());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const RowLayout& row = rows.at(i);
        // Rows and entries share their index, since layoutRows adds exactly one row per entry.
        const ActivityLogEntry& entry = m_entries.at(i);
        const QColor tint = ActivityRowMetrics::kindColor(entry.kind);
        painter.drawPixmap(row.symbol.topLeft(),
                           PaintedSymbolCache::pixmap(ActivityRowMetrics::kindSymbol(entry.kind).toString(), tint,
                                                      row.symbol.width(), devicePixelRatioF()));
        for (const CardText& text : row.texts) {
            painter.setFont(text.font);
            painter.setPen(text.tone == CardTone::primary        ? environment.primary()
                               : text.tone == CardTone::tertiary ? environment.tertiary()
                                                                 : environment.secondary());
            painter.drawText(text.rect, text.flags, text.text);
        }
        // Dividers go between rows and not below the last one, which matches dividerCount. The
        // line runs through the middle of the row's last line of pixels.
        if (i + 1 < rows.size()) {
            const int y = row.top + row.height;
            painter.setPen(QPen(withOpacity(environment.primary(), environment.isDark() ? 0.12 : 0.09), 1));
            painter.drawLine(QPointF(recentDividerIndent, y - 0.5), QPointF(width() - 1, y - 0.5));
        }
    }
}
