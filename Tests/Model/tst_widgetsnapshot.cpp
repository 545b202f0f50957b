/*
 * Checks how a widget snapshot is written as JSON and read back. One test publishes to the file
 * under a temporary home and inspects the raw JSON there; the others work in memory, passing
 * sample() through encode() and decode(), or spoiling one detail of a valid encoding and expecting
 * decode() to throw.
 */
#include "Model/AppGroupContainer.h"
#include "Model/WidgetSnapshot.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/Json/EncodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/TestProgram/TestMain.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <ctime>

using Json::DecodingError;

namespace {

WidgetSnapshot sample(qint64 devices)
{
    WidgetSnapshot snapshot;
    snapshot.deviceCount = devices;
    snapshot.libraryCount = 12;
    snapshot.activeCount = 4;
    snapshot.failedCount = 1;
    snapshot.updatesAvailable = 2;
    snapshot.activeTitles = {QStringLiteral("iPhone 15 Pro — 40%"), QStringLiteral("iPad Air — queued"),
                             QStringLiteral("Mac — verifying")};
    // 2024-05-01T12:00:00.75Z: the fraction is dropped.
    snapshot.updatedAt = Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 750), Qt::UTC));
    return snapshot;
}

} // namespace

class WidgetSnapshotTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publishWritesTheFile()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QByteArray oldZone = qgetenv("TZ");
        // Tokyo is nine hours ahead of UTC, so a stamp written in local time would read 21:00:00
        // instead of 12:00:00 and fail the comparison below. tzset() makes the C library take up
        // the changed variable.
        qputenv("TZ", "Asia/Tokyo");
        tzset();

        const QString path =
            home.filePath("Library/Group Containers/R3TW9PQ7XN.group.Brenhold.Veltrane/widget-snapshot.json");
        QCOMPARE(AppGroupContainer::widgetSnapshotPath(), path);
        // The folder does not exist yet, so publishing has to create it as well as the file.
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));

        WidgetSnapshot::publish(sample(7));
        WidgetSnapshot::publish(sample(8));
        // The file may be read only after this wait, because publish() can return with its write
        // still pending.
        WidgetSnapshot::waitForPendingWrites();

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(object.size(), 7);
        QCOMPARE(object.value("deviceCount").toInteger(), qint64(8)); // the second publish
        QCOMPARE(object.value("updatedAt").toString(), QStringLiteral("2024-05-01T12:00:00Z"));
        QVERIFY(object.value("updatedAt").toString().endsWith(u'Z'));
        QCOMPARE(object.value("activeTitles").toArray().size(), 3);
        // Nothing but the file is left in the folder (no temporary files).
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // qgetenv() gives a null array for an unset variable and an empty one for a variable set
        // to nothing, so each state is put back as it was.
        if (oldZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldZone);
        tzset();
    }

    void format()
    {
        WidgetSnapshot empty = sample(3);
        empty.activeTitles.clear();
        const QByteArray bytes = empty.encode();
        QVERIFY(bytes.contains("\"activeTitles\":[]"));
        QVERIFY(!bytes.contains('\n'));
        const WidgetSnapshot back = WidgetSnapshot::decode(bytes);
        QVERIFY(back.activeTitles.isEmpty());
        QCOMPARE(back.deviceCount, qint64(3));
        QCOMPARE(back.updatedAt.toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));

        WidgetSnapshot unwritable = sample(1);
        // A date this far out has no writable form, so encode() must throw rather than write a
        // stamp that decode() would refuse.
        unwritable.updatedAt = Date{1e300};
        QVERIFY_THROWS_EXCEPTION(Json::EncodingError, unwritable.encode());
    }

    void readingSideRefusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each row but the last edits this valid text. The searched pieces must match the
        // encoder's exact spelling: a replace() that finds nothing leaves the text valid, and the
        // row then fails because decode() does not throw.
        const QByteArray good = sample(1).encode();
        QTest::newRow("missing failedCount") << QByteArray(good).replace("\"failedCount\":1,", "");
        QTest::newRow("updatedAt as number") << QByteArray(good).replace("\"2024-05-01T12:00:00Z\"", "736257600");
        QTest::newRow("updatedAt with fraction")
            << QByteArray(good).replace("\"2024-05-01T12:00:00Z\"", "\"2024-05-01T12:00:00.5Z\"");
        // Year 10000 in UTC: it read, and then the snapshot could not be written back.
        QTest::newRow("updatedAt past year 9999 in UTC")
            << QByteArray(good).replace("\"2024-05-01T12:00:00Z\"", "\"9999-12-31T23:59:59-01:00\"");
        QTest::newRow("count as text") << QByteArray(good).replace("\"libraryCount\":12", "\"libraryCount\":\"12\"");
        QTest::newRow("not JSON") << QByteArray("{");
    }
    void readingSideRefusals()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(DecodingError, WidgetSnapshot::decode(bytes));
    }
};

VELTRANE_GUILESS_TEST_MAIN(WidgetSnapshotTest)
#include "tst_widgetsnapshot.moc"
