#pragma once

#include "Downloads/FirmwareFileOperations.h"
#include "Downloads/FirmwareIntegrityExpectation.h"
#include "Downloads/FirmwareVerificationResult.h"
#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QUrl>

class QThreadPool;

// Checks that a file on disk is the firmware file an expectation describes: its size, the
// ZIP signature at its start and its SHA-256 or SHA-1 digest, and that it stayed the same
// file while it was read. The one checking core of staging (FirmwareStaging), of the
// engine's look at a file already in place, of the library audit and of the installer.
//
// It does not check the file against the managed folders: validate the URL with
// FirmwareFilePolicy first.
class FirmwareFileVerification
{
public:
    // Files are read in chunks of this size through one buffer.
    static constexpr qsizetype chunkSize = 1024 * 1024;

    // The synchronous check, on the calling thread. In order:
    // - not a file URL, cannot be opened (a symbolic link at the last step is not followed),
    //   or not a regular file: IPSWError::unsafeDestination;
    // - a size in the expectation that differs: fileSizeMismatch(expected, actual), before
    //   anything is read;
    // - fewer than 4 bytes, or not the ZIP local-header signature: invalidFirmwareContainer;
    // - with a digest in the expectation, the whole file is hashed;
    // - the file changed while it was read (size, modification or status-change time of the
    //   open file, a byte count other than its size) or its path now names another file:
    //   unsafeDestination. This comes before the digest comparison, so a file rewritten
    //   under the hash is reported as changed, not as corrupt;
    // - a digest that differs: checksumMismatch(expected, computed).
    // A read error throws std::system_error with its errno, unchanged. With `cancellation`,
    // the token is checked before every chunk is read (Async::CancellationError).
    static FirmwareVerificationResult hashFirmwareFile(const QUrl& file,
                                                       const FirmwareIntegrityExpectation& expectation,
                                                       const Async::CancellationToken* cancellation,
                                                       const FirmwareFileOperations& operations);

    // The same check as a job on the low-priority verification pool, awaited by the calling
    // coroutine (which resumes on its own thread, so the main thread may await it).
    // Cancelling `token` ends the await with Async::CancellationError: a job that has not
    // started yet never opens the file, and a running one stops before its next chunk is
    // read; either way nothing of the job runs once the await has ended. Errors are those
    // of hashFirmwareFile; nothing is reported to the diagnostics service from here.
    // `operations` and `pool` (null: the shared verification pool) must outlive the await.
    static QCoro::Task<FirmwareVerificationResult>
    verifyFirmwareFile(QUrl file, FirmwareIntegrityExpectation expectation, Async::CancellationToken token,
                       const FirmwareFileOperations& operations, QThreadPool* pool = nullptr);

    // The shared pool of verifications: two threads of low priority, so a library audit of
    // many files neither saturates the disk nor competes with the interface.
    static QThreadPool* verificationPool();
};
