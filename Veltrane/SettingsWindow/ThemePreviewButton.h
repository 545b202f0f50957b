#pragma once

#include "Settings/AppTheme.h"
#include "SettingsWindow/ChoiceTile.h"

class SettingsToneLabel;

// One theme to choose: a miniature window in the theme's colours for the window's scheme
// (sidebar, gradient band, title bar, two cards) over the theme's dot and name, with a
// check mark while selected. Its tooltip and its accessible hint are the theme's sentence.
class ThemePreviewButton : public ChoiceTile
{
    Q_OBJECT

public:
    explicit ThemePreviewButton(AppTheme theme, QWidget* parent = nullptr);

    AppTheme theme() const { return m_theme; }
    // This tile's own theme's accent.
    QColor accent() const override;

protected:
    void updateContent() override;

private:
    AppTheme m_theme;
    SettingsToneLabel* m_name;
};
