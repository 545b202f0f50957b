/*
 * Works out where a build's download would land in the host's folders and has the host check the
 * file at that place.
 */
#include "ViewModel/PlannedFirmwarePresenceChecker.h"

#include "Downloads/FirmwareDownloadPlan.h"

#include <exception>
#include <optional>

PlannedFirmwarePresenceChecker::PlannedFirmwarePresenceChecker(PlannedFileCheckHost& host) : m_host(host) {}

QCoro::Task<LocalFirmwareCheck> PlannedFirmwarePresenceChecker::checkPlannedFile(IPSWFirmware firmware,
                                                                                 bool verifyDigest,
                                                                                 Async::CancellationToken token)
{
    std::optional<QUrl> destination;
    try {
        destination = FirmwareDownloadPlan(firmware, m_host.firmwareFolders()).destinationURL();
    } catch (const std::exception&) {
        // Without a destination there is no file to check, so a planning failure becomes an
        // inconclusive result instead of an exception for the awaiting caller.
        co_return LocalFirmwareCheck::inconclusive();
    }
    co_return co_await m_host.checkLocalFirmware(std::move(firmware), *destination, verifyDigest, std::move(token));
}
