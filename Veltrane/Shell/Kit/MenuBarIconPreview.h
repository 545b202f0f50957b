#pragma once

#include "Settings/StatusBarIconStyle.h"
#include "Shell/Kit/MenuBarActivity.h"

#include <QColor>
#include <QWidget>

// A mock menu bar beside the icon-style choice: the wifi symbol, the status icon in the
// chosen style, the battery symbol and "9:41", on a rounded bar in its dark or light look.
// Hidden from accessibility (it names nothing the user can act on).
class MenuBarIconPreview : public QWidget
{
    Q_OBJECT

public:
    MenuBarIconPreview(StatusBarIconStyle style, const QColor& tint, const MenuBarActivity& activity, bool dark,
                       QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // A new tint (the theme changed); repaints.
    void setTint(const QColor& tint);
    const QColor& tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor foreground() const;

    StatusBarIconStyle m_style;
    QColor m_tint;
    MenuBarActivity m_activity;
    bool m_dark;
};
