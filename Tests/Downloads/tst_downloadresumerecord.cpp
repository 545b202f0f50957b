/*
 * Tests how a resume record survives encoding and which partial files may be opened again. The
 * decoding tests take a valid encoded record, damage a single field of it and expect decode to
 * give nothing. The folder tests first check names as plain text, then work on a real temporary
 * folder, where stat, link and mkdir show how the entry on disk decides. A name therefore has to
 * pass by its form before the file behind it counts.
 */
#include "Downloads/DownloadResumeRecord.h"
#include "Downloads/TransferFolder.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The accepted form: a leading dot, the prefix, a lower-case UUID without braces and the suffix.
// The rows of partialNames change parts of it.
const QString partialName = QStringLiteral(".veltrane-0f8e2a44-5b1c-4d2e-9a7f-3c6b8d9e0a1b.partial");

// Fills each field. The two URLs differ, so swapping them in encode or decode would break the
// round trip, and the quotes inside the validator have to survive JSON escaping.
DownloadResumeRecord sample()
{
    DownloadResumeRecord record;
    record.originalURL = QUrl(QStringLiteral("https://updates.cdn-apple.com/2024/iPad_17.1_21B80_Restore.ipsw"));
    record.currentURL = QUrl(QStringLiteral("https://updates.cdn-apple.com/2024/b/iPad_17.1_21B80_Restore.ipsw"));
    record.partialName = partialName;
    record.bytesOnDisk = 123456789;
    record.validator = QByteArrayLiteral("\"abc-123\"");
    return record;
}

} // namespace

// Resume records come back from the state file: they round-trip, and anything malformed is
// refused whole. The transfer folder accepts only its own plain partial names.
class tst_DownloadResumeRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrips()
    {
        const DownloadResumeRecord record = sample();
        QCOMPARE(DownloadResumeRecord::decode(record.encode()), std::optional<DownloadResumeRecord>(record));
        // An empty current URL, no validator and zero bytes are valid states, so decode must give
        // them back and not treat them as malformed.
        DownloadResumeRecord bare = record;
        bare.currentURL = QUrl();
        bare.validator.clear();
        bare.bytesOnDisk = 0;
        QCOMPARE(DownloadResumeRecord::decode(bare.encode()), std::optional<DownloadResumeRecord>(bare));
    }

    void malformedInputIsRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Replaces the value of one key in the encoded text: with("bytes", "-1") turns
        // "bytes":123456789 into "bytes":-1. The key must be present and its value must follow the
        // colon directly, as the search looks for the quoted key and colon as one piece.
        const auto with = [](const char* key, const QByteArray& json) {
            DownloadResumeRecord base = sample();
            // The sample's validator contains quotes, which JSON writes as \". The search for the
            // closing quote would stop at the first of them and leave broken text behind, so the
            // base record gets a plain value.
            base.validator = QByteArrayLiteral("abc");
            QByteArray encoded = base.encode();
            const QByteArray marker = "\"" + QByteArray(key) + "\":";
            const qsizetype start = encoded.indexOf(marker) + marker.size();
            qsizetype end = start;
            if (encoded[start] == '"')
                end = encoded.indexOf('"', start + 1) + 1;
            else
                while (end < encoded.size() && encoded[end] != ',' && encoded[end] != '}')
                    ++end;
            return encoded.left(start) + json + encoded.mid(end);
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArrayLiteral("bplist00");
        QTest::newRow("array") << QByteArrayLiteral("[]");
        QTest::newRow("oversized") << QByteArray(DownloadResumeRecord::maximumEncodedSize + 1, ' ');
        QTest::newRow("other format") << with("format", "\"veltrane.resume.0\"");
        QTest::newRow("no original URL") << with("originalURL", "\"\"");
        QTest::newRow("relative URL") << with("originalURL", "\"/x.ipsw\"");
        QTest::newRow("URL not a string") << with("currentURL", "7");
        QTest::newRow("path in the name")
            << with("partial", "\"../.veltrane-0f8e2a44-5b1c-4d2e-9a7f-3c6b8d9e0a1b.partial\"");
        QTest::newRow("absolute name") << with("partial", "\"/etc/passwd\"");
        QTest::newRow("other name") << with("partial", "\"iPad_17.1_21B80_Restore.ipsw\"");
        QTest::newRow("negative size") << with("bytes", "-1");
        QTest::newRow("fractional size") << with("bytes", "1.5");
        // Valid JSON, but far above the largest qint64 (about 9.2e18). Converting such a double to
        // an integer is undefined in C++, so the range has to be checked first.
        QTest::newRow("huge size") << with("bytes", "1e300");
        QTest::newRow("size as text") << with("bytes", "\"12\"");
        // The JSON escapes decode to a real CR and LF. In an HTTP header such a value would end
        // the line and begin another header.
        QTest::newRow("line break in validator") << with("validator", "\"a\\r\\nX-Injected: 1\"");
        QTest::newRow("non-ASCII validator") << with("validator", "\"\\u00e9\"");
        QTest::newRow("long validator") << with(
            "validator", "\"" + QByteArray(DownloadResumeRecord::maximumValidatorSize + 1, 'a') + "\"");
    }

    void malformedInputIsRefused()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!DownloadResumeRecord::decode(data));
    }

    void partialNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("own") << partialName << true;
        QTest::newRow("upper-case UUID") << partialName.toUpper().replace(QLatin1String(".PARTIAL"),
                                                                          QLatin1String(".partial"))
                                         << false;
        QTest::newRow("braces") << QStringLiteral(".veltrane-{0f8e2a44-5b1c-4d2e-9a7f-3c6b8d9e0a1b}.partial") << false;
        QTest::newRow("subfolder") << QStringLiteral("a/") + partialName << false;
        QTest::newRow("probe") << QStringLiteral(".veltrane-0f8e2a44-5b1c-4d2e-9a7f-3c6b8d9e0a1b.probe") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void partialNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(TransferFolder::isPartialName(name), accepted);
    }

    // Only a plain regular file with one link is reopened; its size comes along.
    void reopeningChecksTheEntry()
    {
        TemporaryHome home;
        const TransferFolder folder(home.filePath(QStringLiteral("transfers")));
        const TransferFolder::Partial created = folder.createPartial();
        // Writes through the descriptor itself, without a buffer, so the four bytes already count
        // in the size that openPartial reports below.
        QVERIFY(::write(created.file->get(), "abcd", 4) == 4);
        struct stat status{};
        QVERIFY(::stat(QFile::encodeName(folder.path()).constData(), &status) == 0);
        // The mask drops the file type bits and keeps the permissions: the folder and the partial
        // file are open to their owner alone.
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
        QVERIFY(::stat(QFile::encodeName(folder.filePath(created.name)).constData(), &status) == 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));

        const std::optional<TransferFolder::Partial> reopened = folder.openPartial(created.name);
        QVERIFY(reopened);
        QCOMPARE(reopened->size, qint64(4));

        // A second link to it (a hard link elsewhere) makes it unusable.
        const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
        // The link count goes from 1 to 2 and openPartial refuses. Once the other name is removed
        // the count is 1 again and the same file opens, so the refusal depends on the present
        // state of the entry.
        QVERIFY(::link(QFile::encodeName(folder.filePath(created.name)).constData(),
                       QFile::encodeName(elsewhere).constData())
                == 0);
        QVERIFY(!folder.openPartial(created.name));
        QVERIFY(QFile::remove(elsewhere));
        QVERIFY(folder.openPartial(created.name));

        // A folder under a partial name, and a name that is not a partial name.
        const QString other = QStringLiteral(".veltrane-11111111-2222-3333-4444-555555555555.partial");
        // The name itself is well formed, so the refusal has to come from the type of the entry.
        QVERIFY(QDir(folder.path()).mkdir(other));
        QVERIFY(!folder.openPartial(other));
        // This path leads to the very file that opened a moment ago; the name alone gets it
        // refused.
        QVERIFY(!folder.openPartial(QStringLiteral("../transfers/") + created.name));
        folder.remove(other); // not a file: left alone
        QVERIFY(QDir(folder.filePath(other)).exists());
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_DownloadResumeRecord)
#include "tst_downloadresumerecord.moc"
