#pragma once

#include "Downloads/CommittedFirmwareFiles.h"
#include "Downloads/FirmwareFileFingerprint.h"
#include "Library/FirmwareFileVerifying.h"
#include "Library/LocalFirmwareCheck.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// Answers whether the file at a location is a complete copy of a catalogue build, and
// remembers the files it has proven by their fingerprint, so that a proven file that has
// not changed since is never hashed again. The download worker, the library revalidation
// and the update checks all ask through the one checker the application model owns.
//
// Main thread: the cache is read and written only there, so it needs no lock. A check
// suspends only while the verifier hashes (off the main thread); other checks may run and
// change the cache meanwhile, which is why an entry is stored only when the file still has
// the fingerprint it had before the hash. The checker must outlive its checks.
class LocalFirmwareChecker
{
public:
    // The managed firmware folders as they are now (FirmwareFilePolicy::allManagedFirmwareDirectories).
    using ManagedDirectories = std::function<QList<QUrl>()>;

    // The cache holds at most this many entries after each insertion; an insertion that
    // goes past it trims the cache to pruneTarget.
    static constexpr qsizetype cacheLimit = 4096;
    static constexpr qsizetype pruneTarget = 3072;

    // Reads files through `verifier` (required: std::invalid_argument without one), taking
    // over the files this process committed from `committed` (none: every file is hashed).
    LocalFirmwareChecker(ManagedDirectories managedDirectories, std::shared_ptr<const FirmwareFileVerifying> verifier,
                         std::shared_ptr<CommittedFirmwareFiles> committed = nullptr);

    // The check of `file` against `firmware`'s integrity data. Never throws:
    // - no regular file at the path (missing, a folder, a symbolic link): incomplete with
    //   "download.local_file_missing", before anything else;
    // - refused by the file policy (outside the managed folders, not ".ipsw"): inconclusive;
    // - a cache entry equal to the file's fingerprint: complete, without hashing (whatever
    //   `verifyDigest` says, and even when the catalogue's digests are unusable); a file
    //   this process committed with its digest proven and not changed since (its entry in
    //   the ledger of committed files equals its fingerprint) is taken into the cache and
    //   answered the same way; an entry that no longer matches is dropped;
    // - unusable integrity data: inconclusive;
    // - with `verifyDigest`: the verifier's answer; a wrong size, digest or container is
    //   incomplete with the error's text and drops the cache entry, a cancellation or any
    //   other error is inconclusive; success is complete, cached when the file kept its
    //   fingerprint through the hash;
    // - without: unverified at the published size (or when none is published), else
    //   incomplete with the size-mismatch text (and the cache entry dropped).
    // `complete` and `unverified` carry the URL the policy answered. Cancelling `token`
    // reaches the hashing; callers check their own cancellation after the answer.
    QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                       Async::CancellationToken token = {});

    // Path (as handed to the check) to the fingerprint the file had when last proven.
    const QHash<QString, FirmwareFileFingerprint>& verifiedFirmwareFiles() const { return m_verifiedFirmwareFiles; }
    // Records a proven file, then prunes.
    void rememberVerifiedFile(const QString& path, const FirmwareFileFingerprint& fingerprint);
    // Forgets a file (the library removed it, or it was found wrong), here and in the ledger
    // of committed files.
    void forgetVerifiedFile(const QString& path);
    // Past cacheLimit entries: drops the entries whose path no longer names a regular file,
    // then arbitrary entries until pruneTarget remain. Nothing at or below the limit.
    void pruneVerifiedFirmwareFiles();

private:
    LocalFirmwareCheck answerForError(std::exception_ptr error, const QString& path);

    ManagedDirectories m_managedDirectories;
    std::shared_ptr<const FirmwareFileVerifying> m_verifier;
    std::shared_ptr<CommittedFirmwareFiles> m_committed;
    QHash<QString, FirmwareFileFingerprint> m_verifiedFirmwareFiles;
};
