#include "Model/FilePersistedStateStore.h"

#include "Model/FileOperationError.h"
#include "Model/PersistedStateCodec.h"
#include "Platform/AtomicFileWriter.h"
#include "Platform/Paths.h"
#include "Support/Json/DecodingError.h"
#include "Support/Problems/ProblemReporting.h"

#include <QDir>
#include <QException>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>


namespace {

Q_LOGGING_CATEGORY(stateLog, "com.brenhold.veltrane.persistence")

bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

// All bytes of the file; none when it cannot be read.
std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Whether the file holds exactly `bytes`, compared in chunks without reading the whole
// file into memory.
bool fileHolds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    constexpr qint64 chunkSize = 256 * 1024;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < bytes.size()) {
        const qint64 read = file.read(chunk.data(), std::min(chunkSize, bytes.size() - offset));
        if (read <= 0 || std::memcmp(chunk.constData(), bytes.constData() + offset, size_t(read)) != 0)
            return false;
        offset += read;
    }
    // Nothing may follow (the file could have grown since its size was read).
    char extra = 0;
    return file.read(&extra, 1) == 0;
}

void createParentFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileOperationError(folder, QStringLiteral("Could not create the folder."));
}

} // namespace

FilePersistedStateStore::FilePersistedStateStore(std::shared_ptr<ProblemReporting> problems, QString primaryPath,
                                                 AtomicWriter atomicWriter)
    : m_problems(std::move(problems)), m_primaryPath(std::move(primaryPath)), m_atomicWriter(std::move(atomicWriter))
{
    Q_ASSERT(m_problems);
}

QString FilePersistedStateStore::defaultPrimaryPath()
{
    return Paths::applicationSupport() + QStringLiteral("/state.json");
}

FilePersistedStateStore::AtomicWriter FilePersistedStateStore::defaultAtomicWriter()
{
    return observedAtomicWriter({});
}

FilePersistedStateStore::AtomicWriter
FilePersistedStateStore::observedAtomicWriter(AtomicFileWriter::StepObserver observer)
{
    return [observer = std::move(observer)](const QByteArray& bytes, const QString& path,
                                            AtomicFileWriter::Durability durability) {
        AtomicFileWriter writer(0600, durability);
        writer.setStepObserver(observer);
        QString reason;
        if (!writer.write(path, bytes, &reason))
            throw FileOperationError(path, reason);
    };
}

std::optional<QByteArray> FilePersistedStateStore::knownContents(const QString& path) const
{
    for (const QByteArray& known : m_knownReadable) {
        if (fileHolds(path, known))
            return known;
    }
    return std::nullopt;
}

void FilePersistedStateStore::rememberReadable(QList<QByteArray> bytes)
{
    m_knownReadable = std::move(bytes);
}

void FilePersistedStateStore::keepScratchFrom(QList<QByteArray>& previous)
{
    for (QByteArray& buffer : previous) {
        bool stillKnown = false;
        for (const QByteArray& known : m_knownReadable)
            stillKnown = stillKnown || buffer.isSharedWith(known);
        if (!stillKnown) {
            m_scratch = std::move(buffer);
            break;
        }
    }
    previous.clear();
}

PersistedStateLoadResult FilePersistedStateStore::load()
{
    waitForPendingSaves();
    const bool primaryExists = fileExists(m_primaryPath);
    if (primaryExists) {
        if (const std::optional<QByteArray> bytes = readAll(m_primaryPath)) {
            try {
                DecodedPersistedState decoded = PersistedStateCodec::decode(*bytes);
                rememberReadable({*bytes});
                return PersistedStateLoadResult::loaded(LoadedPersistedState{
                    std::move(decoded.snapshot), PersistedStateSource::primary, decoded.migratedFromLegacy});
            } catch (const PersistedStateCodecError& error) {
                if (error.errorCase() == PersistedStateCodecError::Case::unsupportedSchemaVersion)
                    return PersistedStateLoadResult::unsupportedVersion(error.version());
            } catch (const Json::DecodingError&) {
            }
        }
    }

    const QString backup = backupPath();
    if (!fileExists(backup))
        return primaryExists ? PersistedStateLoadResult::unavailable() : PersistedStateLoadResult::notFound();

    if (const std::optional<QByteArray> bytes = readAll(backup)) {
        try {
            DecodedPersistedState decoded = PersistedStateCodec::decode(*bytes);
            rememberReadable({*bytes});
            repairPrimary(decoded.snapshot);
            return PersistedStateLoadResult::loaded(LoadedPersistedState{
                std::move(decoded.snapshot), PersistedStateSource::backup, decoded.migratedFromLegacy});
        } catch (const PersistedStateCodecError& error) {
            if (error.errorCase() == PersistedStateCodecError::Case::unsupportedSchemaVersion)
                return PersistedStateLoadResult::unsupportedVersion(error.version());
        } catch (const Json::DecodingError&) {
        }
    }
    m_problems->reportProblem(ProblemCode::persistedStateUnreadable, QStringLiteral("bothCopies"), VELTRANE_HERE);
    return PersistedStateLoadResult::unavailable();
}

void FilePersistedStateStore::repairPrimary(const PersistedAppState& snapshot)
{
    try {
        createParentFolder(m_primaryPath);
        const QByteArray bytes = PersistedStateCodec::encode(snapshot, m_problems.get());
        m_atomicWriter(bytes, m_primaryPath, AtomicFileWriter::Durability::forcedToDisk);
        m_knownReadable.append(bytes);
    } catch (const std::exception& error) {
        qCWarning(stateLog, "Failed to repair persisted state primary file: %s", error.what());
    }
}

void FilePersistedStateStore::save(const PersistedAppState& state)
{
    QFuture<void> written = saveInBackground(state);
    // Waiting on the queue, not the future: QFuture::waitForFinished runs a job that has not
    // started yet on the waiting thread, beside the one the writer may still be running.
    m_writer.waitForDone();
    try {
        written.waitForFinished(); // finished: only rethrows the job's error
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

QFuture<void> FilePersistedStateStore::saveInBackground(const PersistedAppState& state)
{
    // A copy shares the state's data (implicitly shared containers), so the caller pays
    // almost nothing; later changes to the caller's state do not reach the queued save.
    return m_writer.run([this, state]() { writeState(state); });
}

void FilePersistedStateStore::waitForPendingSaves()
{
    m_writer.waitForDone();
}

void FilePersistedStateStore::writeState(const PersistedAppState& state)
{
    createParentFolder(m_primaryPath);
    QByteArray bytes = std::exchange(m_scratch, QByteArray());
    PersistedStateCodec::encode(state, bytes, m_problems.get());

    // The old primary: kept as the backup when it reads; a newer schema refuses the save.
    std::optional<QByteArray> oldPrimary;
    if (fileExists(m_primaryPath)) {
        oldPrimary = knownContents(m_primaryPath);
        if (!oldPrimary) {
            oldPrimary = readAll(m_primaryPath);
            if (oldPrimary) {
                try {
                    PersistedStateCodec::decode(*oldPrimary);
                } catch (const PersistedStateCodecError& error) {
                    if (error.errorCase() == PersistedStateCodecError::Case::unsupportedSchemaVersion)
                        throw;
                    oldPrimary.reset();
                } catch (const Json::DecodingError&) {
                    oldPrimary.reset();
                }
            }
        }
    }

    QList<QByteArray> readable{bytes};
    if (oldPrimary) {
        const QString backup = backupPath();
        bool backupIsNewer = false;
        if (fileExists(backup) && !knownContents(backup)) {
            const std::optional<QByteArray> backupBytes = readAll(backup);
            backupIsNewer = backupBytes && PersistedStateCodec::unsupportedSchemaVersion(*backupBytes).has_value();
        }
        if (!backupIsNewer) {
            try {
                // Rename only: the backup is a copy of a primary that was synced when it
                // was written, so a lost backup loses nothing the primary lacks.
                m_atomicWriter(*oldPrimary, backup, AtomicFileWriter::Durability::renameOnly);
                readable.append(*oldPrimary);
            } catch (const std::exception&) {
                // The backup is a courtesy; the save goes on without it.
            }
        }
    }

    // Synced: after a power cut the primary must hold this state or the previous one,
    // never nothing.
    m_atomicWriter(bytes, m_primaryPath, AtomicFileWriter::Durability::forcedToDisk);
    QList<QByteArray> previous = m_knownReadable;
    rememberReadable(std::move(readable));
    oldPrimary.reset();
    keepScratchFrom(previous);
}
