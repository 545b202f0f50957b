#pragma once

#include <QList>
#include <QWidget>

class QBoxLayout;

// Buttons side by side, centred vertically, while they fit the width; otherwise one under
// the other, aligned to the leading edge. Only the width decides; hidden buttons take no
// room (call rearrange() after showing or hiding one).
class AdaptiveButtonRow : public QWidget
{
    Q_OBJECT

public:
    explicit AdaptiveButtonRow(int spacing, QWidget* parent = nullptr);

    void addWidget(QWidget* widget);
    bool isRow() const;
    // Arranges the buttons again for the current width.
    void rearrange();

    // Whether items of these widths fit side by side in `available`.
    static bool fitsInRow(const QList<int>& widths, int spacing, int available);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);

    int m_spacing;
    QBoxLayout* m_layout;
    QList<QWidget*> m_items;
};
