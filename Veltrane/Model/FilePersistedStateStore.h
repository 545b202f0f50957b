#pragma once

#include "Model/PersistedStateStoring.h"

#include <QByteArray>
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
class FilePersistedStateStore final : public PersistedStateStoring {
public:
    // Writes a whole file (bytes, path) or throws; readers see the old or the new file.
    using AtomicWriter = std::function<void(const QByteArray& bytes, const QString& path)>;

    // `problems` (not null) receives the reports of lost state.
    explicit FilePersistedStateStore(std::shared_ptr<ProblemReporting> problems,
                                     QString primaryPath = defaultPrimaryPath(),
                                     AtomicWriter atomicWriter = defaultAtomicWriter());

    // ~/Library/Application Support/Veltrane/state.json; composes the path, creates nothing.
    static QString defaultPrimaryPath();
    // The platform's atomic write: a new temporary file beside the target (mode 0600),
    // renamed over it; throws PersistedStateFileError on failure and leaves no temporary
    // file behind. Does not force the data to disk, like the platform's atomic option.
    static AtomicWriter defaultAtomicWriter();

    const QString& primaryPath() const { return m_primaryPath; }
    QString backupPath() const { return m_primaryPath + QStringLiteral(".bak"); }

    // Primary if readable; otherwise the backup (repairing the primary from it). A file of
    // an unknown schema number is reported as unsupportedVersion at once. Both copies
    // unusable while a backup exists files a persistedStateUnreadable "bothCopies" report.
    PersistedStateLoadResult load() override;

    // Creates the folder, encodes (schema 1, self-checked), refuses to replace a primary of
    // an unknown schema (PersistedStateCodecError::unsupportedSchemaVersion), copies a
    // readable old primary byte for byte to the backup unless the backup has an unknown
    // schema (a failed backup write is ignored), then writes the primary.
    void save(const PersistedAppState& state) override;

private:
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
};
