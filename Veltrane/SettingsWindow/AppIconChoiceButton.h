#pragma once

#include "Settings/AppIconVariant.h"
#include "SettingsWindow/ChoiceTile.h"

class AppSettings;
class SettingsToneLabel;

// One application icon to choose: the icon, 58 square with rounded corners, over its name.
// The default icon is the application's glyph drawn live in the selected theme's colours;
// the others are their bundled images. The selected tile's icon has a thick outline and a
// check mark at its corner.
class AppIconChoiceButton : public ChoiceTile
{
    Q_OBJECT

public:
    static constexpr int iconSide = 58;

    AppIconChoiceButton(AppSettings& settings, AppIconVariant variant, QWidget* parent = nullptr);

    AppIconVariant variant() const { return m_variant; }
    // The icon as the tile draws it now, without outline or mark.
    QImage iconImage() const;

protected:
    void updateContent() override;

private:
    AppSettings& m_settings;
    AppIconVariant m_variant;
    QWidget* m_icon;
    SettingsToneLabel* m_name;
};
