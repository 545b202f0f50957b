/*
 * Gives snapshot bytes to the provider and checks what comes out: an entry with or without a
 * snapshot, the time of the next reload and the timeline as JSON. The bytes come either from a
 * real file under a temporary home, read by SnapshotFile, or from CountingSource, which holds them
 * in memory and counts the reads. The reload interval follows from the snapshot: 60 s when its
 * active count is above zero, 900 s when it is not or when there is no valid snapshot.
 */
#include "Statuslet/Provider.h"
#include "Statuslet/SnapshotFile.h"
#include "Support/Fixtures/ScopedEnvironmentVariable.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <sys/stat.h>

using namespace Statuslet;

namespace {

// Relative to the home folder. It is spelled out here so that SnapshotFile::path() is compared
// with a fixed text and not with itself.
const QString snapshotPath =
    QStringLiteral("Library/Group Containers/R3TW9PQ7XN.group.Brenhold.Veltrane/widget-snapshot.json");

// The base for the rows below. Its activeCount is 1, so a row that changes another member and
// stays valid expects 60 s.
QJsonObject validObject()
{
    return QJsonObject{{"deviceCount", 9},
                       {"libraryCount", 12},
                       {"activeCount", 1},
                       {"failedCount", 0},
                       {"updatesAvailable", 2},
                       {"activeTitles", QJsonArray{"iPhone 15 Pro — 40%"}},
                       {"updatedAt", "2024-05-01T12:00:00Z"}};
}

// The valid object with one member changed or added. Undefined takes the key out, while Null keeps
// it with the value null; the two are different cases for the decoder.
QByteArray with(const char* key, const QJsonValue& value)
{
    QJsonObject object = validObject();
    if (value.isUndefined())
        object.remove(QLatin1String(key));
    else
        object.insert(QLatin1String(key), value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A valid snapshot padded with spaces to exactly `size` bytes.
QByteArray padded(qint64 size)
{
    // White space after the object is allowed in JSON, so the padding changes the length and
    // nothing else. A `size` below the object's own length adds no padding.
    QByteArray bytes = with("deviceCount", 9);
    bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

// Counts the reads the provider asks for.
class CountingSource final : public SnapshotReading
{
public:
    std::optional<QByteArray> read() override
    {
        ++reads;
        return bytes;
    }
    int reads = 0;
    // No value stands for a source that has nothing to read. Tests change it between requests to
    // see whether the provider reads again.
    std::optional<QByteArray> bytes;
};

} // namespace

class StatusletProviderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The file as the application's container holds it, read by the live provider: a
    // snapshot or none, and the reload interval that follows.
    void readsTheContainerFile_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // null: no file
        QTest::addColumn<bool>("snapshot");
        QTest::addColumn<qint64>("reloadAfter");

        QTest::newRow("valid, active 1") << with("activeCount", 1) << true << qint64(60);
        QTest::newRow("valid, active 0") << with("activeCount", 0) << true << qint64(900);
        // A negative count is still a valid integer: the snapshot is kept, but it does not count
        // as active work.
        QTest::newRow("valid, active -1") << with("activeCount", -1) << true << qint64(900);
        QTest::newRow("no file") << QByteArray() << false << qint64(900);
        QTest::newRow("without deviceCount") << with("deviceCount", QJsonValue::Undefined) << false << qint64(900);
        // Unknown keys are ignored, so a file with more members than the widget knows still shows.
        QTest::newRow("an extra key") << with("colour", "blue") << true << qint64(60);
        QTest::newRow("updatedAt numeric") << with("updatedAt", 736257600) << false << qint64(900);
        QTest::newRow("updatedAt date only") << with("updatedAt", "2024-05-01") << false << qint64(900);
        // A time passes only with whole seconds and a zone; the row with the offset shows that the
        // zone need not be Z.
        QTest::newRow("updatedAt fractional") << with("updatedAt", "2024-05-01T12:00:00.5Z") << false << qint64(900);
        QTest::newRow("updatedAt without zone") << with("updatedAt", "2024-05-01T12:00:00") << false << qint64(900);
        QTest::newRow("updatedAt with offset") << with("updatedAt", "2024-05-01T14:00:00+02:00") << true << qint64(60);
        QTest::newRow("count as text") << with("activeCount", "3") << false << qint64(900);
        // Refused, not rounded: a count has to be a whole number.
        QTest::newRow("count as fraction") << with("libraryCount", 1.5) << false << qint64(900);
        QTest::newRow("count null") << with("failedCount", QJsonValue::Null) << false << qint64(900);
        // One wrong title discards the whole snapshot, not just that title.
        QTest::newRow("title not a string") << with("activeTitles", QJsonArray{"a", 7}) << false << qint64(900);
        QTest::newRow("titles null") << with("activeTitles", QJsonValue::Null) << false << qint64(900);
        QTest::newRow("malformed JSON") << QByteArray(R"({"deviceCount": 9,)") << false << qint64(900);
        QTest::newRow("top-level array") << QByteArray("[1, 2, 3]") << false << qint64(900);
        // Empty but not null, so a file of zero bytes is written, unlike in the "no file" row.
        QTest::newRow("empty file") << QByteArray("") << false << qint64(900);
        // The limit is inclusive: 1048576 bytes pass and 1048577 do not. The byte too many is only
        // a space, so a file cut at the limit would still parse; the refusal has to come from the
        // length.
        QTest::newRow("exactly 1 MiB") << padded(1024 * 1024) << true << qint64(60);
        QTest::newRow("1 MiB + 1") << padded(1024 * 1024 + 1) << false << qint64(900);
    }

    void readsTheContainerFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, snapshot);
        QFETCH(qint64, reloadAfter);
        TemporaryHome home;
        QVERIFY(home.isValid());
        if (!bytes.isNull())
            QVERIFY(home.write(snapshotPath, bytes));
        QCOMPARE(SnapshotFile::path(), home.filePath(snapshotPath));

        // Declared before the provider, which works on the source it is given, so that the source
        // outlives it.
        SnapshotFile file;
        const Provider provider(file);
        // The two clock readings enclose the call, so the dates can be checked without a fixed
        // clock. If the call falls between 12:00:00.000 and 12:00:00.010 with an interval of 60 s,
        // the reload date must lie between 12:01:00.000 and 12:01:00.010.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const Timeline timeline = provider.timeline();
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(timeline.entry.snapshot.has_value(), snapshot);
        QCOMPARE(timeline.reloadAfterSeconds, reloadAfter);
        QVERIFY(timeline.entry.date >= before && timeline.entry.date <= after);
        QVERIFY(timeline.reloadDate >= before.addSecs(reloadAfter));
        QVERIFY(timeline.reloadDate <= after.addSecs(reloadAfter));
        QCOMPARE(provider.snapshotEntry().snapshot.has_value(), snapshot);
    }

    void decodesEveryMember()
    {
        QJsonObject object = validObject();
        object.insert("activeTitles", QJsonArray{"a", "b", "c", "d", "<b>e</b>"});
        // 14:00 at +02:00 is 12:00 UTC; the offset is applied on reading and the time is written
        // back with Z.
        object.insert("updatedAt", "2024-05-01T14:00:00+02:00");
        const std::optional<WidgetSnapshot> snapshot =
            WidgetSnapshot::decode(QJsonDocument(object).toJson(QJsonDocument::Compact));
        QVERIFY(snapshot);
        QCOMPARE(snapshot->deviceCount, 9);
        QCOMPARE(snapshot->libraryCount, 12);
        QCOMPARE(snapshot->activeCount, 1);
        QCOMPARE(snapshot->failedCount, 0);
        QCOMPARE(snapshot->updatesAvailable, 2);
        // The whole list: only the view shows fewer.
        QCOMPARE(snapshot->activeTitles, QStringList({"a", "b", "c", "d", "<b>e</b>"}));
        QCOMPARE(snapshot->updatedAt.toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
        QCOMPARE(snapshot->toJson().value("updatedAt").toString(), QStringLiteral("2024-05-01T12:00:00Z"));
    }

    // Only a regular file is read, and never more than its first MiB and a byte: a pipe
    // would block and a huge file would fill the memory.
    void readsNoSpecialOrHugeFile()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString path = home.filePath(snapshotPath);
        // Only the parent folder is made, because each case below puts something else at the path
        // itself and removes it again to free the name.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        SnapshotFile file;

        QVERIFY(QDir().mkpath(path));
        QVERIFY(!file.read());
        QVERIFY(QDir().rmdir(path));

        // No process writes to this pipe, so a plain blocking open would wait for ever and the
        // test would hang instead of failing.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QVERIFY(!file.read());
        QVERIFY(QFile::remove(path));

        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // 8 GiB. The cast comes before the shift because the number does not fit a 32-bit int.
        QVERIFY(huge.resize(qint64(8) << 30)); // sparse: nothing is written
        huge.close();
        QVERIFY(!file.read());
    }

    // The container lies under HOME and nowhere else.
    void noHomeNoContainer()
    {
        TemporaryHome home;
        QVERIFY(home.write(snapshotPath, with("activeCount", 1)));
        // HOME is taken away only after a valid file has been written, so the failed read below
        // cannot come from a missing file.
        const ScopedEnvironmentVariable noHome("HOME", QByteArray());
        // An empty path and no other folder in its place.
        QCOMPARE(SnapshotFile::path(), QString());
        SnapshotFile file;
        QVERIFY(!file.read());
    }

    // The placeholder touches no file; each other request reads the file once, afresh.
    void readsOncePerRequest()
    {
        CountingSource source;
        source.bytes = with("activeCount", 3);
        const Provider provider(source);
        const Entry placeholder = provider.placeholder();
        QVERIFY(!placeholder.snapshot);
        QCOMPARE(source.reads, 0);
        QVERIFY(provider.snapshotEntry().snapshot);
        QCOMPARE(source.reads, 1);
        QCOMPARE(provider.timeline().reloadAfterSeconds, 60);
        QCOMPARE(source.reads, 2);
        // Changed behind the same provider: a kept copy of the earlier bytes would still give 60.
        source.bytes = with("activeCount", 0);
        QCOMPARE(provider.timeline().reloadAfterSeconds, 900);
        QCOMPARE(source.reads, 3);
    }

    void timelineAsOneJsonLine()
    {
        CountingSource source;
        source.bytes = with("activeCount", 2);
        const Timeline timeline = Provider(source).timeline();
        const QByteArray line = timelineJson(timeline);
        // The function adds no line break of its own, while the program's output ends with exactly
        // one.
        QVERIFY(!line.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QCOMPARE(object.value("reloadAfterSeconds").toInteger(), 60);
        QCOMPARE(object.value("entry").toObject().value("snapshot").toObject(),
                 QJsonDocument::fromJson(with("activeCount", 2)).object());
        // With nothing to read, the entry keeps its "snapshot" key with an explicit null; a
        // missing key would fail the isNull() check.
        source.bytes.reset();
        const QJsonObject none = QJsonDocument::fromJson(timelineJson(Provider(source).timeline())).object();
        QVERIFY(none.value("entry").toObject().value("snapshot").isNull());
        QCOMPARE(none.value("reloadAfterSeconds").toInteger(), 900);
    }
};

VELTRANE_GUILESS_TEST_MAIN(StatusletProviderTest)
#include "tst_statusletprovider.moc"
