// The digest hashed on a thread of its own: the same answer as a hash of the whole stream
// for every way the stream is cut, also past the queue's limit, and no hang when it is
// dropped unfinished.

#include "Downloads/BackgroundDigest.h"
#include "Support/TestProgram/TestMain.h"

#include <QCryptographicHash>
#include <QTest>

class BackgroundDigestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesAHashOfTheWholeStream_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("piece");
        QTest::addColumn<bool>("sha1");
        QTest::addColumn<bool>("blocks");
        const qint64 block = BackgroundDigest::blockSize;
        QTest::newRow("empty") << qint64(0) << 1 << false << false;
        QTest::newRow("one byte") << qint64(1) << 1 << false << false;
        QTest::newRow("one short of a block") << block - 1 << 4096 << false << false;
        QTest::newRow("one past a block, odd pieces") << block + 1 << 1021 << false << false;
        QTest::newRow("pieces larger than a block") << 5 * block + 17 << int(3 * block / 2) << false << false;
        QTest::newRow("past the queue's limit")
            << BackgroundDigest::queueLimit + 3 * block + 5 << 16384 << false << false;
        QTest::newRow("SHA-1") << 2 * block + 3 << 65536 << true << false;
        // Blocks are queued as they are, small ones gathered: both kinds mixed keep the order.
        QTest::newRow("blocks, a small one first") << 3 * block + 7 << 131072 << false << true;
        QTest::newRow("blocks and small pieces in turn") << 6 * block + 7 << int(block) << false << true;
        QTest::newRow("blocks past the queue's limit")
            << BackgroundDigest::queueLimit + 2 * block << 131072 << false << true;
    }
    void matchesAHashOfTheWholeStream()
    {
        QFETCH(qint64, size);
        QFETCH(int, piece);
        QFETCH(bool, sha1);
        QFETCH(bool, blocks);
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 at = 0; at < size; ++at)
            bytes[at] = char((quint64(at) * 2654435761u) >> 13);
        using Algorithm = BackgroundDigest::Algorithm;
        BackgroundDigest digest(sha1 ? Algorithm::sha1 : Algorithm::sha256);
        for (qint64 at = 0; at < size; at += piece) {
            const qint64 length = std::min<qint64>(piece, size - at);
            if (!blocks) {
                digest.update(bytes.constData() + at, size_t(length));
            } else if (at == 0 || (at / piece) % 3 == 1) {
                // A small piece, then the rest of this one as a block: the small piece is
                // gathered, and the block after it must not overtake it.
                digest.update(bytes.mid(at, 5));
                digest.update(bytes.mid(at + 5, length - 5));
            } else {
                digest.update(bytes.mid(at, length));
            }
        }
        const auto method = sha1 ? QCryptographicHash::Sha1 : QCryptographicHash::Sha256;
        QCOMPARE(digest.finishHex(),
                 std::optional<QString>(QString::fromLatin1(QCryptographicHash::hash(bytes, method).toHex())));
        // Asked again, the same answer.
        QCOMPARE(digest.finishHex(),
                 std::optional<QString>(QString::fromLatin1(QCryptographicHash::hash(bytes, method).toHex())));
    }

    // A transfer that ends without a digest drops it with bytes still queued.
    void droppedUnfinishedEndsAtOnce()
    {
        const QByteArray bytes(8 * BackgroundDigest::blockSize, 'x');
        auto digest = std::make_unique<BackgroundDigest>(BackgroundDigest::Algorithm::sha256);
        digest->update(bytes.constData(), size_t(bytes.size()));
        digest.reset();
    }
};

VELTRANE_APPLESS_TEST_MAIN(BackgroundDigestTest)
#include "tst_backgrounddigest.moc"
