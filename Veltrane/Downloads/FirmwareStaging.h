#pragma once

#include "Support/Problems/ProblemReporting.h"

#include "Downloads/DownloadTransport.h"
#include "Downloads/FirmwareFileOperations.h"
#include "Downloads/FirmwareIntegrityExpectation.h"

#include <QUrl>

#include <sys/types.h>

class CommittedFirmwareFiles;

// The one way a downloaded firmware file enters the library: it is copied into a private
// staging file inside the destination folder (".veltrane-<UUID>.partial", mode 0600,
// created exclusively), flushed, checked with FirmwareFileVerification, and renamed over
// its final name in one step. Before the rename the final name is untouched; after it the
// staging name is gone. A half-written file therefore never sits under a final name, and
// a folder watcher sees the final name change only by that rename.
//
// All work in the folder goes through one open descriptor of it and names relative to it;
// no symbolic link is followed at the last step, and the staging file's device and inode
// are compared before it is hashed, renamed or removed, so nothing swapped in is acted on.
class FirmwareStaging
{
public:
    static constexpr const char* namePrefix = ".veltrane-";
    static constexpr const char* nameSuffix = ".partial";

    // Stages, checks and commits `downloadedFile` (only read; neither moved nor removed) as
    // `finalURL`; returns the committed URL (the folder with its symbolic links resolved,
    // plus the name). Synchronous: it blocks for the copy and the hash, and cannot be
    // cancelled once started. Throws, in the order the steps run:
    // - IPSWError::unsafeDestination: either URL is not a file URL;
    // - unsafeFilename: the final name is not a safe firmware name (FirmwareFilePolicy);
    // - downloadDirectoryUnavailable: the folder is missing, no directory, or won't open;
    // - unsafeDestination: the final name is a symbolic link, a folder or anything but a
    //   regular file (checked before anything is written, and again just before the rename);
    // - stagingFailure(reason): the staging file cannot be created or the source opened
    //   (the reason of errno), the source or staging file is not a regular file or was
    //   replaced while written (volumeChanged), a read, write or flush failed (the reason of
    //   its errno: ENOSPC is diskFull, EIO inputOutput);
    // - the errors of FirmwareFileVerification::hashFirmwareFile on the staged copy
    //   (fileSizeMismatch, invalidFirmwareContainer, checksumMismatch, unsafeDestination,
    //   a read error's std::system_error); those that are IPSWError are also filed as
    //   defect reports to `problems`, and they are the only errors of a commit that are;
    // - unsafeDestination: the staging file was replaced before the rename;
    // - atomicCommitFailure: the rename was refused.
    // After any failure the staging file is removed, unless its name was meanwhile taken
    // over by another file, which is then left alone.
    static QUrl stageAndCommit(const QUrl& downloadedFile, const QUrl& finalURL,
                               const FirmwareIntegrityExpectation& expectation, ProblemReporting& problems,
                               const FirmwareFileOperations& operations);

    // Whether `path` lies directly in the folder of `finalURL` (both with symbolic links
    // resolved): a file written there is committed by commitWrittenFile.
    static bool isInFolderOf(const QString& path, const QUrl& finalURL);

    // Commits a file a transfer wrote straight into the destination folder (a private
    // ".veltrane-<UUID>.partial" there) without copying or reading it again: the staged
    // file must still be the one the transfer described (same device, inode, size and
    // modification time), its size must match, it must start with the ZIP signature, and
    // the digest computed while it was written must match (a file without one is hashed
    // here). It is then flushed, given the ordinary file mode (0666 less the umask) and
    // renamed over its final name. Throws as stageAndCommit does, with stagingFailure
    // (volumeChanged) or unsafeDestination for a staged file that changed. After a failure
    // the staged file and its resume record are removed, unless its name was taken over.
    // A committed file whose digest was proven is recorded, with its identity, in `ledger`
    // (when there is one), so the library's check does not read it again.
    static QUrl commitWrittenFile(const WrittenFile& written, const QUrl& finalURL,
                                  const FirmwareIntegrityExpectation& expectation, ProblemReporting& problems,
                                  CommittedFirmwareFiles* ledger, const FirmwareFileOperations& operations);

    // The mode a committed firmware file gets: 0666 less the process's umask.
    static mode_t committedFileMode();
};
