#pragma once

#include "Settings/StatusBarIconStyle.h"
#include "SettingsWindow/ChoiceTile.h"

class AppSettings;
class MenuBarIconPreview;
class SettingsToneLabel;

// One status-icon style to choose: the icon at rest on a light bar and transferring (at
// 0.6) on a dark bar, both tinted with the selected theme's accent, over a radio mark and
// the style's name. Follows the theme: a new theme re-tints the previews and the marks.
class IconStyleTile : public ChoiceTile
{
    Q_OBJECT

public:
    IconStyleTile(AppSettings& settings, StatusBarIconStyle style, QWidget* parent = nullptr);

    StatusBarIconStyle style() const { return m_style; }
    QList<MenuBarIconPreview*> previews() const { return {m_idle, m_transferring}; }
    QColor accent() const override;

protected:
    void updateContent() override;

private:
    AppSettings& m_settings;
    StatusBarIconStyle m_style;
    MenuBarIconPreview* m_idle;
    MenuBarIconPreview* m_transferring;
    QWidget* m_mark;
    SettingsToneLabel* m_name;
};
