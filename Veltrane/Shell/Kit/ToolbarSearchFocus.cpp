/*
 * Finds the search field in a window's toolbars and gives it the keyboard. The window is settled
 * first, then its toolbars are gone through twice: once for search items, once for fields nested
 * in the widgets of other items.
 */
#include "Shell/Kit/ToolbarSearchFocus.h"

#include "Shell/Kit/SearchField.h"

#include <QApplication>
#include <QMainWindow>
#include <QToolBar>

namespace {

QWidget* resolveWindow(QWidget* window)
{
    if (window)
        return window;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && qobject_cast<QMainWindow*>(top))
            return top;
    }
    return nullptr;
}

} // namespace

SearchField* firstSearchField(QWidget* view)
{
    if (!view)
        return nullptr;
    // The view itself is tested before its children, so a field passed in directly is returned at
    // once.
    if (auto* field = qobject_cast<SearchField*>(view))
        return field;
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (SearchField* found = firstSearchField(widget))
                return found;
        }
    }
    return nullptr;
}

void focusToolbarSearch(QWidget* window)
{
    window = resolveWindow(window);
    if (!window)
        return;
    const QList<QToolBar*> toolbars = window->findChildren<QToolBar*>();
    if (toolbars.isEmpty())
        return;
    QList<QAction*> items;
    for (QToolBar* toolbar : toolbars)
        items.append(toolbar->actions());
    // This pass covers the items of every toolbar before the next begins, so a search item in the
    // last toolbar still beats a field nested in the first.
    for (QAction* item : items) {
        if (auto* search = qobject_cast<SearchToolbarItem*>(item)) {
            search->beginSearchInteraction();
            return;
        }
    }
    for (QToolBar* toolbar : toolbars) {
        for (QAction* item : toolbar->actions()) {
            // widgetForAction may give null, which firstSearchField accepts.
            if (SearchField* field = firstSearchField(toolbar->widgetForAction(item))) {
                field->setFocus(Qt::ShortcutFocusReason);
                return;
            }
        }
    }
}
