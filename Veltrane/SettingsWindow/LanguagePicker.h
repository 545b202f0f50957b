#pragma once

#include <QWidget>

class AppSettings;
class QComboBox;
class QPushButton;
class Relaunching;

// The general settings page's language choice: a row with the title and the language
// pop-up bound to the settings, and, while the chosen language is not the one this process
// started in, a row that says so with a button that restarts the application.
class LanguagePicker : public QWidget
{
    Q_OBJECT

public:
    // `launchLanguage` is the language this process started in (LanguageOptions::runningLanguage()).
    LanguagePicker(AppSettings& settings, Relaunching& relauncher, const QString& launchLanguage,
                   QWidget* parent = nullptr);

    QComboBox* comboBox() const { return m_comboBox; }
    QPushButton* relaunchButton() const { return m_relaunch; }
    bool isRelaunchRowShown() const;

private:
    void refresh();

    AppSettings& m_settings;
    Relaunching& m_relauncher;
    const QString m_launchLanguage;
    QComboBox* m_comboBox;
    QWidget* m_relaunchRow;
    QPushButton* m_relaunch;
};
