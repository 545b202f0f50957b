#pragma once

#include <QLayout>
#include <QList>

// A grid of as many columns as fit the width, each at least `minimumColumnWidth` and at
// least as wide as the widest item's minimum, sharing
// the width equally with `spacing` between columns and between rows; every item fills its
// cell's width and its row is as tall as its tallest item at that width. Items fill the
// rows in order, left to right. Height follows width, so a narrower window gives fewer
// columns and more rows, never clipped tiles.
class AdaptiveGridLayout : public QLayout
{
    Q_OBJECT

public:
    AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // The number of columns at `width` (at least one).
    int columnsFor(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` when `apply`; returns the height used.
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> visibleItems() const;

    int m_minimumColumnWidth;
    int m_spacing;
    QList<QLayoutItem*> m_items;
};
