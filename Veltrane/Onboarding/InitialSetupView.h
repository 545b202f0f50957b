#pragma once

#include "Onboarding/SetupStep.h"

#include <QParallelAnimationGroup>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppSettings;
class FdaStatusModel;

class QPushButton;
class QScrollArea;
class ReduceMotionSource;
class Relaunching;
class SetupRail;

namespace Async {
class Scheduler;
}

// The initial setup sheet, 1000 × 620: the step rail on the left, the current step's page
// under its header on the right, Back and Next below. It never blocks: Next is always
// enabled and the default button. Every step change is stored at once
// (interruptedSetupStep), and showing the sheet marks the setup in progress and resumes
// where the stored step says (restoreSetupPosition), so a quit in the middle comes back to
// the same step. Finishing belongs to the caller (onFinish).
//
// The page is built afresh at every step change; it slides in from 22 points to the side
// of travel while it fades in, and the old page fades out; with reduce motion the pages
// are swapped at once.
class InitialSetupView : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        AppSettings& settings;
        // The flow's Full Disk Access status; outlives the view.
        FdaStatusModel& access;
        Async::Scheduler& scheduler;
        Relaunching& relauncher;
        QString launchLanguage;
        // The home folder the destination page shortens paths against.
        QString home;
        // None: motion is never reduced.
        const ReduceMotionSource* reduceMotion = nullptr;
        std::function<void()> onFinish;
        std::function<void()> chooseCustomDownloadDirectory;
        std::function<void()> resetCustomDownloadDirectory;
    };

    static constexpr QSize sheetSize{1000, 620};
    static constexpr int slideDistance = 22;

    explicit InitialSetupView(Inputs inputs, QWidget* parent = nullptr);
    ~InitialSetupView() override;

    SetupStep step() const { return m_step; }
    SetupStep furthestStep() const { return m_furthest; }
    bool movesForward() const { return m_movesForward; }
    bool hasRestored() const { return m_restored; }
    // The page of the current step (without its header).
    QWidget* page() const { return m_page; }
    SetupRail* rail() const { return m_rail; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    bool isAnimating() const;

    // Restores the stored position and marks the setup in progress; done once, the first
    // time the view is shown.
    void restorePosition();
    // Moves to a step: nothing when it is the current one.
    void go(SetupStep target);
    // Next: the next step, or onFinish on the last.
    void advance();
    // Back: the previous step.
    void goBack();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setStep(SetupStep step, bool animated);
    void buildPage(bool animate);
    QWidget* makePage(SetupStep step);
    void updateFooter();
    void finishAnimation();

    Inputs m_inputs;
    SetupStep m_step = SetupStep::access;
    SetupStep m_furthest = SetupStep::access;
    bool m_movesForward = true;
    bool m_restored = false;

    SetupRail* m_rail;
    QWidget* m_pageArea;
    QPointer<QScrollArea> m_scroll;
    QPointer<QScrollArea> m_leaving;
    QPointer<QWidget> m_page;
    QPushButton* m_back;
    QPushButton* m_next;
    QPointer<QParallelAnimationGroup> m_animation;
};
