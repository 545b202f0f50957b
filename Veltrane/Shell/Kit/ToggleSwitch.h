#pragma once

#include <QAbstractButton>

// An on/off switch at the small control size: a checkable button with strong focus that
// Space and a click toggle (never while disabled). It draws no text of its own; for
// assistive technology its name is the setting's title, its value the localised
// "accessibility.on" or "accessibility.off", and its description the setting's detail.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    // The spoken title and detail (accessible name and description).
    void setAccessibleTexts(const QString& title, const QString& detail);
    // The spoken value for a state, in the language in use.
    static QString accessibleValue(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
