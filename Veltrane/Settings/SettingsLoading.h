#pragma once

#include "Model/DownloadPlan.h"
#include "Settings/DeleteMode.h"
#include "Settings/SecretKey.h"
#include "Settings/SupersededCleanupPolicy.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class SecretStoring;

// The functions the settings object reads its stored values with: the secrets with a
// record of what failed, the cleanup policy decided from retired keys, the plan list
// decoded element by element, and the clamps and normalisations of the ranged settings.
namespace SettingsLoading {

struct LoadedSecrets
{
    // The secrets the store holds (an empty text stored is kept).
    QHash<SecretKey, QString> values;
    // The description of the last read that failed; none when every read succeeded.
    std::optional<QString> failure;
    // The keys whose read failed.
    QSet<SecretKey> unreadable;
};

// Reads every key in order; a failing read does not stop the others.
LoadedSecrets loadSecrets(SecretStoring& store, const QList<SecretKey>& keys);

// The stored policy when it names a case exactly; else, when the retired switch is on, the
// Trash or deletion after the delete mode; else off.
SupersededCleanupPolicy legacySupersededCleanup(const std::optional<QString>& storedValue,
                                                std::optional<bool> removeSuperseded, DeleteMode deleteMode);

// The plans of a stored JSON array, each decoded on its own: an element that does not
// decode is dropped and the others stay, in order. No data, or data that is not an array,
// gives no plans.
QList<DownloadPlan> decodeDownloadPlans(const std::optional<QByteArray>& stored);
// The array's bytes; none when a plan cannot be encoded.
std::optional<QByteArray> encodeDownloadPlans(const QList<DownloadPlan>& plans);

// Only family keys stay; all eight hidden is stored as none hidden (every family shown).
QSet<QString> normalizedProductTypes(const QSet<QString>& productTypes);
// Only weekdays 1 ... 7 stay.
QSet<int> normalizedWeekdays(const QSet<int>& days);
// Not finite: 0.3; otherwise clamped to 0.1 ... 0.7.
double clampedBackgroundIntensity(double intensity);
// 3 on a machine with more than four processors, else 2.
qint64 defaultMaxConcurrentDownloads(int processorCount);

} // namespace SettingsLoading
