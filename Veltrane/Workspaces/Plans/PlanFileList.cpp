/*
 * Turns a plan's status into list rows, paints them, and stacks them above the block of excluded
 * devices. PlanFileList::setContent drives it: the model rebuilds its rows through
 * PlanPresentation, the view's height is fixed from the row count, and the exclusion labels are
 * refilled. The delegate fetches a pointer to the model's own row through RowRole while painting,
 * so texts, tones and symbols are decided before painting starts. The fonts and spacings declared
 * first are shared by measuring and painting, which keeps the row height and the drawn baselines
 * in step.
 */
#include "Workspaces/Plans/PlanFileList.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Workspaces/Plans/PlanWidgets.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int fileRowPadding = 8;
constexpr int fileLineSpacing = 2;
constexpr int stateSymbolSide = 12;

QFont fileDevicesFont()
{
    return KitText::font(KitStyle::calloutPointSize, QFont::Medium);
}

QFont fileBuildFont()
{
    return KitText::font(KitStyle::captionPointSize);
}

QFont fileStateFont()
{
    return KitText::font(KitStyle::captionPointSize, QFont::Medium);
}

// Decides whether a row needs repainting. The symbol is not compared because planFileRow sets
// symbol and tone together, with a different tone for each of its four states, so equal tones
// imply equal symbols.
bool sameFileRow(const PlanPresentation::PlanFileRow& a, const PlanPresentation::PlanFileRow& b)
{
    return a.devices == b.devices && a.toolTip == b.toolTip && a.build == b.build && a.stateText == b.stateText
        && a.stateTone == b.stateTone;
}

} // namespace

// Lets the row pointer travel in a QVariant from data() to paint().
Q_DECLARE_METATYPE(const PlanPresentation::PlanFileRow*)

void PlanFileListModel::setStatus(const PlanStatus& status)
{
    QList<PlanPresentation::PlanFileRow> rows;
    rows.reserve(status.files.size());
    for (const PlanFile& file : status.files)
        rows << PlanPresentation::planFileRow(file, status);
    // With an unchanged count, rows are replaced in place and signalled one by one, so a status
    // where one file of ten changed repaints one row and the view keeps its layout. Rows are
    // matched by position, not by file.
    if (rows.size() == m_rows.size()) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!sameFileRow(rows.at(i), m_rows.at(i))) {
                m_rows[i] = rows.at(i);
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
        }
        return;
    }
    // A different count goes through a full reset: the assignment must stay between begin and end,
    // since the view drops its indexes there and asks for rowCount() again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PlanFileListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PlanFileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PlanPresentation::PlanFileRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.devices + QStringLiteral(", ") + row.build + QStringLiteral(", ") + row.stateText;
    case Qt::ToolTipRole: return row.toolTip;
    // Hands out the address of the row inside m_rows, not a copy. It holds until the next
    // setStatus, so a receiver should use it at once, as paint() does, and not keep it.
    case RowRole: return QVariant::fromValue(&row);
    default: return {};
    }
}

// Padding above and below, the two text lines and the gap between them. With line heights of 16
// and 13 that is 2 * 8 + 16 + 2 + 13 = 47. setContent multiplies this value to size the view, so a
// change to the layout in paint() has to be matched here.
int PlanFileRowDelegate::rowHeight()
{
    return 2 * fileRowPadding + QFontMetrics(fileDevicesFont()).height() + fileLineSpacing
        + QFontMetrics(fileBuildFont()).height();
}

QSize PlanFileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), rowHeight()};
}

void PlanFileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* row = index.data(PlanFileListModel::RowRole).value<const PlanPresentation::PlanFileRow*>();
    // data() gives an empty variant for an invalid index, which arrives here as a null pointer.
    if (!row)
        return;
    const KitEnvironment environment = KitEnvironment::of(option.widget);
    const bool dark = environment.isDark();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;

    // The state label at the trailing edge.
    const QFontMetrics stateMetrics(fileStateFont());
    const int stateWidth = stateMetrics.horizontalAdvance(row->stateText);
    const QColor stateColor = PlanPresentation::color(row->stateTone, dark);
    // The row is laid out from the trailing edge inwards, because the state text has priority and
    // the other texts get what remains. In a row from 0 to 299 with a state text 50 wide, the text
    // starts at 249, the symbol at 249 - 4 - 12 = 233, and the left texts have 233 - 8 = 225.
    const int stateX = rect.right() - stateWidth;
    const QFontMetrics devicesMetrics(fileDevicesFont());
    // drawText with a point takes the baseline, not the top, hence the ascent. The state label
    // shares this baseline with the devices line although their fonts differ.
    const int firstBaseline = rect.top() + fileRowPadding + devicesMetrics.ascent();
    painter->setFont(fileStateFont());
    painter->setPen(stateColor);
    painter->drawText(QPoint(stateX, firstBaseline), row->stateText);
    // Rendered for the widget's pixel ratio to stay sharp on dense screens; without a widget the
    // ratio is 1.
    const QPixmap symbol = SymbolCatalog::pixmap(row->stateSymbol, stateColor, stateSymbolSide,
                                                 option.widget ? option.widget->devicePixelRatioF() : 1.0);
    const int symbolX = stateX - 4 - stateSymbolSide;
    // Centres the symbol on the height of the state text. Dividing by 2.0 and using QPointF keeps
    // the half point when the difference is odd.
    painter->drawPixmap(
        QPointF(symbolX, firstBaseline - stateMetrics.ascent() + (stateMetrics.height() - stateSymbolSide) / 2.0),
        symbol);

    // The devices and build lines, elided before the state label (at least 8 points apart).
    const int textWidth = std::max(0, symbolX - 8 - rect.left());
    painter->setFont(fileDevicesFont());
    painter->setPen(environment.primary());
    painter->drawText(QPoint(rect.left(), firstBaseline),
                      devicesMetrics.elidedText(row->devices, Qt::ElideRight, textWidth));
    const QFontMetrics buildMetrics(fileBuildFont());
    painter->setFont(fileBuildFont());
    painter->setPen(environment.secondary());
    painter->drawText(
        QPoint(rect.left(), firstBaseline + devicesMetrics.descent() + fileLineSpacing + buildMetrics.ascent()),
        buildMetrics.elidedText(row->build, Qt::ElideRight, textWidth));

    // The divider at half opacity.
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1),
                      withOpacity(environment.primary(), dark ? 0.12 : 0.09));
    painter->restore();
}

PlanFileList::PlanFileList(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_model = new PlanFileListModel(this);
    m_view = new QListView(this);
    // A view does not take ownership of its model or its delegate, so both are given parents: the
    // model this widget, the delegate the view.
    m_view->setModel(m_model);
    m_view->setItemDelegate(new PlanFileRowDelegate(m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view may measure one row and reuse its size, which holds because rowHeight() does not
    // depend on the row's content.
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    column->addWidget(m_view);

    m_exclusions = new QWidget(this);
    m_exclusionStack = new QVBoxLayout(m_exclusions);
    m_exclusionStack->setContentsMargins(0, 0, 0, 0);
    m_exclusionStack->setSpacing(6);
    m_exclusionTitle =
        PlanWidgets::label(QString(), KitText::font(KitStyle::captionPointSize, QFont::DemiBold), m_exclusions);
    m_exclusionStack->addWidget(m_exclusionTitle);
    column->addWidget(m_exclusions);
}

void PlanFileList::setContent(const PlanStatus& status, const PlanResolution& resolution)
{
    m_model->setStatus(status);
    const int rows = m_model->rowCount();
    // The height is fixed to the exact sum of the rows because both scroll bars are off: a smaller
    // height would leave rows out of reach.
    PlanWidgets::setShown(m_view, rows > 0);
    m_view->setFixedHeight(rows * PlanFileRowDelegate::rowHeight());

    const std::optional<PlanPresentation::PlanExclusionBlock> block =
        PlanPresentation::planExclusionBlock(resolution.excluded);
    PlanWidgets::setShown(m_exclusions, block.has_value());
    // The old title and lines may stay in their labels here, as their container is hidden and the
    // next block overwrites them.
    if (!block)
        return;
    const KitEnvironment environment = KitEnvironment::of(this);
    m_exclusionTitle->setText(block->title);
    KitText::setColor(m_exclusionTitle, environment.secondary());
    // Labels are pooled: missing ones are added, surplus ones are hidden below and none is
    // deleted. Going from three lines to one and back to three creates no new label.
    while (m_lines.size() < block->lines.size()) {
        QLabel* line = PlanWidgets::label(QString(), KitText::font(KitStyle::captionPointSize), m_exclusions);
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_exclusionStack->addWidget(line);
        m_lines << line;
    }
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        QLabel* line = m_lines.at(i);
        const bool used = i < block->lines.size();
        PlanWidgets::setShown(line, used);
        if (used) {
            line->setText(block->lines.at(i));
            KitText::setColor(line, environment.tertiary());
        }
    }
}
