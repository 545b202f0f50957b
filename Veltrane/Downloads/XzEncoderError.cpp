/*
 * Keeps the encoder's status and puts it, widened to qlonglong, into a localizable message.
 */
#include "Downloads/XzEncoderError.h"

XzEncoderError::XzEncoderError(int status) : m_status(status)
{
    refreshWhat();
}

L10n::LocalizedString XzEncoderError::description() const
{
    return {QStringLiteral("compression.error.encoder %lld"), {qlonglong(m_status)}};
}
