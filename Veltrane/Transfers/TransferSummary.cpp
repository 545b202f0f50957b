/*
 * Derives counts, sorted device lists, progress and display strings from a private copy of the
 * task map. Two state tests, isActive and isTransferring, decide which tasks most results cover,
 * while the byte and rate sums go by the presence of progress details instead. Display methods
 * build on the numeric ones, and numbers are clamped or saturated before they become integers.
 * Since the map is the object's own, later changes to the host's tasks do not show in a summary
 * already made.
 */
#include "Transfers/TransferSummary.h"

#include "Model/ByteCountFormatter.h"
#include "Model/PlainStringOrder.h"
#include "Support/L10n/L10n.h"
#include "Support/Numeric/SaturatingAdd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Kind = DownloadState::Kind;

// Paused is left out on purpose of the meaning: these tasks form the count and the mean progress,
// so pausing a download takes it out of both.
bool isActive(const DownloadState& state)
{
    return state.is(Kind::downloading) || state.is(Kind::queued) || state.is(Kind::verifying);
}

bool isTransferring(const DownloadState& state)
{
    return isActive(state) || state.is(Kind::paused);
}

// NaN needs its own case: std::clamp would hand it back, as every comparison with NaN is false,
// and converting it to an integer later is undefined.
double clampedFraction(double fraction)
{
    return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

// A whole number of bytes from a rate that may be NaN, infinite or out of range.
qint64 wholeBytes(double value)
{
    if (std::isnan(value))
        return 0;
    // The limit lies just under the largest qint64, about 9.22e18. Infinity is caught here as
    // well, so the cast below only sees values that fit.
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

// Stable, so devices with equal names keep the task map's order and lists do not reshuffle between
// reads.
void sortByName(QList<IPSWDevice>& devices)
{
    std::stable_sort(devices.begin(), devices.end(),
                     [](const IPSWDevice& a, const IPSWDevice& b) { return PlainStringOrder::less(a.name, b.name); });
}

} // namespace

int TransferSummary::activeTransferCount() const
{
    return int(std::count_if(m_tasks.cbegin(), m_tasks.cend(),
                             [](const DeviceDownloadTask& task) { return isActive(task.state); }));
}

bool TransferSummary::hasActiveTransfers() const
{
    return std::any_of(m_tasks.cbegin(), m_tasks.cend(),
                       [](const DeviceDownloadTask& task) { return isActive(task.state); });
}

// Looks each device up again by its identifier, so it relies on tasks being stored under that
// identifier.
bool TransferSummary::hasPausedTransfers() const
{
    for (const IPSWDevice& device : devicesWithActiveTransfers())
        if (downloadState(m_tasks, device).is(Kind::paused))
            return true;
    return false;
}

QList<IPSWDevice> TransferSummary::devicesWithActiveTransfers() const
{
    QList<IPSWDevice> devices;
    for (const DeviceDownloadTask& task : m_tasks)
        if (isTransferring(task.state))
            devices.append(task.device);
    sortByName(devices);
    return devices;
}

// Differs from devicesWithActiveTransfers() only in leaving out verifying; TransferList uses it to
// decide what may be cancelled.
QList<IPSWDevice> TransferSummary::activeTransferTasks() const
{
    QList<IPSWDevice> devices;
    for (const DeviceDownloadTask& task : m_tasks)
        if (task.state.is(Kind::downloading) || task.state.is(Kind::queued) || task.state.is(Kind::paused))
            devices.append(task.device);
    sortByName(devices);
    return devices;
}

int TransferSummary::failedDownloadBadgeCount() const
{
    return int(std::count_if(m_tasks.cbegin(), m_tasks.cend(),
                             [](const DeviceDownloadTask& task) { return task.state.is(Kind::failed); }));
}

// With one download at 0.5, one queued and one verifying, the sum is 1.49 over 3 tasks, about
// 0.497.
double TransferSummary::overallTransferProgress() const
{
    double sum = 0;
    int count = 0;
    for (const DeviceDownloadTask& task : m_tasks) {
        if (!isActive(task.state))
            continue;
        // Counted before the state is looked at, so a queued task adds nothing to the sum but
        // still lowers the mean.
        ++count;
        if (task.state.is(Kind::downloading))
            sum += clampedFraction(task.state.progress());
        else if (task.state.is(Kind::verifying))
            sum += 0.99;
    }
    // Avoids dividing by zero when no task is active.
    return count == 0 ? 0.0 : sum / count;
}

QString TransferSummary::overallProgressSummary() const
{
    // Truncated, not rounded: a mean of 0.497 shows as 49, and 100 appears only when the mean
    // reaches a full 1.
    const auto percent = qint64(std::trunc(clampedFraction(overallTransferProgress()) * 100));
    return L10n::tr(QStringLiteral("detail.global_progress"), qint64(activeTransferCount()), percent);
}

qint64 TransferSummary::activeTransferReceivedBytes() const
{
    qint64 sum = 0;
    // Tasks without progress details are skipped, not treated as unknown, so this sum and the
    // expected total cover the same set of tasks.
    for (const DeviceDownloadTask& task : m_tasks)
        if (task.progressDetails)
            sum = saturatingAdd(sum, task.progressDetails->bytesWritten);
    return sum;
}

qint64 TransferSummary::activeTransferTotalBytes() const
{
    qint64 sum = 0;
    for (const DeviceDownloadTask& task : m_tasks)
        if (task.progressDetails)
            sum = saturatingAdd(sum, task.progressDetails->totalBytesExpected);
    return sum;
}

// A plain sum that may come out NaN or infinite if a task's rate is; transferByteSummary() passes
// it through wholeBytes() before formatting.
double TransferSummary::activeTransferRate() const
{
    double sum = 0;
    for (const DeviceDownloadTask& task : m_tasks)
        if (task.progressDetails)
            sum += task.progressDetails->bytesPerSecond;
    return sum;
}

QString TransferSummary::transferByteSummary() const
{
    const qint64 total = activeTransferTotalBytes();
    // Covers a negative total as well as zero, so no line with a meaningless total is shown.
    if (total < 1)
        return {};
    return ByteCountFormatter::string(activeTransferReceivedBytes()) + QStringLiteral(" / ")
        + ByteCountFormatter::string(total) + QStringLiteral(" \u2014 ")
        + ByteCountFormatter::string(wholeBytes(activeTransferRate())) + QStringLiteral("/s");
}

QStringList TransferSummary::activeTransferTitles() const
{
    QStringList titles;
    for (const DeviceDownloadTask& task : m_tasks)
        if (std::optional<QString> title = transferStatusTitle(task))
            titles.append(std::move(*title));
    // Sorted as finished strings, so the name decides first and the status text only between equal
    // names.
    std::stable_sort(titles.begin(), titles.end(), PlainStringOrder::Less());
    return titles;
}

// Only downloading shows a number: a progress of 0.426 gives 42%. The switch names every state it
// handles and has no default branch.
std::optional<QString> TransferSummary::transferStatusTitle(const DeviceDownloadTask& task)
{
    const QString prefix = task.device.name + QStringLiteral(" \u2014 ");
    switch (task.state.kind()) {
    case Kind::downloading: {
        const auto percent = qint64(std::trunc(clampedFraction(task.state.progress()) * 100));
        return prefix + QString::number(percent) + u'%';
    }
    case Kind::queued: return prefix + L10n::tr(QStringLiteral("download.queued"));
    case Kind::paused: return prefix + L10n::tr(QStringLiteral("download.paused"));
    case Kind::verifying: return prefix + L10n::tr(QStringLiteral("download.verifying"));
    case Kind::idle:
    case Kind::completed:
    case Kind::failed: return std::nullopt;
    }
    // Reached only if the kind matches none of the cases above.
    return std::nullopt;
}

// Takes the map as an argument, so it works without a TransferSummary object.
DownloadState TransferSummary::downloadState(const QMap<QString, DeviceDownloadTask>& tasks, const IPSWDevice& device)
{
    const auto task = tasks.constFind(device.identifier);
    return task == tasks.cend() ? DownloadState::idle() : task->state;
}
