#pragma once

#include "Settings/CatalogPresentation.h"
#include "Shell/Kit/SymbolName.h"
#include "Workspaces/Library/LibraryCellLayout.h"

#include <QCache>
#include <QColor>
#include <QListView>
#include <QStaticText>
#include <QStyledItemDelegate>

class LibraryModel;
class QScrollArea;

// Paints the library's cards, rows and group headers from LibraryCellLayout and turns
// clicks on their buttons into signals. No widget per file.
class LibraryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit LibraryDelegate(QObject* parent = nullptr);

    void setPresentation(CatalogPresentation presentation) { m_presentation = presentation; }
    CatalogPresentation presentation() const { return m_presentation; }
    void setRowPadding(int padding) { m_rowPadding = padding; }
    int rowPadding() const { return m_rowPadding; }
    void setDeleteAction(const QString& label, SymbolName symbol);
    void setTint(const QColor& tint) { m_tint = tint; }
    // The widths of a card and of a full-width row or header.
    void setWidths(int cardWidth, int fullWidth);
    int cardWidth() const { return m_cardWidth; }
    int fullWidth() const { return m_fullWidth; }

    LibraryCellLayout::Cell layoutFor(const QRect& rect, const LibraryItem& item) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    // A button of the item at `row`; `rect` is its hit rectangle in the viewport.
    void buttonClicked(int row, LibraryCellLayout::Button button, const QRect& rect);

private:
    // A text's lines, shaped once for its font and width and kept for the next paints
    // (shaping is the dearest part of painting a cell, and cells repaint as the page
    // scrolls).
    struct ShapedText
    {
        QList<QStaticText> lines;
    };
    const ShapedText& shapedText(const LibraryCellLayout::Text& text) const;
    void drawText(QPainter* painter, const LibraryCellLayout::Text& text) const;

    mutable QCache<QString, ShapedText> m_shapedTexts{4000};
    CatalogPresentation m_presentation = CatalogPresentation::grid;
    int m_rowPadding = 16;
    QString m_deleteLabel;
    SymbolName m_deleteSymbol = "trash"_sym;
    QColor m_tint = QColor(10, 132, 255);
    int m_cardWidth = 300;
    int m_fullWidth = 600;
};

// The one view of the library: in the grid, group headers span the width and cards wrap
// in columns of at least the density's minimum width; in the list, rows and headers span
// the width. It does not scroll itself: it is as tall as its items and the page around it
// scrolls (one scroll bar for the banner, the files and the storage panel below them).
// Only the items in the page's visible part are painted; keyboard moves scroll the page.
class LibraryView : public QListView
{
    Q_OBJECT

public:
    explicit LibraryView(LibraryModel& model, QWidget* parent = nullptr);

    // Columns for a viewport width: max(1, ⌊(W − 12) / (minimum + 12)⌋).
    static int columnCount(int width, int minimumWidth);

    void setPresentation(CatalogPresentation presentation);
    void setGridMinimumWidth(int width);
    LibraryDelegate* libraryDelegate() const { return m_delegate; }
    LibraryModel& libraryModel() const { return m_model; }
    int columns() const { return m_columns; }
    // The item's rectangle in the viewport (empty when not laid out).
    QRect itemRect(int row) const;
    QString toolTipAt(const QPoint& position) const;
    // The height of all laid-out items (what the page scrolls over).
    int contentHeight() const { return m_contentHeight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    // The menu of the file at `row`, asked for at `globalPosition`.
    void contextMenuRequested(int row, const QPoint& globalPosition);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void relayout();
    // The page's scroll area this view sits in, if any.
    QScrollArea* enclosingScrollArea() const;

    LibraryModel& m_model;
    LibraryDelegate* m_delegate;
    int m_gridMinimumWidth = 300;
    int m_columns = 1;
    int m_contentHeight = 0;
};
