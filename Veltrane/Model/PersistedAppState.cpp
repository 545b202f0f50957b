/*
 * Converts the saved state to and from JSON and repairs a restored one so that work can resume
 * from it. Reading checks the form of each member, while disagreements between tasks, queue and
 * resume data are left to normalized(). There the steps depend on their order: task states are
 * settled first, then the queue is rebuilt from them, then resume data is filtered by them. The
 * repair fills a new snapshot and leaves the original unchanged.
 */
#include "Model/PersistedAppState.h"

#include "Model/PersistedStateNormalizationResult.h"
#include "Support/Json/Base64.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

#include <QJsonArray>

#include <algorithm>

QJsonObject PersistedAppState::toJson() const
{
    QJsonArray selection;
    // QSet has no defined iteration order, so the same selection may be written in a different
    // sequence.
    for (const QString& identifier : selectedDeviceIDs)
        selection.append(identifier);
    QJsonObject tasks;
    for (auto it = downloadTasks.constBegin(); it != downloadTasks.constEnd(); ++it)
        tasks.insert(it.key(), it.value().toJson());
    QJsonArray log;
    for (const ActivityLogEntry& entry : activityLog)
        log.append(entry.toJson());
    QJsonObject resume;
    for (auto it = resumeDataStore.constBegin(); it != resumeDataStore.constEnd(); ++it)
        resume.insert(it.key(), Json::bytesValue(it.value()));

    QJsonObject object;
    object.insert(QLatin1String("schemaVersion"), schemaVersion);
    object.insert(QLatin1String("selectedDeviceIDs"), selection);
    object.insert(QLatin1String("downloadTasks"), tasks);
    object.insert(QLatin1String("pendingDownloadQueue"), QJsonArray::fromStringList(pendingDownloadQueue));
    object.insert(QLatin1String("activityLog"), log);
    object.insert(QLatin1String("resumeDataStore"), resume);
    return object;
}

PersistedAppState PersistedAppState::fromJson(const Json::JsonReader& reader)
{
    return fromJson(reader, true);
}

PersistedAppState PersistedAppState::fromJson(const Json::JsonReader& reader, bool keepResumeData)
{
    PersistedAppState state;
    // Any integer is accepted here; the number is not compared with currentSchemaVersion.
    state.schemaVersion = reader.int64("schemaVersion");
    readContent(reader, state, keepResumeData);
    return state;
}

void PersistedAppState::readContent(const Json::JsonReader& reader, PersistedAppState& state, bool keepResumeData)
{
    const auto readString = [](const Json::JsonReader& element) { return element.string(); };

    // The containers filled by insertion are cleared first so that entries already in `state` do
    // not mix with those read. If a later member throws, `state` stays partly filled.
    state.selectedDeviceIDs.clear();
    for (const QString& identifier : reader.array("selectedDeviceIDs", readString))
        state.selectedDeviceIDs.insert(identifier);

    state.downloadTasks.clear();
    const Json::JsonReader tasks = reader.at("downloadTasks");
    // The object key becomes the map key and is not compared with the id inside the task.
    for (const QString& key : tasks.keys())
        state.downloadTasks.insert(key, DeviceDownloadTask::fromJson(tasks.at(key)));

    state.pendingDownloadQueue = reader.array("pendingDownloadQueue", readString);
    state.activityLog = reader.array("activityLog", &ActivityLogEntry::fromJson);

    state.resumeDataStore.clear();
    const Json::JsonReader resume = reader.at("resumeDataStore");
    for (const QString& key : resume.keys()) {
        // Resume data runs to megabytes; the table decoder is several times faster than
        // the reader's bytes() and accepts the same texts.
        const Json::JsonReader value = resume.at(key);
        const QString text = value.string();
        // Stays empty only for bad Base64. In check-only mode a valid text gives an empty array,
        // so the key is still stored without its data; normalized() would drop such an entry.
        std::optional<QByteArray> bytes;
        if (keepResumeData)
            bytes = Base64::decode(text);
        else if (Base64::isValid(text))
            bytes = QByteArray();
        if (!bytes)
            value.fail(QStringLiteral("Encountered Data is not valid Base64."));
        state.resumeDataStore.insert(key, std::move(*bytes));
    }
}

PersistedStateNormalizationResult PersistedAppState::normalized() const
{
    bool changed = schemaVersion != currentSchemaVersion;

    // Nothing runs after a relaunch: interrupted transfers and verifications wait again.
    QMap<QString, DeviceDownloadTask> tasks;
    QStringList interrupted;
    for (auto it = downloadTasks.constBegin(); it != downloadTasks.constEnd(); ++it) {
        DeviceDownloadTask task = it.value();
        if (task.state.is(DownloadState::Kind::downloading) || task.state.is(DownloadState::Kind::verifying)) {
            task.state = DownloadState::queued();
            interrupted.append(it.key());
            changed = true;
        }
        // Live progress is dropped from every task, whatever its state, not only from the
        // interrupted ones.
        if (task.progressDetails) {
            task.progressDetails.reset();
            changed = true;
        }
        if (task.attemptCount < 0) {
            task.attemptCount = 0;
            changed = true;
        }
        tasks.insert(it.key(), std::move(task));
    }

    // The queue: interrupted downloads first, then the old queue's order, then any queued
    // task the old queue had lost; each queued task exactly once.
    QSet<QString> queued;
    QStringList queuedInOrder; // ascending, as the map keeps its keys
    // This reads the repaired tasks, so downloads just put back to queued are included.
    for (auto it = tasks.constBegin(); it != tasks.constEnd(); ++it) {
        if (it.value().state.is(DownloadState::Kind::queued)) {
            queued.insert(it.key());
            queuedInOrder.append(it.key());
        }
    }
    std::sort(interrupted.begin(), interrupted.end());
    QStringList queue;
    QSet<QString> taken;
    // The sequence order is the priority. With interrupted c, old queue b, x, b and queued tasks
    // a, b, c, the result is c, b, a: x is not queued, and repeats are skipped through `taken`.
    const QStringList* const sequences[] = {&interrupted, &pendingDownloadQueue, &queuedInOrder};
    for (const QStringList* sequence : sequences) {
        for (const QString& id : *sequence) {
            if (queued.contains(id) && !taken.contains(id)) {
                taken.insert(id);
                queue.append(id);
            }
        }
    }
    // List comparison includes order, so a mere reordering also counts as a change.
    const bool queueChanged = queue != pendingDownloadQueue;

    // Resume data survives only where it can still be used.
    QMap<QString, QByteArray> resume;
    for (auto it = resumeDataStore.constBegin(); it != resumeDataStore.constEnd(); ++it) {
        const auto task = tasks.constFind(it.key());
        // Empty data and data whose task no longer exists are dropped.
        if (it.value().isEmpty() || task == tasks.constEnd())
            continue;
        // States are the repaired ones, so an interrupted download keeps its resume data because
        // it is queued by now.
        if (task->state.is(DownloadState::Kind::queued) || task->state.is(DownloadState::Kind::paused))
            resume.insert(it.key(), it.value());
    }
    const bool resumeChanged = resume != resumeDataStore;

    QList<ActivityLogEntry> log = activityLog;
    const bool logChanged = log.size() > activityLogLimit;
    // The log is newest first, so cutting the tail drops the oldest entries: 125 entries lose the
    // last 5.
    if (logChanged)
        log.resize(activityLogLimit);

    PersistedStateNormalizationResult result;
    result.snapshot.schemaVersion = currentSchemaVersion;
    result.snapshot.selectedDeviceIDs = selectedDeviceIDs;
    result.snapshot.downloadTasks = std::move(tasks);
    result.snapshot.pendingDownloadQueue = std::move(queue);
    result.snapshot.activityLog = std::move(log);
    result.snapshot.resumeDataStore = std::move(resume);
    // Each repair above feeds this flag; a new one must do so too, or its effect would go
    // unreported to the caller.
    result.didChange = changed || queueChanged || resumeChanged || logChanged;
    return result;
}
