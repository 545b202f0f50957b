#pragma once

#include "Automation/SchedulingFileStoring.h"

#include <QString>

#include <chrono>
#include <functional>
#include <sys/types.h>

// The live file store. It walks from the home folder with folder descriptors and opens
// that never follow a symbolic link, checks the type, owner, permission bits and
// access-control list of everything it touches, binds each file to its identity, writes
// through a uniquely named temporary entry and an atomic rename or exchange, reads back
// what it wrote, and flushes file and folder to disk on every success. Deleting moves the
// entry aside first and deletes it only while it still is the expected object. Temporary
// entries sit beside the object they stand for and are named ".veltrane-<UUID>" with the
// suffix ".tmp", ".cleanup", ".removed" or ".directory".
//
// A value without shared state: usable from any thread. Everything fails with
// SchedulingServiceError: a failed check or system call is unsafeFilesystem, a file that is
// not what the caller expected is unexpectedExistingPlist, a wrong result is
// verificationFailed, and a clean-up or undo that could not be completed is rollbackFailed
// (the folder may then hold a ".veltrane-" entry, which is never reused).
class POSIXSchedulingFileStore final : public SchedulingFileStoring
{
public:
    // Points at which an owner can watch or interrupt an operation. A callback that throws
    // aborts the operation there, with the clean-up of any other failure at that point.
    // The application leaves all of them unset.
    struct Hooks
    {
        std::function<void()> afterLogFileOpen;                         // a new log file was just created
        std::function<void()> beforeInitialLockOpen;                    // the missing lock file is about to be created
        std::function<void()> beforeAtomicCommit;                       // the temporary file is complete and closed
        std::function<void()> afterAtomicCommitValidation;              // the target was checked again; rename next
        std::function<void()> afterAtomicCommit;                        // renamed and flushed
        std::function<void()> beforeManagedRemoval;                     // between the two checks of a removal
        std::function<void(const QString&)> beforeIdentityBoundRemoval; // entry name about to move aside
        std::function<void()> beforeDirectoryRemoval;                   // the folder is about to move aside
        std::function<void(const QString&)> beforeDirectoryCreate;      // missing folder about to be made
    };

    // How often a held transaction lock is tried again.
    static constexpr std::chrono::milliseconds lockRetryInterval{10};

    POSIXSchedulingFileStore(QString home, uid_t owner, Hooks callbacks = {});

    void validateExecutable(const QString& path) const override;
    std::optional<SchedulingFileIdentity> ensureDirectory(const QString& path, mode_t mode,
                                                          bool enforceMode) const override;
    SchedulingFileSnapshot snapshot(const QString& path) const override;
    SchedulingFileSnapshot atomicWrite(const QByteArray& data, const QString& path,
                                       const SchedulingFileSnapshot& expecting) const override;
    void removeManagedFile(const QString& path, const SchedulingFileSnapshot& expecting) const override;
    std::optional<SchedulingFileIdentity> ensureLogFile(const QString& path) const override;
    void removeLogFile(const QString& path, const SchedulingFileIdentity& identity) const override;
    bool removeDirectory(const QString& path, const SchedulingFileIdentity& identity) const override;
    void withTransactionLock(const QString& path, double timeoutSeconds,
                             const std::function<void()>& body) const override;

    // The user's home folder, normalised: every folder the store opens is this one or
    // lies below it.
    QString homeDirectory;
    // Who must own every folder and file the store accepts.
    uid_t ownerUID;
    Hooks hooks;
};
