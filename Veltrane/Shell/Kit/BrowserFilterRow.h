#pragma once

#include <QScrollArea>

class QHBoxLayout;

// Filter chips in one row that scrolls sideways, without scroll bars, 7 points apart, with
// 2 points after the last chip.
class BrowserFilterRow : public QScrollArea
{
    Q_OBJECT

public:
    explicit BrowserFilterRow(QWidget* parent = nullptr);

    void addChip(QWidget* chip);
    QWidget* content() const { return widget(); }

private:
    QHBoxLayout* m_row;
};
