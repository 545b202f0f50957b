#pragma once

#include "Diagnostics/AppUpdateManifest.h"
#include "Diagnostics/VersionOrder.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/TaskHandle.h"
#include "Update/ManualCheckReport.h"
#include "Update/UpdateCheckState.h"
#include "Update/UpdateEndpoint.h"
#include "Update/UpdateInstallerState.h"

#include <QDateTime>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ApplicationQuitting;
class FileRevealing;
class ProblemReporting;
class QNetworkAccessManager;
class URLOpening;
class UpdateCheckSettings;
class UpdateImageDigesting;
class UpdateInstalling;

// The one object that knows about new releases of the application. It fetches the update
// manifest from the maker's update server, decides whether the release is newer than the
// running one and whether this machine can run it, and publishes the outcome for the
// views: `state` for the settings card, `pendingUpdate` for the update sheet and, for checks
// the user asked for, `manualCheckReport` for an alert. It also runs the one update task
// that downloads, verifies and installs a release, and publishes its progress as
// `installer`.
//
// Main thread only. The composition root makes the one instance.
//
// The update task: the image streams into a hidden temporary file beside the Downloads
// folder's contents (removed on every way out until it is placed), its SHA-256 is computed
// on a worker thread as the bytes arrive and compared, the file is moved into the Downloads folder under a
// name that replaces nothing, the digest is checked a second time right before the
// installer sees the file, and after a successful installation the application quits.
// Nothing downloaded reaches the installer unless both digests matched.
//
// Each task carries a generation. Starting or cancelling a task makes the running one stale:
// a stale task publishes nothing, reports nothing and touches no placed file; it only
// removes its own temporary file and ends. So a cancelled task that wakes late can never
// overwrite the progress of the task that replaced it.
class AppUpdateChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(UpdateCheckState state READ state NOTIFY stateChanged)
    Q_PROPERTY(std::optional<AppUpdateManifest> pendingUpdate READ pendingUpdate WRITE setPendingUpdate NOTIFY
                   pendingUpdateChanged)
    Q_PROPERTY(UpdateInstallerState installer READ installer NOTIFY installerChanged)
    Q_PROPERTY(std::optional<ManualCheckReport> manualCheckReport READ manualCheckReport WRITE setManualCheckReport
                   NOTIFY manualCheckReportChanged)

public:
    struct Dependencies
    {
        UpdateCheckSettings& settings;
        // Where problem reports go (decided there: consent, limit, keys).
        std::shared_ptr<ProblemReporting> problems;
        UpdateInstalling& installer;
        FileRevealing& revealer;
        ApplicationQuitting& quitter;
        URLOpening& browser;
        UpdateEndpoint endpoint = UpdateEndpoint::production();
        // The TLS settings of every request; none: the system's.
        std::optional<QSslConfiguration> tls = std::nullopt;
        // None: the live digest on the global worker pool.
        std::shared_ptr<UpdateImageDigesting> digester = nullptr;
        // None: UpdateImagePlacement::defaultDownloadsFolder().
        std::function<QString()> downloadsFolder = nullptr;
        // None: the current time.
        std::function<QDateTime()> now = nullptr;
        // None: the running system's test (VersionOrder::systemRequirement), asked about the
        // minimum the release names for this system (none when it names none).
        std::function<VersionOrder::SystemRequirement(const std::optional<QString>& minimum)> systemRequirement =
            nullptr;
        // None: currentVersion().
        std::function<QString()> runningVersion = nullptr;
    };

    // The least time between automatic checks.
    static constexpr qint64 automaticIntervalSeconds = 86400;
    // The manifest request gives up after this long.
    static constexpr int manifestTimeoutMs = 20000;
    // The image download gives up after this long without progress.
    static constexpr int downloadIdleTimeoutMs = 60000;

    explicit AppUpdateChecker(Dependencies dependencies, QObject* parent = nullptr);
    // Stops a running update task (its temporary file is removed) and drops its results.
    ~AppUpdateChecker() override;

    // The running application's version and build ("0" when the bundle has none), read
    // from the bundle each time.
    static QString currentVersion();
    static QString currentBuild();

    const UpdateCheckState& state() const { return m_state; }
    const std::optional<AppUpdateManifest>& pendingUpdate() const { return m_pendingUpdate; }
    const UpdateInstallerState& installer() const { return m_installer; }
    const std::optional<ManualCheckReport>& manualCheckReport() const { return m_manualCheckReport; }

    // The root view clears the offer when the user postpones it, the alert clears its report.
    void setPendingUpdate(const std::optional<AppUpdateManifest>& manifest);
    void setManualCheckReport(const std::optional<ManualCheckReport>& report);

    bool isCheckInFlight() const { return m_inFlight; }

    // Runs an automatic check when one is due: automatic checks on, and no check yet or the
    // last attempt at least automaticIntervalSeconds ago (a date in the future counts from
    // that date). Never throws.
    QCoro::Task<void> checkIfDue();

    // Fetches the manifest and publishes the outcome; `manual` for a check the user asked
    // for. Returns at once, changing nothing, while another check is in flight. Without a
    // configured update host it sends nothing and fails with "not configured". Never throws.
    QCoro::Task<void> checkNow(bool manual);

    // Remembers the release's version as skipped and withdraws the offer.
    void skipVersion(const AppUpdateManifest& manifest);

    // Starts the update task for the release, replacing (cancelling) any running one, and
    // publishes `downloading` without a fraction at once. The task starts on the next turn
    // of the event loop.
    void downloadAndInstall(const AppUpdateManifest& manifest);

    // Cancels the running update task and publishes `idle` at once. The cancelled task ends
    // without publishing anything more. While `installing` it does nothing: the installer
    // cannot be stopped.
    void cancelUpdate();

    // After a finished task (`ready`, `failed`): drops it and publishes `idle`, so the offer
    // starts again from its choices. Does nothing while `installing`.
    void resetInstaller();

    // Opens the release's download address in the browser when the update guard accepts it
    // and withdraws the offer; publishes `installer` = failed otherwise.
    void openInBrowser(const AppUpdateManifest& manifest);

    // A progress report of the running download: taken only while `installer` is
    // `downloading`, dropped in any other state.
    void applyDownloadProgress(std::optional<double> fraction);

    // The running task (finished tasks stay until the next start or cancel).
    bool hasUpdateTask() const { return m_installerTask.has_value(); }
    bool isUpdateTaskFinished() const { return m_installerTask && m_installerTask->isFinished(); }

Q_SIGNALS:
    void stateChanged();
    void pendingUpdateChanged();
    void installerChanged();
    void manualCheckReportChanged();

private:
    // The download, the check and the hand-off of one update image, in these steps. A step
    // that answers false has published its failure, or found the task no longer current
    // (the checker may be gone): the update stops there. Thrown errors end it as a failure
    // (a cancellation as idle).
    struct ImageDownload;
    QCoro::Task<void> performUpdate(AppUpdateManifest manifest, quint64 generation, Async::CancellationToken token);
    QCoro::Task<bool> receiveImage(ImageDownload& download, const QUrl& address, quint64 generation,
                                   Async::CancellationToken token);
    QCoro::Task<bool> verifyReceivedImage(ImageDownload& download, const QString& expected, quint64 generation,
                                          Async::CancellationToken token);
    static QString placeImage(ImageDownload& download, const QUrl& address);
    QCoro::Task<void> handOverImage(QString placed, QString expected, QString version, quint64 generation,
                                    Async::CancellationToken token);
    // Ends the running task's claim on the published state and stops it.
    void supersedeTask();
    bool isCurrent(quint64 generation) const { return generation == m_generation; }

    void setState(const UpdateCheckState& state);
    void setInstaller(const UpdateInstallerState& state);
    void finishCheckWithFailure(const QString& message, bool manual, bool attempted);

    QDateTime now() const;
    QString runningVersion() const;
    VersionOrder::SystemRequirement systemRequirement(const std::optional<QString>& minimum) const;
    QString downloadsFolder() const;

    UpdateCheckSettings& m_settings;
    std::shared_ptr<ProblemReporting> m_problems;
    UpdateInstalling& m_installerService;
    FileRevealing& m_revealer;
    ApplicationQuitting& m_quitter;
    URLOpening& m_browser;
    UpdateEndpoint m_endpoint;
    std::optional<QSslConfiguration> m_tls;
    std::shared_ptr<UpdateImageDigesting> m_digester;
    std::function<QString()> m_downloadsFolder;
    std::function<QDateTime()> m_now;
    std::function<VersionOrder::SystemRequirement(const std::optional<QString>&)> m_systemRequirement;
    std::function<QString()> m_runningVersion;
    QNetworkAccessManager* m_network;

    UpdateCheckState m_state;
    std::optional<AppUpdateManifest> m_pendingUpdate;
    UpdateInstallerState m_installer;
    std::optional<ManualCheckReport> m_manualCheckReport;

    bool m_inFlight = false;
    // The generation of the task allowed to publish; raised by every start and cancel.
    quint64 m_generation = 0;
    std::optional<Async::TaskHandle<void>> m_installerTask;
    std::optional<Async::CancellationToken> m_installerToken;
};
