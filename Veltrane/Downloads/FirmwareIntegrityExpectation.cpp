/*
 * Reduces optional catalogue values to at most one digest and a size, throwing before an object
 * exists if they are malformed or all absent.
 */
#include "Downloads/FirmwareIntegrityExpectation.h"

#include "Downloads/FirmwareFilePolicy.h"
#include "Model/IPSWError.h"

namespace {

// Absent text stays absent, but empty text has length 0 and throws as malformed.
std::optional<QString> checkedHex(const std::optional<QString>& text, qsizetype length)
{
    if (!text)
        return std::nullopt;
    if (text->toUtf8().size() != length || FirmwareFilePolicy::containsNonHexDigit(*text))
        throw IPSWError::invalidIntegrityMetadata();
    return text->toLower();
}

} // namespace

FirmwareIntegrityExpectation::FirmwareIntegrityExpectation(const std::optional<QString>& sha256,
                                                           const std::optional<QString>& sha1,
                                                           std::optional<qint64> fileSize)
{
    const std::optional<QString> sha256Hex = checkedHex(sha256, 64);
    const std::optional<QString> sha1Hex = checkedHex(sha1, 40);
    if (fileSize && *fileSize <= 0)
        throw IPSWError::invalidIntegrityMetadata();
    // With both digests given, the SHA-1 has been checked but is not kept.
    if (sha256Hex)
        m_digest = Digest::sha256(*sha256Hex);
    else if (sha1Hex)
        m_digest = Digest::sha1(*sha1Hex);
    m_fileSize = fileSize;
    // Reached with neither only when all three arguments were absent, since malformed values have
    // already thrown.
    if (!m_digest && !m_fileSize)
        throw IPSWError::missingIntegrityMetadata();
}
