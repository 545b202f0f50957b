#pragma once

class QWidget;
class SearchField;

// Puts keyboard focus into the toolbar search field of `window`; with no window given, of
// the active window, or else of the first visible main window. Nothing happens without a
// window, without a toolbar, or when no toolbar holds a search field. A search toolbar item
// wins over a search field inside another item's view; among items, the first in toolbar
// order; inside a view, the first field depth first.
void focusToolbarSearch(QWidget* window);

// The first search field of `view` and its children, depth first; null when none.
SearchField* firstSearchField(QWidget* view);
