/*
 * Filters and sorts the download tasks for one scope and answers the page's questions about
 * selection and counts. The constructor does the work once: it fills m_visible, then m_selectable
 * and m_selected, which hold positions in m_visible. The device lists and selection counts read
 * through those positions, so m_visible must not be reordered or shortened afterwards. The counts
 * per scope go back to all tasks instead.
 */
#include "Workspaces/TransfersPresentation.h"

#include "Model/LocalizedStandardOrder.h"

#include <QCollator>

#include <algorithm>
#include <vector>

using Kind = DownloadState::Kind;

namespace TransferScopes {

QList<TransferScope> allCases()
{
    return {TransferScope::all, TransferScope::active, TransferScope::paused, TransferScope::completed,
            TransferScope::failed};
}

// These strings are also what fromRawValue matches and the ending of the title keys, so changing
// one affects both.
QString rawValue(TransferScope scope)
{
    switch (scope) {
    case TransferScope::all: return QStringLiteral("all");
    case TransferScope::active: return QStringLiteral("active");
    case TransferScope::paused: return QStringLiteral("paused");
    case TransferScope::completed: return QStringLiteral("completed");
    case TransferScope::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("all");
}

// The match is exact and case-sensitive; an unknown string gives no scope rather than a default.
std::optional<TransferScope> fromRawValue(const QString& raw)
{
    for (TransferScope scope : allCases()) {
        if (rawValue(scope) == raw)
            return scope;
    }
    return std::nullopt;
}

QString titleKey(TransferScope scope)
{
    return QStringLiteral("premium.transfers.scope.") + rawValue(scope);
}

// Verifying counts as active. An idle task belongs to no scope but "all".
bool admits(TransferScope scope, const DownloadState& state)
{
    switch (scope) {
    case TransferScope::all: return true;
    case TransferScope::active:
        return state.is(Kind::downloading) || state.is(Kind::queued) || state.is(Kind::verifying);
    case TransferScope::paused: return state.is(Kind::paused);
    case TransferScope::completed: return state.is(Kind::completed);
    case TransferScope::failed: return state.is(Kind::failed);
    }
    return false;
}

} // namespace TransferScopes

namespace {

// Verifying is left out, although the active scope admits it.
bool isCancellable(const DownloadState& state)
{
    return state.is(Kind::downloading) || state.is(Kind::queued) || state.is(Kind::paused);
}

} // namespace

TransfersPresentation::TransfersPresentation(const QMap<QString, DeviceDownloadTask>& tasks,
                                             const QSet<QString>& selection, TransferScope scope, bool showsCompleted,
                                             NameKeys* nameKeys)
    : m_tasks(tasks), m_selection(selection)
{
    // Sorted through keys made once per task: comparing names through the collator on
    // every step of the sort costs far more with a thousand downloads.
    struct Ranked
    {
        int rank;
        QCollatorSortKey name;
        const DeviceDownloadTask* task;
    };
    const QCollator collator = LocalizedStandardOrder::collator();
    // Without a cache each key is made afresh. With one, a name's key is made once and reused by
    // later presentations given the same cache. Sort keys compare properly only if they come from
    // the same collation, so a cache must not outlive a change of the collator's locale or
    // options.
    const auto keyOf = [&collator, nameKeys](const QString& name) {
        if (!nameKeys)
            return collator.sortKey(name);
        auto found = nameKeys->constFind(name);
        if (found == nameKeys->constEnd())
            found = nameKeys->insert(name, collator.sortKey(name));
        return *found;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(std::size_t(tasks.size()));
    for (const DeviceDownloadTask& task : tasks) {
        // The completed scope overrides the switch that hides completed tasks; otherwise it would
        // come out empty.
        if (!showsCompleted && scope != TransferScope::completed && task.state.is(Kind::completed))
            continue;
        // Ranked points into `tasks`, which must stay unchanged until the copies into m_visible
        // are made.
        if (TransferScopes::admits(scope, task.state))
            ranked.push_back(Ranked{stateRank(task.state), keyOf(task.device.name), &task});
    }
    // State comes before name: a downloading "B" precedes a queued "A". Being stable, the sort
    // leaves tasks equal in both in the map's key order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.name.compare(b.name) < 0;
    });
    m_visible.reserve(qsizetype(ranked.size()));
    for (const Ranked& entry : ranked)
        m_visible.append(*entry.task);
    for (qsizetype i = 0; i < m_visible.size(); ++i) {
        const DeviceDownloadTask& task = m_visible.at(i);
        // A verifying task can't be selected, even when its identifier is still in the selection.
        // m_selected is thus a subset of m_selectable, and both run in display order.
        if (task.state.is(Kind::verifying))
            continue;
        m_selectable.append(i);
        if (m_selection.contains(task.device.identifier))
            m_selected.append(i);
    }
}

int TransfersPresentation::stateRank(const DownloadState& state)
{
    switch (state.kind()) {
    case Kind::downloading: return 0;
    case Kind::verifying: return 1;
    case Kind::queued: return 2;
    case Kind::paused: return 3;
    case Kind::failed: return 4;
    case Kind::completed: return 5;
    case Kind::idle: return 6;
    }
    return 6;
}

QList<IPSWDevice> TransfersPresentation::selectableDevices() const
{
    QList<IPSWDevice> devices;
    devices.reserve(m_selectable.size());
    for (qsizetype i : m_selectable)
        devices.append(m_visible.at(i).device);
    return devices;
}

QList<IPSWDevice> TransfersPresentation::selectedDevices() const
{
    QList<IPSWDevice> devices;
    devices.reserve(m_selected.size());
    for (qsizetype i : m_selected)
        devices.append(m_visible.at(i).device);
    return devices;
}

// Counts over all tasks, whatever scope is shown and whether or not completed ones are hidden, so
// the number can exceed the rows on screen.
int TransfersPresentation::taskCount(TransferScope scope) const
{
    return int(std::count_if(m_tasks.cbegin(), m_tasks.cend(), [scope](const DeviceDownloadTask& task) {
        return TransferScopes::admits(scope, task.state);
    }));
}

bool TransfersPresentation::allSelected() const
{
    // Comparing sizes is enough because each selected position is also a selectable one. With
    // nothing selectable both are empty and the answer is true.
    return m_selected.size() == m_selectable.size();
}

int TransfersPresentation::pausableSelectedCount() const
{
    // Transferring is downloading, queued, verifying or paused, and a selected download is
    // never verifying: the same downloads that can be cancelled.
    return cancellableSelectedCount();
}

// Selected tasks that are failed or completed are not counted: of one paused and two failed, the
// result is 1.
int TransfersPresentation::cancellableSelectedCount() const
{
    return int(std::count_if(m_selected.cbegin(), m_selected.cend(),
                             [this](qsizetype i) { return isCancellable(m_visible.at(i).state); }));
}
