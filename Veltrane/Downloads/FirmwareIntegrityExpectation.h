#pragma once

#include <QString>

#include <optional>

// What a finished firmware file must match: a SHA-256 or SHA-1 digest, a size, or both.
// Always holds at least one of them; a size is always positive.
class FirmwareIntegrityExpectation
{
public:
    struct Digest
    {
        enum class Algorithm { sha256, sha1 };
        Algorithm algorithm = Algorithm::sha256;
        QString hex; // lower case: 64 characters for SHA-256, 40 for SHA-1

        static Digest sha256(const QString& hex) { return {Algorithm::sha256, hex}; }
        static Digest sha1(const QString& hex) { return {Algorithm::sha1, hex}; }
        friend bool operator==(const Digest&, const Digest&) = default;
    };

    // Checks the catalogue's integrity data. A given SHA-256 must be 64 hexadecimal
    // characters and a given SHA-1 40 (each is checked whenever it is given, also when the
    // other one is valid); a given size must be above 0. Any of these failing throws
    // IPSWError::invalidIntegrityMetadata; neither digest nor size throws
    // IPSWError::missingIntegrityMetadata. The SHA-256 is preferred as the digest; digests
    // are kept in lower case.
    FirmwareIntegrityExpectation(const std::optional<QString>& sha256, const std::optional<QString>& sha1,
                                 std::optional<qint64> fileSize);

    const std::optional<Digest>& digest() const { return m_digest; }
    std::optional<qint64> fileSize() const { return m_fileSize; }

    friend bool operator==(const FirmwareIntegrityExpectation&, const FirmwareIntegrityExpectation&) = default;

private:
    std::optional<Digest> m_digest;
    std::optional<qint64> m_fileSize;
};
