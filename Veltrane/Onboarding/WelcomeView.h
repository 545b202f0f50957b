#pragma once

#include <QWidget>

#include <functional>

class AppSettings;
class CompactLanguagePicker;
class OnboardingArtwork;
class OnboardingCard;
class QCheckBox;
class QLabel;
class QPushButton;
class ReduceMotionSource;
class Relaunching;

// The first screen of a first launch, 1000 × 620: the artwork on the left; on the right the
// heading, four feature cards, the language, whether the welcome shows at launch, and the
// one button that hands back to the caller (onContinue). The button reads start until the
// setup has been completed and continue after, with the setup hint under it only before.
class WelcomeView : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        AppSettings& settings;
        Relaunching& relauncher;
        QString launchLanguage;
        // The running version, for the artwork's maker line.
        QString version;
        // None: motion is never reduced.
        const ReduceMotionSource* reduceMotion = nullptr;
        std::function<void()> onContinue;
    };

    static constexpr QSize sheetSize{1000, 620};

    explicit WelcomeView(Inputs inputs, QWidget* parent = nullptr);

    QPushButton* startButton() const { return m_start; }
    QLabel* setupHint() const { return m_hint; }
    bool isSetupHintShown() const;
    QCheckBox* showAtLaunchBox() const { return m_showAtLaunch; }
    CompactLanguagePicker* languagePicker() const { return m_language; }
    OnboardingArtwork* artwork() const { return m_artwork; }
    QList<OnboardingCard*> featureCards() const { return m_cards; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    Inputs m_inputs;
    OnboardingArtwork* m_artwork;
    QList<OnboardingCard*> m_cards;
    CompactLanguagePicker* m_language;
    QCheckBox* m_showAtLaunch;
    QPushButton* m_start;
    QLabel* m_hint;
};
