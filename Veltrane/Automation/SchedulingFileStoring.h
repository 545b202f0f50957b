#pragma once

#include "Automation/SchedulingFileIdentity.h"
#include "Automation/SchedulingFileSnapshot.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

// The launch agent's file operations: the property list, the transaction lock file and the
// two logs, all below the user's home folder. Every path is absolute. Every operation is
// synchronous and throws SchedulingServiceError; POSIXSchedulingFileStore is the one
// implementation.
class SchedulingFileStoring
{
public:
    virtual ~SchedulingFileStoring() = default;

    // Accepts the program the agent will start, or throws (unsafeFilesystem,
    // invalidConfiguration).
    virtual void validateExecutable(const QString& path) const = 0;
    // Creates the folder (and any missing one on the way) with `mode`. Returns its identity
    // when this call created it, nothing when it existed. With `enforceMode` an existing
    // folder must have exactly `mode`.
    virtual std::optional<SchedulingFileIdentity> ensureDirectory(const QString& path, mode_t mode,
                                                                  bool enforceMode) const = 0;
    // The file's bytes and identity; the no-file snapshot when it or its folder is missing.
    virtual SchedulingFileSnapshot snapshot(const QString& path) const = 0;
    // Replaces what `expecting` describes (no file, or that file) with `data`, atomically.
    virtual SchedulingFileSnapshot atomicWrite(const QByteArray& data, const QString& path,
                                               const SchedulingFileSnapshot& expecting) const = 0;
    // Deletes the file, which must still be exactly `expecting`.
    virtual void removeManagedFile(const QString& path, const SchedulingFileSnapshot& expecting) const = 0;
    // Creates the log file (0600) when missing; returns its identity when created now.
    virtual std::optional<SchedulingFileIdentity> ensureLogFile(const QString& path) const = 0;
    // Deletes the log file if it still is the object `identity` names.
    virtual void removeLogFile(const QString& path, const SchedulingFileIdentity& identity) const = 0;
    // Deletes the empty folder if it still is `identity`. False when there was nothing to
    // remove or it has gained content (it then stays where it was).
    virtual bool removeDirectory(const QString& path, const SchedulingFileIdentity& identity) const = 0;
    // Runs `body` holding the advisory lock of the file at `path` (created 0600 when
    // missing). Waits at most `timeoutSeconds` for it (0 or less: without limit). The
    // body's error passes through.
    virtual void withTransactionLock(const QString& path, double timeoutSeconds,
                                     const std::function<void()>& body) const = 0;

protected:
    SchedulingFileStoring() = default;
    SchedulingFileStoring(const SchedulingFileStoring&) = default;
    SchedulingFileStoring& operator=(const SchedulingFileStoring&) = default;
};
