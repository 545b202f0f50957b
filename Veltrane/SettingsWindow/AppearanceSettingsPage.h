#pragma once

#include "SettingsWindow/SettingsPage.h"

#include <QList>

class AppIconChoiceButton;
class AppSettings;
class AppearanceSettingsCards;
class BackgroundImageStore;
class WorkspaceLoadGate;

// The settings page of how Veltrane looks: the theme and background cards, then the
// application icon, one tile per icon in a grid of as many columns as fit.
class AppearanceSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    AppearanceSettingsPage(AppSettings& settings, BackgroundImageStore& images, WorkspaceLoadGate& loadGate,
                           QWidget* parent = nullptr);

    AppearanceSettingsCards* cards() const { return m_cards; }
    QList<AppIconChoiceButton*> iconTiles() const { return m_iconTiles; }

private:
    AppearanceSettingsCards* m_cards;
    QList<AppIconChoiceButton*> m_iconTiles;
};
