#pragma once

#include "SettingsWindow/SettingsPage.h"

#include <QList>

class AppSettings;
class IconStyleTile;
class QComboBox;
class SegmentedPicker;
class SettingsStatusBanner;
class SettingsToggleRow;

// The settings page of how Veltrane is present and how its workspaces lay out: presence
// (window and tray icon, window only, tray icon only) with the tray icon's style and the
// badge count, the layout pickers and the optional details. Every control is bound to its
// setting once; the page only shows and hides the warning and the icon chooser as the
// presence changes.
class InterfaceSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    explicit InterfaceSettingsPage(AppSettings& settings, QWidget* parent = nullptr);

    SegmentedPicker* presencePicker() const { return m_presence; }
    // Shown only while the presence is tray icon only.
    SettingsStatusBanner* trayOnlyBanner() const { return m_trayOnlyBanner; }
    // The icon style chooser with the divider above it; hidden while the presence is
    // window only.
    QWidget* iconChooser() const { return m_iconChooser; }
    QList<IconStyleTile*> iconTiles() const { return m_iconTiles; }
    QComboBox* badgePicker() const { return m_badge; }
    QWidget* badgeRow() const { return m_badgeRow; }
    SegmentedPicker* densityPicker() const { return m_density; }
    QComboBox* catalogPicker() const { return m_catalog; }
    QComboBox* libraryPicker() const { return m_library; }
    QComboBox* groupingPicker() const { return m_grouping; }
    QList<SettingsToggleRow*> visibilityRows() const { return m_visibility; }

    void environmentChanged() override;

private:
    void addPresenceCard();
    void addLayoutCard();
    void addVisibilityCard();
    QWidget* makeIconChooser();
    void refreshPresence();
    void recolourPickerSymbols();

    AppSettings& m_settings;
    SegmentedPicker* m_presence = nullptr;
    SettingsStatusBanner* m_trayOnlyBanner = nullptr;
    QWidget* m_iconChooser = nullptr;
    QList<IconStyleTile*> m_iconTiles;
    QComboBox* m_badge = nullptr;
    QWidget* m_badgeRow = nullptr;
    SegmentedPicker* m_density = nullptr;
    QComboBox* m_catalog = nullptr;
    QComboBox* m_library = nullptr;
    QComboBox* m_grouping = nullptr;
    QList<SettingsToggleRow*> m_visibility;
};
