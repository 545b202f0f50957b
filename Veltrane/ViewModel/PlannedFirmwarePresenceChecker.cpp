#include "ViewModel/PlannedFirmwarePresenceChecker.h"

#include "Downloads/FirmwareDownloadPlan.h"
#include "Library/LocalFirmwareChecker.h"

#include <exception>
#include <optional>

PlannedFirmwarePresenceChecker::PlannedFirmwarePresenceChecker(LocalFirmwareChecker& checker,
                                                               FirmwareFolderEnvironment folders)
    : m_checker(checker), m_folders(std::move(folders))
{
}

QCoro::Task<LocalFirmwareCheck> PlannedFirmwarePresenceChecker::checkPlannedFile(IPSWFirmware firmware,
                                                                                bool verifyDigest,
                                                                                Async::CancellationToken token)
{
    std::optional<QUrl> destination;
    try {
        destination = FirmwareDownloadPlan(firmware, m_folders).destinationURL();
    } catch (const std::exception&) {
        co_return LocalFirmwareCheck::inconclusive();
    }
    co_return co_await m_checker.checkLocalFirmware(std::move(firmware), *destination, verifyDigest, token);
}
