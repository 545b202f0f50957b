/*
 * Checks how log entries, launch reports, server settings and two enumerations are read from JSON
 * and written back. The table-driven tests send both good and bad input through one try block: a
 * row either expects success and a matching value, or names the kind of DecodingError that must be
 * thrown. What was read is often written and read again, so that reader and writer are held to the
 * same format.
 */
#include "Model/ActivityLogEntry.h"
#include "Model/AutoLaunchReport.h"
#include "Model/CatalogLoadProgress.h"
#include "Model/DownloadProtocol.h"
#include "Model/RemoteServerConfiguration.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Json/JsonReader.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonDocument>
#include <QtTest>

using Json::DecodingError;
using Json::JsonReader;

namespace {

// Marks a row whose input must decode. The column otherwise holds a DecodingError::Kind cast to
// int, so -1 must not be the value of one of those kinds.
constexpr int ok = -1;

// The argument is inserted as it stands right after the message member, before the closing brace.
// It therefore has to begin with a comma, as in ,"deviceIdentifier":null; the empty default leaves
// a valid object without a device.
QByteArray entryJson(const QString& replacements = QString())
{
    QString text = QStringLiteral(
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":0,"kind":"warning","title":"T","message":"M"%1})");
    return text.arg(replacements).toUtf8();
}

} // namespace

class ActivityRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("errorPath");
        QTest::newRow("no device") << entryJson() << ok << "";
        QTest::newRow("null device") << entryJson(R"(,"deviceIdentifier":null)") << ok << "";
        QTest::newRow("device") << entryJson(R"(,"deviceIdentifier":"iPhone15,2")") << ok << "";
        QByteArray capital = entryJson();
        // QByteArray::replace() does nothing when the pattern is not found. These patterns rely on
        // the exact spelling and spacing of entryJson(); after a change there, a row could
        // silently test the unaltered text.
        capital.replace("\"warning\"", "\"Warning\"");
        QTest::newRow("kind is case-sensitive") << capital << int(DecodingError::Kind::dataCorrupted) << "kind";
        QByteArray textTime = entryJson();
        textTime.replace("\"timestamp\":0", "\"timestamp\":\"2001-01-01T00:00:00Z\"");
        QTest::newRow("timestamp as text") << textTime << int(DecodingError::Kind::typeMismatch) << "timestamp";
        QByteArray badId = entryJson();
        badId.replace("E621E1F8-C36C", "E621E1F8C36C");
        QTest::newRow("id not a UUID") << badId << int(DecodingError::Kind::dataCorrupted) << "id";
        QByteArray noTitle = entryJson();
        noTitle.replace("\"title\":\"T\",", "");
        // A missing key is reported with the path of the object that lacks it, which is empty at
        // the top level. A value of the wrong type is reported with the path of the member itself,
        // as in the next row.
        QTest::newRow("title missing") << noTitle << int(DecodingError::Kind::keyNotFound) << "";
        QTest::newRow("device of wrong type")
            << entryJson(R"(,"deviceIdentifier":5)") << int(DecodingError::Kind::typeMismatch) << "deviceIdentifier";
    }
    void entryDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, errorKind);
        QFETCH(QString, errorPath);
        // Both outcomes are checked against errorKind. If bad input decodes, the first comparison
        // fails; if good input throws, the handler fails and prints the error's text.
        try {
            const ActivityLogEntry entry = ActivityLogEntry::fromJson(JsonReader::parse(json));
            QCOMPARE(errorKind, ok);
            QCOMPARE(entry.kind, ActivityLogKind::warning);
            // A timestamp of 0 means the start of 2001 in UTC, not the Unix epoch.
            QCOMPARE(entry.timestamp.toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
            const QJsonObject written = entry.toJson();
            // A null device reads as no device, and on writing the key is left out instead of
            // being set to null.
            QCOMPARE(written.contains("deviceIdentifier"), entry.deviceIdentifier.has_value());
            QCOMPARE(written.value("id").toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
            QCOMPARE(ActivityLogEntry::fromJson(JsonReader(written)), entry);
        } catch (const DecodingError& error) {
            QVERIFY2(errorKind != ok, error.what());
            QCOMPARE(int(error.kind()), errorKind);
            QCOMPARE(error.codingPathText(), errorPath);
        }
    }

    // make() is given neither id nor time, so the entry carries values that the test does not
    // choose. Going through compact bytes instead of a QJsonObject also puts the timestamp through
    // its text form, where digits could get lost.
    void entryRoundTripKeepsTimestampExactly()
    {
        const ActivityLogEntry entry = ActivityLogEntry::make(ActivityLogKind::success, QStringLiteral("Done"),
                                                              QStringLiteral("All good"), QStringLiteral("iPad13,16"));
        const QByteArray bytes = QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact);
        QCOMPARE(ActivityLogEntry::fromJson(JsonReader::parse(bytes)), entry);
        ActivityLogEntry other = entry;
        // Everything but the id stays the same, so this shows that equality takes the id into
        // account.
        other.id = QUuid::createUuid();
        QVERIFY(!(other == entry));
    }

    void kinds()
    {
        // The lists are compared element by element, so the order of the cases is fixed here as
        // well as their number.
        QCOMPARE(RawValues::allCases<ActivityLogKind>(),
                 (QList<ActivityLogKind>{ActivityLogKind::info, ActivityLogKind::success, ActivityLogKind::warning,
                                         ActivityLogKind::error}));
        for (ActivityLogKind kind : RawValues::allCases<ActivityLogKind>())
            QCOMPARE(RawValues::parse<ActivityLogKind>(RawValues::text(kind)), kind);
        QVERIFY(!RawValues::parse<ActivityLogKind>(u"Error"));
    }

    void report()
    {
        const AutoLaunchReport report{Date{100.5}, Date{160.25}, 4, 2, 1, 1};
        QCOMPARE(AutoLaunchReport::fromJson(JsonReader(report.toJson())), report);
        // Removes one key at a time from a complete report. None of the six has a default: each
        // absence must throw and name the removed key.
        for (const char* key :
             {"startedAt", "finishedAt", "checkedCount", "downloadedCount", "skippedCount", "failedCount"}) {
            QJsonObject incomplete = report.toJson();
            incomplete.remove(key);
            try {
                AutoLaunchReport::fromJson(JsonReader(incomplete));
                // Reached only when fromJson() did not throw; the message is the key that was
                // wrongly treated as optional.
                QFAIL(key);
            } catch (const DecodingError& error) {
                QCOMPARE(error.kind(), DecodingError::Kind::keyNotFound);
                QCOMPARE(error.key(), QString::fromLatin1(key));
            }
        }
    }

    void remoteServer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<RemoteServerConfiguration>("expected");
        QTest::newRow("empty object") << QByteArray("{}") << ok << RemoteServerConfiguration{};
        // An explicit null counts the same as a missing member, so both this row and the empty
        // object give a default configuration.
        QTest::newRow("nulls take defaults")
            << QByteArray(R"({"host":null,"port":null,"username":null,"remotePath":null,"deleteLocalAfterPush":null})")
            << ok << RemoteServerConfiguration{};
        // The input holds a password, but the expected value has an empty one in fourth place:
        // reading drops it without an error.
        QTest::newRow("password ignored") << QByteArray(
            R"({"host":"h","port":22,"username":"u","password":"secret","remotePath":"/fw","deleteLocalAfterPush":true})")
                                          << ok << RemoteServerConfiguration{"h", 22, "u", "", "/fw", true};
        QTest::newRow("port as text") << QByteArray(R"({"port":"21"})") << int(DecodingError::Kind::typeMismatch)
                                      << RemoteServerConfiguration{};
        // A fraction is rejected and not cut down to 21, just as the text "21" above is not
        // converted to a number.
        QTest::newRow("port fraction") << QByteArray(R"({"port":21.5})") << int(DecodingError::Kind::typeMismatch)
                                       << RemoteServerConfiguration{};
        QTest::newRow("flag as text") << QByteArray(R"({"deleteLocalAfterPush":"yes"})")
                                      << int(DecodingError::Kind::typeMismatch) << RemoteServerConfiguration{};
    }
    void remoteServer()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, errorKind);
        // Matters only in rows that decode. In the others the exception leaves the block before
        // the comparison, and the default value merely fills the column.
        QFETCH(RemoteServerConfiguration, expected);
        try {
            const RemoteServerConfiguration configuration =
                RemoteServerConfiguration::fromJson(JsonReader::parse(json));
            QCOMPARE(errorKind, ok);
            QVERIFY(configuration == expected);
        } catch (const DecodingError& error) {
            QVERIFY2(errorKind != ok, error.what());
            QCOMPARE(int(error.kind()), errorKind);
        }
    }

    void remoteServerNeverWritesPassword()
    {
        RemoteServerConfiguration configuration{"ftp.example.net", 2121, "me", "hunter2", "/firmware", true};
        const QJsonObject written = configuration.toJson();
        QVERIFY(!written.contains("password"));
        // Five of the six fields are written; the password is the one held back.
        QCOMPARE(written.size(), 5);
        const RemoteServerConfiguration back = RemoteServerConfiguration::fromJson(JsonReader(written));
        QVERIFY(back.password.isEmpty());
        // The two checks belong together. The first shows that equality includes the password, the
        // second, after clearing it, that the other five fields survived the round trip.
        QVERIFY(!(back == configuration));
        configuration.password.clear();
        QVERIFY(back == configuration);
    }

    // The two ways of reading a raw value differ on unknown text: parse() returns an empty result,
    // while rawValue() throws dataCorrupted.
    void enumerations()
    {
        QCOMPARE(RawValues::parse<DownloadProtocol>(u"ftp"), DownloadProtocol::ftp);
        QVERIFY(!RawValues::parse<DownloadProtocol>(u"FTP"));
        QCOMPARE(JsonReader(QJsonValue("sftp")).rawValue<DownloadProtocol>(), DownloadProtocol::sftp);
        try {
            JsonReader(QJsonValue("scp")).rawValue<DownloadProtocol>();
            QFAIL("read an unknown protocol");
        } catch (const DecodingError& error) {
            QCOMPARE(error.kind(), DecodingError::Kind::dataCorrupted);
        }
        QCOMPARE(JsonReader(QJsonValue("betas")).rawValue<CatalogLoadProgress::Phase>(),
                 CatalogLoadProgress::Phase::betas);
        try {
            // Only the last letter of "betas" is missing, so a match on the beginning of the name
            // would be noticed.
            JsonReader(QJsonValue("beta")).rawValue<CatalogLoadProgress::Phase>();
            QFAIL("read an unknown phase");
        } catch (const DecodingError& error) {
            QCOMPARE(error.kind(), DecodingError::Kind::dataCorrupted);
        }
    }
};

VELTRANE_GUILESS_TEST_MAIN(ActivityRecordsTest)
#include "tst_activityrecords.moc"
