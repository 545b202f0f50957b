#pragma once

#include <QWidget>

class QTimer;

// A small indeterminate activity mark: an arc in the secondary colour that turns while the
// spinner is shown (still when motion is reduced).
class BusySpinner : public QWidget
{
    Q_OBJECT

public:
    explicit BusySpinner(int side, QWidget* parent = nullptr);

    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    int m_angle = 0;
};
