#pragma once

#include "Settings/AppTheme.h"
#include "Settings/BackgroundChoice.h"
#include "SettingsWindow/BackgroundPreview.h"
#include "Shell/Kit/KitThemed.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AppSettings;
class BackgroundChoiceButton;
class BackgroundImageStore;
class QAbstractButton;
class QPushButton;
class QSlider;
class SegmentedPicker;
class SettingsCard;
class SettingsStatusBanner;
class ThemePreviewButton;
class WorkspaceLoadGate;

// The theme and background cards of the appearance page: the appearance mode and the theme
// tiles; the backgrounds of the header banners and of the window, each a grid of the seven
// choices with its picture row (and, for the window, the intensity slider); and, after a
// failed picture import, a banner with the error, until an import on either card succeeds.
//
// Every control writes its setting at once. A picture is imported through the store, whose
// panel runs through the load gate; the picture setting is always written before the
// background setting, and a replaced or removed picture file is deleted unless the other
// target still names it, so no setting ever names a deleted file and no file is left that
// no setting names.
class AppearanceSettingsCards : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    using Kind = BackgroundPreview::Kind;

    // The slider's whole-number scale: the intensity times this.
    static constexpr int intensityScale = 1000;

    AppearanceSettingsCards(AppSettings& settings, BackgroundImageStore& images, WorkspaceLoadGate& loadGate,
                            QWidget* parent = nullptr);

    // The operations of the tiles and buttons.
    void selectTheme(AppTheme theme);
    void select(const BackgroundChoice& choice, Kind target);
    // A background tile was pressed: the picture tile of a target without a picture imports
    // one first; every other choice is selected at once.
    void choose(const BackgroundChoice& choice, Kind target);
    void importImage(Kind target);
    void removeImage(Kind target);
    // Sets the target's picture name and deletes the old file unless a setting still names it.
    void replaceImageFile(Kind target, const QString& name);

    std::optional<QString> importError() const { return m_importError; }

    SegmentedPicker* modePicker() const { return m_mode; }
    QList<ThemePreviewButton*> themeTiles() const { return m_themeTiles; }
    QList<BackgroundChoiceButton*> backgroundTiles(Kind target) const;
    QWidget* pictureRow(Kind target) const;
    QPushButton* changeButton(Kind target) const;
    QPushButton* removeButton(Kind target) const;
    QWidget* intensityRow() const { return m_intensityRow; }
    QSlider* intensitySlider() const { return m_intensity; }
    SettingsStatusBanner* errorBanner() const { return m_errorBanner; }

    // Recolours the picture buttons' symbols for the window's scheme.
    void environmentChanged() override;

private:
    struct Target
    {
        SettingsCard* card = nullptr;
        QList<BackgroundChoiceButton*> tiles;
        QWidget* pictureRow = nullptr;
        QPushButton* change = nullptr;
        QPushButton* remove = nullptr;
    };

    SettingsCard* makeThemeCard();
    SettingsCard* makeBackgroundCard(Kind target);
    QWidget* makeIntensityRow();
    QWidget* makePictureRow(Kind target);

    BackgroundChoice background(Kind target) const;
    QString imageFile(Kind target) const;
    void setImageFileSetting(Kind target, const QString& name);
    Target& targetOf(Kind target);
    const Target& targetOf(Kind target) const;

    void refreshBackgrounds();
    void refreshIntensity();
    void showImportError(const std::optional<QString>& error);

    AppSettings& m_settings;
    BackgroundImageStore& m_images;
    WorkspaceLoadGate& m_loadGate;
    std::optional<QString> m_importError;
    SegmentedPicker* m_mode = nullptr;
    QList<ThemePreviewButton*> m_themeTiles;
    Target m_banner;
    Target m_window;
    QWidget* m_intensityRow = nullptr;
    QSlider* m_intensity = nullptr;
    SettingsStatusBanner* m_errorBanner = nullptr;
};
