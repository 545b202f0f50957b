/*
 * Lays out buttons in one box layout whose direction flips between row and column. A resize or a
 * call to rearrange() adds up the size hints of the buttons not hidden and compares the sum with
 * the width. The layout's direction is itself the record of the current state, so there is no
 * separate flag to keep in step.
 */
#include "Shell/Kit/AdaptiveButtonRow.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <numeric>

AdaptiveButtonRow::AdaptiveButtonRow(int spacing, QWidget* parent)
    : QWidget(parent), m_spacing(spacing), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    // The row may be narrower than its buttons side by side: then it folds.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->addStretch(1);
}

void AdaptiveButtonRow::addWidget(QWidget* widget)
{
    m_items.append(widget);
    // Inserting before the last item keeps the constructor's stretch at the end, so the buttons
    // stay packed at the leading edge.
    m_layout->insertWidget(m_layout->count() - 1, widget, 0, isRow() ? Qt::AlignVCenter : Qt::AlignLeft);
}

bool AdaptiveButtonRow::isRow() const
{
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

bool AdaptiveButtonRow::fitsInRow(const QList<int>& widths, int spacing, int available)
{
    if (widths.isEmpty())
        return true;
    // Gaps lie only between buttons: widths 80, 100 and 60 with spacing 8 need 240 + 16 = 256, so
    // 256 fits and 255 folds.
    const int total = std::accumulate(widths.begin(), widths.end(), 0) + spacing * int(widths.size() - 1);
    return total <= available;
}

QSize AdaptiveButtonRow::minimumSizeHint() const
{
    // Folded into a column, the row needs only its widest button.
    int widest = 0;
    for (QWidget* item : m_items) {
        if (!item->isHidden())
            widest = std::max(widest, item->sizeHint().width());
    }
    return {widest, QWidget::minimumSizeHint().height()};
}

void AdaptiveButtonRow::resizeEvent(QResizeEvent* event)
{
    arrange(event->size().width());
    QWidget::resizeEvent(event);
}

void AdaptiveButtonRow::rearrange()
{
    arrange(width());
    updateGeometry();
}

void AdaptiveButtonRow::arrange(int width)
{
    QList<int> widths;
    for (QWidget* item : m_items) {
        // Before the window is shown isVisible() is false for every button; isHidden() tells only
        // which ones were hidden themselves.
        if (!item->isHidden())
            widths.append(item->sizeHint().width());
    }
    const bool row = fitsInRow(widths, m_spacing, width);
    if (row == isRow())
        return;
    m_layout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    for (QWidget* item : m_items)
        m_layout->setAlignment(item, row ? Qt::AlignVCenter : Qt::AlignLeft);
}
