#pragma once

#include "Model/ActivityLogEntry.h"
#include "Model/DeviceDownloadTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Json {
class JsonReader;
}

struct PersistedStateNormalizationResult;

// The whole content of the state file: what of the running model survives a relaunch.
// The view model keeps its invariants when it builds one (task keys equal task ids, the
// queue names only known tasks, at most `activityLogLimit` log entries); a restored one is
// repaired by normalized(). No equality, no identity.
struct PersistedAppState
{
    static constexpr qint64 currentSchemaVersion = 1;
    static constexpr qsizetype activityLogLimit = 120;

    qint64 schemaVersion = currentSchemaVersion;
    QSet<QString> selectedDeviceIDs;                 // product identifiers selected in the catalogue
    QMap<QString, DeviceDownloadTask> downloadTasks; // keyed by task id
    QStringList pendingDownloadQueue;                // waiting task ids, first starts first
    QList<ActivityLogEntry> activityLog;             // newest first
    QMap<QString, QByteArray> resumeDataStore;       // the engine's resume data, keyed by task id

    // JSON form: exactly the six members "schemaVersion", "selectedDeviceIDs" (array),
    // "downloadTasks" (object by id), "pendingDownloadQueue" (array), "activityLog"
    // (array), "resumeDataStore" (object by id of Base64 text). All written, all required.
    QJsonObject toJson() const;
    // Throws Json::DecodingError at the first offending member, in the order above.
    static PersistedAppState fromJson(const Json::JsonReader& reader);
    static PersistedAppState fromJson(const Json::JsonReader& reader, bool keepResumeData);
    // The five members other than "schemaVersion", read in their order into `state`;
    // shared with the codec's legacy form. With `keepResumeData` false the resume data is
    // only checked (it fails the same way) and not kept, which spares the codec's self-check
    // from copying megabytes it throws away.
    static void readContent(const Json::JsonReader& reader, PersistedAppState& state, bool keepResumeData = true);

    // The state a freshly started application can work from: nothing running, every
    // interrupted download queued again, the queue holding exactly the queued tasks,
    // resume data only where it can be used, at most `activityLogLimit` log entries,
    // schema number 1. Pure; never fails.
    PersistedStateNormalizationResult normalized() const;
};
