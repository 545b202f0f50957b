/*
 * Keeps chips in a horizontal layout inside a scroll area whose bars are hidden. A stretch stays
 * last in the layout and takes up the spare width, so the chips keep to the leading side.
 */
#include "Shell/Kit/BrowserFilterRow.h"

#include "Shell/Kit/KitStyle.h"

#include <QHBoxLayout>

BrowserFilterRow::BrowserFilterRow(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(0, 0, 2, 0);
    m_row->setSpacing(KitStyle::filterRowSpacing);
    m_row->addStretch(1);
    setWidget(content);
    // setWidget() turns the content's background on: the chips sit on whatever is behind.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void BrowserFilterRow::addChip(QWidget* chip)
{
    // The last item is the stretch, so count() - 1 is the place just before it: with three chips
    // there are four items, and the new chip goes in at index 3.
    m_row->insertWidget(m_row->count() - 1, chip, 0, Qt::AlignVCenter);
    // The vertical policy is Fixed, so the height is set again after each chip in case the new one
    // is taller.
    setFixedHeight(widget()->sizeHint().height());
}
