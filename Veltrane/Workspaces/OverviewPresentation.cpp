/*
 * Turns the model's download tasks and a few counts into what the overview displays. One part
 * filters and counts tasks; the other picks a hero state and maps it to localisation keys, message
 * text and a symbol. heroState() is meant to run first, since its result feeds kickerKey(),
 * titleKey() and message(). kickerSymbol() stands apart and works from the raw transfer flag and
 * update count. No function keeps state between calls.
 */
#include "Workspaces/OverviewPresentation.h"

#include "Model/LocalizedStandardOrder.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"

#include <QCollator>

#include <algorithm>

using Kind = DownloadState::Kind;

namespace OverviewPresentation {

QList<DeviceDownloadTask> activeTasks(const QMap<QString, DeviceDownloadTask>& tasks)
{
    QList<DeviceDownloadTask> active;
    for (const DeviceDownloadTask& task : tasks) {
        if (task.state.is(Kind::downloading) || task.state.is(Kind::queued) || task.state.is(Kind::verifying))
            active.append(task);
    }
    // One collator serves the whole sort rather than being made for each comparison.
    const QCollator collator = LocalizedStandardOrder::collator();
    // The map yields tasks in key order and the sort is stable, so two devices with the same name
    // stay in key order and do not swap places between refreshes.
    std::stable_sort(active.begin(), active.end(),
                     [&collator](const DeviceDownloadTask& a, const DeviceDownloadTask& b) {
                         return collator.compare(a.device.name, b.device.name) < 0;
                     });
    return active;
}

int failedTaskCount(const QMap<QString, DeviceDownloadTask>& tasks)
{
    return int(std::count_if(tasks.cbegin(), tasks.cend(),
                             [](const DeviceDownloadTask& task) { return task.state.is(Kind::failed); }));
}

// The order of the tests is the priority: with a running transfer and 3 updates the result is
// transferring, and the updates show once the transfer ends. A count of 0 or less falls through to
// ready.
HeroState heroState(bool awaitingCatalog, bool hasActiveTransfers, int updateCount)
{
    if (awaitingCatalog)
        return HeroState::loading;
    if (hasActiveTransfers)
        return HeroState::transferring;
    if (updateCount > 0)
        return HeroState::updates;
    return HeroState::ready;
}

QString kickerKey(HeroState state)
{
    // The switch has no default, so a compiler can warn when a new state is left out. The return
    // below it serves values outside the enumeration.
    switch (state) {
    case HeroState::loading: return QStringLiteral("premium.overview.hero.loading");
    case HeroState::transferring: return QStringLiteral("premium.overview.hero.transferring");
    case HeroState::updates: return QStringLiteral("premium.overview.hero.updates");
    case HeroState::ready: return QStringLiteral("premium.overview.hero.ready");
    }
    return {};
}

QString titleKey(HeroState state)
{
    switch (state) {
    case HeroState::loading: return QStringLiteral("premium.overview.hero.loading_title");
    case HeroState::transferring: return QStringLiteral("premium.overview.hero.active_title");
    case HeroState::updates: return QStringLiteral("premium.overview.hero.update_title");
    case HeroState::ready: return QStringLiteral("premium.overview.hero.ready_title");
    }
    return {};
}

QString message(HeroState state, const QString& progressSummary, int updateCount)
{
    switch (state) {
    case HeroState::loading: return L10n::tr(QStringLiteral("premium.overview.hero.loading_message"));
    // The summary is passed through as it is, so the caller must hand it over already localised.
    case HeroState::transferring: return progressSummary;
    case HeroState::updates:
        return L10n::trPlural(QStringLiteral("premium.overview.hero.update_message"), qint64(updateCount), updateCount);
    case HeroState::ready: return L10n::tr(QStringLiteral("premium.overview.hero.ready_message"));
    }
    return {};
}

// Since it is not told about loading, the symbol can differ from the hero's text: while the
// catalog is awaited with 2 updates known, the text says loading and the symbol is the upward
// arrow.
SymbolName kickerSymbol(bool hasActiveTransfers, int updateCount)
{
    if (hasActiveTransfers)
        return "arrow.down"_sym;
    if (updateCount > 0)
        return "arrow.up.forward"_sym;
    return "checkmark"_sym;
}

} // namespace OverviewPresentation
