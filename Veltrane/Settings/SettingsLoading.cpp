/*
 * Turns stored values into usable settings, with a fallback for each kind of bad input. Secrets
 * and download plans are read one at a time, so a failure costs only its own entry. The remaining
 * functions work on their arguments alone: they choose a policy from older keys, drop set members
 * outside the allowed values and bound numbers.
 */
#include "Settings/SettingsLoading.h"

#include "Model/ProductTypeFamily.h"
#include "Settings/SecretStoring.h"
#include "Support/Json/JsonReader.h"
#include "Support/Problems/AppError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace SettingsLoading {

LoadedSecrets loadSecrets(SecretStoring& store, const QList<SecretKey>& keys)
{
    LoadedSecrets loaded;
    for (SecretKey key : keys) {
        try {
            // A secret that is simply absent is recorded nowhere; only a read that throws marks
            // its key as unreadable, so a caller can tell the two apart.
            if (const std::optional<QString> value = store.value(key))
                loaded.values.insert(key, *value);
        } catch (const AppError& error) {
            loaded.failure = error.errorDescription();
            loaded.unreadable.insert(key);
        } catch (const std::exception& error) {
            loaded.failure = QString::fromUtf8(error.what());
            loaded.unreadable.insert(key);
        }
    }
    return loaded;
}

SupersededCleanupPolicy legacySupersededCleanup(const std::optional<QString>& storedValue,
                                                std::optional<bool> removeSuperseded, DeleteMode deleteMode)
{
    // A stored text that names no case falls through to the switch below, as if nothing were
    // stored.
    if (storedValue)
        if (const std::optional<SupersededCleanupPolicy> policy =
                RawValues::parse<SupersededCleanupPolicy>(*storedValue))
            return *policy;
    if (removeSuperseded.value_or(false))
        return deleteMode == DeleteMode::permanent ? SupersededCleanupPolicy::permanent
                                                   : SupersededCleanupPolicy::trash;
    return SupersededCleanupPolicy::off;
}

QList<DownloadPlan> decodeDownloadPlans(const std::optional<QByteArray>& stored)
{
    if (!stored)
        return {};
    QList<Json::JsonReader> elements;
    try {
        elements = Json::JsonReader::parse(*stored).elements();
    } catch (const std::exception&) {
        return {};
    }
    QList<DownloadPlan> plans;
    for (const Json::JsonReader& element : elements) {
        try {
            plans.append(DownloadPlan::fromJson(element));
        } catch (const std::exception&) {
            // One damaged plan must not take the others with it.
        }
    }
    return plans;
}

std::optional<QByteArray> encodeDownloadPlans(const QList<DownloadPlan>& plans)
{
    // Unlike decoding, this is all or nothing: a shorter array would silently lose the plan that
    // failed.
    try {
        QJsonArray array;
        for (const DownloadPlan& plan : plans)
            array.append(plan.toJson());
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QSet<QString> normalizedProductTypes(const QSet<QString>& productTypes)
{
    QSet<QString> families;
    for (const ProductTypeFamily& family : ProductTypeFamily::all())
        families.insert(family.key);
    // Unknown keys go before the comparison, so all the family keys plus one unknown key still
    // collapse to the empty set.
    QSet<QString> kept = productTypes;
    kept.intersect(families);
    return kept == families ? QSet<QString>() : kept;
}

QSet<int> normalizedWeekdays(const QSet<int>& days)
{
    QSet<int> kept;
    for (int day : days)
        if (day >= 1 && day <= 7)
            kept.insert(day);
    return kept;
}

double clampedBackgroundIntensity(double intensity)
{
    // Without this test NaN would end as 0.1, since std::max(0.1, NaN) keeps its first argument,
    // and positive infinity as 0.7.
    if (!std::isfinite(intensity))
        return 0.3;
    return std::min(std::max(0.1, intensity), 0.7);
}

qint64 defaultMaxConcurrentDownloads(int processorCount)
{
    return processorCount > 4 ? 3 : 2;
}

} // namespace SettingsLoading
