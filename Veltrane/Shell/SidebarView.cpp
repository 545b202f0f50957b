/*
 * Draws the main window's workspace list and the status footer below it, and turns clicks on
 * either into requests. The model reads titles, symbols and counts from the badge source on
 * demand, the delegate lays out and paints each row from those roles, and the sticky selection
 * model refuses commands that would leave no row selected. A user's choice travels out as
 * selectionRequested, and the owner answers through setSelection, which moves both the stored
 * section and the list. Counts and footer values are pushed in from outside through refreshBadges
 * and setFooter, while colours are looked up again on each paint or recolor.
 */
#include "Shell/SidebarView.h"

#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/SymbolView.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

// --- SidebarModel ------------------------------------------------------------------------

SidebarModel::SidebarModel(const WorkspaceBadgeSource& badges, AppSettings& settings, QObject* parent)
    : QAbstractListModel(parent), m_badges(badges), m_settings(settings)
{
    // BadgeRole depends on this setting, so switching it has to announce changed data or the
    // capsules would stay as last painted.
    connect(&m_settings, &AppSettings::showSidebarMetricsChanged, this, &SidebarModel::refresh);
}

int SidebarModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : int(WorkspaceSections::allCases().size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The row number is the position in allCases(), the same order indexOf() uses in the other
    // direction.
    const WorkspaceSection section = WorkspaceSections::allCases().at(index.row());
    switch (role) {
    case Qt::DisplayRole: return WorkspaceSections::title(section);
    case Qt::AccessibleTextRole:
        // The spoken count ignores the metrics setting, so hiding the badges does not take the
        // number away from a screen reader.
        return accessibleText(WorkspaceSections::title(section), WorkspaceSections::badgeCount(section, m_badges));
    case SectionRole: return int(section);
    case SymbolRole: return WorkspaceSections::symbolName(section).toString();
    case CountRole: return WorkspaceSections::badgeCount(section, m_badges);
    // Zero stands for "no badge": the delegate's layout() leaves the capsule out for anything not
    // above zero.
    case BadgeRole: return m_settings.showSidebarMetrics() ? WorkspaceSections::badgeCount(section, m_badges) : 0;
    default: return {};
    }
}

QModelIndex SidebarModel::indexOf(WorkspaceSection section) const
{
    return index(int(WorkspaceSections::allCases().indexOf(section)));
}

QString SidebarModel::accessibleText(const QString& title, int count)
{
    // Zero and negative counts give the bare title, so an empty workspace is not read out as "0".
    return count >= 1 ? QStringLiteral("%1, %2").arg(title).arg(count) : title;
}

void SidebarModel::refresh()
{
    // No role list is passed, which tells views that any role may have changed. Nothing is cached
    // here, so the repaint fetches the new counts through data().
    Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

// --- StickySelectionModel ----------------------------------------------------------------

void StickySelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    // An invalid index is what a click on empty space selects. Deselect and Toggle could remove
    // the last row, while ClearAndSelect carries neither flag and passes, so moving to another row
    // still works.
    if (!index.isValid() || command.testAnyFlags(Deselect | Toggle))
        return;
    QItemSelectionModel::select(index, command);
}

void StickySelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    // The same filter for ranges; an empty range combined with a clearing flag would otherwise
    // wipe the selection.
    if (selection.isEmpty() || command.testAnyFlags(Deselect | Toggle))
        return;
    QItemSelectionModel::select(selection, command);
}

// The base version would drop both the selection and the current index, so this one does nothing.
void StickySelectionModel::clear() {}

// The base version drops the selection without emitting signals, so the restoring handler in
// SidebarView would not hear of it.
void StickySelectionModel::reset() {}

// Keeps the current row as well, which is where keyboard navigation starts from.
void StickySelectionModel::clearCurrentIndex() {}

// --- SidebarDelegate ---------------------------------------------------------------------

namespace {

QFont sidebarTitleFont()
{
    // Shared by paint() and paintedTexts(), so the reported text sizes match what is drawn.
    return KitText::font(13);
}

QFont sidebarBadgeFont()
{
    return KitText::font(11, QFont::DemiBold);
}

} // namespace

SidebarDelegate::SidebarDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

SidebarDelegate::Layout SidebarDelegate::layout(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Works from option.rect and the index alone, which lets paintedTexts() call it with an
    // otherwise empty option. For a rect of 200 by 34 at the origin the inset row spans x 8 to
    // 191, the icon x 16 to 33, and the title starts at 43. Without a badge the title is 141 wide;
    // with a 20 wide badge at x 164 to 183 it ends at 158 and is 116 wide.
    Layout result;
    // paint() repeats this inset for the selection and hover fill; change both together or the
    // contents will sit off-centre in the fill.
    const QRect row = option.rect.adjusted(8, 2, -8, -2);
    result.icon = QRect(row.left() + 8, row.center().y() - 9, 18, 18);
    int right = row.right() - 8;
    const int badge = index.data(SidebarModel::BadgeRole).toInt();
    if (badge > 0) {
        result.badgeText = QString::number(badge);
        const QFontMetrics metrics(sidebarBadgeFont());
        // Six pixels of padding on each side of the digits, and at least 20 wide so that a single
        // digit still gets a capsule rather than a narrow sliver.
        const int width = std::max(20, metrics.horizontalAdvance(result.badgeText) + 12);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 here and in the
        // title width.
        result.badge = QRect(right - width + 1, row.center().y() - 9, width, 18);
        right = result.badge.left() - 6;
    }
    const int left = result.icon.right() + 10;
    // In a very narrow row the badge can reach past the title's start; the width then stops at
    // zero instead of going negative.
    result.title = QRect(left, row.top(), std::max(0, right - left + 1), row.height());
    return result;
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const KitEnvironment environment = KitEnvironment::of(option.widget);
    const QColor accent = environment.accent();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const Layout parts = layout(option, index);
    // The view uses the same painter for its other rows, so pen, brush, font and render hint are
    // put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect.adjusted(8, 2, -8, -2));
    if (selected) {
        QColor fill = accent;
        // The tint is stronger on dark backgrounds.
        fill.setAlphaF(environment.isDark() ? 0.34 : 0.18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(row, 7, 7);
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        // Reached for unselected rows, so hovering does not change the look of the selected one.
        QColor fill = environment.primary();
        fill.setAlphaF(0.06);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(row, 7, 7);
    }
    // The item flag is checked together with the widget's real keyboard focus before the ring is
    // drawn.
    if (option.state.testFlag(QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        painter->setPen(QPen(accent, 1.5));
        painter->setBrush(Qt::NoBrush);
        // Inset by half the 1.5 pen width, so the whole stroke stays inside the row's fill.
        painter->drawRoundedRect(row.adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
    }
    const QString symbol = index.data(SidebarModel::SymbolRole).toString();
    // The pixmap is requested for the screen's pixel ratio to stay sharp on high-density displays;
    // without a widget the ratio is 1.
    const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    painter->drawPixmap(parts.icon, SymbolCatalog::pixmap(symbol, accent, parts.icon.width(), ratio));
    painter->setFont(sidebarTitleFont());
    painter->setPen(environment.primary());
    const QString title = index.data(Qt::DisplayRole).toString();
    // Elided with metrics of the font that is set on the painter, so a long title ends in an
    // ellipsis before the badge.
    painter->drawText(parts.title, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(sidebarTitleFont()).elidedText(title, Qt::ElideRight, parts.title.width()));
    if (!parts.badge.isEmpty()) {
        QColor capsule = environment.primary();
        capsule.setAlphaF(0.10);
        painter->setPen(Qt::NoPen);
        painter->setBrush(capsule);
        painter->drawRoundedRect(QRectF(parts.badge), 9, 9);
        painter->setFont(sidebarBadgeFont());
        painter->setPen(environment.secondary());
        painter->drawText(parts.badge, Qt::AlignCenter, parts.badgeText);
    }
    painter->restore();
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The height is fixed whatever the content, which is what allows the list view to assume
    // uniform item sizes.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), rowHeight);
}

// --- SidebarListView ---------------------------------------------------------------------

SidebarListView::SidebarListView(QWidget* parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Neither the viewport nor the view fills its background, so the colour painted by
    // SidebarView::paintEvent shows behind the rows.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

QList<PaintedText> SidebarListView::paintedTexts() const
{
    QList<PaintedText> texts;
    if (!model())
        return texts;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row, 0);
        QStyleOptionViewItem option;
        option.rect = visualRect(index);
        const SidebarDelegate::Layout parts = SidebarDelegate::layout(option, index);
        // visualRect() answers in viewport coordinates, while the rectangles are reported in those
        // of the list view.
        const QPoint offset = viewport()->mapTo(this, QPoint(0, 0));
        const QString title = index.data(Qt::DisplayRole).toString();
        const QFontMetrics titleMetrics(sidebarTitleFont());
        // The size is that of the full title, not the elided one, so comparing it with the
        // rectangle tells whether the text fits.
        texts.append({title, parts.title.translated(offset),
                      QSize(titleMetrics.horizontalAdvance(title), titleMetrics.height())});
        if (!parts.badge.isEmpty()) {
            const QFontMetrics badgeMetrics(sidebarBadgeFont());
            texts.append({parts.badgeText, parts.badge.translated(offset),
                          QSize(badgeMetrics.horizontalAdvance(parts.badgeText), badgeMetrics.height())});
        }
    }
    return texts;
}

// --- SidebarView -------------------------------------------------------------------------

SidebarView::SidebarView(const WorkspaceBadgeSource& badges, AppSettings& settings, WorkspaceLoadGate& gate,
                         std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_gate(gate),
      m_openSettings(std::move(openSettings)),
      m_model(new SidebarModel(badges, settings, this)),
      m_list(new SidebarListView(this))
{
    setMinimumWidth(196);
    setMaximumWidth(300);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SidebarDelegate(m_list));
    // Must follow setModel(), which installs a default selection model of its own and would
    // replace this one.
    m_list->setSelectionModel(new StickySelectionModel(m_model, m_list));
    m_list->setAccessibleName(L10n::tr(QStringLiteral("sidebar.accessibility")));
    // Done before the handlers below are connected, so the starting selection does not go out as a
    // request.
    m_list->selectionModel()->setCurrentIndex(m_model->indexOf(m_selection), QItemSelectionModel::ClearAndSelect);
    // Whatever empties the selection (a clear by the view itself included), the selected
    // workspace is selected again.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The nested select() emits selectionChanged again, but by then a row is selected and the
        // handler stops there.
        if (!m_list->selectionModel()->hasSelection())
            m_list->selectionModel()->select(m_model->indexOf(m_selection), QItemSelectionModel::ClearAndSelect);
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (!current.isValid())
            return;
        const auto section = WorkspaceSection(current.data(SidebarModel::SectionRole).toInt());
        // A change that setSelection() made itself already matches m_selection and is not echoed
        // back as a request.
        if (section != m_selection)
            Q_EMIT selectionRequested(section);
    });

    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    // Both symbols sit side by side in the layout, and setFooter() shows one and hides the other.
    m_onlineSymbol = new SymbolView("checkmark.circle.fill"_sym, 16, QSize(18, 18), QColor(52, 199, 89), footer);
    m_warningSymbol =
        new SymbolView("exclamationmark.triangle.fill"_sym, 16, QSize(18, 18), QColor(255, 149, 0), footer);
    m_warningSymbol->hide();
    row->addWidget(m_onlineSymbol);
    row->addWidget(m_warningSymbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_status = KitText::label(QString(), KitText::font(11, QFont::Medium), footer);
    m_count = KitText::label(QString(), KitText::font(10), footer);
    texts->addWidget(m_status);
    texts->addWidget(m_count);
    row->addLayout(texts, 1);
    row->addSpacing(4);
    m_settingsButton = new QToolButton(footer);
    m_settingsButton->setAutoRaise(true);
    m_settingsButton->setFixedSize(26, 24);
    m_settingsButton->setIconSize(QSize(16, 16));
    m_settingsButton->setFocusPolicy(Qt::StrongFocus);
    m_settingsButton->setToolTip(L10n::tr(QStringLiteral("settings.menu.open")));
    m_settingsButton->setAccessibleName(L10n::tr(QStringLiteral("settings.menu.open")));
    connect(m_settingsButton, &QToolButton::clicked, this, [this] {
        // The gate is read at the moment of the click; the button keeps its look during a load but
        // does nothing.
        if (m_gate.isLoading() || !m_openSettings)
            return;
        m_openSettings();
    });
    row->addWidget(m_settingsButton);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 8, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_list, 1);
    stack->addWidget(footer);
    connect(&m_settings, &AppSettings::selectedThemeChanged, this, [this] { recolor(); });
    // The default footer, online with zero counts, fills the labels until the owner supplies real
    // values.
    setFooter({});
    // Comes last because it colours the labels and the button created above.
    recolor();
}

void SidebarView::setSelection(WorkspaceSection section)
{
    // Stored before the list moves, since both selection handlers compare against it or restore
    // it. When called in answer to selectionRequested, the list is already on the row and the
    // index check skips a second change.
    m_selection = section;
    const QModelIndex index = m_model->indexOf(section);
    if (m_list->selectionModel()->currentIndex() != index)
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void SidebarView::setFooter(const Footer& footer)
{
    m_onlineSymbol->setVisible(footer.online);
    m_warningSymbol->setVisible(!footer.online);
    m_status->setText(L10n::tr(footer.online ? QStringLiteral("premium.sidebar.online")
                                             : QStringLiteral("premium.sidebar.attention")));
    m_count->setText(L10n::trPlural(QStringLiteral("sidebar.status.devices %lld"), qint64(footer.distinctModelCount),
                                    footer.distinctModelCount));
    // Two phrases, each with its own plural form, are inserted into one sentence, so one model
    // with several devices still reads correctly.
    const QString help = L10n::tr(
        QStringLiteral("sidebar.device_count.help %@ %@"),
        L10n::countText(QStringLiteral("sidebar.device_count.help.models %lld"), qint64(footer.distinctModelCount)),
        L10n::countText(QStringLiteral("sidebar.device_count.help.devices %lld"), qint64(footer.deviceCount)));
    m_status->setToolTip(help);
    m_count->setToolTip(help);
}

bool SidebarView::showsWarningSymbol() const
{
    // isHidden() reflects the widget's own flag; isVisible() would be false as long as the window
    // itself is not shown.
    return !m_warningSymbol->isHidden();
}

void SidebarView::refreshBadges()
{
    // The model gets no signal when counts change, so whoever changes them has to call this.
    m_model->refresh();
}

void SidebarView::recolor()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_status, environment.primary());
    KitText::setColor(m_count, environment.secondary());
    m_settingsButton->setIcon(SymbolCatalog::icon("gearshape"_sym, environment.secondary()));
    update();
    // Rows are painted on the viewport, and the delegate looks up its colours while painting, so a
    // repaint is enough to recolour them.
    m_list->viewport()->update();
}

void SidebarView::environmentChanged()
{
    recolor();
}

void SidebarView::paintEvent(QPaintEvent*)
{
    // The themed sidebar colour when the window shows a backdrop of its own; otherwise the
    // system's window colour, a little set off from the detail area.
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    if (environment.palette.isThemed) {
        painter.fillRect(rect(), ThemePalette::sidebarRGB(m_settings.selectedTheme(), environment.scheme).toColor());
        return;
    }
    QColor base = palette().color(QPalette::Window);
    // 112 makes the window colour about 12 percent brighter in a dark scheme, and 104 makes it
    // slightly darker in a light one.
    painter.fillRect(rect(), environment.isDark() ? base.lighter(112) : base.darker(104));
}
