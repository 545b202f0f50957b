#pragma once

#include "Library/FirmwareFileVerifying.h"

class FirmwareFileOperations;

// FirmwareFileVerification::verifyFirmwareFile through `files` on the shared verification
// pool. `files` must outlive the verifier.
class LiveFirmwareFileVerifier final : public FirmwareFileVerifying
{
public:
    explicit LiveFirmwareFileVerifier(const FirmwareFileOperations& files) : m_files(files) {}

    QCoro::Task<FirmwareVerificationResult> verify(QUrl file, FirmwareIntegrityExpectation expectation,
                                                   Async::CancellationToken token) const override;

private:
    const FirmwareFileOperations& m_files;
};
