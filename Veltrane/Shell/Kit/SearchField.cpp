/*
 * Puts a line edit with a clear button into a toolbar action.
 */
#include "Shell/Kit/SearchField.h"

SearchField::SearchField(QWidget* parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
}

SearchToolbarItem::SearchToolbarItem(QObject* parent) : QWidgetAction(parent), m_field(new SearchField())
{
    // The action takes ownership, so the field is created without a parent.
    setDefaultWidget(m_field);
}

void SearchToolbarItem::beginSearchInteraction()
{
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}
