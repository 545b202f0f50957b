/*
 * Builds the whole service graph in one constructor and holds it until the process ends. The
 * initialiser list makes what the settings, problem reporting and catalogue need. The body then
 * makes the desktop outputs, fills a dependency record, hands it to the application model and
 * makes the update, crash report and companion services. Callbacks given to the model capture
 * shared pointers or raw pointers to members declared before it, so the declaration order in the
 * header is part of their correctness. The window services are left out until desktop() is first
 * called, and scheduledRunHooks() exposes the model without making them.
 */
#include "App/AppServices.h"

#include "App/ModelDeviceHubHost.h"

#include "Automation/LiveSchedulingOperations.h"
#include "Catalogue/AppleDBClient.h"
#include "Catalogue/CatalogSnapshotCache.h"
#include "Catalogue/IPSWAPIClient.h"
#include "Catalogue/ResilientAPIClient.h"
#include "Devices/AutoInstaller.h"
#include "Devices/CompanionApp.h"
#include "Devices/CompanionLibraryIndex.h"
#include "Devices/ConfiguratorLocator.h"
#include "Devices/ConnectedDeviceHub.h"
#include "Devices/DesktopEntryApplications.h"
#include "Devices/SignatureCache.h"
#include "Devices/USBDeviceMonitor.h"
#include "Devices/UdevUsbDeviceSource.h"
#include "Diagnostics/CrashReportSubmitter.h"
#include "Downloads/CommittedFirmwareFiles.h"
#include "Downloads/FirmwareFileOperations.h"
#include "Downloads/ICloudDestinationService.h"
#include "Downloads/LiveDestinationCheckProbing.h"
#include "Downloads/LiveFirmwareDownloadEngines.h"
#include "Library/LiveFirmwareFileVerifier.h"
#include "Model/AppGroupContainer.h"
#include "Model/FilePersistedStateStore.h"
#include "Platform/AtomicFileWriter.h"
#include "Platform/DBusLocalNotifier.h"
#include "Platform/DockTile.h"
#include "Platform/GuiAppActivity.h"
#include "Platform/LiveApplicationRegistry.h"
#include "Platform/LiveCodeSignatureVerifier.h"
#include "Platform/LiveURLOpening.h"
#include "Platform/Paths.h"
#include "Platform/ReduceMotion.h"
#include "Platform/ToolPaths.h"
#include "Platform/XdgEmailComposer.h"
#include "Settings/AppIconController.h"
#include "Settings/KeychainSecretStore.h"
#include "Shell/TrayStatusItemHost.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Json/Date.h"
#include "Support/Problems/ProblemReporting.h"
#include "Update/AppSettingsUpdateCheckSettings.h"
#include "Update/AppUpdateChecker.h"
#include "Update/AppUpdateInstaller.h"
#include "Update/LiveApplicationQuitter.h"
#include "Update/LiveFileRevealer.h"
#include "ViewModel/FileStateQuarantine.h"
#include "ViewModel/IPSWViewModel.h"
#include "ViewModel/LiveCompanionIndexExporter.h"
#include "ViewModel/LiveWebhookEventSender.h"
#include "ViewModel/LiveWidgetSnapshotPublisher.h"
#include "Workspaces/Catalog/ApplicationBeep.h"

#include <QApplication>
#include <QGuiApplication>
#include <QThread>

namespace {

// Copies what it needs out of the configuration instead of moving it, because the constructor
// reads the trusted hosts and the TLS settings again for the download engines. Root and hosts fall
// back separately: with catalogueRoot set and trustedHosts empty, the client gets the configured
// root together with TrustedHosts::defaults().
std::shared_ptr<IPSWAPIClient> makeCatalogueAPI(std::shared_ptr<ProblemReporting> problems, UserDefaults& defaults,
                                                const AppServices::Configuration& configuration)
{
    auto client = std::make_shared<IPSWAPIClient>(
        std::move(problems), configuration.catalogueRoot.value_or(IPSWAPIClient::productionServiceRoot()),
        configuration.tls, nullptr, configuration.trustedHosts.value_or(TrustedHosts::defaults()));
    client->setDiskCache(IPSWAPIClient::productionDiskCacheFolder());
    // A refusal's pause outlives the process: the next launch waits it out too.
    client->backoff()->persistIn(defaults);
    return client;
}

// The beta builds the catalogue completes a device with: AppleDB's six newest pre-release
// builds. The client is held by the running call.
QCoro::Task<QList<IPSWFirmware>> newestBetaFirmwares(std::shared_ptr<AppleDBClient> appleDB, QString identifier)
{
    co_return co_await appleDB->firmwares(std::move(identifier), 6);
}

// One AppleDB build document, "<folder>;<key>". The client is held by the running call.
QCoro::Task<AppleDBBuild> appleDBBuild(std::shared_ptr<AppleDBClient> appleDB, QString folder, QString key)
{
    co_return co_await appleDB->build(std::move(folder), std::move(key));
}

} // namespace

// The model's export path and the start-up cleanup both come through here, so they cannot drift
// apart.
QString AppServices::companionIndexPath()
{
    return CompanionLibraryIndex::defaultPath();
}

// The preferences object cleans up beside its own file; the other files are known only by path.
// The constructor calls this before it makes the state store, so that store cannot have a
// temporary file of its own in progress yet.
void AppServices::removeStaleTemporaries(JsonFileUserDefaults& userDefaults)
{
    userDefaults.removeStaleTemporaries();
    const QString statePath = FilePersistedStateStore::defaultPrimaryPath();
    AtomicFileWriter::removeStaleTemporaries(statePath);
    // No store exists at this point to ask for its backup path, so the suffix is spelled out and
    // has to agree with the one FilePersistedStateStore uses.
    AtomicFileWriter::removeStaleTemporaries(statePath + QStringLiteral(".bak"));
    AtomicFileWriter::removeStaleTemporaries(AppGroupContainer::widgetSnapshotPath());
    AtomicFileWriter::removeStaleTemporaries(companionIndexPath());
}

AppServices::AppServices() : AppServices(Configuration()) {}

// Members are initialised in the order the header declares them, whatever order is written here.
// Members missing from the list, such as m_panels and m_relauncher, are default-made in their
// declared place, which is why the load gate and the access checker can already take them. The
// configuration is partly moved from: the diagnostics fields and appleDB are spent after the list,
// while trustedHosts, tls and crashReportFolder must stay intact for the body.
AppServices::AppServices(Configuration configuration)
    : m_clock(Async::ContinuousClock::shared()),
      m_destinationProbing(std::make_shared<LiveDestinationCheckProbing>()),
      m_firmwareVerifier(std::make_shared<LiveFirmwareFileVerifier>(FirmwareFileOperations::live())),
      m_userDefaults(Paths::preferencesFile()),
      m_secretStore(std::make_shared<KeychainSecretStore>()),
      m_loadGate(m_panels),
      // The launch agent (the launchctl stand-in's systemd user timer) and the wake schedule
      // (a system timer set through polkit, read by the pmset stand-in) of the running system.
      m_settings(std::make_unique<AppSettings>(AppSettings::Dependencies{
          m_userDefaults, m_secretStore, m_loadGate, std::make_shared<LiveSchedulingOperations>(),
          QThread::idealThreadCount(), configuration.autoLaunch, *m_destinationProbing,
          [] { return QDateTime::currentDateTime(); }})),
      m_diagnosticsReporter(std::move(configuration.diagnosticsEndpoint), std::move(configuration.diagnosticsTls)),
      m_problemReporter(*m_settings, m_diagnosticsReporter),
      m_problemReporting(m_problemReporter.makeSink()),
      m_fullDiskAccess(m_clock, m_relauncher),
      m_firmwareFolders(FirmwareFolderEnvironment::live(
          [settings = m_settings.get()] { return settings->storedCustomDownloadDirectory(); }, m_fullDiskAccess)),
      m_catalogueAPI(makeCatalogueAPI(m_problemReporting, m_userDefaults, configuration)),
      m_appleDB(std::make_shared<AppleDBClient>(
          std::move(configuration.appleDB).value_or(AppleDBClient::Configuration::production()))),
      m_catalogue(std::make_shared<ResilientAPIClient>(m_catalogueAPI, m_appleDB, m_problemReporting)),
      m_configuratorLocator(std::make_shared<ConfiguratorLocator>(std::make_shared<LiveApplicationRegistry>(),
                                                                  std::make_shared<LiveCodeSignatureVerifier>(),
                                                                  std::make_shared<SignatureCache>()))
{
    removeStaleTemporaries(m_userDefaults);
    // A catalogue load takes keyboard focus away from every window.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_loadGate.setFocusClearer(&clearWindowFocus);

    // The cast gives null for a plain QCoreApplication or for none at all, and then nothing is
    // forwarded. m_lifecycle is the context object of both connections, so they end with it and
    // the lambdas cannot run on a destroyed root.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::applicationStateChanged, &m_lifecycle,
                         [this](Qt::ApplicationState state) {
                             // Only the change to active is passed on. Going from active to
                             // inactive emits nothing; coming back emits didBecomeActive once.
                             if (state == Qt::ApplicationActive)
                                 Q_EMIT m_lifecycle.didBecomeActive();
                         });
        QObject::connect(application, &QCoreApplication::aboutToQuit, &m_lifecycle,
                         [this] { Q_EMIT m_lifecycle.willTerminate(); });
    }

    // These outputs come before the model because its dependency record takes them. The webhook
    // sender wrapped below was already made with the other members.
    m_notifier = std::make_shared<DBusLocalNotifier>();
    m_dockTile = std::make_shared<DockTile>();
    m_webhookEvents = std::make_shared<LiveWebhookEventSender>(m_webhookSender);
    m_widgetSnapshots = std::make_shared<LiveWidgetSnapshotPublisher>();
    m_iCloud = std::make_unique<ICloudDestinationService>(m_userDefaults, m_loadGate,
                                                          ICloudDestinationService::driveRoot(m_userDefaults));

    // Everything the model is given must be in this record before it is moved into the constructor
    // call further down; a field set after that would reach nobody.
    IPSWViewModel::Dependencies model;
    model.apiClient = m_catalogue;
    model.catalogCachePath = CatalogSnapshotCache::defaultPath();
    // The lambda forwards to a free coroutine instead of being one itself. A lambda coroutine's
    // captures stay in the closure, whereas by-value parameters are kept in the coroutine frame,
    // so the client lives through a suspended call even if the closure is gone.
    model.betaFirmwareLoader = [appleDB = m_appleDB](QString identifier) {
        return newestBetaFirmwares(appleDB, std::move(identifier));
    };
    // The build details the device inspector shows.
    model.catalogLoading.appleDBBuildLoader = [appleDB = m_appleDB](QString folder, QString key) {
        return appleDBBuild(appleDB, std::move(folder), std::move(key));
    };
    // A load holds the windows' commands and panels, and its stall report goes to the
    // diagnostics endpoint when the user sends it.
    model.catalogLoading.loadGate = &m_loadGate;
    // The raw pointer is good for the model's life: m_problemReporter is declared before
    // m_viewModel and destroyed after it. The user's approval is passed through unchanged.
    model.catalogLoading.stallReporter = [reporter = &m_problemReporter](QString diagnostics, bool userApproved) {
        return reporter->reportCatalogLoadStall(std::move(diagnostics), userApproved);
    };
    model.companionIndexPath = companionIndexPath();
    model.lifecycle = &m_lifecycle;
    // The ordinary quit: the model saves its state while the application quits.
    model.requestTermination = [] { QCoreApplication::quit(); };
    model.problems = m_problemReporting;
    model.firmwareFolders = m_firmwareFolders;
    model.clock = m_clock;
    // Kept under its concrete type at first because the quarantine needs both of its paths. The
    // pointer is moved into the model afterwards and is null from then on, so the paths have to be
    // read first.
    auto stateStore = std::make_shared<FilePersistedStateStore>(m_problemReporting);
    model.stateQuarantine =
        std::make_shared<FileStateQuarantine>(QStringList{stateStore->primaryPath(), stateStore->backupPath()});
    model.stateStore = std::move(stateStore);
    // What the engines commit with a proven digest, the library's check need not hash again.
    const auto committedFiles = std::make_shared<CommittedFirmwareFiles>();
    LiveFirmwareDownloadEngines::Options engines;
    engines.folders = m_firmwareFolders;
    // Without configured hosts the engines keep the default from their own options. With them, the
    // downloads and the catalogue client work from the same list.
    if (configuration.trustedHosts)
        engines.transport.hosts = *configuration.trustedHosts;
    engines.transport.tls = configuration.tls;
    engines.problems = m_problemReporting;
    engines.committedFiles = committedFiles;
    model.downloadEngines = std::make_shared<LiveFirmwareDownloadEngines>(std::move(engines));
    model.firmwareVerifier = m_firmwareVerifier;
    // This must be the same object the engines were given: they record into it and the model's
    // side looks files up in it. With two separate objects, no recorded digest would ever be
    // found.
    model.committedFiles = committedFiles;
    model.destinationProbing = m_destinationProbing;
    model.libraryOutputs.notifier = m_notifier;
    model.libraryOutputs.webhooks = m_webhookEvents;
    model.libraryOutputs.defaults = &m_userDefaults;
    model.libraryOutputs.badge = m_dockTile;
    model.libraryOutputs.widgetSnapshots = m_widgetSnapshots;
    model.libraryOutputs.companionIndex = std::make_shared<LiveCompanionIndexExporter>();
    model.postDownload.notifier = m_notifier;
    // m_iCloud is declared before m_viewModel and so outlives it, which is what lets the callback
    // keep a raw pointer.
    model.postDownload.copyToICloud = [iCloud = m_iCloud.get()](QUrl file) { return iCloud->copyToICloud(file); };
    // Each call makes a new installer, but the locator is the shared one the device hub also uses,
    // so a signature verdict cached for one serves the other.
    model.postDownload.installer = [locator = m_configuratorLocator,
                                    clock = m_clock](QUrl file, std::optional<QString> identifier,
                                                     std::optional<QString> ecid, std::optional<QString> sha256) {
        return AutoInstaller(locator, FirmwareFileOperations::live(), clock)
            .install(std::move(file), std::move(identifier), std::move(ecid), std::move(sha256));
    };
    m_viewModel = std::make_unique<IPSWViewModel>(*m_settings, std::move(model));

    m_browser = std::make_unique<LiveURLOpening>();
    m_revealer = std::make_unique<LiveFileRevealer>();
    m_quitter = std::make_unique<LiveApplicationQuitter>();
    m_updateSettings = std::make_unique<AppSettingsUpdateCheckSettings>(*m_settings);
    m_updateInstaller = std::make_unique<AppUpdateInstaller>(AppUpdateInstaller::Configuration::live());
    // Made after the five objects it refers to and declared after them too, so it is also
    // destroyed before them. Something new it needs has to be declared above it.
    m_updateChecker = std::make_unique<AppUpdateChecker>(AppUpdateChecker::Dependencies{
        *m_updateSettings, m_problemReporting, *m_updateInstaller, *m_revealer, *m_quitter, *m_browser});
    CrashReportSubmitter::Options crashOptions;
    crashOptions.folder = configuration.crashReportFolder;
    m_crashReports =
        std::make_unique<CrashReportSubmitter>(*m_settings, m_diagnosticsReporter, std::move(crashOptions));
    // The companion takes shared ownership of its services, so it gets instances of its own;
    // m_browser is uniquely owned and could not be handed over.
    m_companion = std::make_unique<CompanionApp>(
        CompanionApp::Services{std::make_shared<DesktopEntryRegistry>(), std::make_shared<LiveCodeSignatureVerifier>(),
                               std::make_shared<LiveURLOpening>(), std::make_shared<DesktopEntryLauncher>()});
    m_alertSound = std::make_unique<ApplicationBeep>();
}

// The body runs while all members still exist. With the clearer removed, nothing the members do to
// the gate during their destruction can reach the widgets' focus. Clearing is unconditional, also
// when no clearer was installed.
AppServices::~AppServices()
{
    m_loadGate.setFocusClearer(nullptr);
}

// Defaulted in this file because the classes desktop() puts into it are complete here; destroying
// a std::unique_ptr needs the complete type.
DesktopServices::DesktopServices() = default;
DesktopServices::~DesktopServices() = default;

// The first call makes the object and later calls return the same one. It needs the model and the
// settings, so it may be called only once the constructor has finished. There is no lock: it
// belongs to the main thread.
DesktopServices& AppServices::desktop()
{
    if (m_desktop)
        return *m_desktop;
    m_desktop = std::make_unique<DesktopServices>();
    DesktopServices& made = *m_desktop;
    made.reduceMotion = std::make_unique<DesktopReduceMotion>();
    made.appIcons = std::make_unique<AppIconController>();
    made.mailComposer = std::make_unique<XdgEmailComposer>(ToolPaths{}.xdgEmail);
    made.applications = std::make_shared<LiveApplicationRegistry>();
    made.launcher = std::make_shared<DesktopEntryLauncher>();
    made.tray = std::make_unique<TrayStatusItemHost>();
    made.hubHost = std::make_unique<ModelDeviceHubHost>(*m_viewModel);
    // Making the hub does not connect it to the model. AppWindows does that by attaching hubHost
    // when the root view runs its wire callback. The values below are positional and must follow
    // the order of the Dependencies fields.
    made.hub = std::make_unique<ConnectedDeviceHub>(ConnectedDeviceHub::Dependencies{
        m_configuratorLocator,
        std::make_unique<USBDeviceMonitor>(std::make_unique<UdevUsbDeviceSource>()),
        m_clock,
        &Date::now,
        *m_settings,
        m_notifier,
        std::make_shared<GuiAppActivity>(),
    });
    return made;
}

// The hooks hold raw pointers into this object, so they must not be called after it is gone. Each
// asks or acts when it is called, not now: the access status, for example, is the one at the time
// of the call. None goes through desktop().
ScheduledRunStart::ModelHooks AppServices::scheduledRunHooks()
{
    ScheduledRunStart::ModelHooks hooks;
    hooks.fullDiskAccessStatus = [this] { return m_fullDiskAccess.currentStatus(); };
    hooks.hasCustomDownloadDirectory = [settings = m_settings.get()] { return settings->hasCustomDownloadDirectory(); };
    hooks.setRunningUnattended = [model = m_viewModel.get()](bool unattended) {
        model->setRunningUnattended(unattended);
    };
    hooks.runScheduledCheck = [model = m_viewModel.get()](bool terminatesWhenFinished) {
        return model->runScheduledCheck(terminatesWhenFinished);
    };
    hooks.handleScheduledRunRequest = [model = m_viewModel.get()] { return model->handleScheduledRunRequest(); };
    return hooks;
}

// Defined here and not in the header, which only forward-declares the concrete class: converting
// it to its interface needs the full type. The same holds for notifier() and browser().
FileRevealing& AppServices::revealer()
{
    return *m_revealer;
}

// Returned by value because the conversion to the interface makes a new shared pointer; a
// reference would point to a temporary.
std::shared_ptr<LocalNotifying> AppServices::notifier() const
{
    return m_notifier;
}

URLOpening& AppServices::browser()
{
    return *m_browser;
}
