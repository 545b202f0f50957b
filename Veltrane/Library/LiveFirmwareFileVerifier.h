#pragma once

#include "Library/FirmwareFileVerifying.h"

// verifyFirmwareFile on the shared verification pool.
class LiveFirmwareFileVerifier final : public FirmwareFileVerifying
{
public:
    QCoro::Task<FirmwareVerificationResult> verify(QUrl file, FirmwareIntegrityExpectation expectation,
                                                   Async::CancellationToken token) const override;
};
