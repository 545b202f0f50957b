/*
 * Switches one box layout between a row and a column as the width changes. Each resize compares
 * the new width with what label and control need side by side, and a change of state rewrites the
 * direction, the gap and the alignments together.
 */
#include "SettingsWindow/SettingsControlRow.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QSpacerItem>

namespace {

constexpr int rowGap = 12;
constexpr int stackGap = 8;

} // namespace

SettingsControlRow::SettingsControlRow(QWidget* label, QWidget* control, QWidget* parent)
    : QWidget(parent),
      m_label(label),
      m_control(control),
      m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this)),
      m_gap(new QSpacerItem(rowGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The spacer alone makes the gap; any layout spacing would come on top of it and rowWidth
    // would then be too small.
    m_layout->setSpacing(0);
    // The row may be narrower than label and control side by side: then it stacks.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->addWidget(label, 0, Qt::AlignVCenter | Qt::AlignLeft);
    m_layout->addSpacerItem(m_gap);
    m_layout->addWidget(control, 0, Qt::AlignVCenter);
}

int SettingsControlRow::rowWidth() const
{
    return m_label->sizeHint().width() + rowGap + m_control->sizeHint().width();
}

// The wider of the two sets the minimum, not their sum, so a parent can narrow the row far enough
// to stack it.
QSize SettingsControlRow::minimumSizeHint() const
{
    const int width = std::max(m_label->minimumSizeHint().width(), m_control->minimumSizeHint().width());
    return {width, m_layout->minimumSize().height()};
}

void SettingsControlRow::resizeEvent(QResizeEvent* event)
{
    arrange(event->size().width());
    QWidget::resizeEvent(event);
}

void SettingsControlRow::arrange(int width)
{
    const int needed = rowWidth();
    // With 300 needed, the row stacks at 299 and returns only at 324; from 300 to 323 it keeps its
    // current state.
    if (m_stacked ? width >= needed + hysteresis : width < needed)
        setStacked(!m_stacked);
}

void SettingsControlRow::setStacked(bool stacked)
{
    m_stacked = stacked;
    if (stacked) {
        m_layout->setDirection(QBoxLayout::TopToBottom);
        m_gap->changeSize(0, stackGap, QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_layout->setAlignment(m_label, Qt::AlignLeft);
        m_layout->setAlignment(m_control, Qt::AlignLeft);
    } else {
        m_layout->setDirection(QBoxLayout::LeftToRight);
        m_gap->changeSize(rowGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        m_layout->setAlignment(m_label, Qt::AlignVCenter | Qt::AlignLeft);
        m_layout->setAlignment(m_control, Qt::AlignVCenter);
    }
    // A spacer's changed size takes effect only once its layout is invalidated; updateGeometry
    // then tells the parent that the row's height has changed.
    m_layout->invalidate();
    updateGeometry();
}
