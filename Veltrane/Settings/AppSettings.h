#pragma once

#include "Diagnostics/DiagnosticsSettings.h"
#include "Downloads/CompressionAlgorithm.h"
#include "Downloads/DestinationCheckProbing.h"
#include "Model/AutoLaunchReport.h"
#include "Model/DownloadPlan.h"
#include "Model/DownloadProtocol.h"
#include "Model/RemoteServerConfiguration.h"
#include "Model/SidebarSortOption.h"
#include "Settings/AppAppearanceMode.h"
#include "Settings/AppIconVariant.h"
#include "Settings/AppLanguage.h"
#include "Settings/AppPresentationMode.h"
#include "Settings/AppTheme.h"
#include "Settings/AutoInstallerSettings.h"
#include "Settings/BackgroundChoice.h"
#include "Settings/CatalogPresentation.h"
#include "Settings/DeleteMode.h"
#include "Settings/DeviceArrivalAlert.h"
#include "Settings/DockBadgeMode.h"
#include "Settings/InterfaceDensity.h"
#include "Settings/LibraryGrouping.h"
#include "Settings/SchedulingConfiguration.h"
#include "Settings/SchedulingOperations.h"
#include "Settings/SecretKey.h"
#include "Settings/SecretMigration.h"
#include "Settings/Setting.h"
#include "Settings/StartupWorkspace.h"
#include "Settings/StatusBarIconStyle.h"
#include "Settings/SupersededCleanupPolicy.h"
#include "Settings/WebhookSettings.h"
#include "Support/Async/SerialQueue.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SecretStoring;
class UserDefaults;
class WorkspaceLoadGate;

// The one settings object: every user preference and the few remembered pieces of state
// that belong with them, one property with a change signal each. Main thread only; the
// composition root makes the one instance and hands it to whoever reads settings.
//
// It persists itself in the user defaults, one key per setting. Every key is read once, by
// the constructor (missing or unreadable values take their default, numbers are clamped,
// retired keys are migrated or removed, a few normalised values are written back). Each
// assignment writes its own key before it returns, after the value was clamped. Secrets
// (webhook tokens and addresses, server passwords) never go into the defaults: they live
// in the secret store, and secrets older versions left in the defaults move there at start.
//
// The launch agent and wake schedule are changed through injected blocking operations run
// one at a time, in start order, on the object's own worker; a result is published only
// when no newer operation was started meanwhile.
class AppSettings : public QObject, public DiagnosticsSettings
{
    Q_OBJECT
    Q_PROPERTY(bool showWelcomeOnStartup READ showWelcomeOnStartup WRITE setShowWelcomeOnStartup NOTIFY
                   showWelcomeOnStartupChanged)
    Q_PROPERTY(bool hasCompletedInitialSetup READ hasCompletedInitialSetup WRITE setHasCompletedInitialSetup NOTIFY
                   hasCompletedInitialSetupChanged)
    Q_PROPERTY(bool isInitialSetupInProgress READ isInitialSetupInProgress WRITE setIsInitialSetupInProgress NOTIFY
                   isInitialSetupInProgressChanged)
    Q_PROPERTY(qint64 interruptedSetupStep READ interruptedSetupStep WRITE setInterruptedSetupStep NOTIFY
                   interruptedSetupStepChanged)
    Q_PROPERTY(bool automaticUpdateChecks READ automaticUpdateChecks WRITE setAutomaticUpdateChecks NOTIFY
                   automaticUpdateChecksChanged)
    Q_PROPERTY(std::optional<QDateTime> lastUpdateCheck READ lastUpdateCheck WRITE setLastUpdateCheck NOTIFY
                   lastUpdateCheckChanged)
    Q_PROPERTY(QString skippedUpdateVersion READ skippedUpdateVersion WRITE setSkippedUpdateVersion NOTIFY
                   skippedUpdateVersionChanged)
    Q_PROPERTY(QString lastSeenReleaseVersion READ lastSeenReleaseVersion WRITE setLastSeenReleaseVersion NOTIFY
                   lastSeenReleaseVersionChanged)
    Q_PROPERTY(
        AppAppearanceMode appearanceMode READ appearanceMode WRITE setAppearanceMode NOTIFY appearanceModeChanged)
    Q_PROPERTY(AppTheme selectedTheme READ selectedTheme WRITE setSelectedTheme NOTIFY selectedThemeChanged)
    Q_PROPERTY(
        AppIconVariant selectedAppIcon READ selectedAppIcon WRITE setSelectedAppIcon NOTIFY selectedAppIconChanged)
    Q_PROPERTY(BackgroundChoice bannerBackground READ bannerBackground WRITE setBannerBackground NOTIFY
                   bannerBackgroundChanged)
    Q_PROPERTY(BackgroundChoice windowBackground READ windowBackground WRITE setWindowBackground NOTIFY
                   windowBackgroundChanged)
    Q_PROPERTY(QString bannerImageFile READ bannerImageFile WRITE setBannerImageFile NOTIFY bannerImageFileChanged)
    Q_PROPERTY(QString windowImageFile READ windowImageFile WRITE setWindowImageFile NOTIFY windowImageFileChanged)
    Q_PROPERTY(double windowBackgroundIntensity READ windowBackgroundIntensity WRITE setWindowBackgroundIntensity NOTIFY
                   windowBackgroundIntensityChanged)
    Q_PROPERTY(
        AppLanguage preferredLanguage READ preferredLanguage WRITE setPreferredLanguage NOTIFY preferredLanguageChanged)
    Q_PROPERTY(
        WebhookSettings webhookSettings READ webhookSettings WRITE setWebhookSettings NOTIFY webhookSettingsChanged)
    Q_PROPERTY(bool showAnimatedGradient READ showAnimatedGradient NOTIFY showAnimatedGradientChanged)
    Q_PROPERTY(StartupWorkspace startupWorkspace READ startupWorkspace WRITE setStartupWorkspace NOTIFY
                   startupWorkspaceChanged)
    Q_PROPERTY(InterfaceDensity interfaceDensity READ interfaceDensity WRITE setInterfaceDensity NOTIFY
                   interfaceDensityChanged)
    Q_PROPERTY(CatalogPresentation catalogPresentation READ catalogPresentation WRITE setCatalogPresentation NOTIFY
                   catalogPresentationChanged)
    Q_PROPERTY(SidebarSortOption catalogSortOption READ catalogSortOption WRITE setCatalogSortOption NOTIFY
                   catalogSortOptionChanged)
    Q_PROPERTY(bool catalogSortAscending READ catalogSortAscending WRITE setCatalogSortAscending NOTIFY
                   catalogSortAscendingChanged)
    Q_PROPERTY(bool showBetaFirmware READ showBetaFirmware WRITE setShowBetaFirmware NOTIFY showBetaFirmwareChanged)
    Q_PROPERTY(bool showDevicesWithoutFirmware READ showDevicesWithoutFirmware WRITE setShowDevicesWithoutFirmware
                   NOTIFY showDevicesWithoutFirmwareChanged)
    Q_PROPERTY(
        LibraryGrouping libraryGrouping READ libraryGrouping WRITE setLibraryGrouping NOTIFY libraryGroupingChanged)
    Q_PROPERTY(CatalogPresentation libraryPresentation READ libraryPresentation WRITE setLibraryPresentation NOTIFY
                   libraryPresentationChanged)
    Q_PROPERTY(
        bool showSidebarMetrics READ showSidebarMetrics WRITE setShowSidebarMetrics NOTIFY showSidebarMetricsChanged)
    Q_PROPERTY(DeviceArrivalAlert deviceArrivalAlert READ deviceArrivalAlert WRITE setDeviceArrivalAlert NOTIFY
                   deviceArrivalAlertChanged)
    Q_PROPERTY(bool notifyDeviceArrivalInBackground READ notifyDeviceArrivalInBackground WRITE
                   setNotifyDeviceArrivalInBackground NOTIFY notifyDeviceArrivalInBackgroundChanged)
    Q_PROPERTY(DockBadgeMode dockBadgeMode READ dockBadgeMode WRITE setDockBadgeMode NOTIFY dockBadgeModeChanged)
    Q_PROPERTY(AppPresentationMode presentationMode READ presentationMode WRITE setPresentationMode NOTIFY
                   presentationModeChanged)
    Q_PROPERTY(StatusBarIconStyle statusBarIconStyle READ statusBarIconStyle WRITE setStatusBarIconStyle NOTIFY
                   statusBarIconStyleChanged)
    Q_PROPERTY(bool showTransferDetails READ showTransferDetails WRITE setShowTransferDetails NOTIFY
                   showTransferDetailsChanged)
    Q_PROPERTY(bool showCompletedTransfers READ showCompletedTransfers WRITE setShowCompletedTransfers NOTIFY
                   showCompletedTransfersChanged)
    Q_PROPERTY(bool confirmDestructiveActions READ confirmDestructiveActions WRITE setConfirmDestructiveActions NOTIFY
                   confirmDestructiveActionsChanged)
    Q_PROPERTY(
        bool diagnosticsConsent READ diagnosticsConsent WRITE setDiagnosticsConsent NOTIFY diagnosticsConsentChanged)
    Q_PROPERTY(QStringList reportedCrashFiles READ reportedCrashFiles WRITE setReportedCrashFiles NOTIFY
                   reportedCrashFilesChanged)
    Q_PROPERTY(QStringList reportedProblemKeys READ reportedProblemKeys WRITE setReportedProblemKeys NOTIFY
                   reportedProblemKeysChanged)
    Q_PROPERTY(DeleteMode deleteMode READ deleteMode WRITE setDeleteMode NOTIFY deleteModeChanged)
    Q_PROPERTY(SupersededCleanupPolicy supersededCleanup READ supersededCleanup WRITE setSupersededCleanup NOTIFY
                   supersededCleanupChanged)
    Q_PROPERTY(qint64 firmwareRetentionCount READ firmwareRetentionCount WRITE setFirmwareRetentionCount NOTIFY
                   firmwareRetentionCountChanged)
    Q_PROPERTY(
        qint64 libraryBudgetBytes READ libraryBudgetBytes WRITE setLibraryBudgetBytes NOTIFY libraryBudgetBytesChanged)
    Q_PROPERTY(QList<DownloadPlan> downloadPlans READ downloadPlans WRITE setDownloadPlans NOTIFY downloadPlansChanged)
    Q_PROPERTY(bool autoLaunchEnabled READ autoLaunchEnabled WRITE setAutoLaunchEnabled NOTIFY autoLaunchEnabledChanged)
    Q_PROPERTY(qint64 autoLaunchHour READ autoLaunchHour WRITE setAutoLaunchHour NOTIFY autoLaunchHourChanged)
    Q_PROPERTY(qint64 autoLaunchMinute READ autoLaunchMinute WRITE setAutoLaunchMinute NOTIFY autoLaunchMinuteChanged)
    Q_PROPERTY(QSet<int> autoLaunchDays READ autoLaunchDays WRITE setAutoLaunchDays NOTIFY autoLaunchDaysChanged)
    Q_PROPERTY(bool wakeScheduleActive READ wakeScheduleActive NOTIFY wakeScheduleActiveChanged)
    Q_PROPERTY(std::optional<QString> wakeScheduleError READ wakeScheduleError NOTIFY wakeScheduleErrorChanged)
    Q_PROPERTY(bool launchAgentInstalled READ launchAgentInstalled NOTIFY launchAgentInstalledChanged)
    Q_PROPERTY(bool launchAgentLoaded READ launchAgentLoaded NOTIFY launchAgentLoadedChanged)
    Q_PROPERTY(std::optional<QString> launchAgentError READ launchAgentError NOTIFY launchAgentErrorChanged)
    Q_PROPERTY(bool isSchedulingOperationInProgress READ isSchedulingOperationInProgress NOTIFY
                   isSchedulingOperationInProgressChanged)
    Q_PROPERTY(std::optional<AutoLaunchReport> lastAutoLaunchReport READ lastAutoLaunchReport WRITE
                   setLastAutoLaunchReport NOTIFY lastAutoLaunchReportChanged)
    Q_PROPERTY(qint64 maxConcurrentDownloads READ maxConcurrentDownloads WRITE setMaxConcurrentDownloads NOTIFY
                   maxConcurrentDownloadsChanged)
    Q_PROPERTY(bool notifyOnDownloadComplete READ notifyOnDownloadComplete WRITE setNotifyOnDownloadComplete NOTIFY
                   notifyOnDownloadCompleteChanged)
    Q_PROPERTY(QString customDownloadDirectoryPath READ customDownloadDirectoryPath WRITE setCustomDownloadDirectoryPath
                   NOTIFY customDownloadDirectoryPathChanged)
    Q_PROPERTY(std::optional<QString> customDownloadDirectoryWarning READ customDownloadDirectoryWarning WRITE
                   setCustomDownloadDirectoryWarning NOTIFY customDownloadDirectoryWarningChanged)
    Q_PROPERTY(DownloadProtocol downloadProtocol READ downloadProtocol NOTIFY downloadProtocolChanged)
    Q_PROPERTY(RemoteServerConfiguration ftpServerConfig READ ftpServerConfig NOTIFY ftpServerConfigChanged)
    Q_PROPERTY(RemoteServerConfiguration sftpServerConfig READ sftpServerConfig NOTIFY sftpServerConfigChanged)
    Q_PROPERTY(bool copyToiCloudDrive READ copyToiCloudDrive WRITE setCopyToiCloudDrive NOTIFY copyToiCloudDriveChanged)
    Q_PROPERTY(bool deleteLocalAfterICloudUpload READ deleteLocalAfterICloudUpload WRITE setDeleteLocalAfterICloudUpload
                   NOTIFY deleteLocalAfterICloudUploadChanged)
    Q_PROPERTY(CompressionAlgorithm compressionAlgorithm READ compressionAlgorithm WRITE setCompressionAlgorithm NOTIFY
                   compressionAlgorithmChanged)
    Q_PROPERTY(AutoInstallerSettings autoInstallerSettings READ autoInstallerSettings WRITE setAutoInstallerSettings
                   NOTIFY autoInstallerSettingsChanged)
    Q_PROPERTY(QSet<QString> watchedDeviceIdentifiers READ watchedDeviceIdentifiers WRITE setWatchedDeviceIdentifiers
                   NOTIFY watchedDeviceIdentifiersChanged)
    Q_PROPERTY(QSet<QString> excludedProductTypes READ excludedProductTypes WRITE setExcludedProductTypes NOTIFY
                   excludedProductTypesChanged)
    Q_PROPERTY(std::optional<QString> secretStoreFailure READ secretStoreFailure NOTIFY secretStoreFailureChanged)

public:
    struct Dependencies
    {
        UserDefaults& defaults;
        std::shared_ptr<SecretStoring> secretStore;
        // Folder choosers open through it, so a catalogue load keeps them away.
        WorkspaceLoadGate& loadGate;
        std::shared_ptr<SchedulingOperations> scheduling;
        // Active processors: the default number of parallel downloads depends on it.
        int processorCount = 1;
        // Started by the launch agent for an unattended run: the start-up refresh repairs
        // nothing. Schedule changes the user makes in such an instance still run: on Linux
        // the launchctl stand-in's bootout never stops a run in progress, so no transaction
        // can end this instance (on macOS launchd would, and they are left out there).
        bool isAutoLaunchInstance = false;
        // What the folder warning asks of the system (DestinationCheckProbing::live()).
        const DestinationCheckProbing& destinationProbing;
        // The wall clock of the next-run texts: the current local time.
        std::function<QDateTime()> now;
    };

    // The label of the launch agent that starts unattended runs.
    static constexpr const char* launchAgentLabel = "com.brenhold.veltrane";
    // The key of the last unattended run's report.
    static constexpr const char* autoLaunchReportKey = "lastAutoLaunchReport";

    explicit AppSettings(Dependencies dependencies, QObject* parent = nullptr);
    // Waits for a scheduling operation that is still running; its result is dropped.
    ~AppSettings() override;

    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    bool showWelcomeOnStartup() const { return m_showWelcomeOnStartup.value(); }
    bool hasCompletedInitialSetup() const { return m_hasCompletedInitialSetup.value(); }
    bool isInitialSetupInProgress() const { return m_isInitialSetupInProgress.value(); }
    qint64 interruptedSetupStep() const { return m_interruptedSetupStep.value(); }
    bool automaticUpdateChecks() const { return m_automaticUpdateChecks.value(); }
    const std::optional<QDateTime>& lastUpdateCheck() const { return m_lastUpdateCheck.value(); }
    const QString& skippedUpdateVersion() const { return m_skippedUpdateVersion.value(); }
    const QString& lastSeenReleaseVersion() const { return m_lastSeenReleaseVersion.value(); }
    AppAppearanceMode appearanceMode() const { return m_appearanceMode.value(); }
    AppTheme selectedTheme() const { return m_selectedTheme.value(); }
    AppIconVariant selectedAppIcon() const { return m_selectedAppIcon.value(); }
    BackgroundChoice bannerBackground() const { return m_bannerBackground.value(); }
    BackgroundChoice windowBackground() const { return m_windowBackground.value(); }
    const QString& bannerImageFile() const { return m_bannerImageFile.value(); }
    const QString& windowImageFile() const { return m_windowImageFile.value(); }
    double windowBackgroundIntensity() const { return m_windowBackgroundIntensity.value(); }
    AppLanguage preferredLanguage() const { return m_preferredLanguage.value(); }
    const WebhookSettings& webhookSettings() const { return m_webhookSettings.value(); }
    bool showAnimatedGradient() const { return m_showAnimatedGradient.value(); }
    StartupWorkspace startupWorkspace() const { return m_startupWorkspace.value(); }
    InterfaceDensity interfaceDensity() const { return m_interfaceDensity.value(); }
    CatalogPresentation catalogPresentation() const { return m_catalogPresentation.value(); }
    SidebarSortOption catalogSortOption() const { return m_catalogSortOption.value(); }
    bool catalogSortAscending() const { return m_catalogSortAscending.value(); }
    bool showBetaFirmware() const { return m_showBetaFirmware.value(); }
    bool showDevicesWithoutFirmware() const { return m_showDevicesWithoutFirmware.value(); }
    LibraryGrouping libraryGrouping() const { return m_libraryGrouping.value(); }
    CatalogPresentation libraryPresentation() const { return m_libraryPresentation.value(); }
    bool showSidebarMetrics() const { return m_showSidebarMetrics.value(); }
    DeviceArrivalAlert deviceArrivalAlert() const { return m_deviceArrivalAlert.value(); }
    bool notifyDeviceArrivalInBackground() const { return m_notifyDeviceArrivalInBackground.value(); }
    DockBadgeMode dockBadgeMode() const { return m_dockBadgeMode.value(); }
    AppPresentationMode presentationMode() const { return m_presentationMode.value(); }
    StatusBarIconStyle statusBarIconStyle() const { return m_statusBarIconStyle.value(); }
    bool showTransferDetails() const { return m_showTransferDetails.value(); }
    bool showCompletedTransfers() const { return m_showCompletedTransfers.value(); }
    bool confirmDestructiveActions() const { return m_confirmDestructiveActions.value(); }
    bool diagnosticsConsent() const override { return m_diagnosticsConsent.value(); }
    QStringList reportedCrashFiles() const override { return m_reportedCrashFiles.value(); }
    QStringList reportedProblemKeys() const override { return m_reportedProblemKeys.value(); }
    DeleteMode deleteMode() const { return m_deleteMode.value(); }
    SupersededCleanupPolicy supersededCleanup() const { return m_supersededCleanup.value(); }
    qint64 firmwareRetentionCount() const { return m_firmwareRetentionCount.value(); }
    qint64 libraryBudgetBytes() const { return m_libraryBudgetBytes.value(); }
    const QList<DownloadPlan>& downloadPlans() const { return m_downloadPlans.value(); }
    bool autoLaunchEnabled() const { return m_autoLaunchEnabled.value(); }
    qint64 autoLaunchHour() const { return m_autoLaunchHour.value(); }
    qint64 autoLaunchMinute() const { return m_autoLaunchMinute.value(); }
    const QSet<int>& autoLaunchDays() const { return m_autoLaunchDays.value(); }
    bool wakeScheduleActive() const { return m_wakeScheduleActive; }
    const std::optional<QString>& wakeScheduleError() const { return m_wakeScheduleError; }
    bool launchAgentInstalled() const { return m_launchAgentInstalled; }
    bool launchAgentLoaded() const { return m_launchAgentLoaded; }
    const std::optional<QString>& launchAgentError() const { return m_launchAgentError; }
    bool isSchedulingOperationInProgress() const { return m_isSchedulingOperationInProgress; }
    const std::optional<AutoLaunchReport>& lastAutoLaunchReport() const { return m_lastAutoLaunchReport.value(); }
    qint64 maxConcurrentDownloads() const { return m_maxConcurrentDownloads.value(); }
    bool notifyOnDownloadComplete() const { return m_notifyOnDownloadComplete.value(); }
    const QString& customDownloadDirectoryPath() const { return m_customDownloadDirectoryPath.value(); }
    const std::optional<QString>& customDownloadDirectoryWarning() const { return m_customDownloadDirectoryWarning; }
    DownloadProtocol downloadProtocol() const { return m_downloadProtocol.value(); }
    const RemoteServerConfiguration& ftpServerConfig() const { return m_ftpServerConfig.value(); }
    const RemoteServerConfiguration& sftpServerConfig() const { return m_sftpServerConfig.value(); }
    bool copyToiCloudDrive() const { return m_copyToiCloudDrive.value(); }
    bool deleteLocalAfterICloudUpload() const { return m_deleteLocalAfterICloudUpload; }
    CompressionAlgorithm compressionAlgorithm() const { return m_compressionAlgorithm.value(); }
    const AutoInstallerSettings& autoInstallerSettings() const { return m_autoInstallerSettings.value(); }
    const QSet<QString>& watchedDeviceIdentifiers() const { return m_watchedDeviceIdentifiers.value(); }
    const QSet<QString>& excludedProductTypes() const { return m_excludedProductTypes.value(); }
    const std::optional<QString>& secretStoreFailure() const { return m_secretStoreFailure; }

    void setShowWelcomeOnStartup(bool value);
    void setHasCompletedInitialSetup(bool value);
    void setIsInitialSetupInProgress(bool value);
    void setInterruptedSetupStep(qint64 value);
    void setAutomaticUpdateChecks(bool value);
    void setLastUpdateCheck(const std::optional<QDateTime>& value);
    void setSkippedUpdateVersion(const QString& value);
    void setLastSeenReleaseVersion(const QString& value);
    void setAppearanceMode(AppAppearanceMode value);
    void setSelectedTheme(AppTheme value);
    void setSelectedAppIcon(AppIconVariant value);
    void setBannerBackground(BackgroundChoice value);
    void setWindowBackground(BackgroundChoice value);
    void setBannerImageFile(const QString& value);
    void setWindowImageFile(const QString& value);
    void setWindowBackgroundIntensity(double value);
    void setPreferredLanguage(AppLanguage value);
    void setWebhookSettings(const WebhookSettings& value);
    void setStartupWorkspace(StartupWorkspace value);
    void setInterfaceDensity(InterfaceDensity value);
    void setCatalogPresentation(CatalogPresentation value);
    void setCatalogSortOption(SidebarSortOption value);
    void setCatalogSortAscending(bool value);
    void setShowBetaFirmware(bool value);
    void setShowDevicesWithoutFirmware(bool value);
    void setLibraryGrouping(LibraryGrouping value);
    void setLibraryPresentation(CatalogPresentation value);
    void setShowSidebarMetrics(bool value);
    void setDeviceArrivalAlert(DeviceArrivalAlert value);
    void setNotifyDeviceArrivalInBackground(bool value);
    void setDockBadgeMode(DockBadgeMode value);
    void setPresentationMode(AppPresentationMode value);
    void setStatusBarIconStyle(StatusBarIconStyle value);
    void setShowTransferDetails(bool value);
    void setShowCompletedTransfers(bool value);
    void setConfirmDestructiveActions(bool value);
    void setDiagnosticsConsent(bool value);
    void setReportedCrashFiles(const QStringList& value) override;
    void setReportedProblemKeys(const QStringList& value) override;
    void setDeleteMode(DeleteMode value);
    void setSupersededCleanup(SupersededCleanupPolicy value);
    void setFirmwareRetentionCount(qint64 value);
    void setLibraryBudgetBytes(qint64 value);
    void setDownloadPlans(const QList<DownloadPlan>& value);
    void setAutoLaunchEnabled(bool value);
    void setAutoLaunchHour(qint64 value);
    void setAutoLaunchMinute(qint64 value);
    void setAutoLaunchDays(const QSet<int>& value);
    void setLastAutoLaunchReport(const std::optional<AutoLaunchReport>& value);
    void setMaxConcurrentDownloads(qint64 value);
    void setNotifyOnDownloadComplete(bool value);
    void setCustomDownloadDirectoryPath(const QString& value);
    void setCustomDownloadDirectoryWarning(const std::optional<QString>& value);
    void setCopyToiCloudDrive(bool value);
    void setDeleteLocalAfterICloudUpload(bool value);
    void setCompressionAlgorithm(CompressionAlgorithm value);
    void setAutoInstallerSettings(const AutoInstallerSettings& value);
    void setWatchedDeviceIdentifiers(const QSet<QString>& value);
    void setExcludedProductTypes(const QSet<QString>& value);

    // Secrets the store failed to read at start and that were not stored since.
    const QSet<SecretKey>& unreadableSecrets() const { return m_unreadableSecrets; }
    // What the start-up move of secrets out of the defaults did; none when nothing moved.
    const std::optional<SecretMigration::Outcome>& secretMigrationOutcome() const { return m_secretMigrationOutcome; }

    // The secrets are read (and moved out of the defaults) off the main thread: the
    // construction waits at most secretStartWait for them, so a secret service that hangs
    // never holds up the start. Until they arrive they count as unreadable (an empty field
    // deletes nothing) and areSecretsPending() is true; when they come, they fill in (a
    // field the user has set meanwhile keeps the user's value) and secretsPendingChanged()
    // is emitted.
    bool areSecretsPending() const { return m_secretsPending; }
    // Changed secrets are written on the object's own secret worker, so a slow secret
    // service never holds up the main thread (each keystroke in a secret field assigns the
    // webhook settings). Writes of one key coalesce: a write not yet started takes the
    // newest value. Each finished write is applied on the main thread: a non-empty value
    // stored makes its key readable, and secretStoreFailure shows the newest failure of a
    // key whose latest write failed, none once every key's latest write succeeded.
    // Blocks until every queued write has run and its outcome is applied; main thread.
    void waitForSecretWrites();
    static constexpr int secretStartWaitMilliseconds = 250;
    // Increased by every scheduling operation started; a result is applied only when its
    // operation's number is still the current one.
    quint64 schedulingOperationSequence() const { return m_schedulingOperationSequence; }

    // The background choices as drawn: the picture choice without a picture is the theme's.
    BackgroundChoice effectiveBannerBackground() const;
    BackgroundChoice effectiveWindowBackground() const;

    // Shows or hides a device family (a key of ProductTypeFamily::all()). Refuses (false,
    // nothing changed) to hide the last family still shown.
    bool setProductTypeFamily(const QString& familyKey, bool visible);

    // The custom download folder as the defaults hold it, trimmed, absolute and clean;
    // none when no folder is set. Reads only the user defaults, so any thread may call it:
    // the download engine resolves its destination with it off the main thread.
    std::optional<QString> storedCustomDownloadDirectory() const;
    bool hasCustomDownloadDirectory() const;
    // The custom folder's path, or the localised name of the default folders.
    QString downloadDirectoryDisplayPath() const;
    // Lets the user pick the download folder through the load gate (nothing while a
    // catalogue load runs, nothing changes when the panel is cancelled). The folder's
    // warning is stored before the path; a folder that draws a warning is still used.
    void chooseCustomDownloadDirectory();

    // Why a folder is a poor download destination: it cannot be written to (the staging
    // failure's message and advice), or its file system limits file sizes. None when usable.
    static std::optional<QString> destinationWarning(const QString& folder, const DestinationCheckProbing& probing);
    // Where Apple's own software keeps downloaded firmware under a home folder.
    static QStringList systemFirmwareFolderPaths(const QString& home);
    // The interface language override read at the next start: "AppleLanguages" is ["en"]
    // or ["it"], or removed for the system's choice.
    static void applyPreferredLanguage(UserDefaults& defaults, AppLanguage language);

    // Scheduling. A blocking operation on the injected scheduling service.
    using SchedulingOperation =
        std::function<SchedulingOperationResult(SchedulingOperations&, const SchedulingConfiguration&)>;
    SchedulingConfiguration schedulingConfiguration() const;
    // Starts the operation on the scheduling worker and returns at once.
    void runSchedulingOperation(SchedulingOperation operation, const SchedulingConfiguration& configuration);
    // Installs the agent when automatic launch is on, removes it when off.
    void applyAutoLaunchSchedule();
    // Schedules the wake; with automatic launch off it refuses with a message instead.
    void enableWakeSchedule();
    void disableWakeSchedule();
    // Reads the agent and wake state; run once by the constructor.
    void refreshSchedulingState();

    // The automation page's texts, from the current settings at each call (ScheduleTexts).
    // The schedule with the user's short day names, e.g. "Sun, Sat at 06:05".
    QString scheduleSummary() const;
    // The next time the agent starts a run: hour:minute on an allowed day, strictly after
    // now, within today and the next seven days; none while automatic launch is off.
    std::optional<QDateTime> nextRunDate() const;
    std::optional<QString> nextRunDescription() const;
    QString launchAgentStatusText() const;
    std::optional<QString> lastAutoLaunchReportSummary() const;

Q_SIGNALS:
    void showWelcomeOnStartupChanged();
    void hasCompletedInitialSetupChanged();
    void isInitialSetupInProgressChanged();
    void interruptedSetupStepChanged();
    void automaticUpdateChecksChanged();
    void lastUpdateCheckChanged();
    void skippedUpdateVersionChanged();
    void lastSeenReleaseVersionChanged();
    void appearanceModeChanged();
    void selectedThemeChanged();
    void selectedAppIconChanged();
    void bannerBackgroundChanged();
    void windowBackgroundChanged();
    void bannerImageFileChanged();
    void windowImageFileChanged();
    void windowBackgroundIntensityChanged();
    void preferredLanguageChanged();
    void webhookSettingsChanged();
    void showAnimatedGradientChanged();
    void startupWorkspaceChanged();
    void interfaceDensityChanged();
    void catalogPresentationChanged();
    void catalogSortOptionChanged();
    void catalogSortAscendingChanged();
    void showBetaFirmwareChanged();
    void showDevicesWithoutFirmwareChanged();
    void libraryGroupingChanged();
    void libraryPresentationChanged();
    void showSidebarMetricsChanged();
    void deviceArrivalAlertChanged();
    void notifyDeviceArrivalInBackgroundChanged();
    void dockBadgeModeChanged();
    void presentationModeChanged();
    void statusBarIconStyleChanged();
    void showTransferDetailsChanged();
    void showCompletedTransfersChanged();
    void confirmDestructiveActionsChanged();
    void diagnosticsConsentChanged();
    void reportedCrashFilesChanged();
    void reportedProblemKeysChanged();
    void deleteModeChanged();
    void supersededCleanupChanged();
    void firmwareRetentionCountChanged();
    void libraryBudgetBytesChanged();
    void downloadPlansChanged();
    void autoLaunchEnabledChanged();
    void autoLaunchHourChanged();
    void autoLaunchMinuteChanged();
    void autoLaunchDaysChanged();
    void wakeScheduleActiveChanged();
    void wakeScheduleErrorChanged();
    void launchAgentInstalledChanged();
    void launchAgentLoadedChanged();
    void launchAgentErrorChanged();
    void isSchedulingOperationInProgressChanged();
    void lastAutoLaunchReportChanged();
    void maxConcurrentDownloadsChanged();
    void notifyOnDownloadCompleteChanged();
    void customDownloadDirectoryPathChanged();
    void customDownloadDirectoryWarningChanged();
    void downloadProtocolChanged();
    void ftpServerConfigChanged();
    void sftpServerConfigChanged();
    void secretsPendingChanged();
    void copyToiCloudDriveChanged();
    void deleteLocalAfterICloudUploadChanged();
    void compressionAlgorithmChanged();
    void autoInstallerSettingsChanged();
    void watchedDeviceIdentifiersChanged();
    void excludedProductTypesChanged();
    void secretStoreFailureChanged();

private:
    template<class T>
    void publish(T& member, T value, void (AppSettings::*changed)());
    std::function<void()> notifier(void (AppSettings::*changed)());
    void configureSettings();
    void loadSettings(const QHash<SecretKey, QString>& secrets);
    void storeChangedSecrets(const WebhookSettings& previous);
    void queueSecretWrite(SecretKey key, const QString& value);
    void applySecretWrite(SecretKey key, const QString& value, const std::optional<QString>& failure);
    void forgetSecretFailure(SecretKey key);
    void applySchedulingResult(quint64 tag, const SchedulingOperationResult& result);
    void applySchedulingRefresh(quint64 tag, const SchedulingRefreshResult& result);

    UserDefaults& m_defaults;
    const std::shared_ptr<SecretStoring> m_secretStore;
    WorkspaceLoadGate& m_loadGate;
    const std::shared_ptr<SchedulingOperations> m_scheduling;
    const int m_processorCount;
    const bool m_isAutoLaunchInstance;
    const std::function<QDateTime()> m_now;
    const DestinationCheckProbing& m_destinationProbing;

    Setting<bool> m_showWelcomeOnStartup;
    Setting<bool> m_hasCompletedInitialSetup;
    Setting<bool> m_isInitialSetupInProgress;
    Setting<qint64> m_interruptedSetupStep;
    Setting<bool> m_automaticUpdateChecks;
    Setting<std::optional<QDateTime>> m_lastUpdateCheck;
    Setting<QString> m_skippedUpdateVersion;
    Setting<QString> m_lastSeenReleaseVersion;
    Setting<AppAppearanceMode> m_appearanceMode;
    Setting<AppTheme> m_selectedTheme;
    Setting<AppIconVariant> m_selectedAppIcon;
    Setting<BackgroundChoice> m_bannerBackground;
    Setting<BackgroundChoice> m_windowBackground;
    Setting<QString> m_bannerImageFile;
    Setting<QString> m_windowImageFile;
    Setting<double> m_windowBackgroundIntensity;
    Setting<AppLanguage> m_preferredLanguage;
    Setting<WebhookSettings> m_webhookSettings;
    Setting<bool> m_showAnimatedGradient;
    Setting<StartupWorkspace> m_startupWorkspace;
    Setting<InterfaceDensity> m_interfaceDensity;
    Setting<CatalogPresentation> m_catalogPresentation;
    Setting<SidebarSortOption> m_catalogSortOption;
    Setting<bool> m_catalogSortAscending;
    Setting<bool> m_showBetaFirmware;
    Setting<bool> m_showDevicesWithoutFirmware;
    Setting<LibraryGrouping> m_libraryGrouping;
    Setting<CatalogPresentation> m_libraryPresentation;
    Setting<bool> m_showSidebarMetrics;
    Setting<DeviceArrivalAlert> m_deviceArrivalAlert;
    Setting<bool> m_notifyDeviceArrivalInBackground;
    Setting<DockBadgeMode> m_dockBadgeMode;
    Setting<AppPresentationMode> m_presentationMode;
    Setting<StatusBarIconStyle> m_statusBarIconStyle;
    Setting<bool> m_showTransferDetails;
    Setting<bool> m_showCompletedTransfers;
    Setting<bool> m_confirmDestructiveActions;
    Setting<bool> m_diagnosticsConsent;
    Setting<QStringList> m_reportedCrashFiles;
    Setting<QStringList> m_reportedProblemKeys;
    Setting<DeleteMode> m_deleteMode;
    Setting<SupersededCleanupPolicy> m_supersededCleanup;
    Setting<qint64> m_firmwareRetentionCount;
    Setting<qint64> m_libraryBudgetBytes;
    Setting<QList<DownloadPlan>> m_downloadPlans;
    Setting<bool> m_autoLaunchEnabled;
    Setting<qint64> m_autoLaunchHour;
    Setting<qint64> m_autoLaunchMinute;
    Setting<QSet<int>> m_autoLaunchDays;
    bool m_wakeScheduleActive{};
    std::optional<QString> m_wakeScheduleError{};
    bool m_launchAgentInstalled{};
    bool m_launchAgentLoaded{};
    std::optional<QString> m_launchAgentError{};
    bool m_isSchedulingOperationInProgress{};
    Setting<std::optional<AutoLaunchReport>> m_lastAutoLaunchReport;
    Setting<qint64> m_maxConcurrentDownloads;
    Setting<bool> m_notifyOnDownloadComplete;
    Setting<QString> m_customDownloadDirectoryPath;
    std::optional<QString> m_customDownloadDirectoryWarning{};
    Setting<DownloadProtocol> m_downloadProtocol;
    Setting<RemoteServerConfiguration> m_ftpServerConfig;
    Setting<RemoteServerConfiguration> m_sftpServerConfig;
    Setting<bool> m_copyToiCloudDrive;
    bool m_deleteLocalAfterICloudUpload{};
    Setting<CompressionAlgorithm> m_compressionAlgorithm;
    Setting<AutoInstallerSettings> m_autoInstallerSettings;
    Setting<QSet<QString>> m_watchedDeviceIdentifiers;
    Setting<QSet<QString>> m_excludedProductTypes;
    std::optional<QString> m_secretStoreFailure{};

    QSet<SecretKey> m_unreadableSecrets;
    bool m_secretsPending = false;
    struct SecretRead;
    std::shared_ptr<SecretRead> m_secretRead;
    void applySecrets(SecretRead& read, bool late);
    std::optional<SecretMigration::Outcome> m_secretMigrationOutcome;
    quint64 m_schedulingOperationSequence = 0;
    // The values waiting for the secret worker, newest per key; shared with its jobs.
    struct PendingSecretWrites;
    std::shared_ptr<PendingSecretWrites> m_pendingSecretWrites;
    // Keys whose latest write failed, oldest failure first, with the failure's text.
    QList<QPair<SecretKey, QString>> m_secretWriteFailures;
    // Destroyed after the scheduling queue, before everything else: it finishes the writes
    // still queued (a secret typed just before quitting is kept); their outcomes are dropped.
    Async::SerialQueue m_secretQueue;
    // Last: destroyed first, it waits for a running operation while everything that
    // operation touches is still there.
    Async::SerialQueue m_schedulingQueue;
};
