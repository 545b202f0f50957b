#pragma once

#include "Downloads/FullDiskAccessStatus.h"
#include "Support/Async/CancellationToken.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <chrono>

class FullDiskAccessChecker;
class QThreadPool;

namespace Async {
class Scheduler;
}

// The waits of the re-checks (FdaStatusModel::Timing).
struct FdaStatusTiming
{
    std::chrono::milliseconds pollInterval{1500};
    std::chrono::milliseconds activationDelay{250};
};

// The Full Disk Access status that a banner or the setup access page shows, kept for the
// owner that shows it, with the re-checks that keep it current: one on appearance, a poll
// every 1.5 s (the next wait starts when a probe ends) until the first granted answer, one
// 0.25 s after the application becomes active, and one per press of the re-check button.
//
// Probes run on a thread pool through the checker; their results come back to the main
// thread. Every probe is numbered when it starts, and a result older than the newest one
// applied is dropped, so a slow probe never undoes a newer answer. Every result applied is
// reported through recheckCompleted, also one equal to the status before; statusChanged
// only reports changes. The initial status is the owner's and is not reported.
//
// Main thread only. The destructor stops the timers and waits for probes still running,
// so the checker need only outlive the model.
class FdaStatusModel : public QObject
{
    Q_OBJECT

public:
    using Timing = FdaStatusTiming;

    // `checker`, `scheduler` and `pool` must outlive the model.
    FdaStatusModel(FullDiskAccessChecker& checker, FullDiskAccessStatus initial, Async::Scheduler& scheduler,
                   QThreadPool& pool, Timing timing = {}, QObject* parent = nullptr);
    ~FdaStatusModel() override;

    FullDiskAccessStatus status() const { return m_status; }
    // Whether the user pressed the System Settings button; never reset.
    bool didOpenSettings() const { return m_didOpenSettings; }
    bool isPolling() const { return m_pollRound != 0; }

    // The view came on screen: one re-check, and the polling (again, if it had ended).
    void appear();
    // The view left the screen: the polling stops; re-checks already started run to their
    // end and still report.
    void disappear();
    // One re-check.
    void refresh();
    // The application became active: a re-check after the activation delay.
    void applicationBecameActive();

    // The System Settings button: notes the press, then asks the checker to open the page
    // (which may do nothing on this system).
    void openSystemSettings();
    // The relaunch button: the checker's relaunch; false when it could not be arranged.
    bool relaunch();

Q_SIGNALS:
    void statusChanged(FullDiskAccessStatus status);
    void recheckCompleted(FullDiskAccessStatus status);
    void didOpenSettingsChanged(bool opened);

private:
    // Starts a probe numbered after every earlier one. `pollRound` is the polling round that
    // started it (0: not the polling's), which goes on when its probe ends.
    void startProbe(quint64 pollRound);
    void applyResult(quint64 number, FullDiskAccessStatus status, quint64 pollRound);
    void schedulePoll();
    void stopPolling();

    FullDiskAccessChecker& m_checker;
    Async::Scheduler& m_scheduler;
    QThreadPool& m_pool;
    const Timing m_timing;
    FullDiskAccessStatus m_status;
    bool m_didOpenSettings = false;

    quint64 m_nextProbe = 0;       // the number the next probe gets
    quint64 m_lastApplied = 0;     // the number of the newest result applied (0: none yet)
    QList<QFuture<void>> m_probes; // running on the pool; waited for by the destructor
    // The polling: its round (0 while it is stopped; a new number at every start) and the
    // token of its pending wait.
    quint64 m_pollRound = 0;
    quint64 m_lastPollRound = 0;
    std::optional<Async::CancellationToken> m_pollWait;
    Async::CancellationToken m_lifetime; // cancelled by the destructor: no timer fires after it
};
