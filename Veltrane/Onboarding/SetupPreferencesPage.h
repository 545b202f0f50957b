#pragma once

#include "Settings/AppAppearanceMode.h"
#include "Settings/AppTheme.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class AppSettings;
class CompactLanguagePicker;
class QComboBox;
class QPushButton;
class QSpinBox;
class Relaunching;
class ToggleSwitch;

// One theme of the preferences page: a preview of the theme's colours with the download
// arrow, and the theme's name, with a checkmark when it is the stored theme. A click, or
// Space or Return while it has focus, stores the theme.
class ThemeSwatch : public QAbstractButton
{
    Q_OBJECT

public:
    ThemeSwatch(AppTheme theme, AppSettings& settings, QWidget* parent = nullptr);

    AppTheme theme() const { return m_theme; }
    bool isSelected() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppTheme m_theme;
    AppSettings& m_settings;
};

// The preferences step of the initial setup: the appearance mode and theme, then a card of
// the language, the workspace shown at start, the download notification, automatic update
// checks and the number of parallel downloads. Every control writes its setting at once,
// and follows it when it changes elsewhere; the page keeps nothing of its own.
class SetupPreferencesPage : public QWidget
{
    Q_OBJECT

public:
    // The themes the page offers, in order.
    static QList<AppTheme> offeredThemes();

    // `launchLanguage` is the language this process started in, for the language picker.
    SetupPreferencesPage(AppSettings& settings, Relaunching& relauncher, const QString& launchLanguage,
                         QWidget* parent = nullptr);

    QList<ThemeSwatch*> swatches() const { return m_swatches; }
    // The mode buttons, one per AppAppearanceMode in order.
    QList<QPushButton*> modeButtons() const { return m_modes; }
    CompactLanguagePicker* languagePicker() const { return m_language; }
    QComboBox* startupPicker() const { return m_startup; }
    ToggleSwitch* notifySwitch() const { return m_notify; }
    ToggleSwitch* updatesSwitch() const { return m_updates; }
    QSpinBox* parallelStepper() const { return m_parallel; }

private:
    void showMode();

    AppSettings& m_settings;
    QList<QPushButton*> m_modes;
    QList<ThemeSwatch*> m_swatches;
    CompactLanguagePicker* m_language;
    QComboBox* m_startup;
    ToggleSwitch* m_notify;
    ToggleSwitch* m_updates;
    QSpinBox* m_parallel;
};
