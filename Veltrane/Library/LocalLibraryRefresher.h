#pragma once

#include "Library/LocalLibraryHost.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Rebuilds the library list after a delay, collapsing bursts of requests into one scan:
// each request cancels the refresh before it (during its delay or its scan) and takes a
// new generation; only the refresh that still holds the newest generation clears the
// scanning flag, and a cancelled refresh applies nothing.
//
// A refresh: sleep on the clock; scanning flag on; scan off the main thread with the
// folders and devices read at the request; apply the list; revalidate the downloads
// (force); scanning flag off. Main thread. The host must outlive the refresher;
// destroying the refresher cancels its refresh, which then ends without touching the host.
class LocalLibraryRefresher
{
public:
    using Scan = std::function<QCoro::Task<std::optional<QList<LocalFirmwareRecord>>>(
        QList<QUrl> folders, QList<IPSWDevice> devices, Async::CancellationToken token)>;

    static constexpr std::chrono::milliseconds requestDelay{350};

    // `scan` null: LocalFirmwareScanner::scanInBackground.
    LocalLibraryRefresher(LocalLibraryHost& host, std::shared_ptr<Async::Clock> clock, Scan scan = {});
    ~LocalLibraryRefresher();

    LocalLibraryRefresher(const LocalLibraryRefresher&) = delete;
    LocalLibraryRefresher& operator=(const LocalLibraryRefresher&) = delete;

    // The one way callers ask for a rebuild: nothing at all while a catalogue load runs,
    // otherwise refreshLocalLibrary(requestDelay).
    void requestLibraryRefresh();
    // Starts a new refresh after `delay` and returns at once.
    void refreshLocalLibrary(std::chrono::milliseconds delay);
    // Cancels the refresh in flight and scans at once, without the delay and without the
    // revalidation after the scan; returns when the list is applied or the scan was
    // cancelled (a newer refresh, or this object going).
    QCoro::Task<void> scanNow();
    // Cancels the refresh in flight, if any (a rescan or a delayed revalidation takes its place).
    void cancel();

    // Incremented by every refresh.
    int localFirmwareScanGeneration() const { return m_state->generation; }

private:
    struct State
    {
        LocalLibraryHost* host = nullptr;
        int generation = 0;
    };
    static QCoro::Task<void> run(std::weak_ptr<State> state, int generation, std::shared_ptr<Async::Clock> clock,
                                 Scan scan, std::chrono::milliseconds delay, QList<QUrl> folders,
                                 QList<IPSWDevice> devices, Async::CancellationToken token, bool revalidateAfter);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::shared_ptr<Async::Clock> m_clock;
    Scan m_scan;
    Async::CancellationToken m_token;
};
