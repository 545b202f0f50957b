#include "Library/LocalLibraryRefresher.h"

#include "Library/LocalFirmwareScanner.h"
#include "Support/Async/CancellationError.h"

LocalLibraryRefresher::LocalLibraryRefresher(LocalLibraryHost& host, std::shared_ptr<Async::Clock> clock, Scan scan)
    : m_clock(std::move(clock)), m_scan(scan ? std::move(scan) : Scan(&LocalFirmwareScanner::scanInBackground))
{
    m_state->host = &host;
}

LocalLibraryRefresher::~LocalLibraryRefresher()
{
    m_state->host = nullptr;
    m_token.cancel();
}

void LocalLibraryRefresher::requestLibraryRefresh()
{
    if (m_state->host->isCatalogLoading())
        return;
    refreshLocalLibrary(requestDelay);
}

void LocalLibraryRefresher::cancel()
{
    m_token.cancel();
}

QCoro::Task<void> LocalLibraryRefresher::scanNow()
{
    const int generation = ++m_state->generation;
    m_token.cancel();
    m_token = Async::CancellationToken();
    auto scan = run(m_state, generation, m_clock, m_scan, std::chrono::milliseconds(0), m_state->host->libraryFolders(),
                    m_state->host->libraryDevices(), m_token, false);
    co_await std::move(scan);
}

void LocalLibraryRefresher::refreshLocalLibrary(std::chrono::milliseconds delay)
{
    // The generation moves first: cancelling may resume the older refresh at once, and it
    // must already see that it is no longer the newest.
    const int generation = ++m_state->generation;
    m_token.cancel();
    m_token = Async::CancellationToken();
    // Read now and used unchanged, however long the delay.
    QList<IPSWDevice> devices = m_state->host->libraryDevices();
    QList<QUrl> folders = m_state->host->libraryFolders();
    // Runs up to its sleep now; the task object may go, the coroutine keeps running.
    run(m_state, generation, m_clock, m_scan, delay, std::move(folders), std::move(devices), m_token, true);
}

QCoro::Task<void> LocalLibraryRefresher::run(std::weak_ptr<State> weakState, int generation,
                                             std::shared_ptr<Async::Clock> clock, Scan scan,
                                             std::chrono::milliseconds delay, QList<QUrl> folders,
                                             QList<IPSWDevice> devices, Async::CancellationToken token,
                                             bool revalidateAfter)
{
    try {
        co_await clock->sleepFor(delay, token);
    } catch (const Async::CancellationError&) {
        // An interrupted sleep is ignored; the check below ends a cancelled refresh.
    }
    const auto host = [&]() -> LocalLibraryHost* {
        const auto state = weakState.lock();
        return state ? state->host : nullptr;
    };
    const auto holdsNewestGeneration = [&] {
        const auto state = weakState.lock();
        return state && state->host && state->generation == generation;
    };
    if (token.isCancelled() || !host())
        co_return;

    host()->setScanningLibrary(true);
    std::optional<QList<LocalFirmwareRecord>> records;
    try {
        records = co_await scan(std::move(folders), std::move(devices), token);
    } catch (...) {
        records.reset(); // cancelled (or failed): nothing is applied
    }
    if (token.isCancelled() || !records || !host()) {
        if (holdsNewestGeneration())
            host()->setScanningLibrary(false);
        co_return;
    }

    host()->applyScannedLibrary(std::move(*records));
    if (!revalidateAfter) {
        if (holdsNewestGeneration())
            host()->setScanningLibrary(false);
        co_return;
    }
    try {
        co_await host()->revalidateCompletedDownloads(true, token);
    } catch (...) {
        // Per-task failures are the revalidation's own; a cancellation just ends it.
    }
    if (holdsNewestGeneration())
        host()->setScanningLibrary(false);
}
