#include "App/AppServices.h"
#include "App/ScheduledRunStart.h"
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
#include "Platform/UserDefaults.h"
#include "Settings/AppIconController.h"
#include "Settings/LinkConstants.h"
#include "SettingsWindow/SettingsView.h"
#include "SettingsWindow/SettingsWindowController.h"
#include "Shell/AppMenus.h"
#include "Shell/IncomingURL.h"
#include "Shell/IncomingURLHandler.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/FileDialogPanelRunner.h"
#include "Shell/OnboardingSheets.h"
#include "Shell/RootView.h"
#include "Shell/StatusBarController.h"
#include "Shell/UpdateRootSheets.h"
#include "Shell/WindowLook.h"
#include "Shell/WorkspacePages.h"
#include "Support/Async/Spawn.h"
#include "Support/Async/TimerScheduler.h"
#include "Support/L10n/L10n.h"
#include "Update/AppUpdateChecker.h"
#include "Update/Views/FeedbackMailComposer.h"
#include "Update/Views/ManualCheckAlert.h"
#include "Update/Views/UpdateViewSource.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Devices/FilePicking.h"
#include "Workspaces/ModelTransferOperations.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace {

// The language override is read once at start; a change applies at the next start.
QStringList preferredLanguages(const UserDefaults& defaults)
{
    QStringList languages;
    for (const QVariant& entry : defaults.arrayValue(QStringLiteral("AppleLanguages")).value_or(QVariantList{}))
        if (entry.typeId() == QMetaType::QString)
            languages.append(entry.toString());
    return languages;
}

void bringForward(QWidget& window)
{
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

// With VELTRANE_REPORT_FIRST_FRAME set, the first paint of the main window writes
// "first-frame" to the standard output and quits: what the start-up benchmark times.
class FirstFrameReporter final : public QObject
{
public:
    explicit FirstFrameReporter(QWidget* window) : m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_reported && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            m_reported = true;
            QTimer::singleShot(0, [] {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_reported = false;
};

} // namespace

int main(int argc, char* argv[])
{
    const bool autoLaunch = ScheduledRunStart::isAutoLaunch(argc, argv);
    ScheduledRunStart::chooseHeadlessPlatform(autoLaunch);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brenhold"));
    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    QApplication::setDesktopFileName(QStringLiteral("veltrane"));
    // A scheduled start that finds a running copy hands the run over and exits here,
    // before any service reads or writes state; so does a later launch with its link.
    ScheduledRunStart scheduledRun(autoLaunch);
    scheduledRun.handOverIfAnotherInstanceRuns();
    const std::optional<QUrl> launchURL = IncomingURL::fromArguments(QApplication::arguments());
    scheduledRun.handOverOpenRequest(launchURL);
    // Made after the application object and gone before it; the window, made after the
    // services, is gone before them.
    AppServices::Configuration configuration;
    configuration.autoLaunch = autoLaunch;
    AppServices services(configuration);
    L10n::setPreferredLanguages(preferredLanguages(services.userDefaults()));
    IPSWViewModel& model = services.viewModel();
    AppSettings& settings = services.settings();
    WorkspaceLoadGate& gate = services.loadGate();
    scheduledRun.setModel(services.scheduledRunHooks());

    if (autoLaunch) {
        // No window: a link that reaches this instance changes nothing.
        IncomingURLHandler links({model, gate, &AppNotificationCenter::shared(), true, nullptr});
        scheduledRun.setOpenRequestHandler([&links](const std::optional<QUrl>& url) {
            if (url)
                links.handle(*url);
        });
        Async::spawn([&scheduledRun] { return scheduledRun.start(); });
        return app.exec();
    }

    // The window stays reachable from the status item and from a later launch.
    QApplication::setQuitOnLastWindowClosed(false);
    const QPalette systemPalette = QApplication::palette();
    DesktopServices& desktop = services.desktop();
    const ReduceMotionSource& reduceMotion = *desktop.reduceMotion;
    const LinkConstants links(LinkDeployment::fromBuild());
    AppUpdateChecker& updates = services.updateChecker();
    CheckerUpdateViewSource updateViews(updates);
    // The feedback mail: the settings' about page, the Help menu and the overview's support row.
    const QString bundleBuild = BundleInfo::main().build();
    FeedbackMailComposer feedback({[&services, &settings] {
                                       return services.diagnosticsReporter().writeLogFile(QDateTime::currentDateTime(),
                                                                                          settings);
                                   },
                                   links,
                                   *desktop.mailComposer,
                                   services.browser(),
                                   services.revealer(),
                                   {AppUpdateChecker::currentVersion(),
                                    bundleBuild.isEmpty() ? std::nullopt : std::optional<QString>(bundleBuild),
                                    SystemInfo::current(), QLocale().name()}});
    // The general settings page's access banner.
    FdaStatusModel accessStatus(services.fullDiskAccess(), services.fullDiskAccess().currentStatus(),
                                *Async::TimerScheduler::shared(), *QThreadPool::globalInstance());

    // Made before the main window, so that it sees every window's activation; its window
    // is made when it is first shown.
    const BundleInfo& bundle = BundleInfo::main();
    const QVariantMap bundleValues{{QStringLiteral("CFBundleShortVersionString"), bundle.version()},
                                   {QStringLiteral("CFBundleVersion"), bundle.build()}};
    SettingsPageInputs pageInputs{settings, gate, services.backgroundImages(), SettingsView::versionText(bundleValues)};
    pageInputs.relauncher = &services.relauncher();
    pageInputs.launchLanguage = LanguageOptions::runningLanguage();
    pageInputs.updates = &updateViews;
    pageInputs.fullDiskAccess = &accessStatus;
    pageInputs.links = &links;
    pageInputs.opener = &services.browser();
    pageInputs.iCloudDestination = &services.iCloudDestination();
    pageInputs.webhookSender = &services.webhookSender();
    pageInputs.devices.configuratorStatus = [locator = services.configuratorLocator()] {
        return locator->configuratorStatus();
    };
    pageInputs.devices.applications = desktop.applications;
    pageInputs.devices.browser = &services.browser();
    SettingsWindowController settingsWindow(
        {pageInputs, services.settingsNavigation(), services.userDefaults(), &reduceMotion});
    settingsWindow.startObservingRoutes(AppNotificationCenter::shared());
    // Nothing while a catalogue load runs.
    const auto openSettings = [&settingsWindow] { settingsWindow.open(std::nullopt); };

    ConnectedDeviceHub& hub = *desktop.hub;
    LoadGateFilePicking firmwareFiles(gate);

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
    ModelTransferOperations transferOperations(model, services.browser());
    content.pageFactory = workspacePages(
        model, settings, transferOperations,
        std::make_shared<const DevicesPageServices>(DevicesPageServices{
            hub, firmwareFiles, services.browser(), CompanionAccess{services.companion(), services.alertSound()},
            desktop.applications, desktop.launcher}));

    RootView* rootWindow = nullptr;
    StatusBarController::Inputs statusInputs{*desktop.tray, settings, gate};
    statusInputs.notifications = &AppNotificationCenter::shared();
    // Menu bar only hides the window once the event that asked for it is over (it may be
    // the window's own first showing).
    statusInputs.setActivationPolicy = [&rootWindow](bool regular) {
        if (!rootWindow)
            return;
        if (regular)
            rootWindow->show();
        else
            QTimer::singleShot(0, rootWindow, &QWidget::hide);
    };
    statusInputs.activate = [&rootWindow](bool) {
        if (rootWindow && rootWindow->isVisible()) {
            rootWindow->raise();
            rootWindow->activateWindow();
        }
    };
    statusInputs.raiseMainWindow = [&rootWindow] {
        if (!rootWindow)
            return false;
        bringForward(*rootWindow);
        return true;
    };
    statusInputs.openSettings = openSettings;
    statusInputs.quit = [] { QCoreApplication::quit(); };
    StatusBarController statusBar(std::move(statusInputs));

    // The first-run sheets, and the what's-new and update sheets in front of them.
    PlaceholderRootSheets noLaterSheets;
    OnboardingRootSheets onboardingSheets({settings, services.fullDiskAccess(), *Async::TimerScheduler::shared(),
                                           *QThreadPool::globalInstance(), services.relauncher(),
                                           LanguageOptions::runningLanguage(), AppVersion::currentVersion(),
                                           QDir::homePath(), &reduceMotion},
                                          noLaterSheets);
    UpdateRootSheets rootSheets(onboardingSheets, updateViews, services.revealer());

    RootView::Inputs rootInputs(std::move(content));
    rootInputs.updateChecker = &updates;
    rootInputs.sheets = &rootSheets;
    rootInputs.statusBar = &statusBar;
    rootInputs.currentVersion = AppUpdateChecker::currentVersion();
    rootInputs.probeAccess = [&services] { return services.fullDiskAccess().currentStatus(); };
    rootInputs.startLaunchUpdateCheck = [&updates] { Async::spawn([&updates] { return updates.checkIfDue(); }); };
    rootInputs.submitCrashReports = [&services] { return services.crashReports().submitCrashReports(); };
    rootInputs.applyAppIcon = [&desktop](AppIconVariant variant) { desktop.appIcons->apply(variant); };
    rootInputs.wire = [&desktop] { desktop.hub->attach(desktop.hubHost.get()); };
    rootInputs.activate = [&rootWindow] {
        if (rootWindow)
            bringForward(*rootWindow);
    };
    rootInputs.quit = [] { QCoreApplication::quit(); };
    RootView root(std::move(rootInputs));
    rootWindow = &root;
    ManualCheckAlert manualCheckAlert(updateViews, &root);

    AppMenus::Inputs menuInputs{model, gate};
    menuInputs.notifications = &AppNotificationCenter::shared();
    menuInputs.checkForUpdates = [&updates] { Async::spawn([&updates] { return updates.checkNow(true); }); };
    menuInputs.openSettings = openSettings;
    menuInputs.openURL = [&services](const QUrl& url) { services.browser().open(url); };
    if (links.supportEmailAddress())
        menuInputs.composeFeedback = [&feedback] { feedback.compose(); };
    menuInputs.supportProfile = links.supportProfileURL();
    menuInputs.paypalDonation = links.paypalDonationURL();
    menuInputs.coffeeDonation = links.coffeeDonationURL();
    menuInputs.configuratorStore = LinkConstants::configuratorStoreURL();
    menuInputs.closeSettings = [&settingsWindow] {
        if (QWidget* window = settingsWindow.window())
            window->close();
    };
    menuInputs.quit = [] { QCoreApplication::quit(); };
    AppMenus menus(root.menuBar(), std::move(menuInputs));
    menus.setChrome(root.showsGate() ? nullptr : root.contentView());
    QObject::connect(&root, &RootView::chromeChanged, &menus, &AppMenus::setChrome);

    // A later launch hands its link (or only the wish for the window) to this one.
    scheduledRun.setOpenRequestHandler([&root](const std::optional<QUrl>& url) {
        bringForward(root);
        if (url)
            root.handleIncomingURL(*url);
    });
    Async::spawn([&scheduledRun] { return scheduledRun.start(); });

    WindowLook::follow(&root, settings, systemPalette);
    root.resize(1280, 820);
    FirstFrameReporter firstFrame(&root);
    if (qEnvironmentVariableIsSet("VELTRANE_REPORT_FIRST_FRAME"))
        app.installEventFilter(&firstFrame);
    root.show();
    if (launchURL)
        QTimer::singleShot(0, &root, [&root, url = *launchURL] { root.handleIncomingURL(url); });
    return app.exec();
}
