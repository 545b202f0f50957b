/*
 * Draws the settings window's sidebar: a search field, the list of pages under their group titles,
 * and a version line. The model flattens the groups into one list of title rows and page rows, the
 * delegate paints both kinds, and the list moves the keyboard selection past the titles. The
 * user's choice leaves through pageRequested, while setHighlighted brings in the page to mark;
 * m_syncing keeps the second from setting off the first. Colours are looked up at paint time,
 * except for the version label, which is given its own.
 */
#include "SettingsWindow/SettingsSidebar.h"

#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "SettingsWindow/SettingsSymbols.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SearchField.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Support/L10n/L10n.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

// --- SettingsSidebarModel ----------------------------------------------------------------

SettingsSidebarModel::SettingsSidebarModel(QObject* parent) : QAbstractListModel(parent)
{
    // Each group adds a title row and then its pages. A group must have at least one page, as its
    // title key is looked up from the first.
    for (const SettingsDestinations::Group& group : SettingsDestinations::groups()) {
        // A title row has no page of its own and `general` merely fills the field, so code must
        // look at `header` before it trusts `destination`.
        m_rows.append({SettingsDestinations::groupKey(group.pages.first()), SettingsDestination::general});
        for (SettingsDestination page : group.pages)
            m_rows.append({QString(), page});
    }
}

int SettingsSidebarModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Titles are localised at each request, as the rows store just keys and pages. For a title row the
// tooltip, page and symbol roles give an empty value, so a caller must ask IsHeaderRole first or
// check what it gets.
QVariant SettingsSidebarModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    const bool header = !row.header.isEmpty();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return header ? L10n::tr(row.header) : SettingsDestinations::title(row.destination);
    case Qt::ToolTipRole: return header ? QVariant() : QVariant(SettingsDestinations::subtitle(row.destination));
    case IsHeaderRole: return header;
    case DestinationRole: return header ? QVariant() : QVariant(int(row.destination));
    case SymbolRole: return header ? QVariant() : QVariant(SettingsDestinations::symbol(row.destination).toString());
    default: return {};
    }
}

Qt::ItemFlags SettingsSidebarModel::flags(const QModelIndex& index) const
{
    // With no flags a group title can't be selected or pressed; moveCursor relies on this to pass
    // over it.
    if (!index.isValid() || index.row() >= m_rows.size() || !m_rows[index.row()].header.isEmpty())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QModelIndex SettingsSidebarModel::indexOf(SettingsDestination destination) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        // Without the test for a title, looking for `general` would return row 0, the first
        // group's title, since title rows carry that value too.
        if (m_rows[row].header.isEmpty() && m_rows[row].destination == destination)
            return index(row);
    }
    return {};
}

// Gives nothing for an invalid index or a group title, so callers can hand in whatever index a
// signal brings.
std::optional<SettingsDestination> SettingsSidebarModel::destinationAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || !m_rows[index.row()].header.isEmpty())
        return std::nullopt;
    return m_rows[index.row()].destination;
}

// --- SettingsSidebarDelegate -------------------------------------------------------------

QRect SettingsSidebarDelegate::iconRect(const QRect& row)
{
    // Centred on the row's height: in a row 32 high with its top at 0 the centre is y = 15, so the
    // icon starts at 7 and covers 7 to 23.
    return QRect(row.left() + 16, row.center().y() - 8, 17, 17);
}

// Both paint and paintedTexts take their text areas from here, so what is reported matches what is
// drawn. The width stops at 0 when the row is too narrow for its margins.
QRect SettingsSidebarDelegate::textRect(const QRect& row, bool header)
{
    // Ten pixels above and two below set a title nearer to the pages it heads than to the group
    // before it.
    if (header)
        return QRect(row.left() + 16, row.top() + 10, std::max(0, row.width() - 24), row.height() - 12);
    // In a row 200 wide starting at 0 the icon ends at x = 32, so the text starts at 42 and is 199
    // - 14 - 42 = 143 wide.
    const int left = iconRect(row).right() + 10;
    return QRect(left, row.top(), std::max(0, row.right() - 14 - left), row.height());
}

QFont SettingsSidebarDelegate::titleFont()
{
    return KitText::font(13);
}

QFont SettingsSidebarDelegate::headerFont()
{
    return KitText::font(11, QFont::DemiBold);
}

void SettingsSidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const KitEnvironment environment = KitEnvironment::of(option.widget);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The view paints its rows with the same painter, so each way out of this method must restore
    // what is changed here.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(SettingsSidebarModel::IsHeaderRole).toBool()) {
        const QRect area = textRect(option.rect, true);
        painter->setFont(headerFont());
        painter->setPen(environment.secondary());
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(headerFont()).elidedText(text, Qt::ElideRight, area.width()));
        painter->restore();
        return;
    }
    const QColor accent = environment.accent();
    // The highlight is inset by 1 above and below, which leaves a gap of 2 between the highlights
    // of neighbouring rows.
    const QRectF row = QRectF(option.rect.adjusted(8, 1, -8, -1));
    // Selection goes before hover: a selected row looks the same with the pointer over it.
    if (option.state.testFlag(QStyle::State_Selected)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(accent, environment.isDark() ? 0.34 : 0.18));
        painter->drawRoundedRect(row, 6, 6);
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(environment.primary(), 0.06));
        painter->drawRoundedRect(row, 6, 6);
    }
    // Marks the current row, which may differ from the selected one: after setHighlighted clears
    // the selection, the ring can still show where the keyboard stands.
    if (option.state.testFlag(QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        painter->setPen(QPen(accent, 1.5));
        painter->setBrush(Qt::NoBrush);
        // Moves in by half the pen's width, so the ring's outer edge falls on the edge of the
        // highlight.
        painter->drawRoundedRect(row.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    const QRect icon = iconRect(option.rect);
    const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    painter->drawPixmap(
        icon,
        SettingsSymbols::pixmap(index.data(SettingsSidebarModel::SymbolRole).toString(), accent, icon.width(), ratio));
    const QRect area = textRect(option.rect, false);
    painter->setFont(titleFont());
    painter->setPen(environment.primary());
    painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(titleFont()).elidedText(text, Qt::ElideRight, area.width()));
    painter->restore();
}

QSize SettingsSidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool header = index.data(SettingsSidebarModel::IsHeaderRole).toBool();
    // The height is fixed for each kind of row and doesn't follow the font; only the width comes
    // from the base class.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), header ? headerHeight : rowHeight);
}

// --- SettingsSidebarList -----------------------------------------------------------------

SettingsSidebarList::SettingsSidebarList(QWidget* parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Neither the list nor its viewport fills its background, so the colour painted by
    // SettingsSidebar shows behind the rows.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

QModelIndex SettingsSidebarList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (action != MoveUp && action != MoveDown)
        return QListView::moveCursor(action, modifiers);
    // Steps over the group titles; at either end it stays where it is.
    const int step = action == MoveDown ? 1 : -1;
    const QModelIndex current = currentIndex();
    // With no current row, `-step + step` makes both directions start at row 0. Down then passes
    // the first title and lands on row 1; Up finds only that title and returns the invalid index.
    // From row 1, Up meets the title, runs out of rows and stays at 1.
    for (int row = (current.isValid() ? current.row() : -step) + step; row >= 0 && row < model()->rowCount();
         row += step) {
        const QModelIndex candidate = model()->index(row, 0);
        if (candidate.flags().testFlag(Qt::ItemIsSelectable))
            return candidate;
    }
    return current;
}

// Lists the text of every row, scrolled out of view or not, with the area it is given and the size
// it needs.
QList<PaintedText> SettingsSidebarList::paintedTexts() const
{
    QList<PaintedText> texts;
    if (!model())
        return texts;
    // visualRect counts from the viewport, while the areas returned count from the list itself.
    const QPoint offset = viewport()->mapTo(this, QPoint(0, 0));
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row, 0);
        const bool header = index.data(SettingsSidebarModel::IsHeaderRole).toBool();
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics(header ? SettingsSidebarDelegate::headerFont()
                                          : SettingsSidebarDelegate::titleFont());
        // The size is that of the whole text before eliding, so one wider than its area is a text
        // that gets cut short.
        texts.append({text, SettingsSidebarDelegate::textRect(visualRect(index), header).translated(offset),
                      QSize(metrics.horizontalAdvance(text), metrics.height())});
    }
    return texts;
}

// --- SettingsSidebar ---------------------------------------------------------------------

SettingsSidebar::SettingsSidebar(AppSettings& settings, const QString& versionText, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_search(new SearchField(this)),
      m_model(new SettingsSidebarModel(this)),
      m_list(new SettingsSidebarList(this))
{
    m_search->setPlaceholderText(L10n::tr(QStringLiteral("premium.settings.search")));
    m_search->setAccessibleName(m_search->placeholderText());
    m_list->setModel(m_model);
    // A view doesn't own its delegate; having the list as parent is what frees it.
    m_list->setItemDelegate(new SettingsSidebarDelegate(m_list));
    m_list->setAccessibleName(L10n::tr(QStringLiteral("settings.window.title")));
    // Has to come after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one. It reports moves by keyboard as well as by mouse.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (m_syncing)
            return;
        if (const std::optional<SettingsDestination> page = m_model->destinationAt(current))
            Q_EMIT pageRequested(*page);
    });
    // A click on the row already current (e.g. while a search hides the highlight) asks too.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // A click that also moves to another row therefore asks for the same page twice, so a
        // receiver must be able to take a repeat.
        if (const std::optional<SettingsDestination> page = m_model->destinationAt(index))
            Q_EMIT pageRequested(*page);
    });

    m_version = KitText::label(versionText, KitText::font(10), this);
    m_version->setWordWrap(true);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* searchRow = new QVBoxLayout();
    searchRow->setContentsMargins(12, 12, 12, 6);
    searchRow->addWidget(m_search);
    stack->addLayout(searchRow);
    stack->addWidget(m_list, 1);
    auto* footer = new QVBoxLayout();
    footer->setContentsMargins(16, 10, 16, 10);
    footer->addWidget(m_version);
    stack->addLayout(footer);
    setTabOrder(m_search, m_list);
    connect(&m_settings, &AppSettings::selectedThemeChanged, this, &SettingsSidebar::environmentChanged);
    // Gives the version line its first colour, so the label must already be there.
    environmentChanged();
}

// Marks a page, or none, without emitting pageRequested: the caller already knows the page, and an
// echo would come back to it as if the user had asked.
void SettingsSidebar::setHighlighted(std::optional<SettingsDestination> destination)
{
    m_syncing = true;
    if (destination) {
        // Selects the row even if it is already the current one, which brings the highlight back
        // after a search.
        m_list->selectionModel()->setCurrentIndex(m_model->indexOf(*destination), QItemSelectionModel::ClearAndSelect);
    } else {
        // Clears the selection but not the current index. Choosing that row again then changes no
        // current index, and only the clicked signal reports it.
        m_list->selectionModel()->clearSelection();
    }
    m_syncing = false;
}

// Reads the selection and not the current index, as the latter outlasts a cleared highlight.
std::optional<SettingsDestination> SettingsSidebar::highlighted() const
{
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    return m_model->destinationAt(selected.first());
}

void SettingsSidebar::environmentChanged()
{
    // The version line in the tertiary style.
    KitText::setColor(m_version, KitEnvironment::of(this).tertiary());
    update();
    // The rows are painted on the viewport, a widget of its own, which is asked to repaint as
    // well.
    m_list->viewport()->update();
}

void SettingsSidebar::paintEvent(QPaintEvent*)
{
    // The theme's sidebar colour when the window shows a backdrop of its own; otherwise the
    // window colour, a little set off from the detail column.
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    if (environment.palette.isThemed) {
        painter.fillRect(rect(), ThemePalette::sidebarRGB(m_settings.selectedTheme(), environment.scheme).toColor());
        return;
    }
    const QColor base = palette().color(QPalette::Window);
    // The factors are percentages of brightness: in a dark scheme a value of 100 becomes 112, in a
    // light one 208 is divided by 1.04 and becomes 200.
    painter.fillRect(rect(), environment.isDark() ? base.lighter(112) : base.darker(104));
}
