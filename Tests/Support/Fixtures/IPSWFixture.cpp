#include "Support/Fixtures/IPSWFixture.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

constexpr char zipSignature[4] = {'P', 'K', 3, 4};
constexpr qint64 pieceSize = 1024 * 1024;

// xorshift64*: fast, and the same stream for the same seed on every machine.
class ByteStream
{
public:
    explicit ByteStream(quint64 seed) : m_state(seed ? seed : 0x9E3779B97F4A7C15ULL) {}

    // The next `size` bytes of the stream; the split of the calls does not change them.
    void fill(char* out, qint64 size)
    {
        qint64 i = 0;
        while (i < size && m_pending > 0)
            out[i++] = char(m_word >> (8 * (8 - m_pending--)));
        for (; i + 8 <= size; i += 8) {
            const quint64 value = next();
            std::memcpy(out + i, &value, 8);
        }
        if (i < size) {
            m_word = next();
            m_pending = 8;
            while (i < size)
                out[i++] = char(m_word >> (8 * (8 - m_pending--)));
        }
    }

private:
    quint64 next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1DULL;
    }

    quint64 m_state;
    quint64 m_word = 0; // the word being handed out byte by byte
    int m_pending = 0;  // its bytes not handed out yet
};

// The file's content from `offset` on, one piece at a time. The signature occupies the
// first bytes; the stream fills the rest, so the content does not depend on the piece size.
void fillPiece(ByteStream& stream, char* out, qint64 offset, qint64 size)
{
    qint64 start = 0;
    if (offset < qint64(sizeof zipSignature)) {
        start = std::min<qint64>(size, qint64(sizeof zipSignature) - offset);
        std::memcpy(out, zipSignature + offset, size_t(start));
    }
    stream.fill(out + start, size - start);
}

} // namespace

std::optional<IPSWFixture> IPSWFixture::write(const QString& path, qint64 size, quint64 seed, Digests digests)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    ByteStream stream(seed);
    QByteArray piece(pieceSize, Qt::Uninitialized);
    for (qint64 offset = 0; offset < size;) {
        const qint64 length = std::min(pieceSize, size - offset);
        fillPiece(stream, piece.data(), offset, length);
        const QByteArrayView view(piece.constData(), length);
        if (file.write(view.data(), length) != length)
            return std::nullopt;
        if (digests == Digests::compute) {
            sha256.addData(view);
            sha1.addData(view);
        }
        offset += length;
    }
    if (!file.flush())
        return std::nullopt;
    IPSWFixture fixture;
    fixture.path = path;
    fixture.size = size;
    if (digests == Digests::compute) {
        fixture.sha256 = QString::fromLatin1(sha256.result().toHex());
        fixture.sha1 = QString::fromLatin1(sha1.result().toHex());
    }
    return fixture;
}

QByteArray IPSWFixture::bytes(qint64 size, quint64 seed)
{
    QByteArray content(size, Qt::Uninitialized);
    ByteStream stream(seed);
    fillPiece(stream, content.data(), 0, size);
    return content;
}
