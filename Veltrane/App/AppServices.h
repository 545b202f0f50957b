#pragma once

#include "App/DesktopServices.h"
#include "App/ScheduledRunStart.h"
#include "Catalogue/AppleDBClient.h"
#include "Diagnostics/DiagnosticsReporter.h"
#include "Diagnostics/ProblemReporter.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Downloads/FullDiskAccessChecker.h"
#include "Net/TrustedHosts.h"
#include "Platform/JsonFileUserDefaults.h"
#include "Platform/ShellRelauncher.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Settings/WebhookSender.h"
#include "SettingsWindow/SettingsNavigation.h"
#include "Shell/Kit/BackgroundImageStore.h"
#include "Shell/Kit/FileDialogPanelRunner.h"
#include "ViewModel/ApplicationLifecycle.h"

#include <QSslConfiguration>
#include <QUrl>

#include <memory>
#include <optional>

class AppSettingsUpdateCheckSettings;
class AlertSounding;
class AppUpdateChecker;
class CompanionApp;
class FileRevealing;
class AppUpdateInstaller;
class ConfiguratorLocator;
class CrashReportSubmitter;
class LiveApplicationQuitter;
class FileRevealing;
class LiveFileRevealer;
class LiveURLOpening;
class URLOpening;
class DBusLocalNotifier;
class DestinationCheckProbing;
class FirmwareFileVerifying;
class LocalNotifying;
class DockTile;
class ICloudDestinationService;
class IPSWAPIClient;
class IPSWViewModel;
class ProblemReporting;
class ResilientAPIClient;
class SecretStoring;
class WebhookEventSending;
class WidgetSnapshotPublishing;

namespace Async {
class Clock;
}

// The composition root: the one owner of the application's live services. Each service is
// made here with the services it uses as constructor arguments and handed on the same way.
// What is still process-wide, and read where it is needed rather than handed on: the
// continuous clock (Async::ContinuousClock::shared(), which this root also hands on as
// clock()), the timer scheduler (Async::TimerScheduler::shared()), the localiser
// (L10n::Localizer::shared(), its language set once at start) and the firmware date cache
// (FirmwareDateCache::shared()); besides them the window kit's notification centre and
// backdrop cache, the low-priority pool file verifications run on, the stateless
// system-call tables of the file layer (FirmwareFileOperations::live(),
// DestinationCheckProbing::live()), and the bundle's and the system's fixed facts. The
// windows' own live services are made by desktop() when the first window is. Made on the
// main thread after the application object and destroyed before it.
//
// The members are declared in construction order, so they are destroyed in reverse: every
// service goes before the services it was given (the problem reporter before the poster it
// sends through, the catalogue clients before the problem sink). A new service is added as
// a member after the last one it needs.
class AppServices
{
public:
    // What a run of the whole wiring may point elsewhere (tests use a local endpoint).
    struct Configuration
    {
        std::optional<QUrl> diagnosticsEndpoint = DiagnosticsReporter::defaultEndpoint();
        std::optional<QSslConfiguration> diagnosticsTls; // none: the system's
        // Started by the launch agent with "--auto-launch" for an unattended run.
        bool autoLaunch = false;
        // The AppleDB service and its TLS; none: the public service (AppleDBClient::Configuration::production).
        std::optional<AppleDBClient::Configuration> appleDB;
        // The crash reports offered at launch; empty: CrashReportSubmitter::defaultFolder().
        QString crashReportFolder;
        // The firmware catalogue's service root; none: the public service
        // (IPSWAPIClient::productionServiceRoot).
        std::optional<QUrl> catalogueRoot;
        // The hosts the catalogue client and the downloads may fetch from, and the TLS
        // settings of both; none: the public hosts and the system's trust store.
        std::optional<TrustedHosts> trustedHosts;
        std::optional<QSslConfiguration> tls;
    };

    AppServices();
    explicit AppServices(Configuration configuration);
    ~AppServices();

    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    const std::shared_ptr<Async::Clock>& clock() const { return m_clock; }
    const std::shared_ptr<const DestinationCheckProbing>& destinationProbing() const { return m_destinationProbing; }
    // Reads firmware files on the verification pool: the library's check and its audit.
    const std::shared_ptr<const FirmwareFileVerifying>& firmwareVerifier() const { return m_firmwareVerifier; }
    JsonFileUserDefaults& userDefaults() { return m_userDefaults; }
    // The one settings object.
    AppSettings& settings() { return *m_settings; }
    // While a catalogue load runs it keeps commands and panels away.
    WorkspaceLoadGate& loadGate() { return m_loadGate; }
    DiagnosticsReporter& diagnosticsReporter() { return m_diagnosticsReporter; }
    ProblemReporter& problemReporter() { return m_problemReporter; }
    const std::shared_ptr<ProblemReporting>& problemReporting() const { return m_problemReporting; }
    FullDiskAccessChecker& fullDiskAccess() { return m_fullDiskAccess; }
    // Starts the application again (a language change, a new permission).
    Relaunching& relauncher() { return m_relauncher; }
    const FirmwareFolderEnvironment& firmwareFolders() const { return m_firmwareFolders; }
    const std::shared_ptr<IPSWAPIClient>& catalogueAPI() const { return m_catalogueAPI; }
    const std::shared_ptr<AppleDBClient>& appleDB() const { return m_appleDB; }
    // The catalogue source the application uses: the API client with AppleDB as fallback.
    const std::shared_ptr<ResilientAPIClient>& catalogue() const { return m_catalogue; }
    // The secrets: the desktop's keychain under the default service.
    const std::shared_ptr<SecretStoring>& secretStore() const { return m_secretStore; }
    // Delivers messages to the outside notification channels.
    WebhookSender& webhookSender() { return m_webhookSender; }
    // Finds Apple Configurator's cfgutil and vouches for it; holds the process's one cache
    // of signature verdicts.
    const std::shared_ptr<ConfiguratorLocator>& configuratorLocator() const { return m_configuratorLocator; }
    // The desktop's notifications (device arrivals in the background, among others).
    std::shared_ptr<LocalNotifying> notifier() const;
    // The application's activation and quit, forwarded from the GUI application when there
    // is one.
    ApplicationLifecycle& lifecycle() { return m_lifecycle; }
    // The one application model every window, the status item and the unattended run read.
    IPSWViewModel& viewModel() { return *m_viewModel; }
    ICloudDestinationService& iCloudDestination() { return *m_iCloud; }
    // The settings window's page and card: one for the process, for the settings view, the
    // settings window and the route observer.
    SettingsNavigation& settingsNavigation() { return m_settingsNavigation; }
    // The one update checker: the launch check, the menu's check and the update sheet.
    AppUpdateChecker& updateChecker() { return *m_updateChecker; }
    // Sends the crash reports of earlier runs once the user consents.
    CrashReportSubmitter& crashReports() { return *m_crashReports; }
    // Opens web pages and mail links with the desktop's handler.
    URLOpening& browser();
    // The companion application Tidewell (its one remembered signature verdict) and the
    // alert sound its views play when a file was not handed over.
    CompanionApp& companion() { return *m_companion; }
    // Shows files in the desktop's file manager.
    FileRevealing& revealer();
    AlertSounding& alertSound() { return *m_alertSound; }
    // The user's own background pictures, for the settings window's appearance page.
    BackgroundImageStore& backgroundImages() { return m_backgroundImages; }

    // The windows' own live services, made at the first call (an unattended run makes none).
    DesktopServices& desktop();

    // What the start of an unattended run asks of the model and the services.
    ScheduledRunStart::ModelHooks scheduledRunHooks();

    // Where the companion application reads the library's Mac firmware.
    static QString companionIndexPath();

    // Removes what writers killed between creating a temporary file and renaming it left
    // next to the preferences file, the state file and its backup, and the widget snapshot
    // (see AtomicFileWriter::removeStaleTemporaries). Run once at start by the constructor.
    static void removeStaleTemporaries(JsonFileUserDefaults& userDefaults);

private:
    // The continuous clock every timed service reads.
    std::shared_ptr<Async::Clock> m_clock;
    // The write test of every destination check: the settings' folder warning and the
    // window's dropped and planned folders.
    std::shared_ptr<const DestinationCheckProbing> m_destinationProbing;
    std::shared_ptr<const FirmwareFileVerifying> m_firmwareVerifier;
    // The user defaults file under the home folder.
    JsonFileUserDefaults m_userDefaults;
    // Holds nothing but its service name; every call goes to the keychain.
    std::shared_ptr<SecretStoring> m_secretStore;
    FileDialogPanelRunner m_panels;
    WorkspaceLoadGate m_loadGate;
    // Every preference; reads the defaults and the secrets once, when it is made. It also
    // answers the diagnostics core's consent and report-key questions.
    std::unique_ptr<AppSettings> m_settings;
    // Posts problem reports and writes the diagnostics log.
    DiagnosticsReporter m_diagnosticsReporter;
    // Decides which reports leave the machine; holds the settings and the poster.
    ProblemReporter m_problemReporter;
    // What every reporting service is given: feeds the problem reporter on the main
    // thread, and drops reports once the reporter is gone.
    std::shared_ptr<ProblemReporting> m_problemReporting;
    ShellRelauncher m_relauncher;
    FullDiskAccessChecker m_fullDiskAccess;
    // The managed folders' view of the settings' custom folder and the Full Disk Access answer.
    FirmwareFolderEnvironment m_firmwareFolders;
    // Shared: a running call keeps the clients it uses alive.
    std::shared_ptr<IPSWAPIClient> m_catalogueAPI;
    std::shared_ptr<AppleDBClient> m_appleDB;
    std::shared_ptr<ResilientAPIClient> m_catalogue;
    WebhookSender m_webhookSender;
    // Shared: the device hub and the installer both look the tool up through it.
    std::shared_ptr<ConfiguratorLocator> m_configuratorLocator;
    ApplicationLifecycle m_lifecycle;
    // The desktop's notification server, launcher badge and the widget's snapshot file.
    std::shared_ptr<DBusLocalNotifier> m_notifier;
    std::shared_ptr<DockTile> m_dockTile;
    std::shared_ptr<WebhookEventSending> m_webhookEvents;
    std::shared_ptr<WidgetSnapshotPublishing> m_widgetSnapshots;
    // The chosen iCloud Drive folder the post-download copies go to.
    std::unique_ptr<ICloudDestinationService> m_iCloud;
    // Given most of the services above.
    std::unique_ptr<IPSWViewModel> m_viewModel;
    // Needs nothing; a fresh process starts at the general page.
    SettingsNavigation m_settingsNavigation;
    // The update checker and what it is given: its settings, the installer of the running
    // bundle, the file manager, the quit path and the browser.
    std::unique_ptr<LiveURLOpening> m_browser;
    std::unique_ptr<LiveFileRevealer> m_revealer;
    std::unique_ptr<LiveApplicationQuitter> m_quitter;
    std::unique_ptr<AppSettingsUpdateCheckSettings> m_updateSettings;
    std::unique_ptr<AppUpdateInstaller> m_updateInstaller;
    std::unique_ptr<AppUpdateChecker> m_updateChecker;
    std::unique_ptr<CrashReportSubmitter> m_crashReports;
    // Looks the companion up among the desktop entries; opens its page in the browser.
    std::unique_ptr<CompanionApp> m_companion;
    std::unique_ptr<AlertSounding> m_alertSound;
    // Decodes on worker threads; its results die with it.
    BackgroundImageStore m_backgroundImages{BackgroundImageStore::defaultFolder()};
    // Made by desktop(); gone before the model and the settings it reads.
    std::unique_ptr<DesktopServices> m_desktop;
};
