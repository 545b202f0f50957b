#pragma once

#include "Model/PersistedStateStoring.h"
#include "Platform/AtomicFileWriter.h"
#include "Support/Async/SerialQueue.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProblemReporting;

// The state file `state.json` and its backup `state.json.bak` (the primary path with
// ".bak" appended). The only code that touches them. Load falls back to the backup and
// repairs the primary from it; save keeps the old primary as the backup, then replaces the
// primary atomically. It never deletes either file and never overwrites a file carrying a
// schema number this build does not know. No lock: its owner serialises every call.
//
// A save runs on the store's own serial writer: encoding, the backup copy, then the primary
// written, synced before its rename and the folder synced after it. The caller hands over
// a copy of the state and does not wait for the disk (save() waits, for the last save at exit).
class FilePersistedStateStore final : public PersistedStateStoring
{
public:
    // Writes a whole file (bytes, path) with the durability asked for, or throws; readers
    // see the old or the new file.
    using AtomicWriter =
        std::function<void(const QByteArray& bytes, const QString& path, AtomicFileWriter::Durability durability)>;

    static constexpr const char* writerQueueLabel = "com.brenhold.veltrane.persistence";

    // `problems` (not null) receives the reports of lost state.
    explicit FilePersistedStateStore(std::shared_ptr<ProblemReporting> problems,
                                     QString primaryPath = defaultPrimaryPath(),
                                     AtomicWriter atomicWriter = defaultAtomicWriter());

    // ~/Library/Application Support/Veltrane/state.json; composes the path, creates nothing.
    static QString defaultPrimaryPath();
    // AtomicFileWriter (mode 0600) with the durability asked for; throws
    // FileOperationError on failure and leaves no temporary file behind.
    static AtomicWriter defaultAtomicWriter();
    // The same writer, telling `observer` each durability step it takes (tests).
    static AtomicWriter observedAtomicWriter(AtomicFileWriter::StepObserver observer);

    const QString& primaryPath() const { return m_primaryPath; }
    QString backupPath() const { return m_primaryPath + QStringLiteral(".bak"); }

    // Primary if readable; otherwise the backup (repairing the primary from it). Waits for
    // the saves still queued on the writer first. A file of
    // an unknown schema number is reported as unsupportedVersion at once. Both copies
    // unusable while a backup exists files a persistedStateUnreadable "bothCopies" report.
    PersistedStateLoadResult load() override;

    // Creates the folder, encodes (schema 1, self-checked), refuses to replace a primary of
    // an unknown schema (PersistedStateCodecError::unsupportedSchemaVersion), copies a
    // readable old primary byte for byte to the backup unless the backup has an unknown
    // schema (a failed backup write is ignored; the backup is only renamed into place),
    // then writes the primary, forced to disk. Waits for the writer and throws its error.
    void save(const PersistedAppState& state) override;

    // The same save, queued on the writer with a copy of the state; returns at once. Its
    // error (encoding or file) ends the returned future (await
    // it with Async::await to get the error back typed; never block on it with
    // QFuture::waitForFinished, which may run a queued save on the waiting thread beside
    // the writer). Saves run in the order queued.
    QFuture<void> saveInBackground(const PersistedAppState& state);
    // Blocks until every queued save has run.
    void waitForPendingSaves();

private:
    // A save, on the writer.
    void writeState(const PersistedAppState& state);
    // The file's contents when they equal bytes known to decode; none otherwise.
    std::optional<QByteArray> knownContents(const QString& path) const;
    void rememberReadable(QList<QByteArray> bytes);
    void keepScratchFrom(QList<QByteArray>& previous);
    void repairPrimary(const PersistedAppState& snapshot);

    std::shared_ptr<ProblemReporting> m_problems;
    QString m_primaryPath;
    AtomicWriter m_atomicWriter;
    // Contents this store has seen decode successfully (what it last wrote to each file).
    // Bytes equal to one of them decode the same way again, so a save need not decode
    // its previous output; this changes no outcome, it only saves time.
    QList<QByteArray> m_knownReadable;
    // A buffer of an earlier save that no file holds any more, reused by the next encode:
    // a save writes megabytes, and fresh memory costs more to touch than reused memory.
    QByteArray m_scratch;
    // Declared last so that it is destroyed first: its destructor waits for the queued
    // saves while everything they use still exists.
    Async::SerialQueue m_writer{QString::fromLatin1(writerQueueLabel)};
};
