#pragma once

#include "ViewModel/CatalogRowState.h"
#include "Workspaces/Catalog/CatalogCellLayout.h"

#include <QCache>
#include <QColor>
#include <QStaticText>
#include <QStyledItemDelegate>

// Paints the catalogue's cards (grid) and rows (list) from CatalogCellLayout and takes their
// clicks: the selection mark (Shift read from the click itself extends the range), the name
// (the inspector), and the two halves of the download control, which are dead while the
// device's download is active. No widget per device.
struct KitEnvironment;

// The colour of a catalogue row's status (its text, dot and bar) in the window's scheme.
QColor catalogStatusColor(CatalogRowState::Status::Tint tint, const KitEnvironment& environment);

class CatalogDeviceDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Presentation { grid, list };

    explicit CatalogDeviceDelegate(QObject* parent = nullptr);

    void setPresentation(Presentation presentation) { m_presentation = presentation; }
    Presentation presentation() const { return m_presentation; }
    void setCompact(bool compact) { m_compact = compact; }
    bool isCompact() const { return m_compact; }
    void setRowPadding(int padding) { m_rowPadding = padding; }
    int rowPadding() const { return m_rowPadding; }
    void setTint(const QColor& tint) { m_tint = tint; }
    const QColor& tint() const { return m_tint; }
    // The grid: columns, each card's width and the cell (card plus the gap) size.
    void setGrid(int columns, int cardWidth, QSize cell);
    void setListDividerInset(int inset) { m_dividerInset = inset; }

    // The card's rectangle inside its grid cell: the cards of a row share the width with
    // gaps of 14 between them, and each lies inside its own cell.
    QRect cardRect(const QRect& cell) const;
    CatalogCellLayout layoutFor(const QRect& cell, const CatalogDeviceItem& item) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void selectClicked(const QString& identifier, bool extendingRange);
    void inspectorRequested(const QString& identifier);
    void downloadRequested(const QString& identifier);
    // `anchor` is the chooser half's rectangle in the view's viewport.
    void chooserRequested(const QString& identifier, const QRect& anchor);

private:
    // A text shaped once for its font and width (and cut with an ellipsis when one line is
    // too narrow): a screen of cards draws the same texts again on every repaint.
    const QStaticText& shapedText(const CatalogCellLayout::Text& text) const;

    mutable QCache<QString, QStaticText> m_shapedTexts{4000};
    Presentation m_presentation = Presentation::grid;
    bool m_compact = false;
    int m_rowPadding = 16;
    QColor m_tint = QColor(10, 132, 255);
    int m_columns = 1;
    int m_cardWidth = 270;
    QSize m_cell{284, 264};
    int m_dividerInset = 58;
};
