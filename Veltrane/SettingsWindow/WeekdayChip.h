#pragma once

#include "Settings/Weekday.h"

#include <QAbstractButton>
#include <QColor>

// One day of the schedule's weekday row: its short name on a rounded fill, in the accent
// when selected (semibold) and secondary otherwise. Checkable, so assistive technology
// reads it as selected or not; the page decides what a press changes and sets the state
// back from the settings. The arrow keys ask the row to move the focus (moveRequested).
class WeekdayChip : public QAbstractButton
{
    Q_OBJECT

public:
    WeekdayChip(Weekday day, const QString& name, QWidget* parent = nullptr);

    Weekday day() const { return m_day; }
    void setAccent(const QColor& accent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // -1: the previous chip, +1: the next.
    void moveRequested(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont currentFont() const;

    Weekday m_day;
    QColor m_accent;
};
