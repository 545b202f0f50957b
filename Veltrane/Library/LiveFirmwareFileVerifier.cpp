/*
 * Passes each verification on to FirmwareFileVerification with the file operations given at
 * construction. verify is no coroutine itself: it moves its arguments on and returns the task it
 * receives.
 */
#include "Library/LiveFirmwareFileVerifier.h"

#include "Downloads/FirmwareFileVerification.h"

QCoro::Task<FirmwareVerificationResult> LiveFirmwareFileVerifier::verify(QUrl file,
                                                                         FirmwareIntegrityExpectation expectation,
                                                                         Async::CancellationToken token) const
{
    return FirmwareFileVerification::verifyFirmwareFile(std::move(file), std::move(expectation), std::move(token),
                                                        m_files);
}
