#pragma once

#include <QWidget>

class AppSettings;
class QComboBox;
class Relaunching;
class ThemedLinkButton;

// The one-line language choice of the first-run screens: an optional label with a globe,
// the language pop-up bound to the settings, and, while the chosen language is not the one
// this process started in, a link that restarts the application in place.
class CompactLanguagePicker : public QWidget
{
    Q_OBJECT

public:
    // `launchLanguage` is the language this process started in (LanguageOptions::runningLanguage()).
    CompactLanguagePicker(AppSettings& settings, Relaunching& relauncher, const QString& launchLanguage,
                          QWidget* parent = nullptr);

    void setLabelHidden(bool hidden);
    QComboBox* comboBox() const { return m_comboBox; }
    ThemedLinkButton* relaunchButton() const { return m_relaunch; }
    bool isRelaunchShown() const;

private:
    void refresh();

    AppSettings& m_settings;
    Relaunching& m_relauncher;
    const QString m_launchLanguage;
    QWidget* m_label;
    QComboBox* m_comboBox;
    ThemedLinkButton* m_relaunch;
};
