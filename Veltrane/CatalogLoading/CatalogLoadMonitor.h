#pragma once

#include "CatalogLoading/CatalogLoadServices.h"
#include "CatalogLoading/CatalogLoadingHost.h"
#include "Model/CatalogLoadProgress.h"
#include "Platform/SystemInfo.h"
#include "Support/Async/Clock.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Where a catalogue load stands, as the loading overlay and the shell see it: the load
// number, the workspace load gate and the phase timings that follow every assignment of
// the model's `catalogLoadProgress`, the preload's progress sink (stale loads dropped,
// intermediate counts at most every 100 ms), the slow-load report at the end of a load,
// the plain-text diagnostics and the stall report with its states. Main thread; owned by
// the model's CatalogLoader. Instants are readings of the continuous clock.
class CatalogLoadMonitor
{
public:
    using Phase = CatalogLoadProgress::Phase;
    using Duration = Async::Clock::Duration;

    struct PhaseTiming
    {
        Phase phase;
        Duration duration;
    };

    static constexpr std::chrono::milliseconds progressInterval{100};
    static constexpr std::chrono::seconds slowLoadThreshold{30};
    static constexpr int phaseCount = 7;

    // `alive` expires when the owner goes; a stall report that returns later changes nothing.
    CatalogLoadMonitor(CatalogLoadingHost& host, std::shared_ptr<Async::Clock> clock, CatalogLoadServices services,
                       std::function<bool()> isRunningUnattended, std::weak_ptr<void> alive);

    // The number of the running (or last) load; only grows.
    int deviceLoadSequence() const { return m_sequence; }
    // The start of a load (before its first progress record): a new number, no timings,
    // the throttle open, the load's start instant and a stall report back to idle.
    int beginLoad();

    // The change observer of `catalogLoadProgress`: the gate, then a phase change.
    void progressDidChange(const std::optional<CatalogLoadProgress>& previous);
    // Closes the timing of `previous` (when given) and starts the clock of the new phase.
    void recordPhaseTransition(std::optional<Phase> previous);
    // The preload's progress of load `sequence`.
    void updateProgress(qint64 completed, qint64 total, int sequence);

    // At the end of every load: takes the timings; writes the report when they add up to
    // 30 s or more and the run is attended.
    void reportSlowLoad();
    // The load's state as text for a stall report, at the instant `at`.
    QString diagnostics(Duration at) const;
    // The overlay's offer: sends once per load (again after a failure); returns at once.
    void sendStallReport(bool userApproved);

    const QList<PhaseTiming>& phaseTimings() const { return m_phaseTimings; }
    std::optional<Duration> phaseStartedAt() const { return m_phaseStartedAt; }
    std::optional<Duration> progressLastPublished() const { return m_progressLastPublished; }
    Duration now() const { return m_clock->now(); }

    // "1m 5s": whole seconds (rounded), minutes and seconds, zero units left out.
    static QString formatDuration(Duration duration);
    // "12.3s".
    static QString formatSeconds(Duration duration);
    // "Mac: <model>, <system> <version>, <architecture>".
    static QString machineLine(const SystemInfo& system);

private:
    CatalogLoadingHost& m_host;
    std::shared_ptr<Async::Clock> m_clock;
    CatalogLoadServices m_services;
    SystemInfo m_system;
    std::function<bool()> m_isRunningUnattended;
    std::weak_ptr<void> m_alive;

    int m_sequence = 0;
    QList<PhaseTiming> m_phaseTimings;
    std::optional<Duration> m_phaseStartedAt;
    std::optional<Duration> m_progressLastPublished;
};
