#include "App/AppServices.h"

#include "Automation/LiveSchedulingOperations.h"
#include "Catalogue/AppleDBClient.h"
#include "Catalogue/IPSWAPIClient.h"
#include "Catalogue/ResilientAPIClient.h"
#include "Devices/ConfiguratorLocator.h"
#include "Devices/SignatureCache.h"
#include "Model/AppGroupContainer.h"
#include "Model/FilePersistedStateStore.h"
#include "Platform/AtomicFileWriter.h"
#include "Platform/LiveApplicationRegistry.h"
#include "Platform/LiveCodeSignatureVerifier.h"
#include "Platform/Paths.h"
#include "Settings/KeychainSecretStore.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Problems/ProblemReporting.h"
#include "ViewModel/IPSWViewModel.h"

#include <QThread>

namespace {

std::shared_ptr<IPSWAPIClient> makeCatalogueAPI(std::shared_ptr<ProblemReporting> problems)
{
    auto client = std::make_shared<IPSWAPIClient>(std::move(problems));
    client->setDiskCache(IPSWAPIClient::productionDiskCacheFolder());
    return client;
}

// The model's live services; what is not named here it makes itself (the state file store,
// the download engines over the managed folders, the library upkeep, the live timers).
IPSWViewModel::Dependencies viewModelDependencies(AppSettings& settings, FullDiskAccessChecker& fullDiskAccess,
                                                  const FirmwareFolderEnvironment& folders,
                                                  std::shared_ptr<IPSWAPIService> catalogue,
                                                  std::shared_ptr<ProblemReporting> problems)
{
    IPSWViewModel::Dependencies dependencies;
    dependencies.apiClient = std::move(catalogue);
    dependencies.downloadAccessProvider = [&settings, &fullDiskAccess] {
        return settings.hasCustomDownloadDirectory() || fullDiskAccess.hasFullDiskAccess();
    };
    dependencies.firmwareFolders = folders;
    dependencies.problems = std::move(problems);
    return dependencies;
}

} // namespace

void AppServices::removeStaleTemporaries(JsonFileUserDefaults& userDefaults)
{
    userDefaults.removeStaleTemporaries();
    const QString statePath = FilePersistedStateStore::defaultPrimaryPath();
    AtomicFileWriter::removeStaleTemporaries(statePath);
    AtomicFileWriter::removeStaleTemporaries(statePath + QStringLiteral(".bak"));
    AtomicFileWriter::removeStaleTemporaries(AppGroupContainer::widgetSnapshotPath());
}

AppServices::AppServices() : AppServices(Configuration()) {}

AppServices::AppServices(Configuration configuration)
    : m_clock(Async::ContinuousClock::shared()),
      m_userDefaults(Paths::preferencesFile()),
      m_secretStore(std::make_shared<KeychainSecretStore>()),
      m_loadGate(m_panels),
      // The launch agent (the launchctl stand-in's systemd user timer) and the wake schedule
      // (a system timer set through polkit, read by the pmset stand-in) of the running system.
      m_settings(std::make_unique<AppSettings>(AppSettings::Dependencies{
          m_userDefaults, m_secretStore, m_loadGate, std::make_shared<LiveSchedulingOperations>(),
          QThread::idealThreadCount(), configuration.autoLaunch, nullptr})),
      m_diagnosticsReporter(std::move(configuration.diagnosticsEndpoint), std::move(configuration.diagnosticsTls)),
      m_problemReporter(*m_settings, m_diagnosticsReporter),
      m_problemReporting(m_problemReporter.makeSink()),
      m_fullDiskAccess(m_clock, m_relauncher),
      m_firmwareFolders(FirmwareFolderEnvironment::live(
          [settings = m_settings.get()] { return settings->storedCustomDownloadDirectory(); }, m_fullDiskAccess)),
      m_catalogueAPI(makeCatalogueAPI(m_problemReporting)),
      m_appleDB(std::make_shared<AppleDBClient>(AppleDBClient::Configuration::production())),
      m_catalogue(std::make_shared<ResilientAPIClient>(m_catalogueAPI, m_appleDB, m_problemReporting)),
      m_configuratorLocator(std::make_shared<ConfiguratorLocator>(std::make_shared<LiveApplicationRegistry>(),
                                                                  std::make_shared<LiveCodeSignatureVerifier>(),
                                                                  std::make_shared<SignatureCache>()))
{
    removeStaleTemporaries(m_userDefaults);
    m_viewModel = std::make_unique<IPSWViewModel>(
        *m_settings,
        viewModelDependencies(*m_settings, m_fullDiskAccess, m_firmwareFolders, m_catalogue, m_problemReporting));
}

AppServices::~AppServices() = default;
