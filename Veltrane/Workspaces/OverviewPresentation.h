#pragma once

#include "Model/DeviceDownloadTask.h"
#include "Shell/Kit/SymbolName.h"

#include <QList>
#include <QMap>
#include <QString>

// What the overview shows, from the model's published values. Pure.
namespace OverviewPresentation {

enum class HeroState { loading, transferring, updates, ready };

// Downloading, queued or verifying tasks (paused, failed, completed and idle ones are not
// active here), by device name in the localised standard order.
QList<DeviceDownloadTask> activeTasks(const QMap<QString, DeviceDownloadTask>& tasks);
int failedTaskCount(const QMap<QString, DeviceDownloadTask>& tasks);
// The first that holds: loading, transferring, updates, ready.
HeroState heroState(bool awaitingCatalog, bool hasActiveTransfers, int updateCount);
QString kickerKey(HeroState state);
QString titleKey(HeroState state);
// The hero's message: the transfer summary while transferring, the update count's text
// for updates.
QString message(HeroState state, const QString& progressSummary, int updateCount);
// The kicker's symbol has no loading case: arrow down while transferring, an arrow up for
// updates, a check mark otherwise.
SymbolName kickerSymbol(bool hasActiveTransfers, int updateCount);

// At most how many active cards and recent entries the overview shows.
constexpr int activeCardLimit = 3;
constexpr int recentEntryLimit = 5;

} // namespace OverviewPresentation
