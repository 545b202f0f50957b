#pragma once

#include "Settings/AppTheme.h"
#include "Settings/BackgroundChoice.h"
#include "SettingsWindow/BackgroundPreview.h"
#include "SettingsWindow/ChoiceTile.h"

class BackgroundImageStore;
class SettingsToneLabel;

// One background to choose for a banner or for the window: its preview over its name, with
// a check mark while selected, marked in the selected theme's accent. Pressing it runs the
// cards' choice (which may open a picture panel), so the tile is not checkable: the cards
// tell it whether it is selected.
class BackgroundChoiceButton : public ChoiceTile
{
    Q_OBJECT

public:
    BackgroundChoiceButton(BackgroundChoice choice, BackgroundPreview::Kind kind, BackgroundImageStore& images,
                           QWidget* parent = nullptr);

    BackgroundChoice choice() const { return m_choice; }
    BackgroundPreview* preview() const { return m_preview; }

    // The selected theme (for the accent and the preview) and the target's picture name.
    void setTheme(AppTheme theme);
    void setImageFile(const QString& imageFile);

    QColor accent() const override;

protected:
    void updateContent() override;

private:
    BackgroundChoice m_choice;
    AppTheme m_theme = AppTheme::cobalt;
    BackgroundPreview* m_preview;
    SettingsToneLabel* m_name;
};
