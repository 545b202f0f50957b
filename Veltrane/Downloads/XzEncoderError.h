#pragma once

#include "Support/Problems/AppError.h"

// The xz encoder refused to start or failed while encoding; `status` is liblzma's return
// code (an lzma_ret).
class XzEncoderError : public AppError
{
public:
    explicit XzEncoderError(int status);

    int status() const { return m_status; }
    // "compression.error.encoder %lld" with the status.
    L10n::LocalizedString description() const override;

private:
    int m_status;
};
