#pragma once

#include <QWidget>

// Chrome surfaces stacked one under the other, centred horizontally, `spacing` apart.
class ChromeGroup : public QWidget
{
    Q_OBJECT

public:
    explicit ChromeGroup(int spacing, QWidget* parent = nullptr);

    void addWidget(QWidget* widget);
};
