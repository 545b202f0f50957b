/*
 * Shows the activity timeline as a scrolling list of day headers and entries, with the entries of
 * a day drawn as one card. The model holds finished rows, and one layout function works out a
 * row's rectangles and height from the row and a width. The delegate uses it for size hints and
 * painting, and the view for reporting its painted texts, so a change to the layout reaches all of
 * them. Row heights depend on wrapped text, so a new width needs a new layout. Requests to copy an
 * entry leave the view as a signal.
 */
#include "Workspaces/ActivityTimelineView.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Workspaces/PaintedSymbolCache.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

// --- ActivityTimelineModel ----------------------------------------------------------------

ActivityTimelineModel::ActivityTimelineModel(QObject* parent) : QAbstractListModel(parent) {}

int ActivityTimelineModel::rowCount(const QModelIndex& parent) const
{
    // A list has rows only under the invalid root index; a count for a real row would give that
    // row children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ActivityTimelineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ActivityTimelineRow& row = m_rows.at(index.row());
    // Both roles read the row as one text: title, identifier, time, message, with the identifier
    // left out when there is none. The delegate paints from the row itself and does not use this
    // text.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (row.kind == ActivityTimelineRow::Kind::dayHeader)
            return row.dayTitle;
        QString text = row.entry.title;
        if (row.entry.deviceIdentifier)
            text += QStringLiteral(", ") + *row.entry.deviceIdentifier;
        return text + QStringLiteral(", ") + row.time + QStringLiteral(", ") + row.entry.message;
    }
    return {};
}

void ActivityTimelineModel::setRows(QList<ActivityTimelineRow> rows)
{
    // The rows change between the two reset calls, so views drop their old indexes, the current
    // one included, and read everything again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ActivityTimelineModel::entryCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const ActivityTimelineRow& row) {
        return row.kind == ActivityTimelineRow::Kind::entry;
    }));
}

// Counts the entries that layout gives a divider, which are those not last in their day: days of
// three and one entries have two dividers.
int ActivityTimelineModel::dividerCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const ActivityTimelineRow& row) {
        return row.kind == ActivityTimelineRow::Kind::entry && !row.isLastInDay;
    }));
}

// --- Layout -------------------------------------------------------------------------------

namespace ActivityRowMetrics {

namespace {

// The named families replace the one KitText chose; the style hint guides the fallback when
// neither is installed.
QFont timelineMonoFont(double pointSize)
{
    QFont font = KitText::font(pointSize);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// Measures the text in a box far taller than it needs, so only the width limits it. The returned
// rectangle keeps the full width offered, while needed holds the size the text really takes.
CardText wrappedText(const QString& text, const QFont& font, CardTone tone, int x, int y, int width)
{
    const QFontMetrics metrics(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), flags, text);
    int usedFlags = flags;
    // A single word wider than the box cannot wrap between words, so the text is measured again
    // with breaks allowed anywhere. The flags travel with the text, and painting must use the same
    // ones or its lines would differ from the measured height.
    if (bounds.width() > width) {
        usedFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
        bounds = metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), usedFlags, text);
    }
    // An empty text still takes the height of one line.
    const QSize needed(bounds.width(), std::max(bounds.height(), metrics.height()));
    return CardText{text, QRect(x, y, width, needed.height()), font, tone, usedFlags, needed};
}

} // namespace

// Places a row's texts in coordinates that start at its own top left corner. A header needs only
// its title; an entry is built from the badge to the title, then the identifier and time on the
// title's first line, then the message below. The order matters, since later rectangles are
// derived from the title's.
ActivityRowLayout layout(const ActivityTimelineRow& row, int width)
{
    ActivityRowLayout result;
    if (row.kind == ActivityTimelineRow::Kind::dayHeader) {
        const QFont font = KitText::font(KitStyle::captionPointSize, QFont::DemiBold);
        const int top = row.isFirstSection ? 0 : sectionSpacing;
        const QString title = row.dayTitle.toUpper();
        CardText text = wrappedText(title, font, CardTone::secondary, headerIndent, top, width - headerIndent - 8);
        // QRect's bottom is its last pixel row, so one is added to get the first free one: top 0
        // and height 14 give bottom 13 and then 14.
        result.height = text.rect.bottom() + 1 + headerGap;
        result.texts.append(text);
        return result;
    }
    const ActivityLogEntry& entry = row.entry;
    const QFont titleFont = KitText::font(KitStyle::calloutPointSize, QFont::DemiBold);
    const QFont identifierFont = timelineMonoFont(9);
    const QFont timeFont = KitText::font(KitStyle::captionPointSize);
    const QFont messageFont = KitText::font(KitStyle::calloutPointSize);
    result.badge = QRect(padding, padding, badgeSide, badgeSide);
    const int x = padding + badgeSide + padding;
    const int right = width - padding;
    const QFontMetrics timeMetrics(timeFont);
    const int timeWidth = timeMetrics.horizontalAdvance(row.time);
    int identifierWidth = 0;
    if (entry.deviceIdentifier)
        identifierWidth = QFontMetrics(identifierFont).horizontalAdvance(*entry.deviceIdentifier);
    // The title gets what the time, the identifier and their gaps leave: with 300 pixels from x to
    // right, a time of 50 and an identifier of 80, that is 300 - 50 - 12 - 88 = 150. It never gets
    // less than 60.
    const int titleRoom = std::max(60, right - x - timeWidth - 12 - (identifierWidth ? identifierWidth + 8 : 0));
    CardText title = wrappedText(entry.title, titleFont, CardTone::primary, x, padding, titleRoom);
    // Shrinks the box to the text, so that the identifier follows the title directly: a title
    // needing 90 of 150 pixels puts the identifier 98 pixels after x.
    title.rect.setWidth(std::min(title.rect.width(), std::max(1, title.needed.width())));
    result.texts.append(title);
    // The three fonts differ in ascent, so the identifier and time start at this baseline minus
    // their own ascent and stand on the title's first line.
    const int baseline = padding + QFontMetrics(titleFont).ascent();
    if (entry.deviceIdentifier) {
        const QFontMetrics metrics(identifierFont);
        const QRect rect(title.rect.right() + 1 + 8, baseline - metrics.ascent(), identifierWidth, metrics.height());
        result.texts.append(CardText{*entry.deviceIdentifier, rect, identifierFont, CardTone::tertiary,
                                     Qt::AlignLeft | Qt::AlignTop, rect.size()});
    }
    const QRect timeRect(right - timeWidth, baseline - timeMetrics.ascent(), timeWidth, timeMetrics.height());
    result.texts.append(
        CardText{row.time, timeRect, timeFont, CardTone::secondary, Qt::AlignLeft | Qt::AlignTop, timeRect.size()});
    // Starts below the last line of the title, so a wrapped title pushes the message down.
    const CardText message =
        wrappedText(entry.message, messageFont, CardTone::secondary, x, title.rect.bottom() + 1 + 4, right - x);
    result.texts.append(message);
    // A short message cannot make the row lower than the badge with its padding.
    result.height = std::max(padding + badgeSide + padding, message.rect.bottom() + 1 + padding);
    // The divider takes the row's last pixel line and adds no height.
    if (!row.isLastInDay)
        result.dividerY = result.height - 1;
    return result;
}

SymbolName kindSymbol(ActivityLogKind kind)
{
    switch (kind) {
    case ActivityLogKind::info: return "info.circle.fill"_sym;
    case ActivityLogKind::success: return "checkmark.circle.fill"_sym;
    case ActivityLogKind::warning: return "exclamationmark.triangle.fill"_sym;
    case ActivityLogKind::error: return "xmark.octagon.fill"_sym;
    }
    return "info.circle.fill"_sym;
}

QColor kindColor(ActivityLogKind kind)
{
    switch (kind) {
    case ActivityLogKind::info: return KitStyle::blue();
    case ActivityLogKind::success: return KitStyle::green();
    case ActivityLogKind::warning: return KitStyle::orange();
    case ActivityLogKind::error: return KitStyle::red();
    }
    return KitStyle::blue();
}

} // namespace ActivityRowMetrics

// --- ActivityRowDelegate ------------------------------------------------------------------

ActivityRowDelegate::ActivityRowDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

QSize ActivityRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The cast is unchecked: indexes must come straight from an ActivityTimelineModel, with no
    // proxy model in between.
    const auto* model = static_cast<const ActivityTimelineModel*>(index.model());
    // The height is measured at the viewport's width, but at no less than 240: a viewport of 100
    // pixels is measured as 240.
    const int width = std::max(240, m_view->viewport()->width());
    return QSize(width, ActivityRowMetrics::layout(model->row(index.row()), width).height);
}

void ActivityRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const ActivityTimelineModel*>(index.model());
    const ActivityTimelineRow& row = model->row(index.row());
    const int width = std::min(option.rect.width(), m_view->viewport()->width());
    const ActivityRowLayout layout = ActivityRowMetrics::layout(row, width);
    const KitEnvironment environment = KitEnvironment::of(m_view);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the row's corner, so the layout's rectangles can be used as they are.
    painter->translate(option.rect.topLeft());
    const QRect local(0, 0, width, layout.height);
    if (row.kind == ActivityTimelineRow::Kind::entry) {
        // A slice of the day's card: rounded at the top of its first entry and the bottom
        // of its last one.
        const SurfaceStyle surface = SurfaceStyle::card(environment);
        // An edge shared with another entry of the day is pushed 30 pixels outside the row, which
        // takes its rounded corners out of sight. The distance must stay larger than the corner
        // radius. An only entry of a day extends nowhere and shows a whole card.
        const int extendUp = row.isFirstInDay ? 0 : 30;
        const int extendDown = row.isLastInDay ? 0 : 30;
        QPainterPath shape;
        // The half pixel inset centres the one pixel border on a pixel row, which keeps it sharp
        // and inside the clip.
        shape.addRoundedRect(QRectF(local.adjusted(0, -extendUp, 0, extendDown)).adjusted(0.5, 0.5, -0.5, -0.5),
                             ActivityRowMetrics::cornerRadius, ActivityRowMetrics::cornerRadius);
        // Cuts off the extended parts, which would otherwise paint over the neighbouring rows.
        painter->setClipRect(local);
        painter->fillPath(shape, surface.fill);
        painter->setPen(QPen(surface.border, 1));
        painter->drawPath(shape);
        painter->setClipping(false);
        if (layout.dividerY) {
            painter->setPen(QPen(withOpacity(environment.primary(), environment.isDark() ? 0.12 : 0.09), 1));
            painter->drawLine(QPointF(ActivityRowMetrics::dividerIndent, *layout.dividerY + 0.5),
                              QPointF(local.width() - 1, *layout.dividerY + 0.5));
        }
        // The dotted frame marks the row the Menu key acts on, and shows only while the list has
        // the keyboard focus.
        if (m_view->hasFocus() && m_view->currentIndex() == index) {
            painter->setPen(QPen(withOpacity(environment.accent(), 0.5), 2, Qt::DotLine));
            painter->drawRoundedRect(QRectF(local).adjusted(3, 3, -3, -3), 8, 8);
        }
        const QColor tint = ActivityRowMetrics::kindColor(row.entry.kind);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(tint, 0.11));
        painter->drawEllipse(QRectF(layout.badge));
        // Half of 15 rounds down to 7, which leaves seven pixels on either side of the centre
        // pixel.
        const int side = 15;
        painter->drawPixmap(layout.badge.center() - QPoint(side / 2, side / 2),
                            PaintedSymbolCache::pixmap(ActivityRowMetrics::kindSymbol(row.entry.kind).toString(), tint,
                                                       side, m_view->devicePixelRatioF()));
    }
    // Headers come straight here, without a card. Each text is drawn with the font and flags it
    // was measured with, so it wraps at the same places.
    for (const CardText& text : layout.texts) {
        painter->setFont(text.font);
        const QColor color = text.tone == CardTone::primary ? environment.primary()
            : text.tone == CardTone::tertiary               ? environment.tertiary()
                                                            : environment.secondary();
        painter->setPen(color);
        painter->drawText(text.rect, text.flags, text.text);
    }
    painter->restore();
}

// --- ActivityTimelineView -----------------------------------------------------------------

ActivityTimelineView::ActivityTimelineView(ActivityTimelineModel* model, QWidget* parent)
    : QListView(parent), m_model(model)
{
    setModel(model);
    // Setting a delegate does not hand over ownership; it is freed because its constructor makes
    // the view its parent.
    setItemDelegate(new ActivityRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // Without selection the current index still moves with the keyboard, and the focus frame and
    // the Menu key depend on it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

// Lays out again each row that is at least partly visible, at the width the list gave it, and
// reports the texts in this widget's coordinates.
QList<PaintedText> ActivityTimelineView::paintedTexts() const
{
    QList<PaintedText> texts;
    const QRect visible = viewport()->rect();
    for (int index = 0; index < m_model->rowCount(); ++index) {
        const QRect item = visualRect(m_model->index(index));
        if (!item.intersects(visible))
            continue;
        const ActivityRowLayout layout = ActivityRowMetrics::layout(m_model->row(index), item.width());
        // visualRect answers in viewport coordinates, so the row's corner is mapped to the view
        // before the texts are shifted by it.
        const QPoint offset = viewport()->mapTo(this, item.topLeft());
        for (const CardText& text : layout.texts)
            texts.append(PaintedText{text.text, text.rect.translated(offset), text.needed});
    }
    return texts;
}

void ActivityTimelineView::resizeEvent(QResizeEvent* event)
{
    const int before = viewport()->width();
    QListView::resizeEvent(event);
    // The rows are as wide as the viewport and as high as their wrapped text at that width:
    // a new width (a scroll bar coming or going) lays them out at once.
    if (viewport()->width() != before)
        doItemsLayout();
}

void ActivityTimelineView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    // Empty space and day headers have no entry to copy, so they emit nothing.
    if (!index.isValid() || m_model->row(index.row()).kind != ActivityTimelineRow::Kind::entry)
        return;
    Q_EMIT copyRequested(m_model->row(index.row()).entry, event->globalPos());
}

void ActivityTimelineView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // The key has no pointer position, so the centre of the current row stands in for it.
    if (event->key() == Qt::Key_Menu && current.isValid()
        && m_model->row(current.row()).kind == ActivityTimelineRow::Kind::entry) {
        Q_EMIT copyRequested(m_model->row(current.row()).entry, viewport()->mapToGlobal(visualRect(current).center()));
        return;
    }
    // Other keys, and Menu on a header or without a current row, keep the list's own handling,
    // such as moving with the arrows.
    QListView::keyPressEvent(event);
}
