/*
 * Paints the download cards and turns clicks, keys and hovering into signals and tooltips.
 * Drawing, hit testing, help and height all use layoutFor(), so what is drawn and what reacts
 * share one geometry. sizeHint() notes the height it gave for each device, and paint() asks for a
 * new layout when the card has since become taller or shorter. The delegate leaves the model
 * alone: it emits a device identifier with an action or a menu position. The list view sends its
 * keyboard commands through the same signals and can fix its own height to its content.
 */
#include "Workspaces/DownloadTaskCardDelegate.h"

#include "Settings/AppSettings.h"
#include "Shell/Kit/DownloadStatePresentation.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/DownloadCardListModel.h"
#include "Workspaces/PaintedSymbolCache.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

namespace {

// Most tones come from the environment or the kit's fixed colours; the state tone alone depends on
// the download, which is why the state is passed in.
QColor cardToneColor(CardTone tone, const KitEnvironment& environment, const DownloadState& state)
{
    switch (tone) {
    case CardTone::primary: return environment.primary();
    case CardTone::secondary: return environment.secondary();
    case CardTone::tertiary: return environment.tertiary();
    case CardTone::accent: return environment.accent();
    case CardTone::state: return DownloadStatePresentation::statusTint(state, environment.isDark());
    case CardTone::green: return KitStyle::green();
    case CardTone::red: return KitStyle::red();
    case CardTone::onAccent: return QColor(Qt::white);
    }
    return environment.primary();
}

void paintButtonFrame(QPainter& painter, const QRectF& rect, bool prominent, const KitEnvironment& environment)
{
    QPainterPath shape;
    // The pen is centred on the path, so half a pixel of inset keeps the 1-pixel border inside the
    // rectangle and on whole pixels.
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (prominent) {
        painter.fillPath(shape, environment.accent());
        return;
    }
    painter.fillPath(shape, withOpacity(environment.primary(), environment.isDark() ? 0.12 : 0.06));
    painter.setPen(QPen(withOpacity(environment.primary(), 0.14), 1));
    painter.drawPath(shape);
}

// A still activity ring: three quarters of a circle in the secondary colour.
void paintSpinner(QPainter& painter, const QRect& rect, const KitEnvironment& environment)
{
    painter.setPen(QPen(environment.secondary(), 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. 90 *
    // 16 starts at the top and -270 * 16 runs clockwise, ending at nine o'clock.
    painter.drawArc(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, -270 * 16);
}

} // namespace

DownloadTaskCardDelegate::DownloadTaskCardDelegate(AppSettings& settings, QListView* view)
    : QStyledItemDelegate(view), m_settings(settings), m_view(view)
{
    // Both settings are inputs of the layout, so every remembered height is stale. The caches are
    // emptied before doItemsLayout(), because that asks sizeHint() again and measuredHeight()
    // would otherwise answer with the old values for unchanged cards.
    const auto relayout = [this] {
        m_heights.clear();
        m_measured.clear();
        m_view->doItemsLayout();
        m_view->viewport()->update();
    };
    connect(&settings, &AppSettings::interfaceDensityChanged, this, relayout);
    connect(&settings, &AppSettings::showTransferDetailsChanged, this, relayout);
    // A theme changes colours but not geometry here, so a repaint is enough and the heights are
    // kept.
    connect(&settings, &AppSettings::selectedThemeChanged, this, [this] { m_view->viewport()->update(); });
}

DownloadCardLayoutOptions DownloadTaskCardDelegate::layoutOptions() const
{
    return DownloadCardLayoutOptions{m_settings.interfaceDensity(), m_settings.showTransferDetails()};
}

int DownloadTaskCardDelegate::cardWidth() const
{
    // The lower bound gives the layout a workable width while the viewport is still tiny: 0
    // becomes 200, and 640 stays 640.
    return std::max(200, m_view->viewport()->width());
}

DownloadCardLayout DownloadTaskCardDelegate::layoutFor(const DownloadTaskCard& card) const
{
    // Computed anew on each call from the card, the settings and the current viewport width; only
    // heights are cached, in measuredHeight().
    return layoutDownloadCard(card, layoutOptions(), cardWidth());
}

int DownloadTaskCardDelegate::measuredHeight(const DownloadTaskCard& card) const
{
    const int width = cardWidth();
    // The selection changes the outline and the check's symbol, never the height.
    const auto sameShape = [&card](const DownloadTaskCard& other) {
        return other.isBatchSelected == card.isBatchSelected ? other == card : [&] {
            DownloadTaskCard aligned = other;
            aligned.isBatchSelected = card.isBatchSelected;
            return aligned == card;
        }();
    };
    auto known = m_measured.find(card.device.identifier);
    // Card equality leaves out the device's name, so it is compared separately; a renamed device
    // is measured again.
    if (known != m_measured.end() && known->card.device.name == card.device.name && sameShape(known->card)) {
        // Two widths are remembered for each card, so switching between two of them, as when a
        // scroll bar comes and goes, does not measure every time.
        for (int slot = 0; slot < 2; ++slot) {
            if (known->widths[slot] == width)
                return known->heights[slot];
        }
        const int height = layoutFor(card).height;
        // The latest width takes slot 0 and the previous one moves to slot 1, pushing out the
        // oldest. After 640, a request for 626 turns {640, 0} into {626, 640}.
        known->widths[1] = known->widths[0];
        known->heights[1] = known->heights[0];
        known->widths[0] = width;
        known->heights[0] = height;
        return height;
    }
    const int height = layoutFor(card).height;
    // A width of 0 marks the second slot as empty; cardWidth() is at least 200, so it cannot match
    // by accident. Inserting replaces an entry the device had with another shape.
    MeasuredCard measured{card, {width, 0}, {height, 0}};
    m_measured.insert(card.device.identifier, measured);
    return height;
}

QSize DownloadTaskCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The cast needs the view's model to be a DownloadCardListModel itself; a proxy model in
    // between would break it here and in the other methods that cast.
    const auto* model = static_cast<const DownloadCardListModel*>(index.model());
    const DownloadTaskCard& card = model->card(index.row());
    const int height = measuredHeight(card);
    // Stored without the gap, so that paint() can compare it directly with the layout's height;
    // only the size given to the view includes the gap.
    m_heights.insert(card.device.identifier, height);
    return QSize(cardWidth(), height + DownloadTaskCardMetrics::gapBelow);
}

void DownloadTaskCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const auto* model = static_cast<const DownloadCardListModel*>(index.model());
    const DownloadTaskCard& card = model->card(index.row());
    ++m_paintCounts[index.row()];
    const DownloadCardLayout layout = layoutFor(card);
    // A card whose shape changed (another state, details arriving) asks the list to lay out again.
    const auto known = m_heights.constFind(card.device.identifier);
    if (known != m_heights.constEnd() && *known != layout.height) {
        // Noted before the relayout happens, so further paints of the same card find equal heights
        // and do not queue the signal again.
        m_heights.insert(card.device.identifier, layout.height);
        // Queued because the view must not lay out its items in the middle of painting them. The
        // const_cast is needed as paint() is const.
        QMetaObject::invokeMethod(const_cast<DownloadTaskCardDelegate*>(this), "sizeHintChanged", Qt::QueuedConnection,
                                  Q_ARG(QModelIndex, index));
    }
    const KitEnvironment environment = KitEnvironment::of(m_view);
    const qreal ratio = m_view->devicePixelRatioF();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // From here on the coordinates are the card's own, with its top left corner at (0, 0), as in
    // the layout's rectangles and in the hit tests.
    painter->translate(option.rect.topLeft());
    // The item's rectangle includes the gap below, so the height comes from the layout instead.
    const QRectF cardRect(0, 0, std::min(option.rect.width(), cardWidth()), layout.height);

    // Surface and selection outline.
    const SurfaceStyle surface = SurfaceStyle::card(environment);
    QPainterPath shape;
    shape.addRoundedRect(cardRect.adjusted(0.5, 0.5, -0.5, -0.5), DownloadTaskCardMetrics::cornerRadius,
                         DownloadTaskCardMetrics::cornerRadius);
    painter->fillPath(shape, surface.fill);
    painter->setPen(QPen(surface.border, 1));
    painter->drawPath(shape);
    if (card.isBatchSelected) {
        QPainterPath outline;
        // An inset of 0.75 is half the 1.5 pen, which keeps the outline within the card.
        outline.addRoundedRect(cardRect.adjusted(0.75, 0.75, -0.75, -0.75), DownloadTaskCardMetrics::cornerRadius,
                               DownloadTaskCardMetrics::cornerRadius);
        painter->setPen(QPen(withOpacity(environment.accent(), 0.85), 1.5));
        painter->drawPath(outline);
    }
    // Marks the card that the keys act on, and only while the view has focus. It lies inside the
    // selection outline, so both can be seen together.
    if (m_view->hasFocus() && m_view->currentIndex() == index) {
        QPainterPath ring;
        ring.addRoundedRect(cardRect.adjusted(2.5, 2.5, -2.5, -2.5), DownloadTaskCardMetrics::cornerRadius - 2,
                            DownloadTaskCardMetrics::cornerRadius - 2);
        painter->setPen(QPen(withOpacity(environment.accent(), 0.5), 2, Qt::DotLine));
        painter->drawPath(ring);
    }

    const QColor tint = DownloadStatePresentation::statusTint(card.state, environment.isDark());
    // Device tile and status badge fills.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(layout.tile), 12, 12);
    painter->fillPath(tile, withOpacity(tint, 0.12));
    QPainterPath badge;
    badge.addRoundedRect(QRectF(layout.badge), KitStyle::badgeRadius, KitStyle::badgeRadius);
    painter->fillPath(badge, withOpacity(tint, KitStyle::badgeFillOpacity));

    if (layout.selection) {
        const bool selected = card.isBatchSelected;
        const QColor color = selected ? environment.accent() : withOpacity(environment.secondary(), 0.45);
        painter->drawPixmap(
            layout.selection->topLeft(),
            PaintedSymbolCache::pixmap(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                       color, layout.selection->width(), ratio));
    }
    // The layout may set this rectangle only for a card that has a primary action: the action is
    // read without a check here, on a click and for the tooltip.
    if (layout.primary) {
        const std::optional<DownloadCardPrimaryAction> primary = card.primaryAction();
        paintButtonFrame(*painter, QRectF(*layout.primary), primary->prominent, environment);
        const QColor color = primary->prominent ? QColor(Qt::white) : environment.primary();
        painter->drawPixmap(layout.primary->topLeft() + QPoint(7, 7),
                            PaintedSymbolCache::pixmap(primary->symbol.toString(), color, 14, ratio));
    }
    if (layout.spinner)
        paintSpinner(*painter, *layout.spinner, environment);
    if (layout.detailSpinner)
        paintSpinner(*painter, *layout.detailSpinner, environment);
    paintButtonFrame(*painter, QRectF(layout.more), false, environment);
    painter->drawPixmap(layout.more.topLeft() + QPoint(6, 4),
                        PaintedSymbolCache::pixmap(QStringLiteral("ellipsis"), environment.primary(), 14, ratio));

    if (layout.bar) {
        const QRectF track(*layout.bar);
        QPainterPath trackPath;
        trackPath.addRoundedRect(track, track.height() / 2, track.height() / 2);
        painter->fillPath(trackPath, withOpacity(environment.primary(), environment.isDark() ? 0.14 : 0.08));
        // A fraction of 0 leaves the track empty, and so would NaN, which is not above 0.
        if (layout.barFraction > 0) {
            QPainterPath fill;
            // Never narrower than it is high, so the rounded ends keep their shape. On a track of
            // 300 by 6, a fraction of 0.01 would be 3 wide and is drawn as 6, while 0.5 gives 150.
            const QRectF filled(track.left(), track.top(), std::max(track.height(), track.width() * layout.barFraction),
                                track.height());
            fill.addRoundedRect(filled, track.height() / 2, track.height() / 2);
            painter->fillPath(fill, layout.barUsesAccent ? environment.accent() : environment.secondary());
        }
    }

    // Without this the dots would be outlined with the pen left over from the border or the focus
    // ring.
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(environment.secondary(), 0.45));
    for (const QRect& dot : layout.dots)
        painter->drawEllipse(QRectF(dot));
    for (const CardSymbol& symbol : layout.symbols) {
        const QColor color = withOpacity(cardToneColor(symbol.tone, environment, card.state), symbol.opacity);
        painter->drawPixmap(symbol.rect.topLeft(),
                            PaintedSymbolCache::pixmap(symbol.name, color, symbol.rect.width(), ratio));
    }
    for (const CardText& text : layout.texts) {
        painter->setFont(text.font);
        painter->setPen(cardToneColor(text.tone, environment, card.state));
        painter->drawText(text.rect, text.flags, text.text);
    }
    painter->restore();
}

bool DownloadTaskCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                           const QModelIndex& index)
{
    // Only presses and releases are handled here. Returning true consumes the event; false leaves
    // it to the view.
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* cards = static_cast<const DownloadCardListModel*>(model);
    const DownloadTaskCard& card = cards->card(index.row());
    const QPoint local = mouse->position().toPoint() - option.rect.topLeft();
    if (mouse->button() == Qt::RightButton) {
        // The menu opens on the press, and the release is consumed without effect. The rectangle
        // is 1 by 1, so its bottom left corner, where the controller opens the menu, is the
        // clicked point itself.
        if (event->type() == QEvent::MouseButtonPress)
            Q_EMIT menuRequested(card.device.identifier,
                                 QRect(m_view->viewport()->mapToGlobal(mouse->position().toPoint()), QSize(1, 1)));
        return true;
    }
    // The left button acts on release; its press returns false and goes on to the view.
    if (mouse->button() != Qt::LeftButton || event->type() != QEvent::MouseButtonRelease)
        return false;
    const DownloadCardLayout layout = layoutFor(card);
    const QString identifier = card.device.identifier;
    if (layout.selection && layout.selection->contains(local)) {
        Q_EMIT actionRequested(identifier, DownloadCardAction::toggleSelection);
        return true;
    }
    if (layout.primary && layout.primary->contains(local)) {
        Q_EMIT actionRequested(identifier, card.primaryAction()->action);
        return true;
    }
    if (layout.more.contains(local)) {
        // The layout's rectangle is relative to the card, so it is moved by the item's origin
        // before mapping to the screen. With the item at (0, 120) and the button at (500, 10), the
        // viewport point is (500, 130).
        const QRect global(m_view->viewport()->mapToGlobal(layout.more.translated(option.rect.topLeft()).topLeft()),
                           layout.more.size());
        Q_EMIT menuRequested(identifier, global);
        return true;
    }
    return false;
}

std::optional<QString> DownloadTaskCardDelegate::helpText(const DownloadTaskCard& card, const QPoint& local) const
{
    // Tests the same rectangles in the same order as a click does, plus the spinner, which has
    // help but no action.
    const DownloadCardLayout layout = layoutFor(card);
    if (layout.selection && layout.selection->contains(local))
        return L10n::tr(card.isBatchSelected ? QStringLiteral("context.deselect") : QStringLiteral("context.select"));
    if (layout.primary && layout.primary->contains(local))
        return L10n::tr(card.primaryAction()->key);
    if (layout.spinner && layout.spinner->contains(local))
        return L10n::tr(QStringLiteral("download.verifying"));
    if (layout.more.contains(local))
        return L10n::tr(QStringLiteral("premium.action.more"));
    return std::nullopt;
}

bool DownloadTaskCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    if (!event || !index.isValid() || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto* cards = static_cast<const DownloadCardListModel*>(index.model());
    const std::optional<QString> text = helpText(cards->card(index.row()), event->pos() - option.rect.topLeft());
    if (!text) {
        // Removes a tooltip left from a neighbouring control. Returning true keeps the base class
        // from showing its own.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), *text, view);
    return true;
}

// --- DownloadCardListView -------------------------------------------------------------------

DownloadCardListView::DownloadCardListView(AppSettings& settings, DownloadCardListModel* model, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(new DownloadTaskCardDelegate(settings, this))
{
    setModel(model);
    // The view does not take ownership of a delegate set this way; it is deleted as the view's
    // child.
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // Batch selection lives in the cards, so the view's own is switched off. The current index
    // still works and tells the keys which card they act on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(24);
    // Reset and dataChanged are the two signals setCards() sends. Connecting after setModel() lets
    // the view's own handlers of these signals run first.
    connect(model, &QAbstractItemModel::modelReset, this, &DownloadCardListView::updateFittedHeight);
    connect(model, &QAbstractItemModel::dataChanged, this, &DownloadCardListView::updateFittedHeight);
}

QRect DownloadCardListView::cardRect(int row) const
{
    const QRect item = visualRect(m_model->index(row));
    // The view's rectangle for an item includes the gap below the card, which is taken off here.
    // The result is in viewport coordinates.
    return item.adjusted(0, 0, 0, -DownloadTaskCardMetrics::gapBelow);
}

QList<PaintedText> DownloadCardListView::paintedTexts() const
{
    QList<PaintedText> texts;
    const QRect visible = viewport()->rect();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QRect item = cardRect(row);
        // Cards scrolled fully out of view are skipped; one that is partly visible contributes all
        // its texts.
        if (!item.intersects(visible))
            continue;
        const DownloadCardLayout layout = m_delegate->layoutFor(m_model->card(row));
        // Moves the texts from the card through the viewport to the view's own coordinates.
        const QPoint offset = viewport()->mapTo(this, item.topLeft());
        for (const CardText& text : layout.texts)
            texts.append(PaintedText{text.text, text.rect.translated(offset), text.needed});
    }
    return texts;
}

void DownloadCardListView::setFitsContent(bool fits)
{
    // When fitting, the view shows all its cards without a scroll bar and leaves scrolling to
    // whatever contains it. The flag is set first because updateFittedHeight() and sizeHint() read
    // it.
    m_fitsContent = fits;
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, fits ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateFittedHeight();
}

QSize DownloadCardListView::sizeHint() const
{
    if (!m_fitsContent)
        return QListView::sizeHint();
    int height = 0;
    // Each card counts with its gap, the last one too: heights of 120 and 140 with a gap of 10
    // would make 280. The sum holds for the current viewport width only.
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += m_delegate->layoutFor(m_model->card(row)).height + DownloadTaskCardMetrics::gapBelow;
    return QSize(QListView::sizeHint().width(), height);
}

QSize DownloadCardListView::minimumSizeHint() const
{
    // A fitted list gives its full height as the minimum, so a surrounding layout does not squeeze
    // cards out of sight.
    return m_fitsContent ? sizeHint() : QSize(200, 120);
}

void DownloadCardListView::updateFittedHeight()
{
    if (!m_fitsContent)
        return;
    setFixedHeight(sizeHint().height());
}

void DownloadCardListView::resizeEvent(QResizeEvent* event)
{
    // Read before the base class runs, since its handling may change the viewport's width.
    const int before = viewport()->width();
    QListView::resizeEvent(event);
    // The cards are as wide as the viewport: a new width (a scroll bar coming or going)
    // lays them out at once.
    if (viewport()->width() != before)
        doItemsLayout();
    // Card heights are computed from the width, so the fitted height is taken again.
    updateFittedHeight();
}

void DownloadCardListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // The special keys need a current card; without one, they go to the base class like the rest.
    if (current.isValid()) {
        const DownloadTaskCard& card = m_model->card(current.row());
        switch (event->key()) {
        case Qt::Key_Space:
            // Sent through the delegate's signal, so the keys take the same path as clicks. The
            // key is swallowed even when the card offers no check.
            if (card.showsSelectionCheck())
                Q_EMIT m_delegate->actionRequested(card.device.identifier, DownloadCardAction::toggleSelection);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // While verifying there is no primary action, and the key does nothing.
            if (const auto primary = card.primaryAction())
                Q_EMIT m_delegate->actionRequested(card.device.identifier, primary->action);
            return;
        case Qt::Key_Menu: {
            // The key has no pointer position, so the menu opens at the middle of the card.
            const QRect item = cardRect(current.row());
            Q_EMIT m_delegate->menuRequested(card.device.identifier,
                                             QRect(viewport()->mapToGlobal(item.center()), QSize(1, 1)));
            return;
        }
        default: break;
        }
    }
    QListView::keyPressEvent(event);
}
