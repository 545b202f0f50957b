/*
 * Builds the error and sets its what() text from the kind.
 */
#include "Downloads/FirmwareFilePolicyError.h"

FirmwareFilePolicyError::FirmwareFilePolicyError(Kind kind) : m_kind(kind)
{
    refreshWhat(RawValues::text(m_kind));
}
