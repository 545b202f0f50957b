#pragma once

#include "Devices/CfgutilDeviceRecord.h"
#include "Devices/CfgutilEvent.h"
#include "Devices/CfgutilOperationRunner.h"
#include "Devices/ConfiguratorStatus.h"
#include "Devices/ConnectedDeviceSession.h"
#include "Devices/DeviceHubHost.h"
#include "Devices/DeviceOperation.h"
#include "Devices/DeviceRefusal.h"
#include "Devices/USBAppleDevice.h"
#include "Support/Async/AwaitProcess.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Json/Date.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppActivity;
class AppSettings;
class ConfiguratorLocator;
class LocalNotifying;
class USBDeviceMonitor;

// The one owner of what is known about connected Apple devices: USB presence from the
// monitor, merged with what cfgutil lists (and, when asked, the per-device details), into
// the published session list, with the Configurator status, the selection, a refresh flag
// and the last refresh problem. It also announces arrivals (banner, devices workspace,
// background notification) as the user chose.
//
// Refreshes: scheduleRefresh() is the only way to start one. Each request cancels the
// pending one and sleeps its own delay on the clock, so a burst costs one pass, the last
// delay after the last request, reading details if any request asked for them. One pass
// runs at a time; requests during a pass fold into exactly one more. No cfgutil process
// starts while no Apple USB device is present, while no trusted tool resolves, or while an
// install runs.
//
// Actions: pair, backup and revive run one at a time as `operation`, with the tool's
// progress; a restore goes to the host's install (from a library file at once, or for a
// catalogue build once its download has finished). refusal() is the one gate for all four:
// an action it refuses is not started, silently (the views showed the refusal before).
//
// A device that leaves stays listed, marked departed, for 25 s (for as long as it is the
// device being restored); the merge that keeps one arms a refresh at its 25 s mark, so it
// does not linger until some later change.
//
// Main thread. Every task holds the hub by QPointer and ends quietly when it is gone;
// destroying the hub stops a running cfgutil.
class ConnectedDeviceHub : public QObject
{
    Q_OBJECT

public:
    using Duration = Async::Clock::Duration;

    struct Dependencies
    {
        // Finds and trusts cfgutil; its status is what the user is shown.
        std::shared_ptr<const ConfiguratorLocator> locator;
        std::unique_ptr<USBDeviceMonitor> monitor;
        // Delays, time limits and the banner's lifetime.
        std::shared_ptr<Async::Clock> clock;
        // Dates written into sessions and compared for departures.
        std::function<Date()> now;
        AppSettings& settings;
        std::shared_ptr<LocalNotifying> notifier;
        std::shared_ptr<const AppActivity> activity;
        // The time limit of a pairing, and how long a tool we stop gets before SIGKILL.
        Duration pairingTimeout = std::chrono::seconds(120);
        std::chrono::milliseconds processStopGrace = Async::processStopGrace;
    };

    using Refusal = DeviceRefusal;

    static constexpr std::chrono::milliseconds attachDelay{200};
    static constexpr std::chrono::milliseconds usbChangeDelay{700};
    static constexpr std::chrono::seconds operationDelay{2};
    // How long a departed device stays listed, and how long a device may be away and come
    // back without counting as an arrival.
    static constexpr std::chrono::seconds departureRetention{25};
    static constexpr std::chrono::seconds bannerLifetime{20};
    static constexpr std::chrono::seconds listTimeout{20};
    static constexpr std::chrono::seconds detailTimeout{30};
    static constexpr qsizetype problemLimit = 600;

    // The arguments of the device listing, and of a detail read before its ECID and after.
    static const QStringList listArguments;
    static QStringList detailArguments(const QString& ecid);
    // The 18 properties a detail read asks for, in order.
    static const QStringList detailProperties;
    // cfgutil's code for a property that has no value; such an error says nothing is wrong.
    static constexpr qint64 valueMissingCode = -402653163;

    explicit ConnectedDeviceHub(Dependencies dependencies, QObject* parent = nullptr);
    ~ConnectedDeviceHub() override;

    ConnectedDeviceHub(const ConnectedDeviceHub&) = delete;
    ConnectedDeviceHub& operator=(const ConnectedDeviceHub&) = delete;

    // Published state.
    const QList<ConnectedDeviceSession>& sessions() const { return m_sessions; }
    const ConfiguratorStatus& configurator() const { return m_configurator; }
    const std::optional<ConnectedDeviceSession>& arrival() const { return m_arrival; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString>& refreshProblem() const { return m_refreshProblem; }
    const std::optional<QString>& selectedSessionID() const { return m_selectedSessionID; }
    // The running or last finished pair, backup or revive.
    const std::optional<DeviceOperation>& operation() const { return m_operation; }
    void setSelectedSessionID(std::optional<QString> id);
    // The selected session, or none.
    std::optional<ConnectedDeviceSession> selectedSession() const;

    // Ties the hub to the application model. The first call in an interactive instance
    // starts USB monitoring and a first refresh; an unattended instance never monitors.
    // A later call swaps the host and re-reads the Configurator status, nothing more.
    void attach(DeviceHubHost* host);
    // Publishes a changed Configurator status (an equal one is not written again).
    void refreshConfigurator();
    // Publishes a status worked out elsewhere (the settings page's re-check), on the same
    // rule.
    void setConfigurator(ConfiguratorStatus status);
    // The one way to ask for a refresh (see the class comment).
    void scheduleRefresh(bool detailsWanted, Duration after);

    // The banner's open action: selects the arrival, asks for the devices workspace and
    // hides the banner. Nothing without a banner.
    void openArrival();
    // The banner's dismiss action.
    void dismissArrival();

    // The name to show: cfgutil's device name, the catalogue's model name, the product
    // type, the USB product name (unless it is the generic "Apple Mobile Device"), else
    // "devices.unnamed".
    QString displayName(const ConnectedDeviceSession& session) const;
    // The catalogue's name of the session's model, by exact identifier; none without a host.
    std::optional<QString> catalogName(const ConnectedDeviceSession& session) const;

    // Why `kind` (none: a restore) cannot run on `session` now, or none. The first rule that
    // matches: departed; no ready Configurator; an install running (with a host); an
    // operation running; no ECID; then by action: pair and backup need normal mode, backup
    // also a device not known to be unpaired, revive needs recovery or DFU, a restore a
    // product type. Changes nothing.
    std::optional<Refusal> refusal(std::optional<DeviceOperation::Kind> kind,
                                   const ConnectedDeviceSession& session) const;

    // Starts `kind` on `session` unless refused: cfgutil with "--ecid", the ECID, then
    // `arguments`, behind "--progress" when `showsProgress`. A pairing is stopped after
    // the pairing limit; backups and revives run until the tool ends. Returns at once.
    void perform(DeviceOperation::Kind kind, ConnectedDeviceSession session, QStringList arguments, bool showsProgress);
    // Stops a running operation that may still be stopped; it ends `cancelled` when the
    // tool has gone.
    void cancelOperation();
    // Removes a finished operation; a running one stays.
    void dismissOperation();
    // Where the runner's events land: ignored unless an operation of `kind` is running.
    void applyEvent(const CfgutilEvent& event, DeviceOperation::Kind kind);

    // Restores `session` with the library file `localFile` through the host's install,
    // checked against `expectedSHA256` when given. Nothing when refused, without a host,
    // product type or ECID.
    void restore(ConnectedDeviceSession session, QUrl localFile, std::optional<QString> expectedSHA256);
    // Queues the download of `firmware` for the session's model and restores the session's
    // device with it when the download has finished and the device is attached. A later
    // request for the same build and model replaces the waiting one. Same gate as restore().
    void restoreAfterDownload(ConnectedDeviceSession session, IPSWFirmware firmware);
    // Whether a restore of the session's device waits for a download.
    bool isRestoreQueued(const ConnectedDeviceSession& session) const;
    // The host's hook after every completed download: consumes the restore waiting for this
    // build and model, if any, and starts it when its device is attached and not refused;
    // otherwise logs why it did not.
    void handleDownloadedFirmware(IPSWDevice device, IPSWFirmware firmware, QUrl file);

Q_SIGNALS:
    void sessionsChanged();
    void configuratorChanged();
    void arrivalChanged();
    void isRefreshingChanged();
    void refreshProblemChanged();
    void selectedSessionIDChanged();
    void operationChanged();
    // Show the devices workspace on this session.
    void openDevicesWorkspace(const QString& sessionID);

private:
    void refresh();
    // Sleeps `delay`, then calls refresh() unless `token` was cancelled meanwhile.
    static QCoro::Task<void> refreshAfter(QPointer<ConnectedDeviceHub> self, std::shared_ptr<Async::Clock> clock,
                                          Duration delay, Async::CancellationToken token);
    static QCoro::Task<void> runPass(QPointer<ConnectedDeviceHub> self, bool withDetails);
    static QCoro::Task<void> performRefresh(QPointer<ConnectedDeviceHub> self, bool withDetails);
    // Each listed record with what its detail read gave. Only the answer's record of the
    // device asked for is taken; without one the read failed. What the tool could not read
    // (a locked device's properties) becomes the device's details problem, also beside the
    // properties it could read.
    static QCoro::Task<std::optional<QList<CfgutilDeviceRecord>>>
    readDetails(QPointer<ConnectedDeviceHub> self, QList<CfgutilDeviceRecord> records, QString tool);
    // Whether a listed device may be asked for details: not when the mode its USB device
    // shows (else its "bootedState") is recovery, DFU or restoring.
    bool wantsDetails(const CfgutilDeviceRecord& record) const;
    void mergeSessions(const std::optional<QList<CfgutilDeviceRecord>>& records);
    void armRetentionRefresh(Date earliestDeparture, Date now);

    QList<ConnectedDeviceSession> arrivalCandidates(const QList<ConnectedDeviceSession>& current,
                                                    const QList<ConnectedDeviceSession>& next, Date now) const;
    void announceArrival(ConnectedDeviceSession session);
    static QCoro::Task<void> dismissLater(QPointer<ConnectedDeviceHub> self, std::shared_ptr<Async::Clock> clock,
                                          QString sessionID, Async::CancellationToken token);

    bool isInstalling() const;
    bool isOperationRunning() const { return m_operation && m_operation->isRunning(); }
    void setOperation(std::optional<DeviceOperation> operation);
    void finishOperation(DeviceOperation::Kind kind, ConnectedDeviceSession session,
                         const CfgutilOperationRunner::Result& result);
    static QCoro::Task<void> runOperation(QPointer<ConnectedDeviceHub> self,
                                          std::shared_ptr<CfgutilOperationRunner> runner, QString tool,
                                          QStringList arguments, std::optional<Duration> timeout,
                                          DeviceOperation::Kind kind, ConnectedDeviceSession session);
    void logActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                     const QString& message) const;
    void setIsRefreshing(bool value);
    void setRefreshProblem(std::optional<QString> problem);
    void setArrival(std::optional<ConnectedDeviceSession> arrival);

    Dependencies m_deps;
    QPointer<DeviceHubHost> m_host;

    QList<ConnectedDeviceSession> m_sessions;
    ConfiguratorStatus m_configurator;
    std::optional<ConnectedDeviceSession> m_arrival;
    bool m_isRefreshing = false;
    std::optional<QString> m_refreshProblem;
    std::optional<QString> m_selectedSessionID;
    std::optional<DeviceOperation> m_operation;

    QList<USBAppleDevice> m_usbDevices;
    Async::CancellationToken m_debounceToken;
    Async::CancellationToken m_retentionToken;
    Async::CancellationToken m_arrivalDismissToken;
    // Cancelled by the destructor: stops the cfgutil of a running pass.
    Async::CancellationToken m_lifetime;
    bool m_refreshInFlight = false;
    bool m_refreshQueued = false;
    bool m_detailsRequested = false;
    QHash<QString, Date> m_departures;         // session id -> when it was seen leaving
    QHash<QString, QString> m_detailsProblems; // normalised ECID -> what the last detail read could not read
    QHash<QString, Date> m_detailsReadAt;      // normalised ECID -> last successful detail read

    // The runner of the current operation, from its start until its finish.
    std::shared_ptr<CfgutilOperationRunner> m_operationRunner;
    // A restore waiting for a download, keyed by "<buildid>|<product type>"; kept in memory
    // only, until a download of that build and model finishes.
    struct WaitingRestore
    {
        QString ecid;
        QString identifier;
        QString name;
    };
    QHash<QString, WaitingRestore> m_restoreAfterDownload;
};
