#pragma once

#include <QWidget>

// The hairline between rows of a settings card.
class SettingsRowDivider : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsRowDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
