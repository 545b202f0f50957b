#include "Model/PersistedStateCodec.h"

#include "Support/Json/Base64.h"
#include "Support/Json/EncodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"
#include "Support/Problems/ProblemReporting.h"

#include <QJsonArray>

#include <cmath>

namespace {

// The state file as it was before the schema number existed: the five members of the
// current form without "schemaVersion" (which, when present as 0, is ignored).
struct LegacyPersistedAppStateV0
{
    PersistedAppState content;

    static LegacyPersistedAppStateV0 fromJson(const Json::JsonReader& reader, bool keepResumeData)
    {
        LegacyPersistedAppStateV0 legacy;
        PersistedAppState::readContent(reader, legacy.content, keepResumeData);
        return legacy;
    }
};

// The document's "schemaVersion": none when absent or null; the reader's error when it is
// not an integer (or the document is not an object).
std::optional<qint64> schemaHeader(const Json::JsonReader& reader)
{
    return reader.optionalInt64("schemaVersion");
}

void appendKey(QByteArray& out, const QString& key)
{
    out += Json::writeCompact(QJsonValue(key));
    out += ':';
}

qsizetype estimatedSize(const PersistedAppState& state)
{
    qsizetype size = 256 + state.activityLog.size() * 256 + state.downloadTasks.size() * 1024
        + state.selectedDeviceIDs.size() * 32 + state.pendingDownloadQueue.size() * 32;
    for (auto it = state.resumeDataStore.constBegin(); it != state.resumeDataStore.constEnd(); ++it)
        size += (it.value().size() + 2) / 3 * 4 + it.key().size() + 8;
    return size;
}

// A task's compact text. A progress sample JSON cannot carry (a value that is not finite)
// must not cost the whole save: the task is written without its samples (a running
// transfer's progress as 0) and a defect report is filed. Any other error is thrown.
QByteArray encodedTask(const DeviceDownloadTask& task, ProblemReporting* problems)
{
    try {
        return Json::writeCompact(task.toJson());
    } catch (const Json::EncodingError&) {
        DeviceDownloadTask finite = task;
        finite.progressDetails.reset();
        finite.pausedProgressDetails.reset();
        if (finite.state.is(DownloadState::Kind::downloading) && !std::isfinite(finite.state.progress()))
            finite.state = DownloadState::downloading(0);
        QByteArray bytes = Json::writeCompact(finite.toJson());
        if (problems)
            problems->reportProblem(ProblemCode::persistedStateImpossible, QStringLiteral("progress"), VELTRANE_HERE);
        return bytes;
    }
}

// The compact, key-sorted text of the state with schema number 1, written member by member
// so that the resume data goes straight from Base64 into the output without passing
// through a JSON tree. The bytes equal Json::writeCompact of the state's JSON object.
void writeState(const PersistedAppState& state, QByteArray& out, ProblemReporting* problems)
{
    out.resize(0); // keeps the allocation
    out.reserve(estimatedSize(state));
    out += "{\"activityLog\":[";
    bool first = true;
    for (const ActivityLogEntry& entry : state.activityLog) {
        if (!first)
            out += ',';
        first = false;
        out += Json::writeCompact(entry.toJson());
    }
    out += "],\"downloadTasks\":{";
    first = true;
    for (auto it = state.downloadTasks.constBegin(); it != state.downloadTasks.constEnd(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendKey(out, it.key());
        out += encodedTask(it.value(), problems);
    }
    out += "},\"pendingDownloadQueue\":";
    out += Json::writeCompact(QJsonArray::fromStringList(state.pendingDownloadQueue));
    out += ",\"resumeDataStore\":{";
    first = true;
    for (auto it = state.resumeDataStore.constBegin(); it != state.resumeDataStore.constEnd(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendKey(out, it.key());
        // Base64 text needs no escaping inside a JSON string.
        out += '"';
        Base64::appendEncoded(out, it.value());
        out += '"';
    }
    out += "},\"schemaVersion\":1,\"selectedDeviceIDs\":";
    QJsonArray selection;
    for (const QString& identifier : state.selectedDeviceIDs)
        selection.append(identifier);
    out += Json::writeCompact(selection);
    out += '}';
}

DecodedPersistedState decodeDocument(const QByteArray& bytes, bool keepResumeData)
{
    const Json::JsonReader reader = Json::JsonReader::parse(bytes);
    const std::optional<qint64> version = schemaHeader(reader);
    if (version == PersistedAppState::currentSchemaVersion)
        return DecodedPersistedState{PersistedAppState::fromJson(reader, keepResumeData), false};
    if (version && *version != 0)
        throw PersistedStateCodecError::unsupportedSchemaVersion(*version);
    LegacyPersistedAppStateV0 legacy = LegacyPersistedAppStateV0::fromJson(reader, keepResumeData);
    legacy.content.schemaVersion = PersistedAppState::currentSchemaVersion;
    return DecodedPersistedState{std::move(legacy.content), true};
}

} // namespace

namespace PersistedStateCodec {

DecodedPersistedState decode(const QByteArray& bytes)
{
    return decodeDocument(bytes, true);
}

void encode(const PersistedAppState& state, QByteArray& out, ProblemReporting* problems)
{
    writeState(state, out, problems);
    // The self-check reads the whole document back as decode() does; the resume data is
    // checked the same way but not copied out, as nothing keeps it.
    const DecodedPersistedState check = decodeDocument(out, false);
    if (check.snapshot.schemaVersion != PersistedAppState::currentSchemaVersion || check.migratedFromLegacy) {
        if (problems)
            problems->reportProblem(ProblemCode::persistedStateSelfCheckFailed, QString(), VELTRANE_HERE);
        throw PersistedStateCodecError::selfValidationFailed();
    }
}

QByteArray encode(const PersistedAppState& state, ProblemReporting* problems)
{
    QByteArray bytes;
    encode(state, bytes, problems);
    return bytes;
}

std::optional<qint64> unsupportedSchemaVersion(const QByteArray& bytes)
{
    try {
        const std::optional<qint64> version = schemaHeader(Json::JsonReader::parse(bytes));
        if (version && *version != 0 && *version != PersistedAppState::currentSchemaVersion)
            return version;
    } catch (const Json::DecodingError&) {
    }
    return std::nullopt;
}

} // namespace PersistedStateCodec
