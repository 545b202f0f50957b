#include "Downloads/StreamingDigest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace {

const EVP_MD* methodOf(StreamingDigest::Algorithm algorithm)
{
    switch (algorithm) {
    case StreamingDigest::Algorithm::sha256: return EVP_sha256();
    case StreamingDigest::Algorithm::sha1: return EVP_sha1();
    }
    return EVP_sha256();
}

} // namespace

StreamingDigest::StreamingDigest(Algorithm algorithm) : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, methodOf(algorithm), nullptr) != 1) {
        EVP_MD_CTX_free(m_context);
        throw std::runtime_error("the digest could not be started");
    }
}

StreamingDigest::~StreamingDigest()
{
    EVP_MD_CTX_free(m_context);
}

void StreamingDigest::update(const void* data, size_t size)
{
    if (EVP_DigestUpdate(m_context, data, size) != 1)
        throw std::runtime_error("the digest could not take more data");
}

QString StreamingDigest::finishHex()
{
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_context, value, &length) != 1)
        throw std::runtime_error("the digest could not be finished");
    return hexString(value, length);
}

QString StreamingDigest::hexString(const unsigned char* bytes, size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString text(qsizetype(size * 2), Qt::Uninitialized);
    QChar* out = text.data();
    for (size_t i = 0; i < size; ++i) {
        *out++ = QLatin1Char(digits[bytes[i] >> 4]);
        *out++ = QLatin1Char(digits[bytes[i] & 0x0f]);
    }
    return text;
}
