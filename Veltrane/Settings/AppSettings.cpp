/*
 * Keeps the application's preferences in memory, loads them from the user defaults at construction
 * and sends later changes back there, announcing them through Qt signals. Secrets take a separate
 * path: a thread reads them from a secret store at start while the constructor waits for a limited
 * time, and later edits of the webhook secrets go out through a queue. Scheduling work runs on a
 * second queue. Results from these threads return as queued calls to the object, so its members
 * change on its own thread and an event loop has to run there. Normalisers, write policies and
 * change handlers must be configured before the settings are loaded.
 */
#include "Settings/AppSettings.h"

#include "Downloads/DestinationCheckProbing.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Model/LockedByteCountFormatter.h"
#include "Model/ProductTypeFamily.h"
#include "Platform/OpenPanelRequest.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/ScheduleTexts.h"
#include "Settings/SecretStoring.h"
#include "Settings/SettingsLoading.h"
#include "Settings/Weekday.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <unistd.h>

// The read of the secrets at start, shared with the thread that does it.
struct AppSettings::SecretRead
{
    // Guards `finished`, `late`, `migration` and `secrets` while the thread runs. Once the thread
    // has been joined, applySecrets reads the results without it.
    std::mutex lock;
    std::condition_variable done;
    // Set together with the results under the lock, so a waiter that sees it true also sees
    // complete results. It doubles as the wait's predicate, which makes spurious wake-ups
    // harmless.
    bool finished = false;
    bool late = false; // the construction stopped waiting: the result is posted
    // Atomic because the destructor sets it and the thread polls it without taking the lock.
    std::atomic<bool> abandoned{false};
    SecretMigration::Outcome migration;
    SettingsLoading::LoadedSecrets secrets;
    // Has to be joined before this struct goes: destroying a joinable std::thread terminates the
    // process. applySecrets joins it when the result is used, the destructor when it was not.
    std::thread thread;
};

namespace {

Q_LOGGING_CATEGORY(lcSettings, "veltrane.settings")

// The store as the start's read uses it: once the settings are going away, every further
// call fails at once, so a secret service that hangs holds their end up for one call's
// time limit at most, not one for each secret. A refused read leaves a secret of the old
// defaults where it is.
class StartReadSecretStore final : public SecretStoring
{
public:
    // Keeps references, so both objects must outlive the wrapper. It lives on the reading thread's
    // stack, and that thread's closure holds shared pointers to the store and to the flag's owner.
    StartReadSecretStore(SecretStoring& store, const std::atomic<bool>& abandoned)
        : m_store(store), m_abandoned(abandoned)
    {
    }

    std::optional<QString> value(SecretKey key) override
    {
        // The check comes before the call and cannot interrupt one already under way; that one
        // ends by the store's own time limit.
        stopWhenAbandoned();
        return m_store.value(key);
    }
    void setValue(const std::optional<QString>& value, SecretKey key) override
    {
        stopWhenAbandoned();
        m_store.setValue(value, key);
    }

private:
    // Refuses by throwing, so an abandoned read is seen as a failed one and not as a missing
    // secret. The thread body has no catch of its own, which leaves the catching to the migration
    // and the loading it calls.
    void stopWhenAbandoned() const
    {
        if (m_abandoned)
            throw std::runtime_error("the settings went away before the secret service answered");
    }

    SecretStoring& m_store;
    const std::atomic<bool>& m_abandoned;
};

// "lastUpdateCheck": seconds since 1970 as a double, the integer 0 when there is none.
SettingCodec<std::optional<QDateTime>> updateDateCodec()
{
    // The outer optional tells whether a usable value was stored, the inner one whether there is a
    // date. Zero, negative, infinite and NaN numbers all count as not stored, and the setting then
    // keeps its default, no date.
    return {[](const UserDefaults& defaults, const QString& key) -> std::optional<std::optional<QDateTime>> {
                const std::optional<double> seconds = defaults.doubleValue(key);
                if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
                    return std::nullopt;
                // The defaults hold seconds, Qt wants milliseconds: 1700000000.5 becomes
                // 1700000000500. The fraction survives because the multiplication comes before the
                // cast to a whole number.
                return QDateTime::fromMSecsSinceEpoch(qint64(*seconds * 1000.0), Qt::UTC);
            },
            [](const std::optional<QDateTime>& date) -> std::optional<QVariant> {
                // Writing 0 round-trips: the reader above refuses values that are not positive, so
                // it comes back as no date.
                if (!date)
                    return QVariant(qint64(0));
                // Dividing by 1000.0 and not by 1000 keeps the milliseconds as a fraction, so
                // 1700000000500 is stored as 1700000000.5.
                return QVariant(double(date->toMSecsSinceEpoch()) / 1000.0);
            }};
}

SettingCodec<BackgroundChoice> backgroundCodec()
{
    return {[](const UserDefaults& defaults, const QString& key) -> std::optional<BackgroundChoice> {
                const std::optional<QString> stored = defaults.stringValue(key);
                // A missing string and one that fromStoredValue does not recognise both give
                // nullopt, so an unknown identifier in the defaults behaves like no stored choice.
                return stored ? BackgroundChoice::fromStoredValue(*stored) : std::nullopt;
            },
            [](const BackgroundChoice& choice) -> std::optional<QVariant> { return QVariant(choice.identifier()); }};
}

// "libraryBudgetBytes": any stored number, as its whole 64-bit part.
SettingCodec<qint64> byteCountCodec()
{
    return {[](const UserDefaults& defaults, const QString& key) -> std::optional<qint64> {
                // The integer reading goes first because a double holds whole numbers exactly only
                // up to 2^53; a large byte count read through a double could come back slightly
                // changed.
                if (const std::optional<qint64> whole = defaults.integerValue(key))
                    return whole;
                const std::optional<double> number = defaults.doubleValue(key);
                // 2^63 itself is out of range; everything below it converts.
                if (!number || !std::isfinite(*number) || std::abs(*number) >= 9223372036854775808.0)
                    return std::nullopt;
                // The cast drops the fraction towards zero, so 1234.9 gives 1234. The range check
                // has to precede it, since converting a double outside the 64-bit range is
                // undefined behaviour.
                return qint64(*number);
            },
            [](const qint64& bytes) -> std::optional<QVariant> { return QVariant(bytes); }};
}

SettingCodec<QList<DownloadPlan>> plansCodec()
{
    return {[](const UserDefaults& defaults, const QString& key) -> std::optional<QList<DownloadPlan>> {
                // The raw data goes to the decoder as it is, a missing entry included, so the
                // decoder decides what absent or damaged plans mean.
                return SettingsLoading::decodeDownloadPlans(defaults.dataValue(key));
            },
            [](const QList<DownloadPlan>& plans) -> std::optional<QVariant> {
                const std::optional<QByteArray> data = SettingsLoading::encodeDownloadPlans(plans);
                // A failed encoding is passed on as nullopt, not as an invalid QVariant. The two
                // differ: reportCodec uses the invalid QVariant to have its key removed.
                return data ? std::optional(QVariant(*data)) : std::nullopt;
            }};
}

// A report as its JSON object; no report removes the key (an invalid QVariant).
SettingCodec<std::optional<AutoLaunchReport>> reportCodec()
{
    // The plain JSON codec does the conversion and the wrapper adds the "no report" case. Both
    // lambdas capture the codec by value because they outlive this call.
    const SettingCodec<AutoLaunchReport> json = SettingCodecs::json<AutoLaunchReport>();
    return {[json](const UserDefaults& defaults, const QString& key) -> std::optional<std::optional<AutoLaunchReport>> {
                const std::optional<AutoLaunchReport> report = json.read(defaults, key);
                return report ? std::optional(report) : std::nullopt;
            },
            [json](const std::optional<AutoLaunchReport>& report) -> std::optional<QVariant> {
                return report ? json.encode(*report) : std::optional(QVariant());
            }};
}

// Builds the fallback for a server setting. The constructor passes port 21 with the user
// "anonymous" for FTP and port 22 without a user name for SFTP; the other fields keep what the
// struct's own default gives them.
RemoteServerConfiguration defaultServer(qint64 port, const QString& username)
{
    RemoteServerConfiguration configuration;
    configuration.port = port;
    configuration.username = username;
    return configuration;
}

// Returns a normaliser that pulls a value into the closed range from `low` to `high`: with 0 and
// 23, the value 24 becomes 23 and -1 becomes 0. `low` must not exceed `high`, as std::clamp is
// undefined otherwise.
template<class T>
std::function<T(const T&)> clampedTo(T low, T high)
{
    return [low, high](const T& value) { return std::clamp(value, low, high); };
}

// Names the secrets carried inside the webhook settings. Loading, the late fill and the storing of
// changes all loop over this list, so a webhook secret that is not in it would neither reach the
// settings nor be written to the store. The FTP and SFTP passwords belong to the server
// configurations and are handled separately.
const QList<SecretKey> webhookSecretKeys = {SecretKey::ntfyTopic, SecretKey::ntfyAccessToken,
                                            SecretKey::telegramBotToken, SecretKey::discordWebhookURL,
                                            SecretKey::genericWebhookURL};

} // namespace

// Gives each Setting its key in the defaults, a codec, a default value and the signal to emit. The
// body then runs in a fixed order: configure, read the secrets, load, write normalised values
// back, refresh the scheduling state. Renaming a key string makes the value users have stored
// under the old name unreachable.
AppSettings::AppSettings(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_defaults(dependencies.defaults),
      m_secretStore(std::move(dependencies.secretStore)),
      m_loadGate(dependencies.loadGate),
      m_scheduling(std::move(dependencies.scheduling)),
      m_processorCount(dependencies.processorCount),
      m_isAutoLaunchInstance(dependencies.isAutoLaunchInstance),
      m_now(std::move(dependencies.now)),
      m_destinationProbing(dependencies.destinationProbing),
      m_showWelcomeOnStartup(QStringLiteral("showWelcomeOnStartup"), SettingCodecs::boolean(), true,
                             notifier(&AppSettings::showWelcomeOnStartupChanged)),
      m_hasCompletedInitialSetup(QStringLiteral("hasCompletedInitialSetup"), SettingCodecs::boolean(), false,
                                 notifier(&AppSettings::hasCompletedInitialSetupChanged)),
      m_isInitialSetupInProgress(QStringLiteral("isInitialSetupInProgress"), SettingCodecs::boolean(), false,
                                 notifier(&AppSettings::isInitialSetupInProgressChanged)),
      m_interruptedSetupStep(QStringLiteral("interruptedSetupStep"), SettingCodecs::integer(), 0,
                             notifier(&AppSettings::interruptedSetupStepChanged)),
      m_automaticUpdateChecks(QStringLiteral("automaticUpdateChecks"), SettingCodecs::boolean(), true,
                              notifier(&AppSettings::automaticUpdateChecksChanged)),
      m_lastUpdateCheck(QStringLiteral("lastUpdateCheck"), updateDateCodec(), std::nullopt,
                        notifier(&AppSettings::lastUpdateCheckChanged)),
      m_skippedUpdateVersion(QStringLiteral("skippedUpdateVersion"), SettingCodecs::text(), QString(),
                             notifier(&AppSettings::skippedUpdateVersionChanged)),
      m_lastSeenReleaseVersion(QStringLiteral("lastSeenReleaseVersion"), SettingCodecs::text(), QString(),
                               notifier(&AppSettings::lastSeenReleaseVersionChanged)),
      m_appearanceMode(QStringLiteral("appearanceMode"), SettingCodecs::rawValue<AppAppearanceMode>(),
                       AppAppearanceMode::system, notifier(&AppSettings::appearanceModeChanged)),
      m_selectedTheme(QStringLiteral("selectedTheme"), SettingCodecs::rawValue<AppTheme>(), AppTheme::cobalt,
                      notifier(&AppSettings::selectedThemeChanged)),
      m_selectedAppIcon(QStringLiteral("selectedAppIcon"), SettingCodecs::rawValue<AppIconVariant>(),
                        AppIconVariant::defaultIcon, notifier(&AppSettings::selectedAppIconChanged)),
      m_bannerBackground(QStringLiteral("bannerBackground"), backgroundCodec(), BackgroundChoice::theme(),
                         notifier(&AppSettings::bannerBackgroundChanged)),
      m_windowBackground(QStringLiteral("windowBackground"), backgroundCodec(), BackgroundChoice::theme(),
                         notifier(&AppSettings::windowBackgroundChanged)),
      m_bannerImageFile(QStringLiteral("bannerImageFile"), SettingCodecs::text(), QString(),
                        notifier(&AppSettings::bannerImageFileChanged)),
      m_windowImageFile(QStringLiteral("windowImageFile"), SettingCodecs::text(), QString(),
                        notifier(&AppSettings::windowImageFileChanged)),
      m_windowBackgroundIntensity(QStringLiteral("windowBackgroundIntensity"), SettingCodecs::real(), 0.3,
                                  notifier(&AppSettings::windowBackgroundIntensityChanged)),
      m_preferredLanguage(QStringLiteral("preferredLanguage"), SettingCodecs::rawValue<AppLanguage>(),
                          AppLanguage::system, notifier(&AppSettings::preferredLanguageChanged)),
      m_webhookSettings(QStringLiteral("webhookSettings"), SettingCodecs::json<WebhookSettings>(), WebhookSettings(),
                        notifier(&AppSettings::webhookSettingsChanged)),
      m_showAnimatedGradient(QStringLiteral("showAnimatedGradient"), SettingCodecs::boolean(), false,
                             notifier(&AppSettings::showAnimatedGradientChanged)),
      m_startupWorkspace(QStringLiteral("startupWorkspace"), SettingCodecs::rawValue<StartupWorkspace>(),
                         StartupWorkspace::catalog, notifier(&AppSettings::startupWorkspaceChanged)),
      m_interfaceDensity(QStringLiteral("interfaceDensity"), SettingCodecs::rawValue<InterfaceDensity>(),
                         InterfaceDensity::balanced, notifier(&AppSettings::interfaceDensityChanged)),
      m_catalogPresentation(QStringLiteral("catalogPresentation"), SettingCodecs::rawValue<CatalogPresentation>(),
                            CatalogPresentation::list, notifier(&AppSettings::catalogPresentationChanged)),
      m_catalogSortOption(QStringLiteral("catalogSortOption"), SettingCodecs::rawValue<SidebarSortOption>(),
                          SidebarSortOption::name, notifier(&AppSettings::catalogSortOptionChanged)),
      m_catalogSortAscending(QStringLiteral("catalogSortAscending"), SettingCodecs::boolean(), true,
                             notifier(&AppSettings::catalogSortAscendingChanged)),
      m_showBetaFirmware(QStringLiteral("showBetaFirmware"), SettingCodecs::boolean(), false,
                         notifier(&AppSettings::showBetaFirmwareChanged)),
      m_showDevicesWithoutFirmware(QStringLiteral("showDevicesWithoutFirmware"), SettingCodecs::boolean(), false,
                                   notifier(&AppSettings::showDevicesWithoutFirmwareChanged)),
      m_libraryGrouping(QStringLiteral("libraryGrouping"), SettingCodecs::rawValue<LibraryGrouping>(),
                        LibraryGrouping::byDevice, notifier(&AppSettings::libraryGroupingChanged)),
      m_libraryPresentation(QStringLiteral("libraryPresentation"), SettingCodecs::rawValue<CatalogPresentation>(),
                            CatalogPresentation::list, notifier(&AppSettings::libraryPresentationChanged)),
      m_showSidebarMetrics(QStringLiteral("showSidebarMetrics"), SettingCodecs::boolean(), true,
                           notifier(&AppSettings::showSidebarMetricsChanged)),
      m_deviceArrivalAlert(QStringLiteral("deviceArrivalAlert"), SettingCodecs::rawValue<DeviceArrivalAlert>(),
                           DeviceArrivalAlert::banner, notifier(&AppSettings::deviceArrivalAlertChanged)),
      m_notifyDeviceArrivalInBackground(QStringLiteral("notifyDeviceArrivalInBackground"), SettingCodecs::boolean(),
                                        false, notifier(&AppSettings::notifyDeviceArrivalInBackgroundChanged)),
      m_dockBadgeMode(QStringLiteral("dockBadgeMode"), SettingCodecs::rawValue<DockBadgeMode>(), DockBadgeMode::active,
                      notifier(&AppSettings::dockBadgeModeChanged)),
      m_presentationMode(QStringLiteral("presentationMode"), SettingCodecs::rawValue<AppPresentationMode>(),
                         AppPresentationMode::dockAndMenuBar, notifier(&AppSettings::presentationModeChanged)),
      m_statusBarIconStyle(QStringLiteral("statusBarIconStyle"), SettingCodecs::rawValue<StatusBarIconStyle>(),
                           StatusBarIconStyle::monochrome, notifier(&AppSettings::statusBarIconStyleChanged)),
      m_showTransferDetails(QStringLiteral("showTransferDetails"), SettingCodecs::boolean(), true,
                            notifier(&AppSettings::showTransferDetailsChanged)),
      m_showCompletedTransfers(QStringLiteral("showCompletedTransfers"), SettingCodecs::boolean(), true,
                               notifier(&AppSettings::showCompletedTransfersChanged)),
      m_confirmDestructiveActions(QStringLiteral("confirmDestructiveActions"), SettingCodecs::boolean(), true,
                                  notifier(&AppSettings::confirmDestructiveActionsChanged)),
      m_diagnosticsConsent(QStringLiteral("diagnosticsConsent"), SettingCodecs::boolean(), false,
                           notifier(&AppSettings::diagnosticsConsentChanged)),
      m_reportedCrashFiles(QStringLiteral("reportedCrashFiles"), SettingCodecs::textList(), QStringList(),
                           notifier(&AppSettings::reportedCrashFilesChanged)),
      m_reportedProblemKeys(QStringLiteral("reportedProblemKeys"), SettingCodecs::textList(), QStringList(),
                            notifier(&AppSettings::reportedProblemKeysChanged)),
      m_deleteMode(QStringLiteral("deleteMode"), SettingCodecs::rawValue<DeleteMode>(), DeleteMode::trash,
                   notifier(&AppSettings::deleteModeChanged)),
      m_supersededCleanup(QStringLiteral("supersededCleanupPolicy"), SettingCodecs::rawValue<SupersededCleanupPolicy>(),
                          SupersededCleanupPolicy::off, notifier(&AppSettings::supersededCleanupChanged)),
      m_firmwareRetentionCount(QStringLiteral("firmwareRetentionCount"), SettingCodecs::integer(), 1,
                               notifier(&AppSettings::firmwareRetentionCountChanged)),
      m_libraryBudgetBytes(QStringLiteral("libraryBudgetBytes"), byteCountCodec(), 0,
                           notifier(&AppSettings::libraryBudgetBytesChanged)),
      m_downloadPlans(QStringLiteral("downloadPlans"), plansCodec(), QList<DownloadPlan>(),
                      notifier(&AppSettings::downloadPlansChanged)),
      m_autoLaunchEnabled(QStringLiteral("autoLaunchEnabled"), SettingCodecs::boolean(), false,
                          notifier(&AppSettings::autoLaunchEnabledChanged)),
      m_autoLaunchHour(QStringLiteral("autoLaunchHour"), SettingCodecs::integer(), 3,
                       notifier(&AppSettings::autoLaunchHourChanged)),
      m_autoLaunchMinute(QStringLiteral("autoLaunchMinute"), SettingCodecs::integer(), 0,
                         notifier(&AppSettings::autoLaunchMinuteChanged)),
      m_autoLaunchDays(QStringLiteral("autoLaunchDays"), SettingCodecs::integerSet(), QSet<int>(),
                       notifier(&AppSettings::autoLaunchDaysChanged)),
      m_lastAutoLaunchReport(QString::fromLatin1(autoLaunchReportKey), reportCodec(), std::nullopt,
                             notifier(&AppSettings::lastAutoLaunchReportChanged)),
      m_maxConcurrentDownloads(QStringLiteral("maxConcurrentDownloads"), SettingCodecs::integer(),
                               SettingsLoading::defaultMaxConcurrentDownloads(dependencies.processorCount),
                               notifier(&AppSettings::maxConcurrentDownloadsChanged)),
      m_notifyOnDownloadComplete(QStringLiteral("notifyOnDownloadComplete"), SettingCodecs::boolean(), true,
                                 notifier(&AppSettings::notifyOnDownloadCompleteChanged)),
      m_customDownloadDirectoryPath(QStringLiteral("customDownloadDirectoryPath"), SettingCodecs::text(), QString(),
                                    notifier(&AppSettings::customDownloadDirectoryPathChanged)),
      m_downloadProtocol(QStringLiteral("downloadProtocol"), SettingCodecs::rawValue<DownloadProtocol>(),
                         DownloadProtocol::https, notifier(&AppSettings::downloadProtocolChanged)),
      m_ftpServerConfig(QStringLiteral("ftpServerConfig"), SettingCodecs::json<RemoteServerConfiguration>(),
                        defaultServer(21, QStringLiteral("anonymous")), notifier(&AppSettings::ftpServerConfigChanged)),
      m_sftpServerConfig(QStringLiteral("sftpServerConfig"), SettingCodecs::json<RemoteServerConfiguration>(),
                         defaultServer(22, QString()), notifier(&AppSettings::sftpServerConfigChanged)),
      m_copyToiCloudDrive(QStringLiteral("copyToiCloudDrive"), SettingCodecs::boolean(), false,
                          notifier(&AppSettings::copyToiCloudDriveChanged)),
      m_compressionAlgorithm(QStringLiteral("compressionAlgorithm"), SettingCodecs::rawValue<CompressionAlgorithm>(),
                             CompressionAlgorithm::none, notifier(&AppSettings::compressionAlgorithmChanged)),
      m_autoInstallerSettings(QStringLiteral("autoInstallerSettings"), SettingCodecs::json<AutoInstallerSettings>(),
                              AutoInstallerSettings(), notifier(&AppSettings::autoInstallerSettingsChanged)),
      m_watchedDeviceIdentifiers(QStringLiteral("watchedDeviceIdentifiers"), SettingCodecs::textSet(), QSet<QString>(),
                                 notifier(&AppSettings::watchedDeviceIdentifiersChanged)),
      m_excludedProductTypes(QStringLiteral("excludedProductTypes"), SettingCodecs::textSet(), QSet<QString>(),
                             notifier(&AppSettings::excludedProductTypesChanged)),
      m_pendingSecretWrites(std::make_shared<PendingSecretWrites>()),
      m_secretQueue(QStringLiteral("com.brenhold.veltrane.secrets")),
      m_schedulingQueue(QStringLiteral("com.brenhold.veltrane.scheduling"))
{
    // Has to come before the first load, so that stored values pass through the normalisers, for
    // instance an hour beyond 23.
    configureSettings();

    // Secrets older versions left in the defaults move to the store first, so the reads
    // after it find them there. Both happen on a thread of their own: a secret service that
    // does not answer must not hold up the start.
    m_secretRead = std::make_shared<SecretRead>();
    {
        // The closure gets its own shared pointers to the read state and the store. The defaults
        // are reached through a plain pointer and therefore have to outlive the thread, which the
        // destructor's join provides as long as the defaults outlive this object.
        const std::shared_ptr<SecretRead> read = m_secretRead;
        const std::shared_ptr<SecretStoring> store = m_secretStore;
        UserDefaults* defaults = &m_defaults;
        read->thread = std::thread([read, store, defaults, this] {
            StartReadSecretStore reading(*store, read->abandoned);
            SecretMigration::Outcome migration = SecretMigration::migrate(*defaults, reading);
            SettingsLoading::LoadedSecrets secrets =
                SettingsLoading::loadSecrets(reading, RawValues::allCases<SecretKey>());
            bool late = false;
            {
                // The results, `finished` and the look at `late` form one step under the lock. The
                // constructor sets `late` under the same lock, so exactly one side takes the
                // result: either the constructor sees `finished`, or the thread sees `late` and
                // posts.
                const std::lock_guard guard(read->lock);
                read->migration = std::move(migration);
                read->secrets = std::move(secrets);
                read->finished = true;
                late = read->late;
            }
            read->done.notify_all();
            // The destructor joins this thread, so `this` is alive while it posts.
            if (late && !read->abandoned)
                QMetaObject::invokeMethod(this, [this] { applySecrets(*m_secretRead, true); }, Qt::QueuedConnection);
        });
    }
    bool arrived = false;
    {
        std::unique_lock guard(m_secretRead->lock);
        // wait_for returns the predicate's final value, so a result that lands right at the time
        // limit still counts as arrived.
        arrived = m_secretRead->done.wait_for(guard, std::chrono::milliseconds(secretStartWaitMilliseconds),
                                              [this] { return m_secretRead->finished; });
        // Must be set while the lock from the wait is still held. If the lock were released in
        // between, the thread could finish unseen and nobody would apply its result.
        if (!arrived)
            m_secretRead->late = true;
    }
    if (arrived) {
        applySecrets(*m_secretRead, false);
    } else {
        qCWarning(lcSettings, "the secret service has not answered yet; the secrets fill in when it does");
        // Until the answer comes, every secret counts as unreadable. An empty webhook field then
        // means "not known yet", and storeChangedSecrets does not write that emptiness over a
        // secret the store still holds.
        m_secretsPending = true;
        const QList<SecretKey> keys = RawValues::allCases<SecretKey>();
        m_unreadableSecrets = QSet<SecretKey>(keys.cbegin(), keys.cend());
        // The other settings must not wait for the secrets, so they load now with an empty set;
        // the secret fields start empty and applySecrets fills them later.
        loadSettings({});
    }

    // The normalised values go back at every start; this also makes the processor-dependent
    // default of the parallel downloads permanent from the first start on.
    m_autoLaunchHour.write(m_defaults);
    m_autoLaunchMinute.write(m_defaults);
    m_maxConcurrentDownloads.write(m_defaults);
    m_autoLaunchDays.write(m_defaults);
    m_excludedProductTypes.write(m_defaults);

    // Through the setter: a report that does not decode is removed from the defaults.
    setLastAutoLaunchReport(m_lastAutoLaunchReport.stored(m_defaults).value_or(std::nullopt));

    // Comes last because it takes a snapshot of the hour, minute, days and enabled switch, which
    // have to be loaded and normalised by then.
    refreshSchedulingState();
}

// Stops the start's read before any member goes, because its thread uses the defaults and may post
// to this object. The flag makes the next store call throw and also keeps the thread from posting
// its result.
AppSettings::~AppSettings()
{
    // A read still waiting for the secret service ends within one call's time limit.
    m_secretRead->abandoned = true;
    // Not joinable when applySecrets has already joined it, which is the usual case once the
    // secrets have arrived; joining a second time would throw.
    if (m_secretRead->thread.joinable())
        m_secretRead->thread.join();
}

// Takes over the result of the start's read in one of two ways. Called from the constructor, it
// loads all settings with the secrets at hand. Called late, the settings are already live and may
// have been edited, so it fills empty secret fields and leaves the others alone.
void AppSettings::applySecrets(SecretRead& read, bool late)
{
    // The results are complete by now, so the join waits just for the thread's last few
    // statements. After it the fields of `read` can be used without the lock.
    if (read.thread.joinable())
        read.thread.join();
    // An empty outcome means there was nothing to report, and the member then keeps its initial
    // value.
    if (!read.migration.isEmpty())
        m_secretMigrationOutcome = read.migration;
    const SettingsLoading::LoadedSecrets& secrets = read.secrets;
    if (!late) {
        // Plain assignments without signals are enough: this branch runs inside the constructor,
        // before anyone can have connected to the object.
        m_secretStoreFailure = secrets.failure;
        m_unreadableSecrets = secrets.unreadable;
        loadSettings(secrets.values);
        return;
    }
    // Late: only what the user has not set meanwhile is filled in, and nothing is written
    // back (the values come from the store).
    QSet<SecretKey> unreadable = secrets.unreadable;
    WebhookSettings webhooks = m_webhookSettings.value();
    const QHash<SecretKey, QString> current = webhooks.secrets();
    // applySecrets sets every secret field, so the fields the user set go in unchanged.
    QHash<SecretKey, QString> fill = current;
    bool filled = false;
    for (SecretKey key : webhookSecretKeys) {
        // A field that is not empty was set by the user while the read was pending and wins over
        // the stored secret. With its key no longer unreadable, clearing the field later counts as
        // a real deletion.
        if (!current.value(key).isEmpty()) {
            unreadable.remove(key);
            continue;
        }
        if (secrets.values.contains(key)) {
            fill.insert(key, secrets.values.value(key));
            filled = true;
        }
    }
    // Without anything to fill, the settings stay untouched and no signal goes out, so listeners
    // are not woken for nothing.
    if (filled) {
        webhooks.applySecrets(fill);
        m_webhookSettings.install(webhooks);
        // Emitted by hand, since the value was put in with install() and not through the setter,
        // whose change handler would queue the secrets for writing again.
        Q_EMIT webhookSettingsChanged();
    }
    // Does for one server password what the loop above does for the webhook secrets: a password
    // already present stays, a missing one is filled in and signalled. The signal comes as a
    // parameter because FTP and SFTP each have their own.
    const auto fillPassword = [&](Setting<RemoteServerConfiguration>& setting, SecretKey key,
                                  void (AppSettings::*changed)()) {
        RemoteServerConfiguration server = setting.value();
        // Two cases end here. With a password present, the key also stops counting as unreadable;
        // with none in the store's answer, the field stays empty and the key keeps the state the
        // read gave it.
        if (!server.password.isEmpty() || !secrets.values.contains(key)) {
            if (!server.password.isEmpty())
                unreadable.remove(key);
            return;
        }
        server.password = secrets.values.value(key);
        setting.install(server);
        Q_EMIT(this->*changed)();
    };
    fillPassword(m_ftpServerConfig, SecretKey::ftpPassword, &AppSettings::ftpServerConfigChanged);
    fillPassword(m_sftpServerConfig, SecretKey::sftpPassword, &AppSettings::sftpServerConfigChanged);
    // Installed after the fields are filled, so until then the wide set from the start still
    // protects the secrets in the store.
    m_unreadableSecrets = unreadable;
    publish(m_secretStoreFailure, secrets.failure, &AppSettings::secretStoreFailureChanged);
    // Cleared and announced last, so a listener that waits for the end of the pending state finds
    // the fields, the unreadable set and the failure text already up to date.
    m_secretsPending = false;
    Q_EMIT secretsPendingChanged();
}

// Turns a signal into the callback a Setting calls on a change. The signal is passed as a member
// pointer because the settings are built in the constructor's initialiser list; nothing is emitted
// then, the closure merely keeps `this`.
std::function<void()> AppSettings::notifier(void (AppSettings::*changed)())
{
    return [this, changed] { Q_EMIT(this->*changed)(); };
}

// Serves the state that is not kept in a Setting, such as the scheduling results. The new value is
// in place before the signal, so a slot reading the property gets it, and an equal value emits
// nothing. T is deduced from both arguments, which is why callers wrap a bare text or an empty
// value in std::optional<QString>.
template<class T>
void AppSettings::publish(T& member, T value, void (AppSettings::*changed)())
{
    if (member == value)
        return;
    member = std::move(value);
    Q_EMIT(this->*changed)();
}

// Attaches what goes beyond key, codec and default: normalisers, write policies and change
// handlers. The handlers read the current value from the member, because the argument they get is
// the previous one.
void AppSettings::configureSettings()
{
    m_windowBackgroundIntensity.normalizedBy(&SettingsLoading::clampedBackgroundIntensity);
    // A language change also has to reach the system's own key, so the handler passes the new
    // value on to applyPreferredLanguage.
    m_preferredLanguage.writing(Setting<AppLanguage>::Writes::whenChanged).onChange([this](const AppLanguage&) {
        applyPreferredLanguage(m_defaults, m_preferredLanguage.value());
    });
    // The handler needs the previous settings to find out which of the secrets changed, so that
    // untouched ones cause no write to the store.
    m_webhookSettings.onChange([this](const WebhookSettings& previous) { storeChangedSecrets(previous); });
    // Read from the defaults at start but not written back, as are the download protocol and the
    // two server configurations further down.
    m_showAnimatedGradient.writing(Setting<bool>::Writes::never);
    m_excludedProductTypes.normalizedBy(&SettingsLoading::normalizedProductTypes);
    // At least one firmware is kept: 0 becomes 1, and 12 becomes 10.
    m_firmwareRetentionCount.normalizedBy(clampedTo<qint64>(1, 10));
    m_downloadPlans.writing(Setting<QList<DownloadPlan>>::Writes::whenChanged);
    // The enabled switch, hour, minute and days share this handler. Changing several of them in a
    // row starts one operation each, and the tag in runSchedulingOperation makes sure the last
    // one's result counts.
    m_autoLaunchEnabled.onChange([this](const bool&) { applyAutoLaunchSchedule(); });
    // The clamp to 0..23 is also what allows schedulingConfiguration to narrow the value to int
    // without a check.
    m_autoLaunchHour.normalizedBy(clampedTo<qint64>(0, 23)).onChange([this](const qint64&) {
        applyAutoLaunchSchedule();
    });
    m_autoLaunchMinute.normalizedBy(clampedTo<qint64>(0, 59)).onChange([this](const qint64&) {
        applyAutoLaunchSchedule();
    });
    m_autoLaunchDays.normalizedBy(&SettingsLoading::normalizedWeekdays).onChange([this](const QSet<int>&) {
        applyAutoLaunchSchedule();
    });
    // The same range binds the processor-dependent default once it is loaded, so the parallel
    // downloads stay between 1 and 5.
    m_maxConcurrentDownloads.normalizedBy(clampedTo<qint64>(1, 5));
    m_downloadProtocol.writing(Setting<DownloadProtocol>::Writes::never);
    m_ftpServerConfig.writing(Setting<RemoteServerConfiguration>::Writes::never);
    m_sftpServerConfig.writing(Setting<RemoteServerConfiguration>::Writes::never);
}

// Fills the settings from the defaults, with the secrets added by hand. Most lines are
// independent, but the delete mode must precede the clean-up of superseded firmware and the sort
// option must precede the sort direction. A secret missing from the hash leaves its field empty.
void AppSettings::loadSettings(const QHash<SecretKey, QString>& secrets)
{
    m_showWelcomeOnStartup.load(m_defaults);
    m_hasCompletedInitialSetup.load(m_defaults);
    m_isInitialSetupInProgress.load(m_defaults);
    m_interruptedSetupStep.load(m_defaults);
    m_automaticUpdateChecks.load(m_defaults);
    m_lastUpdateCheck.load(m_defaults);
    m_skippedUpdateVersion.load(m_defaults);
    m_lastSeenReleaseVersion.load(m_defaults);
    m_appearanceMode.load(m_defaults);
    m_selectedTheme.load(m_defaults);
    m_selectedAppIcon.load(m_defaults);
    m_bannerBackground.load(m_defaults);
    // The retired ambiance setting stands in when there is no window background yet; it is
    // never written or removed.
    m_windowBackground.load(
        m_defaults, BackgroundChoice::legacyAmbiance(m_defaults.stringValue(QStringLiteral("selectedAmbiance"))));
    m_bannerImageFile.load(m_defaults);
    m_windowImageFile.load(m_defaults);
    m_windowBackgroundIntensity.load(m_defaults);
    m_deleteMode.load(m_defaults);
    // Not a plain load: the policy is worked out from its own stored text, an older on/off key and
    // the delete mode. m_deleteMode therefore has to be loaded already, or its built-in default
    // would enter the result.
    m_supersededCleanup.install(SettingsLoading::legacySupersededCleanup(
        m_defaults.stringValue(m_supersededCleanup.key()),
        m_defaults.boolValue(QStringLiteral("removeSupersededFirmware")), m_deleteMode.value()));
    m_firmwareRetentionCount.load(m_defaults);
    m_libraryBudgetBytes.load(m_defaults);
    m_downloadPlans.load(m_defaults);
    // No setting in this class uses these two keys any more. Removing them at every start is
    // harmless, as the second time there is nothing left to remove.
    m_defaults.removeValue(QStringLiteral("selectedPresets"));
    m_defaults.removeValue(QStringLiteral("lastPresetResolution"));
    m_autoLaunchEnabled.load(m_defaults);
    m_autoLaunchHour.load(m_defaults);
    m_autoLaunchMinute.load(m_defaults);
    m_maxConcurrentDownloads.load(m_defaults);
    m_notifyOnDownloadComplete.load(m_defaults);
    m_customDownloadDirectoryPath.load(m_defaults);
    m_downloadProtocol.load(m_defaults);

    // The member still holds its built-in default here, so without a stored configuration FTP
    // starts with port 21 and the user "anonymous".
    RemoteServerConfiguration ftp = m_ftpServerConfig.stored(m_defaults).value_or(m_ftpServerConfig.value());
    // Replaces whatever password the stored configuration may carry, with an empty one if the
    // secret is absent. The secret store is the one source of the password.
    ftp.password = secrets.value(SecretKey::ftpPassword);
    m_ftpServerConfig.install(ftp);
    RemoteServerConfiguration sftp = m_sftpServerConfig.stored(m_defaults).value_or(m_sftpServerConfig.value());
    sftp.password = secrets.value(SecretKey::sftpPassword);
    m_sftpServerConfig.install(sftp);

    m_copyToiCloudDrive.load(m_defaults);
    // Not kept in the defaults: it starts as false in each run and holds what its setter was given
    // until the application ends.
    m_deleteLocalAfterICloudUpload = false;
    m_showAnimatedGradient.load(m_defaults);
    m_startupWorkspace.load(m_defaults);
    m_interfaceDensity.load(m_defaults);
    m_catalogPresentation.load(m_defaults);
    m_catalogSortOption.load(m_defaults);
    const SidebarSortOption sort = m_catalogSortOption.value();
    // The second argument stands in when no direction is stored. Sorting by name or device type
    // then starts ascending, any other option descending; this is why the option has to be loaded
    // first.
    m_catalogSortAscending.load(m_defaults, sort == SidebarSortOption::name || sort == SidebarSortOption::deviceType);
    m_libraryPresentation.load(m_defaults);
    m_libraryGrouping.load(m_defaults);
    m_showBetaFirmware.load(m_defaults);
    m_showDevicesWithoutFirmware.load(m_defaults);
    m_showSidebarMetrics.load(m_defaults);
    m_deviceArrivalAlert.load(m_defaults);
    m_notifyDeviceArrivalInBackground.load(m_defaults);
    m_dockBadgeMode.load(m_defaults);
    m_presentationMode.load(m_defaults);
    m_statusBarIconStyle.load(m_defaults);
    m_showTransferDetails.load(m_defaults);
    m_showCompletedTransfers.load(m_defaults);
    m_confirmDestructiveActions.load(m_defaults);
    m_diagnosticsConsent.load(m_defaults);
    m_reportedCrashFiles.load(m_defaults);
    m_reportedProblemKeys.load(m_defaults);
    m_preferredLanguage.load(m_defaults);

    // Without stored settings the fallback is a default-constructed value, so the secret fields
    // below are filled into something complete.
    WebhookSettings webhooks = m_webhookSettings.stored(m_defaults).value_or(WebhookSettings());
    QHash<SecretKey, QString> webhookSecrets;
    // Only keys that were really read go into the hash. While the start's read is pending it stays
    // empty, and applySecrets(), which sets every secret field, leaves them all blank.
    for (SecretKey key : webhookSecretKeys)
        if (secrets.contains(key))
            webhookSecrets.insert(key, secrets.value(key));
    webhooks.applySecrets(webhookSecrets);
    m_webhookSettings.install(webhooks);

    m_compressionAlgorithm.load(m_defaults);
    m_autoInstallerSettings.load(m_defaults);
    m_autoLaunchDays.load(m_defaults);
    m_watchedDeviceIdentifiers.load(m_defaults);
    m_excludedProductTypes.load(m_defaults);
}

// Like most setters below, it hands the value to its Setting together with the defaults. What
// happens beyond storing is not visible here: the codec and signal are set in the constructor, the
// normaliser, write policy and change handler in configureSettings. New side effects belong there,
// so that no setter has to repeat them.
void AppSettings::setShowWelcomeOnStartup(bool value)
{
    m_showWelcomeOnStartup.assign(m_defaults, value);
}

void AppSettings::setHasCompletedInitialSetup(bool value)
{
    m_hasCompletedInitialSetup.assign(m_defaults, value);
}

void AppSettings::setIsInitialSetupInProgress(bool value)
{
    m_isInitialSetupInProgress.assign(m_defaults, value);
}

void AppSettings::setInterruptedSetupStep(qint64 value)
{
    m_interruptedSetupStep.assign(m_defaults, value);
}

void AppSettings::setAutomaticUpdateChecks(bool value)
{
    m_automaticUpdateChecks.assign(m_defaults, value);
}

// An empty value is a valid argument and ends up as the number 0 in the defaults, not as a missing
// key.
void AppSettings::setLastUpdateCheck(const std::optional<QDateTime>& value)
{
    m_lastUpdateCheck.assign(m_defaults, value);
}

void AppSettings::setSkippedUpdateVersion(const QString& value)
{
    m_skippedUpdateVersion.assign(m_defaults, value);
}

void AppSettings::setLastSeenReleaseVersion(const QString& value)
{
    m_lastSeenReleaseVersion.assign(m_defaults, value);
}

void AppSettings::setAppearanceMode(AppAppearanceMode value)
{
    m_appearanceMode.assign(m_defaults, value);
}

void AppSettings::setSelectedTheme(AppTheme value)
{
    m_selectedTheme.assign(m_defaults, value);
}

void AppSettings::setSelectedAppIcon(AppIconVariant value)
{
    m_selectedAppIcon.assign(m_defaults, value);
}

void AppSettings::setBannerBackground(BackgroundChoice value)
{
    m_bannerBackground.assign(m_defaults, value);
}

void AppSettings::setWindowBackground(BackgroundChoice value)
{
    m_windowBackground.assign(m_defaults, value);
}

void AppSettings::setBannerImageFile(const QString& value)
{
    m_bannerImageFile.assign(m_defaults, value);
}

void AppSettings::setWindowImageFile(const QString& value)
{
    m_windowImageFile.assign(m_defaults, value);
}

void AppSettings::setWindowBackgroundIntensity(double value)
{
    m_windowBackgroundIntensity.assign(m_defaults, value);
}

// Changes two keys in the defaults: the setting's own and, through the change handler, the
// language list macOS reads.
void AppSettings::setPreferredLanguage(AppLanguage value)
{
    m_preferredLanguage.assign(m_defaults, value);
}

// The change handler compares the new secrets with the old ones and queues the changed ones for
// the secret store, so this returns without waiting for it.
void AppSettings::setWebhookSettings(const WebhookSettings& value)
{
    m_webhookSettings.assign(m_defaults, value);
}

void AppSettings::setStartupWorkspace(StartupWorkspace value)
{
    m_startupWorkspace.assign(m_defaults, value);
}

void AppSettings::setInterfaceDensity(InterfaceDensity value)
{
    m_interfaceDensity.assign(m_defaults, value);
}

void AppSettings::setCatalogPresentation(CatalogPresentation value)
{
    m_catalogPresentation.assign(m_defaults, value);
}

// Leaves the sort direction as it is. The direction suited to an option is chosen at loading, and
// only when none is stored.
void AppSettings::setCatalogSortOption(SidebarSortOption value)
{
    m_catalogSortOption.assign(m_defaults, value);
}

void AppSettings::setCatalogSortAscending(bool value)
{
    m_catalogSortAscending.assign(m_defaults, value);
}

void AppSettings::setShowBetaFirmware(bool value)
{
    m_showBetaFirmware.assign(m_defaults, value);
}

void AppSettings::setShowDevicesWithoutFirmware(bool value)
{
    m_showDevicesWithoutFirmware.assign(m_defaults, value);
}

void AppSettings::setLibraryGrouping(LibraryGrouping value)
{
    m_libraryGrouping.assign(m_defaults, value);
}

void AppSettings::setLibraryPresentation(CatalogPresentation value)
{
    m_libraryPresentation.assign(m_defaults, value);
}

void AppSettings::setShowSidebarMetrics(bool value)
{
    m_showSidebarMetrics.assign(m_defaults, value);
}

void AppSettings::setDeviceArrivalAlert(DeviceArrivalAlert value)
{
    m_deviceArrivalAlert.assign(m_defaults, value);
}

void AppSettings::setNotifyDeviceArrivalInBackground(bool value)
{
    m_notifyDeviceArrivalInBackground.assign(m_defaults, value);
}

void AppSettings::setDockBadgeMode(DockBadgeMode value)
{
    m_dockBadgeMode.assign(m_defaults, value);
}

void AppSettings::setPresentationMode(AppPresentationMode value)
{
    m_presentationMode.assign(m_defaults, value);
}

void AppSettings::setStatusBarIconStyle(StatusBarIconStyle value)
{
    m_statusBarIconStyle.assign(m_defaults, value);
}

void AppSettings::setShowTransferDetails(bool value)
{
    m_showTransferDetails.assign(m_defaults, value);
}

void AppSettings::setShowCompletedTransfers(bool value)
{
    m_showCompletedTransfers.assign(m_defaults, value);
}

void AppSettings::setConfirmDestructiveActions(bool value)
{
    m_confirmDestructiveActions.assign(m_defaults, value);
}

void AppSettings::setDiagnosticsConsent(bool value)
{
    m_diagnosticsConsent.assign(m_defaults, value);
}

void AppSettings::setReportedCrashFiles(const QStringList& value)
{
    m_reportedCrashFiles.assign(m_defaults, value);
}

void AppSettings::setReportedProblemKeys(const QStringList& value)
{
    m_reportedProblemKeys.assign(m_defaults, value);
}

// Does not touch the clean-up policy; the link between the two exists at loading, when the policy
// is derived from older entries.
void AppSettings::setDeleteMode(DeleteMode value)
{
    m_deleteMode.assign(m_defaults, value);
}

void AppSettings::setSupersededCleanup(SupersededCleanupPolicy value)
{
    m_supersededCleanup.assign(m_defaults, value);
}

void AppSettings::setFirmwareRetentionCount(qint64 value)
{
    m_firmwareRetentionCount.assign(m_defaults, value);
}

void AppSettings::setLibraryBudgetBytes(qint64 value)
{
    m_libraryBudgetBytes.assign(m_defaults, value);
}

void AppSettings::setDownloadPlans(const QList<DownloadPlan>& value)
{
    m_downloadPlans.assign(m_defaults, value);
}

void AppSettings::setAutoLaunchEnabled(bool value)
{
    m_autoLaunchEnabled.assign(m_defaults, value);
}

// A new hour goes through the clamp to 0..23 and then updates the schedule in the background, so
// the call returns before the system knows about it.
void AppSettings::setAutoLaunchHour(qint64 value)
{
    m_autoLaunchHour.assign(m_defaults, value);
}

// Clamped, not carried over: 75 becomes minute 59 of the same hour and not a quarter past the next
// one.
void AppSettings::setAutoLaunchMinute(qint64 value)
{
    m_autoLaunchMinute.assign(m_defaults, value);
}

void AppSettings::setAutoLaunchDays(const QSet<int>& value)
{
    m_autoLaunchDays.assign(m_defaults, value);
}

// An empty value removes the key from the defaults. The constructor relies on this to clear a
// stored report that cannot be decoded.
void AppSettings::setLastAutoLaunchReport(const std::optional<AutoLaunchReport>& value)
{
    m_lastAutoLaunchReport.assign(m_defaults, value);
}

// A request for 8 parallel downloads is stored as 5, one for 0 as 1.
void AppSettings::setMaxConcurrentDownloads(qint64 value)
{
    m_maxConcurrentDownloads.assign(m_defaults, value);
}

void AppSettings::setNotifyOnDownloadComplete(bool value)
{
    m_notifyOnDownloadComplete.assign(m_defaults, value);
}

// Takes the path as given. Making it absolute and probing the folder happen in
// chooseCustomDownloadDirectory before it calls this.
void AppSettings::setCustomDownloadDirectoryPath(const QString& value)
{
    m_customDownloadDirectoryPath.assign(m_defaults, value);
}

// The warning describes the folder as it was when probed, so it is held in memory and not stored.
// An empty value clears an earlier warning.
void AppSettings::setCustomDownloadDirectoryWarning(const std::optional<QString>& value)
{
    publish(m_customDownloadDirectoryWarning, value, &AppSettings::customDownloadDirectoryWarningChanged);
}

void AppSettings::setCopyToiCloudDrive(bool value)
{
    m_copyToiCloudDrive.assign(m_defaults, value);
}

// Goes through publish and not through a Setting, so the choice has no key in the defaults and
// ends with the run.
void AppSettings::setDeleteLocalAfterICloudUpload(bool value)
{
    publish(m_deleteLocalAfterICloudUpload, value, &AppSettings::deleteLocalAfterICloudUploadChanged);
}

void AppSettings::setCompressionAlgorithm(CompressionAlgorithm value)
{
    m_compressionAlgorithm.assign(m_defaults, value);
}

void AppSettings::setAutoInstallerSettings(const AutoInstallerSettings& value)
{
    m_autoInstallerSettings.assign(m_defaults, value);
}

void AppSettings::setWatchedDeviceIdentifiers(const QSet<QString>& value)
{
    m_watchedDeviceIdentifiers.assign(m_defaults, value);
}

void AppSettings::setExcludedProductTypes(const QSet<QString>& value)
{
    m_excludedProductTypes.assign(m_defaults, value);
}

// The newest value per secret on its way to the store. A key in here means that a job for it is
// queued and has not yet taken its value; the setters and the queue's jobs share the object, hence
// the lock and the shared pointer.
struct AppSettings::PendingSecretWrites
{
    std::mutex lock;
    QHash<SecretKey, QString> values;
};

// Queues a store write for each webhook secret that differs from the previous settings. Runs as
// the change handler of the webhook settings, so the member already holds the new value and the
// old one arrives as the argument.
void AppSettings::storeChangedSecrets(const WebhookSettings& previous)
{
    const QHash<SecretKey, QString> current = m_webhookSettings.value().secrets();
    for (SecretKey key : webhookSecretKeys) {
        const QString value = current.value(key);
        // Editing some other webhook option ends here for all the secrets, so the secret service
        // is not bothered by it.
        if (!previous.secretDiffers(key, value))
            continue;
        bool queued = false;
        {
            std::lock_guard guard(m_pendingSecretWrites->lock);
            // The lock covers just this look-up. It has to be released before queueSecretWrite
            // takes it again, as std::mutex must not be locked twice by one thread.
            queued = m_pendingSecretWrites->values.contains(key);
        }
        // A secret that could not be read at start shows as empty; an empty field then
        // means "unknown", not "delete it" (unless a value typed since is still on its way
        // to the store: then the field's emptiness is the user's).
        if (value.isEmpty() && m_unreadableSecrets.contains(key) && !queued) {
            // No write follows that could report success and clear an older write failure of this
            // key, so the failure is dropped here; otherwise its message would stay on display.
            forgetSecretFailure(key);
            continue;
        }
        queueSecretWrite(key, value);
    }
}

// Merges quick edits of one secret into few writes. Typing "a", "ab", "abc" before the job starts
// queues one job, which writes "abc". If the job had already taken "a", the next edit finds no
// entry for the key and queues a second job.
void AppSettings::queueSecretWrite(SecretKey key, const QString& value)
{
    {
        std::lock_guard guard(m_pendingSecretWrites->lock);
        // Looking up and inserting must share one lock. Otherwise the job could take the old value
        // in between, and the new one would be left without a job to write it.
        const bool jobWaiting = m_pendingSecretWrites->values.contains(key);
        m_pendingSecretWrites->values.insert(key, value);
        // The job already queued for the key takes the newest value when it starts.
        if (jobWaiting)
            return;
    }
    // The queue is destroyed before the rest of the object, waiting for its jobs, so `this`
    // is alive while one runs; a posted outcome goes with the object if it goes first.
    m_secretQueue.run([this, key, pending = m_pendingSecretWrites, store = m_secretStore] {
        QString newest;
        {
            std::lock_guard guard(pending->lock);
            // take() removes the entry, so an edit from now on queues its own job. The lock ends
            // before the slow store call, which keeps the user's thread from waiting for the
            // secret service.
            newest = pending->values.take(key);
        }
        // The failure's text is looked up on the main thread, where the string tables live.
        std::optional<L10n::LocalizedString> failure;
        // A refused write is an ordinary outcome here: it becomes a text for the user and does not
        // leave the job as an exception. AppError brings a translatable description; other
        // exceptions have just what(), which goes in as the argument of a neutral "%@" pattern.
        try {
            store->setValue(newest, key);
        } catch (const AppError& error) {
            failure = error.description();
        } catch (const std::exception& error) {
            failure = L10n::LocalizedString{QStringLiteral("%@"), {QString::fromUtf8(error.what())}};
        }
        // Reports success as well as failure, since a success has to clear an earlier failure of
        // the same key.
        QMetaObject::invokeMethod(
            this,
            [this, key, newest, failure] {
                applySecretWrite(key, newest, failure ? std::optional(failure->text()) : std::nullopt);
            },
            Qt::QueuedConnection);
    });
}

// Records how one store write ended; `value` matters only for being empty or not. Runs on the
// object's own thread, so the failure list needs no lock.
void AppSettings::applySecretWrite(SecretKey key, const QString& value, const std::optional<QString>& failure)
{
    // Once a real value has been written, the content of the secret is known, and clearing the
    // field later is taken as a deletion. After a failed or an empty write the key stays as it
    // was.
    if (!failure && !value.isEmpty())
        m_unreadableSecrets.remove(key);
    // Removing before appending keeps at most one entry per key and moves a repeated failure to
    // the end, which makes the last entry the most recent one.
    m_secretWriteFailures.removeIf([key](const QPair<SecretKey, QString>& entry) { return entry.first == key; });
    if (failure)
        m_secretWriteFailures.append({key, *failure});
    // Shows the latest failure still open. If the topic failed first and the Discord address after
    // it, the Discord text shows; once that write succeeds, the topic's text returns. A failure
    // text left by the read at start is replaced here too.
    publish(m_secretStoreFailure,
            m_secretWriteFailures.isEmpty() ? std::nullopt : std::optional(m_secretWriteFailures.last().second),
            &AppSettings::secretStoreFailureChanged);
}

// Drops the write failure of a secret for which no further write will come, and shows the next
// most recent one, if any.
void AppSettings::forgetSecretFailure(SecretKey key)
{
    const qsizetype removed =
        m_secretWriteFailures.removeIf([key](const QPair<SecretKey, QString>& entry) { return entry.first == key; });
    // Without an entry for the key the shown text stays as it is. It may come from the read at
    // start, and publishing the empty list would wipe it out.
    if (removed == 0)
        return;
    publish(m_secretStoreFailure,
            m_secretWriteFailures.isEmpty() ? std::nullopt : std::optional(m_secretWriteFailures.last().second),
            &AppSettings::secretStoreFailureChanged);
}

// Blocks until the queued writes are done and their outcomes are applied. The jobs post those
// outcomes, so waiting alone would leave the failure text outdated; the second line delivers them
// at once. It also delivers any other call queued for this object, and has to run on the object's
// own thread.
void AppSettings::waitForSecretWrites()
{
    m_secretQueue.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// The background to draw, as opposed to the one chosen: "image" without an image file falls back
// to the theme. The stored choice does not change, so the image shows again as soon as a file is
// set.
BackgroundChoice AppSettings::effectiveBannerBackground() const
{
    const BackgroundChoice choice = m_bannerBackground.value();
    if (choice == BackgroundChoice::image() && m_bannerImageFile.value().isEmpty())
        return BackgroundChoice::theme();
    return choice;
}

// Applies the banner's rule to the window, with the window's own image file.
BackgroundChoice AppSettings::effectiveWindowBackground() const
{
    const BackgroundChoice choice = m_windowBackground.value();
    if (choice == BackgroundChoice::image() && m_windowImageFile.value().isEmpty())
        return BackgroundChoice::theme();
    return choice;
}

// Shows or hides one family of product types and refuses, with false, to hide the last visible
// one. With two families and the first already hidden, hiding the second would leave nothing, so
// the settings stay unchanged.
bool AppSettings::setProductTypeFamily(const QString& familyKey, bool visible)
{
    QSet<QString> excluded = m_excludedProductTypes.value();
    // Showing can never leave the list empty, so this direction needs no check and succeeds even
    // if the family was visible already.
    if (visible) {
        excluded.remove(familyKey);
        setExcludedProductTypes(excluded);
        return true;
    }
    // Counts the visible families from the full list and not from the size of the excluded set,
    // which may hold keys that match no current family.
    QSet<QString> shown;
    for (const ProductTypeFamily& family : ProductTypeFamily::all())
        if (!excluded.contains(family.key))
            shown.insert(family.key);
    shown.remove(familyKey);
    if (shown.isEmpty())
        return false;
    excluded.insert(familyKey);
    setExcludedProductTypes(excluded);
    return true;
}

// Asks the defaults and not the member, through the same helper that defines what counts as a
// stored folder.
std::optional<QString> AppSettings::storedCustomDownloadDirectory() const
{
    return FirmwareFolderEnvironment::storedCustomDownloadDirectory(m_defaults);
}

// A path made of blanks alone counts as no folder.
bool AppSettings::hasCustomDownloadDirectory() const
{
    return !m_customDownloadDirectoryPath.value().trimmed().isEmpty();
}

// Falls back to a translated description of the default place, so the result is meant for display
// and must not be used as a path.
QString AppSettings::downloadDirectoryDisplayPath() const
{
    if (const std::optional<QString> folder = storedCustomDownloadDirectory())
        return *folder;
    return L10n::tr(QStringLiteral("settings.general.folders.default_path"));
}

// Lets the user pick a folder, then checks and stores it. Cancelling, or choosing something that
// is not a local folder, leaves the present path and warning untouched.
void AppSettings::chooseCustomDownloadDirectory()
{
    // While the gate reports loading, the request is dropped, not postponed; the user has to ask
    // again.
    if (m_loadGate.isLoading())
        return;
    OpenPanelRequest request;
    request.title = L10n::tr(QStringLiteral("settings.general.folders.choose"));
    request.message = L10n::tr(QStringLiteral("settings.general.folders.choose_message"));
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.allowsMultipleSelection = false;
    request.canCreateDirectories = true;
    // The panel opens at the present folder; the empty text stands for having none to suggest.
    request.directory = storedCustomDownloadDirectory().value_or(QString());
    const std::optional<QUrl> chosen = m_loadGate.runModal(request);
    if (!chosen || !chosen->isLocalFile())
        return;
    // Brings the choice into one absolute form without dot segments or a closing slash:
    // "/Volumes/Data/../Firmware/" becomes "/Volumes/Firmware".
    const QString folder = QDir::cleanPath(QFileInfo(chosen->toLocalFile()).absoluteFilePath());
    // The warning is advice: a folder that fails the check is stored all the same. It is set
    // before the path, so whoever reacts to the path change already finds the warning that goes
    // with it.
    setCustomDownloadDirectoryWarning(destinationWarning(folder, m_destinationProbing));
    setCustomDownloadDirectoryPath(folder);
}

// Returns the text to show for a folder, or nothing if there is no objection. A folder that cannot
// be written to matters more than a size limit, so the write probe comes first and ends the check
// when it fails.
std::optional<QString> AppSettings::destinationWarning(const QString& folder, const DestinationCheckProbing& probing)
{
    if (const std::optional<StagingFailureReason> failure = probing.probeWrite(folder))
        return failure->message().text() + QLatin1Char(' ') + failure->recoverySuggestion().text();
    // The capability probe gets the path with exactly one closing slash; the test keeps the root
    // folder "/" from turning into "//".
    const QString asFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const std::optional<VolumeCapability> volume = probing.capability(asFolder);
    // An unknown volume and one without a file size limit both pass without a warning, since there
    // is no number to tell the user.
    if (!volume || !volume->maximumFileSize)
        return std::nullopt;
    // The order of the arguments is fixed by the two placeholders: the file system's type first,
    // then the limit as a readable size.
    return L10n::tr(QStringLiteral("settings.general.folders.filesystem_limit %@ %@"), volume->filesystemType.toUpper(),
                    FirmwareStorage::byteCountFormatter().string(*volume->maximumFileSize));
}

// Builds the paths as text and does not look whether the folders exist. `home` should come without
// a closing slash, as the parts are simply joined.
QStringList AppSettings::systemFirmwareFolderPaths(const QString& home)
{
    return {home + QStringLiteral("/Library/iTunes/iPhone Software Updates"),
            home
                + QStringLiteral("/Library/Group Containers/K36BKF7T3D.group.com.apple.configurator/Library/Caches/"
                                 "Firmware")};
}

// Overrides the language list macOS consults for this application when it starts. For the system
// choice the key is removed, not set to some value, so that the user's own list applies again.
void AppSettings::applyPreferredLanguage(UserDefaults& defaults, AppLanguage language)
{
    const QString key = QStringLiteral("AppleLanguages");
    switch (language) {
    case AppLanguage::english: defaults.setValue(key, QStringList{QStringLiteral("en")}); break;
    case AppLanguage::italian: defaults.setValue(key, QStringList{QStringLiteral("it")}); break;
    case AppLanguage::system: defaults.removeValue(key); break;
    }
}

// Takes a snapshot of everything a scheduling job needs. It is built on the object's own thread
// and handed over by value, so the job does not read settings that may be changing meanwhile.
SchedulingConfiguration AppSettings::schedulingConfiguration() const
{
    SchedulingConfiguration configuration;
    const QString home = Paths::home();
    const QString label = QString::fromLatin1(launchAgentLabel);
    // Without a home folder the path stays unset; joining anyway would give
    // "/Library/LaunchAgents/", the folder shared by all users.
    if (!home.isEmpty())
        configuration.plistPath = home + QStringLiteral("/Library/LaunchAgents/") + label + QStringLiteral(".plist");
    const QString executable = QCoreApplication::applicationFilePath();
    if (!executable.isEmpty())
        configuration.appPath = executable;
    configuration.label = label;
    // launchd's name for the login session of one user, for example "gui/501" for user id 501. The
    // service identifier is this domain, a slash and the label.
    configuration.domain = QStringLiteral("gui/%1").arg(::getuid());
    configuration.serviceIdentifier = configuration.domain + QLatin1Char('/') + label;
    // Narrowing to int loses nothing, as the normalisers hold the hour within 0..23 and the minute
    // within 0..59.
    configuration.hour = int(m_autoLaunchHour.value());
    configuration.minute = int(m_autoLaunchMinute.value());
    configuration.days = m_autoLaunchDays.value();
    return configuration;
}

// Runs one operation on the scheduling queue and has its result applied on the object's thread.
// The configuration must be complete when passed in, as the job works on its own copy.
void AppSettings::runSchedulingOperation(SchedulingOperation operation, const SchedulingConfiguration& configuration)
{
    // Each new operation makes the earlier ones outdated. With tags 7 and 8 under way, the result
    // of 7 is dropped on arrival because the sequence stands at 8, and the progress flag stays on
    // until 8 reports.
    const quint64 tag = ++m_schedulingOperationSequence;
    publish(m_isSchedulingOperationInProgress, true, &AppSettings::isSchedulingOperationInProgressChanged);
    // The queue is destroyed first of all members, waiting for the job, so `this` is alive
    // while the job runs; the posted result is dropped with the object if it goes first.
    m_schedulingQueue.run([this, scheduling = m_scheduling, operation = std::move(operation), configuration, tag] {
        const SchedulingOperationResult result = operation(*scheduling, configuration);
        QMetaObject::invokeMethod(
            this, [this, tag, result] { applySchedulingResult(tag, result); }, Qt::QueuedConnection);
    });
}

// Starts the operation that fits the enabled switch. It is the handler for the time and the days
// too, so changing the hour while the schedule is off runs the removal once more.
void AppSettings::applyAutoLaunchSchedule()
{
#ifdef Q_OS_MACOS
    // launchd's bootout would stop the unattended run this instance is: changes wait for an
    // interactive instance there.
    if (m_isAutoLaunchInstance)
        return;
#endif
    if (m_autoLaunchEnabled.value())
        runSchedulingOperation(&SchedulingOperations::applyScheduleOperation, schedulingConfiguration());
    else
        runSchedulingOperation(&SchedulingOperations::removeScheduleOperation, schedulingConfiguration());
}

// Waking the machine makes sense only with a schedule to wake for. With the schedule off, no job
// is started and the reason is shown at once as an error.
void AppSettings::enableWakeSchedule()
{
    if (!m_autoLaunchEnabled.value()) {
        publish(m_wakeScheduleActive, false, &AppSettings::wakeScheduleActiveChanged);
        publish(m_wakeScheduleError,
                std::optional<QString>(L10n::tr(QStringLiteral("settings.schedule.wake.enable_first"))),
                &AppSettings::wakeScheduleErrorChanged);
        return;
    }
    runSchedulingOperation(&SchedulingOperations::enableWakeScheduleOperation, schedulingConfiguration());
}

void AppSettings::disableWakeSchedule()
{
    // The agent's current error is copied when the closure is made, because the job must not read
    // the member from the queue's thread. A lambda is needed as this operation takes one argument
    // more than the SchedulingOperation type provides.
    runSchedulingOperation(
        [agentError = m_launchAgentError](SchedulingOperations& scheduling,
                                          const SchedulingConfiguration& configuration) {
            return scheduling.disableWakeScheduleOperation(configuration, agentError);
        },
        schedulingConfiguration());
}

// Asks the system for the actual state of the schedule and, where allowed, repairs it. Needs its
// own job because the result has another type than that of the other operations.
void AppSettings::refreshSchedulingState()
{
    // Uses the same sequence as runSchedulingOperation, so a setting changed during a refresh
    // outdates the refresh, and the other way round.
    const quint64 tag = ++m_schedulingOperationSequence;
    publish(m_isSchedulingOperationInProgress, true, &AppSettings::isSchedulingOperationInProgressChanged);
    // Repairing is left out when the schedule is off and in an instance that was itself launched
    // by the schedule.
    const bool repair = m_autoLaunchEnabled.value() && !m_isAutoLaunchInstance;
    // The captures are evaluated here, on the calling thread; the job gets copies of the
    // configuration and the error and touches `this` just to post the result.
    m_schedulingQueue.run([this, scheduling = m_scheduling, configuration = schedulingConfiguration(),
                           agentError = m_launchAgentError, repair, tag] {
        const SchedulingRefreshResult result =
            scheduling->refreshSchedulingOperation(repair, configuration, agentError);
        QMetaObject::invokeMethod(
            this, [this, tag, result] { applySchedulingRefresh(tag, result); }, Qt::QueuedConnection);
    });
}

// Formats the settings in memory, so the text follows an edit at once, before the scheduling job
// has finished.
QString AppSettings::scheduleSummary() const
{
    return ScheduleTexts::summary(m_autoLaunchEnabled.value(), int(m_autoLaunchHour.value()),
                                  int(m_autoLaunchMinute.value()), m_autoLaunchDays.value(), Weekdays::shortSymbols());
}

// The clock is injected as a function, which lets a caller fix the time the next run is counted
// from.
std::optional<QDateTime> AppSettings::nextRunDate() const
{
    return ScheduleTexts::nextRunDate(m_autoLaunchEnabled.value(), int(m_autoLaunchHour.value()),
                                      int(m_autoLaunchMinute.value()), m_autoLaunchDays.value(), m_now());
}

std::optional<QString> AppSettings::nextRunDescription() const
{
    // The clock is read once and used for both steps. With a run at 03:00, one reading just before
    // and another just after the hour would describe a run that already lies in the past.
    const QDateTime now = m_now();
    return ScheduleTexts::nextRunDescription(
        ScheduleTexts::nextRunDate(m_autoLaunchEnabled.value(), int(m_autoLaunchHour.value()),
                                   int(m_autoLaunchMinute.value()), m_autoLaunchDays.value(), now),
        now, QLocale());
}

// Describes what the last scheduling result reported, while scheduleSummary describes what the
// user has set; the two can differ while an operation is under way.
QString AppSettings::launchAgentStatusText() const
{
    return ScheduleTexts::launchAgentStatus(m_launchAgentInstalled, m_launchAgentLoaded, m_launchAgentError);
}

std::optional<QString> AppSettings::lastAutoLaunchReportSummary() const
{
    return ScheduleTexts::reportSummary(m_lastAutoLaunchReport.value());
}

// Takes over the result of a finished operation, field by field, so that a signal goes out just
// for what changed.
void AppSettings::applySchedulingResult(quint64 tag, const SchedulingOperationResult& result)
{
    // An outdated result is dropped whole. It does not clear the progress flag either, because a
    // newer operation is still running.
    if (tag != m_schedulingOperationSequence)
        return;
    publish(m_launchAgentInstalled, result.launchAgentInstalled, &AppSettings::launchAgentInstalledChanged);
    publish(m_launchAgentLoaded, result.launchAgentLoaded, &AppSettings::launchAgentLoadedChanged);
    publish(m_launchAgentError, result.launchAgentError, &AppSettings::launchAgentErrorChanged);
    publish(m_wakeScheduleActive, result.wakeScheduleActive, &AppSettings::wakeScheduleActiveChanged);
    publish(m_wakeScheduleError, result.wakeScheduleError, &AppSettings::wakeScheduleErrorChanged);
    // Cleared last, so a listener waiting for the end of the operation finds the new state already
    // in place.
    publish(m_isSchedulingOperationInProgress, false, &AppSettings::isSchedulingOperationInProgressChanged);
}

// The counterpart for a refresh, under the same tag rule and again with the progress flag cleared
// at the end.
void AppSettings::applySchedulingRefresh(quint64 tag, const SchedulingRefreshResult& result)
{
    if (tag != m_schedulingOperationSequence)
        return;
    publish(m_wakeScheduleActive, result.wakeScheduleActive, &AppSettings::wakeScheduleActiveChanged);
    // A refresh brings no wake error of its own, so a message left by an earlier attempt is taken
    // away.
    publish(m_wakeScheduleError, std::optional<QString>(), &AppSettings::wakeScheduleErrorChanged);
    publish(m_launchAgentInstalled, result.launchAgentInstalled, &AppSettings::launchAgentInstalledChanged);
    publish(m_launchAgentLoaded, result.launchAgentLoaded, &AppSettings::launchAgentLoadedChanged);
    // If a repair failed, that error is shown before a failed status query, since a single text
    // has to stand for both. Without either, the earlier agent error is cleared.
    publish(m_launchAgentError, result.installationError ? result.installationError : result.statusError,
            &AppSettings::launchAgentErrorChanged);
    publish(m_isSchedulingOperationInProgress, false, &AppSettings::isSchedulingOperationInProgressChanged);
}
