#pragma once

#include <QWidget>

class QBoxLayout;
class QSpacerItem;

// A label and a control (a pop-up, a stepper): side by side, centred, the control at the
// trailing edge, while both fit the width at their preferred sizes; otherwise the control
// under the label, 8 below it, at the leading edge. A stacked row goes back side by side
// only once the width exceeds what it needs by `hysteresis`: a row that just stacked grows
// taller, which can bring a scroll bar that takes width, and without the margin it would
// flip back and forth.
class SettingsControlRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int hysteresis = 24;

    SettingsControlRow(QWidget* label, QWidget* control, QWidget* parent = nullptr);

    bool isStacked() const { return m_stacked; }
    // The width the row needs side by side.
    int rowWidth() const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    void setStacked(bool stacked);

    QWidget* m_label;
    QWidget* m_control;
    QBoxLayout* m_layout;
    QSpacerItem* m_gap;
    bool m_stacked = false;
};
