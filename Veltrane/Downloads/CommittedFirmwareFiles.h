#pragma once

#include "Downloads/FirmwareFileFingerprint.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <optional>

// The firmware files this process has committed with their digest proven while they were
// written (FirmwareStaging::commitWrittenFile), each with the fingerprint the file had when
// it was renamed into place: size, modification time to the nanosecond, device and inode. The
// library's local check (LocalFirmwareChecker) takes such a file as proven without reading
// it again, but only while it still has that identity: a file written, touched, replaced or
// moved to another volume since then is hashed as any other.
//
// One ledger per process, made by the composition root and handed to the download engines
// and the library's check; the commit runs on a worker thread, so any thread, under one
// lock. It holds at most `limit` files: the library check takes an entry over (take()), and
// past the limit the oldest entries are dropped, which only costs those files one more hash.
class CommittedFirmwareFiles
{
public:
    using Identity = FirmwareFileFingerprint;

    static constexpr qsizetype limit = 256;

    // Records the file committed under `path` (the path the commit answered) with the
    // identity it had at the commit, replacing an older entry of the path.
    void record(const QString& path, const Identity& identity);
    // The entry of `path`, removed from the ledger; nothing when there is none.
    std::optional<Identity> take(const QString& path);
    // Drops the entry of `path`, if any.
    void forget(const QString& path);

private:
    std::mutex m_lock;
    QHash<QString, Identity> m_files;
    // Insertion order for trimming: path to its sequence number.
    QHash<QString, quint64> m_order;
    quint64 m_sequence = 0;
};
