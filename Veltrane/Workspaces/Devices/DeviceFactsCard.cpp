/*
 * Shows a device's facts in a grid that changes its number of columns with the card's width, above
 * a row that offers to read more. The constructor builds a fixed pool of cells, all hidden and not
 * yet in the grid. update() fills the first cells, hides the others and then has arrange() place
 * them; resizeEvent() calls arrange() again when the width changes. Both paths share m_shown, the
 * number of filled cells, and m_columns, the column count last laid out.
 */
#include "Workspaces/Devices/DeviceFactsCard.h"

#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// An empty readDetails is allowed: the click handler checks it and then does nothing.
DeviceFactsCard::DeviceFactsCard(std::function<void()> readDetails, QWidget* parent)
    : PremiumSurface(14, parent), m_readDetails(std::move(readDetails))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    m_grid = new QWidget(this);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(12);
    m_gridLayout->setVerticalSpacing(12);
    for (int i = 0; i < maximumFacts; ++i) {
        Cell cell;
        cell.widget = new QWidget(m_grid);
        auto* cellColumn = new QVBoxLayout(cell.widget);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(4);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(5);
        cell.symbol =
            new ToneSymbol("info.circle"_sym, 12, QSize(13, 13), DeviceDetailModel::Tone::secondary, cell.widget);
        titleRow->addWidget(cell.symbol, 0, Qt::AlignVCenter);
        cell.title = new ToneLabel(QString(), KitText::font(KitStyle::captionPointSize, QFont::Medium),
                                   ToneLabel::Role::secondary, cell.widget);
        cell.title->setWordWrap(true);
        titleRow->addWidget(cell.title, 1);
        cellColumn->addLayout(titleRow);
        cell.value = new ToneLabel(QString(), KitText::font(KitStyle::calloutPointSize, QFont::DemiBold),
                                   ToneLabel::Role::primary, cell.widget);
        cell.value->setWordWrap(true);
        cell.value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        cellColumn->addWidget(cell.value);
        // Keeps title and value at the top of the cell when a neighbour in the same grid row is
        // taller.
        cellColumn->addStretch(1);
        // An explicit hide keeps an unused cell hidden when the card itself is shown.
        cell.widget->hide();
        m_cells.append(cell);
    }
    column->addWidget(m_grid);

    m_readRow = new QWidget(this);
    auto* readRow = new QHBoxLayout(m_readRow);
    readRow->setContentsMargins(0, 0, 0, 0);
    readRow->setSpacing(10);
    readRow->addWidget(
        new ToneSymbol("info.circle"_sym, 13, QSize(14, 14), DeviceDetailModel::Tone::secondary, m_readRow), 0,
        Qt::AlignVCenter);
    m_hint = new ToneLabel(QString(), KitText::font(KitStyle::captionPointSize), ToneLabel::Role::secondary, m_readRow);
    m_hint->setWordWrap(true);
    readRow->addWidget(m_hint, 1);
    m_read = new QPushButton(L10n::tr(QStringLiteral("devices.details.read")), m_readRow);
    m_read->setAutoDefault(false);
    connect(m_read, &QPushButton::clicked, this, [this] {
        if (m_readDetails)
            m_readDetails();
    });
    readRow->addWidget(m_read, 0, Qt::AlignVCenter);
    column->addWidget(m_readRow);
    // The vertical Maximum policy keeps a layout from stretching the card beyond its size hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// Hides QWidget::update(), so a repaint of the card has to be asked for as QWidget::update().
// Facts past maximumFacts are dropped.
void DeviceFactsCard::update(const QList<DeviceDetailModel::Fact>& facts, bool showsReadDetails, const QString& hint,
                             bool readEnabled)
{
    m_shown = int(std::min<qsizetype>(facts.size(), maximumFacts));
    for (int i = 0; i < maximumFacts; ++i) {
        const Cell& cell = m_cells.at(i);
        if (i >= m_shown) {
            cell.widget->hide();
            continue;
        }
        const DeviceDetailModel::Fact& fact = facts.at(i);
        cell.symbol->setSymbol(fact.symbol, DeviceDetailModel::Tone::secondary);
        cell.title->setText(fact.title);
        cell.value->setText(fact.value);
        // Set on every call because a cell may have held a monospaced value before. The system's
        // fixed font brings its own size, hence the point size below.
        QFont font = fact.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                     : KitText::font(KitStyle::calloutPointSize, QFont::DemiBold);
        if (fact.monospaced)
            font.setPointSizeF(KitStyle::calloutPointSize);
        cell.value->setFont(font);
        cell.widget->show();
    }
    m_grid->setVisible(m_shown > 0);
    m_readRow->setVisible(showsReadDetails);
    m_hint->setText(hint);
    m_read->setEnabled(readEnabled);
    // arrange() returns early when the column count is unchanged, but m_shown may have changed.
    // Its count is at least 1, so 0 forces a new layout.
    m_columns = 0; // arrange again
    arrange();
}

void DeviceFactsCard::resizeEvent(QResizeEvent* event)
{
    PremiumSurface::resizeEvent(event);
    arrange();
}

void DeviceFactsCard::arrange()
{
    // 36 is the left and right margin of 18 each.
    const int available = std::max(1, width() - 36);
    // n columns need n * 170 + (n - 1) * 12, so one gap is added before dividing by 182. A width
    // of 600 leaves 564, and 576 / 182 gives 3 columns. The lower bound keeps one column on a very
    // narrow card.
    const int columns = std::max(1, (available + 12) / (minimumColumnWidth + 12));
    if (columns == m_columns)
        return;
    m_columns = columns;
    // Takes the cells out of the layout only; they remain children of m_grid and keep their
    // contents.
    for (const Cell& cell : std::as_const(m_cells))
        m_gridLayout->removeWidget(cell.widget);
    for (int i = 0; i < m_shown; ++i)
        m_gridLayout->addWidget(m_cells.at(i).widget, i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        m_gridLayout->setColumnStretch(c, 1);
    // An emptied column would keep its stretch and go on taking width. Going from 4 columns to 2
    // sets columns 2 and 3 back to 0.
    for (int c = columns; c < maximumFacts; ++c)
        m_gridLayout->setColumnStretch(c, 0);
}

QStringList DeviceFactsCard::shownTitles() const
{
    QStringList titles;
    // Stops at m_shown because hidden cells still hold the text of an earlier update().
    for (int i = 0; i < m_shown; ++i)
        titles << m_cells.at(i).title->text();
    return titles;
}

QStringList DeviceFactsCard::shownValues() const
{
    QStringList values;
    for (int i = 0; i < m_shown; ++i)
        values << m_cells.at(i).value->text();
    return values;
}

bool DeviceFactsCard::showsReadRow() const
{
    // isHidden() reads the row's own state, so the answer is right even before the card is on
    // screen, when isVisible() would be false.
    return !m_readRow->isHidden();
}

QString DeviceFactsCard::hintText() const
{
    return m_hint->text();
}
