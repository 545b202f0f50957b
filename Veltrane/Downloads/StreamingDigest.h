#pragma once

#include "Downloads/FirmwareIntegrityExpectation.h"

#include <QString>

#include <cstddef>

struct evp_md_ctx_st;

// A SHA-256 or SHA-1 digest fed piece by piece (OpenSSL's EVP interface, one context for
// the whole stream), so a file of several gigabytes is hashed without being held in memory.
// Not copyable; one object per stream. A failure of the library (out of memory) throws
// std::runtime_error.
class StreamingDigest
{
public:
    using Algorithm = FirmwareIntegrityExpectation::Digest::Algorithm;

    explicit StreamingDigest(Algorithm algorithm);
    ~StreamingDigest();
    StreamingDigest(const StreamingDigest&) = delete;
    StreamingDigest& operator=(const StreamingDigest&) = delete;

    void update(const void* data, size_t size);
    // The digest as lower-case hexadecimal text; the stream is over after this.
    QString finishHex();

    // Each byte as two lower-case hexadecimal digits, without separators.
    static QString hexString(const unsigned char* bytes, size_t size);

private:
    evp_md_ctx_st* m_context;
};
