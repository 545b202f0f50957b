#pragma once

#include <QPalette>
#include <QUrl>

#include <memory>
#include <optional>

class AppMenus;
class AppServices;
class CheckerUpdateViewSource;
class FdaStatusModel;
class FeedbackMailComposer;
class LinkConstants;
class LoadGateFilePicking;
class ManualCheckAlert;
class ModelTransferOperations;
class OnboardingRootSheets;
class PlaceholderRootSheets;
class RootView;
class SettingsWindowController;
class StatusBarController;
class UpdateRootSheets;

// Everything a person sees of the application: the main window with its sheets and menus,
// the settings window, the status item and the manual update check's alert, wired to the
// composition root's live services. Made once, when the first window is needed (at an
// ordinary start, or when a scheduled run is asked for the window or stays open), and gone
// before the services. Main thread only.
class AppWindows
{
public:
    // `systemPalette`: the desktop's palette before any theme was applied (the automatic
    // appearance follows it).
    AppWindows(AppServices& services, const QPalette& systemPalette);
    ~AppWindows();

    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    // Shows the main window at its first size; later calls bring it forward.
    void show();
    // A later launch's wish for the window, with its link if it had one.
    void handleOpenRequest(const std::optional<QUrl>& url);

    RootView& root() { return *m_root; }
    SettingsWindowController& settingsWindow() { return *m_settingsWindow; }
    StatusBarController& statusBar() { return *m_statusBar; }
    AppMenus& menus() { return *m_menus; }

private:
    void bringForward();

    AppServices& m_services;
    bool m_shown = false;
    // Expires with the windows: work they started for a later turn looks here first.
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
    // Declared in the order they are made: each goes before what it was given.
    std::unique_ptr<const LinkConstants> m_links;
    std::unique_ptr<CheckerUpdateViewSource> m_updateViews;
    std::unique_ptr<FeedbackMailComposer> m_feedback;
    std::unique_ptr<FdaStatusModel> m_accessStatus;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
    std::unique_ptr<LoadGateFilePicking> m_firmwareFiles;
    std::unique_ptr<ModelTransferOperations> m_transferOperations;
    std::unique_ptr<StatusBarController> m_statusBar;
    std::unique_ptr<PlaceholderRootSheets> m_noLaterSheets;
    std::unique_ptr<OnboardingRootSheets> m_onboardingSheets;
    std::unique_ptr<UpdateRootSheets> m_rootSheets;
    std::unique_ptr<RootView> m_root;
    std::unique_ptr<ManualCheckAlert> m_manualCheckAlert;
    std::unique_ptr<AppMenus> m_menus;
};
