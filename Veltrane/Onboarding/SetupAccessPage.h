#pragma once

#include "Downloads/FullDiskAccessStatus.h"
#include "Support/Async/CancellationToken.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class AdaptiveButtonRow;
class AppSettings;
class FdaStatusModel;
class OnboardingCard;
class OnboardingGlyph;
class OnboardingLabel;
class QPushButton;
class ThemedLinkButton;

namespace Async {
class Scheduler;
}

// The first page of the initial setup: whether the application has Full Disk Access, the
// drag guide and buttons to grant it, and the way out to a folder of the user's own. It
// re-checks like the status banner through the flow's FdaStatusModel (the flow's status),
// and when access turns granted after the page saw it missing, it asks the flow to go on
// after 1.4 s of uninterrupted granted (continueAfterGrant), once.
class SetupAccessPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds continueDelay{1400};

    // `status`, `settings` (read for the theme's accent) and `scheduler` must outlive the page.
    SetupAccessPage(FdaStatusModel& status, AppSettings& settings, Async::Scheduler& scheduler,
                    QWidget* parent = nullptr);
    ~SetupAccessPage() override;

    bool sawPermissionMissing() const { return m_sawMissing; }
    bool isContinuationPending() const { return m_continuation.has_value(); }
    // The widgets a test presses.
    QPushButton* openSettingsButton() const { return m_open; }
    QPushButton* checkAgainButton() const { return m_checkAgain; }
    QPushButton* relaunchButton() const { return m_relaunch; }
    ThemedLinkButton* alternativeButton() const { return m_alternative; }
    bool isGrantedCardShown() const;
    bool isContinuingRowShown() const;

Q_SIGNALS:
    void chooseFolderInstead();
    void continueAfterGrant();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void statusChanged();
    void cancelContinuation();
    void showStatus();

    QPointer<FdaStatusModel> m_model;
    AppSettings& m_settings;
    Async::Scheduler& m_scheduler;
    bool m_sawMissing = false;
    std::optional<Async::CancellationToken> m_continuation;

    OnboardingCard* m_statusCard;
    OnboardingGlyph* m_statusSymbol;
    OnboardingLabel* m_statusTitle;
    OnboardingLabel* m_statusDetail;
    QWidget* m_missing;
    QPushButton* m_open;
    AdaptiveButtonRow* m_buttonRow;
    QPushButton* m_checkAgain;
    QPushButton* m_relaunch;
    QWidget* m_checkingRow;
    ThemedLinkButton* m_alternative;
    QWidget* m_guideCard;
    QWidget* m_grantedCard;
    QWidget* m_continuingRow;
};
