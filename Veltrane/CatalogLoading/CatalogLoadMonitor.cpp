/*
 * Follows one catalogue load after another through the host's progress record and turns it into
 * timings, throttled counts and reports. beginLoad() hands out a number, and later callbacks that
 * carry an older number are dropped. Each change of the record arrives in progressDidChange(),
 * which drives the gate and closes or opens phase timings. Those timings feed diagnostics() while
 * the load runs and reportSlowLoad() once the record has been cleared. A stall report runs on its
 * own coroutine and writes its outcome back only if the same load number still holds.
 */
#include "CatalogLoading/CatalogLoadMonitor.h"

#include "CatalogLoading/CatalogLoadingLog.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Support/Json/RawValue.h"
#include "Support/L10n/L10n.h"

#include <QStringList>

#include <cmath>
#include <utility>

namespace {

using Duration = CatalogLoadMonitor::Duration;

double seconds(Duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

QString phaseName(CatalogLoadProgress::Phase phase)
{
    return RawValues::text(phase);
}

// The stall report in flight: its answer counts only for the load that sent it, while
// that load's report is still being sent.
QCoro::Task<void> finishStallReport(std::weak_ptr<void> alive, CatalogLoadingHost* host,
                                    const CatalogLoadMonitor* monitor, CatalogLoadServices::StallReporter reporter,
                                    QString diagnostics, bool userApproved, int sequence)
{
    bool accepted = false;
    try {
        // Without a reporter `accepted` stays false, and the report ends as failed.
        if (reporter)
            accepted = co_await reporter(std::move(diagnostics), userApproved);
    } catch (...) {
        accepted = false; // a reporter that fails has not sent the report
    }
    // `alive` comes first because `monitor` and `host` are plain pointers that may dangle once it
    // has expired. An answer that comes after the load ended still counts until beginLoad()
    // changes the number.
    if (alive.expired() || monitor->deviceLoadSequence() != sequence
        || host->catalogStallReport() != CatalogStallReportState::sending)
        co_return;
    host->setCatalogStallReport(accepted ? CatalogStallReportState::sent : CatalogStallReportState::failed);
}

} // namespace

// `m_system` reads the member `m_services`, as the parameter has been moved from by then;
// `m_services` must therefore stay declared before `m_system`.
CatalogLoadMonitor::CatalogLoadMonitor(CatalogLoadingHost& host, std::shared_ptr<Async::Clock> clock,
                                       CatalogLoadServices services, std::function<bool()> isRunningUnattended,
                                       std::weak_ptr<void> alive)
    : m_host(host),
      m_clock(std::move(clock)),
      m_services(std::move(services)),
      m_system(m_services.systemInfo ? *m_services.systemInfo : SystemInfo::current()),
      m_isRunningUnattended(std::move(isRunningUnattended)),
      m_alive(std::move(alive))
{
}

int CatalogLoadMonitor::beginLoad()
{
    ++m_sequence;
    // With no earlier publication on record, the first count of the new load passes the throttle
    // at once.
    m_progressLastPublished.reset();
    m_phaseTimings.clear();
    m_host.setCatalogLoadStartedAt(m_clock->now());
    m_host.setCatalogStallReport(CatalogStallReportState::idle);
    return m_sequence;
}

void CatalogLoadMonitor::progressDidChange(const std::optional<CatalogLoadProgress>& previous)
{
    const std::optional<CatalogLoadProgress>& current = m_host.catalogLoadProgress();
    if (WorkspaceLoadGate* gate = m_services.loadGate) {
        const bool loading = current.has_value();
        if (gate->isLoading() != loading)
            gate->setLoading(loading);
    }
    const std::optional<Phase> before = previous ? std::optional<Phase>(previous->phase) : std::nullopt;
    const std::optional<Phase> after = current ? std::optional<Phase>(current->phase) : std::nullopt;
    // Compares phases only, so a change of counts leaves the timings alone. A record that appears
    // or disappears counts as a change, which opens the first timing and closes the last.
    if (before != after)
        recordPhaseTransition(before);
}

void CatalogLoadMonitor::recordPhaseTransition(std::optional<Phase> previous)
{
    // One reading both closes the old phase and opens the new one, so the timings leave no gap.
    // Phases that start at 0 s and 4 s in a load ending at 34 s give 4 s and 30 s, which add up to
    // the full 34 s.
    const Duration now = m_clock->now();
    if (previous && m_phaseStartedAt)
        m_phaseTimings.append(PhaseTiming{*previous, now - *m_phaseStartedAt});
    m_phaseStartedAt = m_host.catalogLoadProgress() ? std::optional<Duration>(now) : std::nullopt;
}

void CatalogLoadMonitor::updateProgress(qint64 completed, qint64 total, int sequence)
{
    if (sequence != m_sequence)
        return; // a report of an earlier load
    const Duration now = m_clock->now();
    // The final count, where completed equals total, always passes, so the display does not stop
    // short. Of intermediate counts at 0, 40 and 120 ms, the one at 40 ms is dropped.
    if (completed != total && m_progressLastPublished && now - *m_progressLastPublished < progressInterval)
        return;
    m_progressLastPublished = now;
    const std::optional<CatalogLoadProgress>& current = m_host.catalogLoadProgress();
    if (!current)
        return;
    CatalogLoadProgress next = *current;
    next.unitsCompleted = completed;
    next.unitsTotal = total;
    if (next != *current)
        m_host.setCatalogLoadProgress(next);
}

void CatalogLoadMonitor::reportSlowLoad()
{
    // Taken before the early returns, so the timings are cleared even when nothing is reported.
    // The progress record must be gone by now, or the last phase is still open and missing from
    // the sum.
    const QList<PhaseTiming> timings = std::exchange(m_phaseTimings, {});
    if (m_isRunningUnattended && m_isRunningUnattended())
        return;
    Duration total{0};
    for (const PhaseTiming& timing : timings)
        total += timing.duration;
    if (total < slowLoadThreshold)
        return;
    QStringList steps;
    // Steps under one second are left out of the text but still count in the total.
    for (const PhaseTiming& timing : timings)
        if (timing.duration >= std::chrono::seconds(1))
            steps.append(CatalogLoadProgress::title(timing.phase) + QLatin1Char(' ') + formatDuration(timing.duration));
    const QString text = L10n::tr(QStringLiteral("catalog.loading.slow %@ %@"), formatDuration(total),
                                  steps.join(QStringLiteral(" \u00B7 ")));
    qCInfo(catalogLoadingLog, "Veltrane catalogue load: %s", qUtf8Printable(text));
    m_host.appendActivity(ActivityLogKind::info, std::nullopt, L10n::tr(QStringLiteral("catalog.loading.slow.title")),
                          text);
}

QString CatalogLoadMonitor::diagnostics(Duration at) const
{
    QStringList lines;
    const std::optional<CatalogLoadProgress>& progress = m_host.catalogLoadProgress();
    if (progress) {
        // The step number is the phase's enum value plus one, so value 2 reads "3 of 7". The order
        // of the enum and `phaseCount` must stay in line with each other.
        QString step = QStringLiteral("Step: %1 (%2 of %3)")
                           .arg(phaseName(progress->phase))
                           .arg(int(progress->phase) + 1)
                           .arg(phaseCount);
        if (progress->unitsTotal > 0)
            step += QStringLiteral(", %1/%2").arg(progress->unitsCompleted).arg(progress->unitsTotal);
        lines.append(step);
        lines.append(progress->isInitialLoad ? QStringLiteral("Load: first since launch")
                                             : QStringLiteral("Load: refresh"));
    }
    if (const std::optional<Duration>& started = m_host.catalogLoadStartedAt())
        lines.append(QStringLiteral("Held for: ") + formatSeconds(at - *started));
    QStringList items;
    for (const PhaseTiming& timing : m_phaseTimings)
        items.append(phaseName(timing.phase) + QLatin1Char(' ') + formatSeconds(timing.duration));
    // The running phase has no entry in `m_phaseTimings` until it ends, so its time up to `at` is
    // added here.
    if (progress && m_phaseStartedAt)
        items.append(phaseName(progress->phase) + QLatin1Char(' ') + formatSeconds(at - *m_phaseStartedAt)
                     + QStringLiteral(" so far"));
    lines.append(QStringLiteral("Steps: ")
                 + (items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral(", "))));
    lines.append(m_host.showsBetaFirmware() ? QStringLiteral("Beta firmware: on")
                                            : QStringLiteral("Beta firmware: off"));
    lines.append(machineLine(m_system));
    return lines.join(QLatin1Char('\n'));
}

void CatalogLoadMonitor::sendStallReport(bool userApproved)
{
    if (!m_host.catalogLoadProgress())
        return;
    const CatalogStallReportState state = m_host.catalogStallReport();
    // The states idle and failed pass, which allows another try after a failure.
    if (state == CatalogStallReportState::sending || state == CatalogStallReportState::sent)
        return;
    QString text = diagnostics(m_clock->now());
    const int sequence = m_sequence;
    // Set before the coroutine starts: without a reporter it runs straight through to its check,
    // which only accepts a report in the state `sending`.
    m_host.setCatalogStallReport(CatalogStallReportState::sending);
    finishStallReport(m_alive, &m_host, this, m_services.stallReporter, std::move(text), userApproved, sequence);
}

QString CatalogLoadMonitor::formatDuration(Duration duration)
{
    // Rounds before splitting, so 59.6 s becomes 60 and reads "1m" rather than "60s"; 65.4 s reads
    // "1m 5s". Negative durations read "0s".
    const qint64 total = qMax<qint64>(0, qint64(std::llround(seconds(duration))));
    const qint64 minutes = total / 60;
    const qint64 rest = total % 60;
    if (minutes == 0)
        return QStringLiteral("%1s").arg(rest);
    if (rest == 0)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1m %2s").arg(minutes).arg(rest);
}

QString CatalogLoadMonitor::formatSeconds(Duration duration)
{
    return QString::asprintf("%.1fs", seconds(duration));
}

QString CatalogLoadMonitor::machineLine(const SystemInfo& system)
{
    const QString model = system.model.isEmpty() ? QStringLiteral("unknown") : system.model;
    // The three values are filled in by one call, so a percent sign inside one of them is not
    // taken for a placeholder.
    return QStringLiteral("Mac: %1, %2, %3").arg(model, system.displayName(), system.architecture);
}
