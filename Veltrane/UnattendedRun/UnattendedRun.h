#pragma once

#include "Model/AutoLaunchReport.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Json/Date.h"
#include "UnattendedRun/UnattendedDownloadOutcome.h"
#include "UnattendedRun/UnattendedRunHost.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DestinationCheckProbing;

// The unattended run of one application model: started by the launch agent (the instance
// quits when it is over) or handed to an open window (which stays open). It refreshes the
// catalogue, downloads what the watched devices or the signed iPhones lack, one device at a
// time and each to its end, waits until no transfer, post-download job or plan start is
// left anywhere, and stores an AutoLaunchReport in the settings.
//
// Every wait sleeps on the model's clock with the run's token, so cancel() (or the end of
// the model) ends the waits at once; a cancelled run stores no report and does not quit.
// The downloads are the queue's own kind (DownloadQueue): a runtime holds one slot of the
// shared limit and every outcome is booked as a worker's would be, so transfers, library,
// notices, webhooks and the post-download work see an ordinary download.
//
// What it reads and calls of the model goes through its host. Main thread; owned by the
// model, which destroys it before the queue. Work in flight checks after every suspension
// that this object still exists and otherwise touches nothing.
class UnattendedRun
{
public:
    struct Services
    {
        // Sleeps of the slot, idle and termination waits; must be set.
        std::shared_ptr<Async::Clock> clock;
        // The application's ordinary quit path; none: nothing happens.
        std::function<void()> requestTermination;
        // The write test of the destination check, required.
        std::shared_ptr<const DestinationCheckProbing> destinationProbing;
        // The wall clock of the report; none: Date::now.
        std::function<Date()> now;
    };

    static constexpr std::chrono::seconds slotPollInterval{2};
    static constexpr std::chrono::seconds slotWaitLimit{1800};
    static constexpr std::chrono::milliseconds idlePollInterval{100};
    static constexpr std::chrono::seconds terminationPause{2};
    // How long a run waits for secrets the secret service has not delivered yet.
    static constexpr std::chrono::seconds secretWaitLimit{5};

    UnattendedRun(UnattendedRunHost& model, Services services);
    ~UnattendedRun();

    UnattendedRun(const UnattendedRun&) = delete;
    UnattendedRun& operator=(const UnattendedRun&) = delete;

    // --- Runs ---------------------------------------------------------------------------
    // One run; returns when it is over and throws nothing. With `terminatesWhenFinished`
    // (the --auto-launch instance) it ends by asking for termination after a 2 s pause and
    // a second idle wait; when it ends otherwise (destination problem, cancelled) it clears
    // the model's isRunningUnattended, as the instance then stays open.
    QCoro::Task<void> runScheduledCheck(bool terminatesWhenFinished);
    // The hand-over to an open window: ignored while one runs; otherwise sets
    // isRunningUnattended for the run without termination and restores it afterwards.
    QCoro::Task<void> handleScheduledRunRequest();
    bool isRunningHandedOverUpdate() const { return m_isRunningHandedOverUpdate; }
    // Cancels the runs in progress; a later run starts uncancelled.
    void cancel();
    // The token the runs in progress observe.
    Async::CancellationToken runToken() const { return m_runToken; }

    // --- Its steps ----------------------------------------------------------------------
    // Nil when the run may proceed; else why the custom download folder cannot be used (it
    // is missing, not a folder, or refuses the write probe). Without a custom folder: nil.
    std::optional<QString> unattendedDestinationProblem() const;
    // Whether the build's file is in its library folder, complete and verified by digest.
    QCoro::Task<bool> isFirmwareAlreadyDownloaded(IPSWFirmware firmware, Async::CancellationToken token = {});
    // Downloads the build (none: the device's newest signed one) and returns once it has
    // ended: waits for a free slot (every 2 s, at most 1,800 s), replaces another download
    // of the device unless that is being verified, runs the engine with the resume data kept
    // for the device, hands a failure the queue would retry to the queue's retries (which
    // continue the partial file) and follows them, and books the outcome as the queue does. Cancelling `token` ends the
    // slot wait, and a transfer it stops fails the task with the cancellation text and
    // frees the slot.
    QCoro::Task<UnattendedDownloadOutcome> downloadAndWait(IPSWDevice device, std::optional<IPSWFirmware> firmware,
                                                           Async::CancellationToken token = {});
    // Waits until no download runtime, post-download job or plan start is left; true then,
    // false at once when `token` is or becomes cancelled. Runtimes and plan starts are
    // polled every 0.1 s, post-download jobs awaited.
    QCoro::Task<bool> waitUntilIdle(Async::CancellationToken token = {});

private:
    struct Counts
    {
        qint64 checked = 0;
        qint64 downloaded = 0;
        qint64 skipped = 0;
        qint64 failed = 0;
        // The devices the run downloads for itself (counted as they end).
        QSet<QString> targetIDs;
    };

    QCoro::Task<void> downloadTargets(QList<IPSWDevice> targets, bool byWatchList, QString latestVersion,
                                      Async::CancellationToken token, std::shared_ptr<Counts> counts);
    QCoro::Task<UnattendedDownloadOutcome> runEngine(IPSWDevice device, IPSWFirmware firmware, QUuid generation,
                                                     Async::CancellationToken token);
    // Waits for the queue's retries of a download this run handed over; its outcome.
    QCoro::Task<UnattendedDownloadOutcome> followQueuedRetry(IPSWDevice device, QUuid generation,
                                                             Async::CancellationToken token);
    QList<IPSWDevice> chooseTargets(const QSet<QString>& signedIdentifiers) const;
    bool hasFreeSlot() const;
    bool isBusyWithDownloadsOrPlanStarts() const;
    QStringList plannedDeviceIdentifiers() const;
    void countPlannedDownloads(const QStringList& identifiers, Counts& counts) const;
    QCoro::Task<void> settleLibraryAndPlans(Async::CancellationToken token);
    void storeReport(Date startedAt, const Counts& counts);
    // Saves at once, puts the save off to the running batch, or nothing while writes are off.
    void saveState();
    void stayOpen(bool terminatesWhenFinished);
    Date now() const;

    // The application model, seen through its host.
    UnattendedRunHost& m_model;
    Services m_services;
    Async::CancellationToken m_lifetime;
    Async::CancellationToken m_runToken;
    bool m_isRunningHandedOverUpdate = false;
    // Empty once this object is being destroyed; suspended work looks here first.
    std::shared_ptr<UnattendedRun*> m_self;
};
