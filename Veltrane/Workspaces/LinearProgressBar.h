#pragma once

#include <QWidget>

// A thin bar of a fraction of 1 in the window's accent (clamped, NaN as 0).
class LinearProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit LinearProgressBar(QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double fraction);
    QSize sizeHint() const override { return QSize(120, 6); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
};
