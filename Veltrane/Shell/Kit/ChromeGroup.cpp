/*
 * Stacks widgets in the order they are added; addWidget() relies on the constructor having
 * installed a QVBoxLayout, which its static_cast assumes.
 */
#include "Shell/Kit/ChromeGroup.h"

#include <QVBoxLayout>

ChromeGroup::ChromeGroup(int spacing, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
}

void ChromeGroup::addWidget(QWidget* widget)
{
    static_cast<QVBoxLayout*>(layout())->addWidget(widget, 0, Qt::AlignHCenter);
}
