/*
 * Decides whether a file on disk is the wanted build, trying the cheapest proof first. A
 * fingerprint read at the start is compared with the cache, then with the ledger of committed
 * files; only when neither matches is the file hashed or its size compared. Proofs enter the cache
 * through rememberVerifiedFile, which also prunes it, and errors caught during a check are turned
 * into an answer by answerForError.
 */
#include "Library/LocalFirmwareChecker.h"

#include "Downloads/FirmwareFilePolicy.h"
#include "Downloads/FirmwareIntegrityExpectation.h"
#include "Model/IPSWError.h"
#include "Support/Async/CancellationError.h"
#include "Support/L10n/L10n.h"

#include <optional>
#include <stdexcept>

LocalFirmwareChecker::LocalFirmwareChecker(ManagedDirectories managedDirectories,
                                           std::shared_ptr<const FirmwareFileVerifying> verifier,
                                           std::shared_ptr<CommittedFirmwareFiles> committed)
    : m_managedDirectories(std::move(managedDirectories)),
      m_verifier(std::move(verifier)),
      m_committed(std::move(committed))
{
    // Tests the member because the parameter is already empty after the move.
    if (!m_verifier)
        throw std::invalid_argument("LocalFirmwareChecker needs a file verifier");
}

QCoro::Task<LocalFirmwareCheck> LocalFirmwareChecker::checkLocalFirmware(IPSWFirmware firmware, QUrl file,
                                                                         bool verifyDigest,
                                                                         Async::CancellationToken token)
{
    // A URL that is not local becomes an empty path, which names no regular file and so ends as
    // incomplete.
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    const std::optional<FirmwareFileFingerprint> before = FirmwareFileFingerprint::ofFile(path);
    if (!before)
        co_return LocalFirmwareCheck::incomplete(L10n::tr(QStringLiteral("download.local_file_missing")));

    std::exception_ptr failure;
    try {
        const QList<QUrl> managed = m_managedDirectories ? m_managedDirectories() : QList<QUrl>();
        // Runs before the cache lookup, so a proven file that has left the managed folders is
        // still refused.
        const QUrl validated =
            FirmwareFilePolicy::validateFirmwareFile(file, managed, FirmwareFilePolicy::firmwareFileExtensions());

        if (const auto cached = m_verifiedFirmwareFiles.constFind(path);
            cached != m_verifiedFirmwareFiles.cend() && *cached == *before)
            co_return LocalFirmwareCheck::complete(validated);
        // Reached only after a cache miss. A matching ledger entry moves into the cache, so the
        // next check of the unchanged file is answered by the lookup above.
        if (const std::optional<CommittedFirmwareFiles::Identity> committed =
                m_committed ? m_committed->take(path) : std::nullopt;
            committed && *committed == *before) {
            rememberVerifiedFile(path, *before);
            co_return LocalFirmwareCheck::complete(validated);
        }

        const FirmwareIntegrityExpectation expectation(firmware.sha256sum, firmware.sha1, firmware.filesize);
        if (verifyDigest) {
            // The result is not needed: a failed verification arrives as an exception, so reaching
            // the next statement is the proof.
            co_await m_verifier->verify(validated, expectation, token);
            // A file that changed or vanished under the hash is still answered complete (the
            // hash proved what was read) but is not remembered.
            if (FirmwareFileFingerprint::ofFile(path) == before)
                rememberVerifiedFile(path, *before);
            co_return LocalFirmwareCheck::complete(validated);
        }
        // With a published size of 5000, a file of 5000 bytes is unverified and one of 4999 is
        // incomplete. A matching size proves no content, so nothing is cached here.
        if (!expectation.fileSize() || *expectation.fileSize() == before->size)
            co_return LocalFirmwareCheck::unverified(validated);
        m_verifiedFirmwareFiles.remove(path);
        co_return LocalFirmwareCheck::incomplete(
            IPSWError::fileSizeMismatch(*expectation.fileSize(), before->size).errorDescription());
    } catch (...) {
        failure = std::current_exception();
    }
    co_return answerForError(failure, path);
}

LocalFirmwareCheck LocalFirmwareChecker::answerForError(std::exception_ptr error, const QString& path)
{
    try {
        std::rethrow_exception(error);
    } catch (const IPSWError& ipswError) {
        // Only these three kinds prove the content wrong. Any other kind leaves the cache entry in
        // place and decides nothing.
        switch (ipswError.kind()) {
        case IPSWError::Kind::fileSizeMismatch:
        case IPSWError::Kind::checksumMismatch:
        case IPSWError::Kind::invalidFirmwareContainer:
            m_verifiedFirmwareFiles.remove(path);
            return LocalFirmwareCheck::incomplete(ipswError.errorDescription());
        default: return LocalFirmwareCheck::inconclusive();
        }
    } catch (...) {
        // Cancellation, the file policy's refusals, read errors: nothing is decided.
        return LocalFirmwareCheck::inconclusive();
    }
}

void LocalFirmwareChecker::rememberVerifiedFile(const QString& path, const FirmwareFileFingerprint& fingerprint)
{
    m_verifiedFirmwareFiles.insert(path, fingerprint);
    pruneVerifiedFirmwareFiles();
}

void LocalFirmwareChecker::forgetVerifiedFile(const QString& path)
{
    // Both places must be cleared: an entry left in the ledger could match at the next check and
    // bring the file back as complete.
    m_verifiedFirmwareFiles.remove(path);
    if (m_committed)
        m_committed->forget(path);
}

void LocalFirmwareChecker::pruneVerifiedFirmwareFiles()
{
    if (m_verifiedFirmwareFiles.size() <= cacheLimit)
        return;
    // Reads the file system once per entry, hence only past the limit. With 4097 entries of which
    // 500 are gone, 3597 remain and the loop erases 525 more to reach 3072; had 1100 been gone, it
    // would erase none.
    m_verifiedFirmwareFiles.removeIf([](const auto& entry) { return !FirmwareFileFingerprint::ofFile(entry.key()); });
    for (auto it = m_verifiedFirmwareFiles.begin();
         m_verifiedFirmwareFiles.size() > pruneTarget && it != m_verifiedFirmwareFiles.end();)
        it = m_verifiedFirmwareFiles.erase(it);
}
