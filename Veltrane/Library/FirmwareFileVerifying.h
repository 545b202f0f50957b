#pragma once

#include "Downloads/FirmwareIntegrityExpectation.h"
#include "Downloads/FirmwareVerificationResult.h"
#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QUrl>

// Checks one firmware file against its expectation, off the calling thread, as
// verifyFirmwareFile does: the result when size and digest match, else its errors
// (IPSWError, std::system_error, Async::CancellationError once `token` is cancelled).
// The seam through which the library audit reads files; the live form is
// LiveFirmwareFileVerifier.
class FirmwareFileVerifying
{
public:
    virtual ~FirmwareFileVerifying();

    virtual QCoro::Task<FirmwareVerificationResult> verify(QUrl file, FirmwareIntegrityExpectation expectation,
                                                           Async::CancellationToken token) const = 0;
};
