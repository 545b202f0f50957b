// The state file and its backup through the store's load, as the application starts: any
// pair of files (either may be missing) loads, is refused or is not found, never fails.
// The primary wins when it decodes; else a backup that decodes is used and the primary is
// repaired from it, so that it now loads as the same state; an unknown schema number in
// the file reached is refused and nothing is written. The backup is never changed, a
// primary is changed only by that repair, and no other file is left behind.
//
// Input: one byte of flags (1: the primary exists, 2: the backup exists), two bytes of the
// primary's length, then the primary's bytes and the backup's.

#include "FuzzInput.h"

#include "Model/FilePersistedStateStore.h"
#include "Model/PersistedStateCodec.h"
#include "Model/PersistedStateCodecError.h"
#include "Support/Json/DecodingError.h"
#include "Support/Problems/ProblemReporting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class IgnoredProblems final : public ProblemReporting
{
public:
    void reportProblem(ProblemCode, QString, QString) override {}
};

struct Decoded
{
    std::optional<QByteArray> state; // the state's encoded form when it decodes
    std::optional<qint64> unsupported;
};

Decoded decodedOf(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return {};
    try {
        return {PersistedStateCodec::encode(PersistedStateCodec::decode(*bytes).snapshot), std::nullopt};
    } catch (const PersistedStateCodecError& error) {
        if (error.errorCase() == PersistedStateCodecError::Case::unsupportedSchemaVersion)
            return {std::nullopt, error.version()};
    } catch (const Json::DecodingError&) {
    }
    return {};
}

std::optional<QByteArray> contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void put(const QString& path, const std::optional<QByteArray>& bytes)
{
    QFile::remove(path);
    if (!bytes)
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size())
        FuzzInput::fail("cannot write the scratch file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static QTemporaryDir folder;
    static const auto problems = std::make_shared<IgnoredProblems>();
    const QString primaryPath = folder.filePath(QStringLiteral("state.json"));
    const QByteArray rest = FuzzInput::bytes(data + 3, size - 3);
    const qsizetype split = std::min<qsizetype>((data[1] | data[2] << 8), rest.size());
    const std::optional<QByteArray> primary = data[0] & 1 ? std::optional(rest.left(split)) : std::nullopt;
    const std::optional<QByteArray> backup = data[0] & 2 ? std::optional(rest.mid(split)) : std::nullopt;
    put(primaryPath, primary);
    put(primaryPath + QStringLiteral(".bak"), backup);

    FilePersistedStateStore store(problems, primaryPath);
    const PersistedStateLoadResult result = store.load();
    using Case = PersistedStateLoadResult::Case;

    const Decoded fromPrimary = decodedOf(primary);
    const Decoded fromBackup = decodedOf(backup);
    FuzzInput::require(contents(store.backupPath()) == backup, "the load changed the backup");
    if (fromPrimary.state) {
        FuzzInput::require(result.resultCase() == Case::loaded
                               && result.loadedState()->source == PersistedStateSource::primary
                               && PersistedStateCodec::encode(result.loadedState()->snapshot) == *fromPrimary.state,
                           "a readable primary does not load");
    } else if (fromPrimary.unsupported) {
        FuzzInput::require(result.resultCase() == Case::unsupportedVersion
                               && result.version() == *fromPrimary.unsupported,
                           "a primary of an unknown schema is not refused");
    } else if (fromBackup.state) {
        FuzzInput::require(result.resultCase() == Case::loaded
                               && result.loadedState()->source == PersistedStateSource::backup
                               && PersistedStateCodec::encode(result.loadedState()->snapshot) == *fromBackup.state,
                           "a readable backup does not load");
        FuzzInput::require(decodedOf(contents(primaryPath)).state == fromBackup.state,
                           "the primary is not repaired from the backup");
    } else if (fromBackup.unsupported) {
        FuzzInput::require(result.resultCase() == Case::unsupportedVersion
                               && result.version() == *fromBackup.unsupported,
                           "a backup of an unknown schema is not refused");
    } else {
        FuzzInput::require(result.resultCase() == (primary || backup ? Case::unavailable : Case::notFound),
                           "unreadable files load");
    }
    if (!(fromBackup.state && !fromPrimary.state && !fromPrimary.unsupported))
        FuzzInput::require(contents(primaryPath) == primary, "the load changed the primary");
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left) {
        FuzzInput::require(name == QLatin1String("state.json") || name == QLatin1String("state.json.bak"),
                           "the load left another file behind", name.toUtf8());
    }
    return 0;
}
