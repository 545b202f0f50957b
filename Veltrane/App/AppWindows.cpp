/*
 * Builds the main window, the settings window, the status item, the sheets and the menus over the
 * application's services, and brings the main window forward on request. The constructor makes
 * each part after those it points to, and joins them with callbacks and the shared notification
 * centre. Some callbacks exist before the main window does, so they test m_root first. Afterwards
 * show() handles the first showing, and handleOpenRequest() takes a later launch's request and
 * passes its link to the root view.
 */
#include "App/AppWindows.h"

#include "App/AppServices.h"
#include "Devices/ConfiguratorLocator.h"
#include "Devices/ConnectedDeviceHub.h"
#include "Diagnostics/AppVersion.h"
#include "Diagnostics/CrashReportSubmitter.h"
#include "Onboarding/FdaStatusModel.h"
#include "Onboarding/LanguageOptions.h"
#include "Platform/BundleInfo.h"
#include "Platform/ReduceMotion.h"
#include "Platform/SystemInfo.h"
#include "Platform/URLOpening.h"
#include "Settings/AppIconController.h"
#include "Settings/LinkConstants.h"
#include "SettingsWindow/SettingsView.h"
#include "SettingsWindow/SettingsWindowController.h"
#include "Shell/AppMenus.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/OnboardingSheets.h"
#include "Shell/RootView.h"
#include "Shell/StatusBarController.h"
#include "Shell/UpdateRootSheets.h"
#include "Shell/WindowLook.h"
#include "Shell/WorkspacePages.h"
#include "Support/Async/Spawn.h"
#include "Support/Async/TimerScheduler.h"
#include "Update/AppUpdateChecker.h"
#include "Update/Views/FeedbackMailComposer.h"
#include "Update/Views/ManualCheckAlert.h"
#include "Update/Views/UpdateViewSource.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Devices/FilePicking.h"
#include "Workspaces/ModelTransferOperations.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

// The order of the steps matters: the settings window, the status item and the root view receive
// raw pointers or references to members made earlier here. The services must outlive this object,
// since many callbacks capture them by reference.
AppWindows::AppWindows(AppServices& services, const QPalette& systemPalette) : m_services(services)
{
    IPSWViewModel& model = services.viewModel();
    AppSettings& settings = services.settings();
    WorkspaceLoadGate& gate = services.loadGate();
    // If nothing has asked for the window services yet, this call makes them, the device hub
    // included.
    DesktopServices& desktop = services.desktop();
    const ReduceMotionSource& reduceMotion = *desktop.reduceMotion;
    AppUpdateChecker& updates = services.updateChecker();

    m_links = std::make_unique<const LinkConstants>(LinkDeployment::fromBuild());
    m_updateViews = std::make_unique<CheckerUpdateViewSource>(updates);
    // The feedback mail: the settings' about page, the Help menu and the overview's support row.
    const QString bundleBuild = BundleInfo::main().build();
    // The log is written when a mail is composed, not now, so it carries the time and settings of
    // that moment. The version facts in the last group are fixed here; an empty build number
    // becomes nullopt, so that it counts as absent and not as blank text.
    m_feedback = std::make_unique<FeedbackMailComposer>(FeedbackMailComposer::Dependencies{
        [&services, &settings] {
            return services.diagnosticsReporter().writeLogFile(QDateTime::currentDateTime(), settings);
        },
        *m_links,
        *desktop.mailComposer,
        services.browser(),
        services.revealer(),
        {AppUpdateChecker::currentVersion(), bundleBuild.isEmpty() ? std::nullopt : std::optional<QString>(bundleBuild),
         SystemInfo::current(), QLocale().name()}});
    // The general settings page's access banner.
    m_accessStatus =
        std::make_unique<FdaStatusModel>(services.fullDiskAccess(), services.fullDiskAccess().currentStatus(),
                                         *Async::TimerScheduler::shared(), *QThreadPool::globalInstance());

    // Made before the main window, so that it sees every window's activation; its window
    // is made when it is first shown.
    const BundleInfo& bundle = BundleInfo::main();
    const QVariantMap bundleValues{{QStringLiteral("CFBundleShortVersionString"), bundle.version()},
                                   {QStringLiteral("CFBundleVersion"), bundle.build()}};
    SettingsPageInputs pageInputs{settings, gate, services.backgroundImages(), SettingsView::versionText(bundleValues)};
    pageInputs.relauncher = &services.relauncher();
    pageInputs.launchLanguage = LanguageOptions::runningLanguage();
    // This pointer, like the access status and the links below, leads to a member made above.
    // Moving any of those after the settings window would pass null here.
    pageInputs.updates = m_updateViews.get();
    pageInputs.fullDiskAccess = m_accessStatus.get();
    pageInputs.links = m_links.get();
    pageInputs.opener = &services.browser();
    pageInputs.iCloudDestination = &services.iCloudDestination();
    pageInputs.webhookSender = &services.webhookSender();
    // The locator is asked at each call, so the page can show a status that changed after the
    // windows were made.
    pageInputs.devices.configuratorStatus = [locator = services.configuratorLocator()] {
        return locator->configuratorStatus();
    };
    pageInputs.devices.applications = desktop.applications;
    pageInputs.devices.browser = &services.browser();
    m_settingsWindow = std::make_unique<SettingsWindowController>(SettingsWindowController::Inputs{
        pageInputs, services.settingsNavigation(), services.userDefaults(), &reduceMotion});
    m_settingsWindow->startObservingRoutes(AppNotificationCenter::shared());
    // Nothing while a catalogue load runs.
    const auto openSettings = [this] { m_settingsWindow->open(std::nullopt); };

    ConnectedDeviceHub& hub = *desktop.hub;
    m_firmwareFiles = std::make_unique<LoadGateFilePicking>(gate);

    ContentView::Inputs content{model, settings, gate, services.destinationProbing()};
    content.firmwareVerifier = services.firmwareVerifier();
    content.hub = &hub;
    content.notifications = &AppNotificationCenter::shared();
    content.reduceMotion = &reduceMotion;
    content.openSettings = openSettings;
    content.companion = &services.companion();
    content.alertSound = &services.alertSound();
    content.revealer = &services.revealer();
    content.browser = &services.browser();
    // Made just before the page factory, which is given a reference to it.
    m_transferOperations = std::make_unique<ModelTransferOperations>(model, services.browser());
    content.pageFactory = workspacePages(
        model, settings, *m_transferOperations,
        std::make_shared<const DevicesPageServices>(DevicesPageServices{
            hub, *m_firmwareFiles, services.browser(), CompanionAccess{services.companion(), services.alertSound()},
            desktop.applications, desktop.launcher}));

    StatusBarController::Inputs statusInputs{*desktop.tray, settings, gate};
    statusInputs.notifications = &AppNotificationCenter::shared();
    // Menu bar only hides the window once the event that asked for it is over (it may be
    // the window's own first showing).
    statusInputs.setActivationPolicy = [this](bool regular) {
        // The root view is made further down, so a call that comes while the status item is being
        // set up is ignored.
        if (!m_root)
            return;
        // Showing takes effect at once, while hiding waits for the event loop. If the request for
        // menu bar only comes during the first show(), that show() finishes and the window is
        // hidden on a later turn. The root view is the timer's context, so a pending hide is
        // dropped if the window is destroyed first.
        if (regular)
            m_root->show();
        else
            QTimer::singleShot(0, m_root.get(), &QWidget::hide);
    };
    // Only raises a window that is already visible; a hidden one stays hidden. raiseMainWindow
    // below is the one that shows it again.
    statusInputs.activate = [this](bool) {
        if (m_root && m_root->isVisible()) {
            m_root->raise();
            m_root->activateWindow();
        }
    };
    // The result tells the caller whether there was a window to bring forward.
    statusInputs.raiseMainWindow = [this] {
        if (!m_root)
            return false;
        bringForward();
        return true;
    };
    statusInputs.openSettings = openSettings;
    statusInputs.quit = [] { QCoreApplication::quit(); };
    m_statusBar = std::make_unique<StatusBarController>(std::move(statusInputs));

    // The first-run sheets, and the what's-new and update sheets in front of them.
    m_noLaterSheets = std::make_unique<PlaceholderRootSheets>();
    // The sheets form a chain built from the inside out: the placeholder ends it, the onboarding
    // sheets refer to the placeholder, and the update sheets refer to the onboarding sheets. The
    // root view is given only the outermost one, so each must be made before the one in front of
    // it.
    m_onboardingSheets = std::make_unique<OnboardingRootSheets>(
        OnboardingRootSheets::Environment{settings, services.fullDiskAccess(), *Async::TimerScheduler::shared(),
                                          *QThreadPool::globalInstance(), services.relauncher(),
                                          LanguageOptions::runningLanguage(), AppVersion::currentVersion(),
                                          QDir::homePath(), &reduceMotion},
        *m_noLaterSheets);
    m_rootSheets = std::make_unique<UpdateRootSheets>(*m_onboardingSheets, *m_updateViews, services.revealer());

    // The content inputs are moved from here, so anything the content view needs must be set above
    // this line.
    RootView::Inputs rootInputs(std::move(content));
    rootInputs.updateChecker = &updates;
    rootInputs.sheets = m_rootSheets.get();
    rootInputs.statusBar = m_statusBar.get();
    rootInputs.currentVersion = AppUpdateChecker::currentVersion();
    rootInputs.probeAccess = [&services] { return services.fullDiskAccess().currentStatus(); };
    // The checks start on the next turn: they find the checker only while it exists.
    rootInputs.startLaunchUpdateCheck = [&updates] {
        // The QPointer turns null when the checker is destroyed, and it is tested when the
        // coroutine's body runs, not when it is spawned.
        Async::spawn([checker = QPointer(&updates)]() -> QCoro::Task<void> {
            if (checker)
                co_await checker->checkIfDue();
        });
    };
    // Started on a later turn: not once the windows (and the services after them) are gone.
    rootInputs.submitCrashReports = [&services, alive = std::weak_ptr<void>(m_alive)]() -> QCoro::Task<void> {
        if (!alive.expired())
            co_await services.crashReports().submitCrashReports();
    };
    rootInputs.applyAppIcon = [&desktop](AppIconVariant variant) { desktop.appIcons->apply(variant); };
    // The hub is attached to the model's host when the root view asks for it, not when desktop()
    // makes the two.
    rootInputs.wire = [&desktop] { desktop.hub->attach(desktop.hubHost.get()); };
    rootInputs.activate = [this] {
        if (m_root)
            bringForward();
    };
    rootInputs.quit = [] { QCoreApplication::quit(); };
    // m_root is assigned only after the RootView constructor returns. A callback that runs from
    // inside that constructor still finds it null and does nothing.
    m_root = std::make_unique<RootView>(std::move(rootInputs));
    m_manualCheckAlert = std::make_unique<ManualCheckAlert>(*m_updateViews, m_root.get());

    AppMenus::Inputs menuInputs{model, gate};
    menuInputs.notifications = &AppNotificationCenter::shared();
    menuInputs.checkForUpdates = [&updates] {
        // Unlike the launch check, which runs only when one is due, the menu's command goes
        // straight to checkNow().
        Async::spawn([checker = QPointer(&updates)]() -> QCoro::Task<void> {
            if (checker)
                co_await checker->checkNow(true);
        });
    };
    menuInputs.openSettings = openSettings;
    menuInputs.openURL = [&services](const QUrl& url) { services.browser().open(url); };
    // Without a support address the callback stays empty.
    if (m_links->supportEmailAddress())
        menuInputs.composeFeedback = [this] { m_feedback->compose(); };
    menuInputs.supportProfile = m_links->supportProfileURL();
    menuInputs.paypalDonation = m_links->paypalDonationURL();
    menuInputs.coffeeDonation = m_links->coffeeDonationURL();
    menuInputs.configuratorStore = LinkConstants::configuratorStoreURL();
    menuInputs.closeSettings = [this] {
        // The settings window is made when it is first shown, so there may be nothing to close.
        if (QWidget* window = m_settingsWindow->window())
            window->close();
    };
    menuInputs.quit = [] { QCoreApplication::quit(); };
    m_menus = std::make_unique<AppMenus>(m_root->menuBar(), std::move(menuInputs));
    // The first state is set by hand because the root view was finished before the connection
    // below existed, and a signal emitted earlier would have been missed. While the gate is
    // showing, the menus get null in place of a content view.
    m_menus->setChrome(m_root->showsGate() ? nullptr : m_root->contentView());
    QObject::connect(m_root.get(), &RootView::chromeChanged, m_menus.get(), &AppMenus::setChrome);

    WindowLook::follow(m_root.get(), settings, systemPalette);
}

// The body runs before the members are destroyed, so the main window still exists while the
// settings window closes. If the settings were never opened there is no window and nothing
// happens.
AppWindows::~AppWindows()
{
    // The settings window may be open over the main window: it goes first.
    if (QWidget* window = m_settingsWindow ? m_settingsWindow->window() : nullptr)
        window->close();
}

// Only the first call sets the size of 1280 by 820. Later calls leave the size the user chose and
// just bring the window forward.
void AppWindows::show()
{
    if (m_shown) {
        bringForward();
        return;
    }
    // Set before the window is shown, so a call that arrives during the showing takes the short
    // path above and does not resize again.
    m_shown = true;
    m_root->resize(1280, 820);
    m_root->show();
}

// On the first request show() makes the window visible and bringForward() activates it; on later
// ones show() already does both and the second call changes nothing. The link is handled last,
// with the window up. A request without a link only brings the window forward.
void AppWindows::handleOpenRequest(const std::optional<QUrl>& url)
{
    show();
    bringForward();
    if (url)
        m_root->handleIncomingURL(*url);
}

// Requires m_root, which is why the constructor's callbacks test it before calling.
void AppWindows::bringForward()
{
    QWidget& window = *m_root;
    // show() alone would leave a minimised window minimised. showNormal() is kept to that case
    // because it would also undo a maximised state.
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}
