#include "ViewModel/PlannedFirmwarePresenceChecker.h"

#include "Downloads/FirmwareDownloadPlan.h"
#include "ViewModel/IPSWViewModel.h"

#include <exception>
#include <optional>

PlannedFirmwarePresenceChecker::PlannedFirmwarePresenceChecker(IPSWViewModel& model) : m_model(model) {}

QCoro::Task<LocalFirmwareCheck> PlannedFirmwarePresenceChecker::checkPlannedFile(IPSWFirmware firmware,
                                                                                 bool verifyDigest,
                                                                                 Async::CancellationToken token)
{
    std::optional<QUrl> destination;
    try {
        destination = FirmwareDownloadPlan(firmware, m_model.firmwareFolders()).destinationURL();
    } catch (const std::exception&) {
        co_return LocalFirmwareCheck::inconclusive();
    }
    co_return co_await m_model.checkLocalFirmware(std::move(firmware), *destination, verifyDigest, std::move(token));
}
