#pragma once

#include <QLayout>
#include <QList>

// A layout that flows its items into rows (FlowGeometry): the filter bar's family chips and
// facet menus. Each item gets its size hint, never less; `spacing` is both the gap in a row
// and between rows. The height follows the width.
class FlowLayout : public QLayout
{
    Q_OBJECT

public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    double flowSpacing() const { return m_spacing; }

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
    QList<QSizeF> itemSizes() const;

    double m_spacing;
    QList<QLayoutItem*> m_items;
};
