/*
 * Checks the saved form of a download: its state, and the task that holds the state together with
 * device, firmware, progress and last error. States are decoded from handwritten JSON, tasks from
 * a written sample whose keys are removed or whose text is altered. Accepted input is written and
 * read again and must compare equal, while rejected input must give the expected kind of error.
 * Further tests fix what equality covers and when a failed state has a message to show.
 */
#include "Model/DeviceDownloadTask.h"
#include "Model/DownloadState.h"
#include "Support/Json/JsonReader.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

using Json::DecodingError;
using Json::JsonReader;

namespace {

// Expected outcome "decodes without an error"; like the cast error kinds beside it in the column,
// it is a plain int.
constexpr int ok = -1;

// A paused task with the optional fields filled in, except progressDetails, which
// taskJsonWithout() adds. The decoding rows search for some of these values as text, so changing
// them means changing the patterns there.
DeviceDownloadTask sampleTask()
{
    DeviceDownloadTask task;
    task.id = QStringLiteral("iPhone15,2");
    task.device = IPSWDevice{QStringLiteral("iPhone 15 Pro"), QStringLiteral("iPhone15,2"), std::nullopt};
    task.firmware = IPSWFirmware::placeholder(QStringLiteral("iPhone15,2"));
    task.state = DownloadState::paused();
    // The figures fit together: 250 of 1000 bytes is 0.25.
    task.pausedProgressDetails = DownloadProgressDetails{0.25, 250, 1000, 12.5};
    task.attemptCount = 2;
    task.lastErrorDescription = QStringLiteral("The network connection was lost.");
    return task;
}

// Starts from a complete task and removes the named keys from its top level. The compact format
// puts no spaces around colons, which the text replacements in taskDecoding_data() need in order
// to match.
QByteArray taskJsonWithout(const QStringList& keys)
{
    QJsonObject object = sampleTask().toJson();
    // Values differ from those of pausedProgressDetails, so a replacement of "bytesWritten":250
    // touches only the paused details and not the 500 here.
    object.insert("progressDetails", DownloadProgressDetails{0.5, 500, 1000, 100}.toJson());
    for (const QString& key : keys)
        object.remove(key);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class DownloadRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<DownloadState>("expected");
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/Users/me/Firmware/iPhone15,2_17.1_21B80_Restore.ipsw"));
        QTest::newRow("idle") << QByteArray(R"({"kind":"idle"})") << ok << DownloadState::idle();
        QTest::newRow("queued") << QByteArray(R"({"kind":"queued"})") << ok << DownloadState::queued();
        // A member that belongs to another kind is no error, but it is dropped: stateDecoding()
        // expects the written object to hold the kind alone.
        QTest::newRow("queued ignores progress")
            << QByteArray(R"({"kind":"queued","progress":0.5})") << ok << DownloadState::queued();
        QTest::newRow("paused") << QByteArray(R"({"kind":"paused"})") << ok << DownloadState::paused();
        QTest::newRow("downloading") << QByteArray(R"({"kind":"downloading","progress":0.4})") << ok
                                     << DownloadState::downloading(0.4);
        QTest::newRow("verifying") << QByteArray(R"({"kind":"verifying"})") << ok << DownloadState::verifying();
        QTest::newRow("completed") << QByteArray(
            "{\"kind\":\"completed\",\"url\":\"file:///Users/me/Firmware/iPhone15,2_17.1_21B80_Restore.ipsw\"}")
                                   << ok << DownloadState::completed(file);
        QTest::newRow("failed") << QByteArray(R"({"kind":"failed","error":"Disk full"})") << ok
                                << DownloadState::failed(QStringLiteral("Disk full"));
        // In rows that expect an error the default state is only a filler and is not compared.
        QTest::newRow("unknown kind") << QByteArray(R"({"kind":"cancelled"})")
                                      << int(DecodingError::Kind::dataCorrupted) << DownloadState();
        QTest::newRow("kind case matters")
            << QByteArray(R"({"kind":"Idle"})") << int(DecodingError::Kind::dataCorrupted) << DownloadState();
        QTest::newRow("kind missing") << QByteArray(R"({"progress":0.5})") << int(DecodingError::Kind::keyNotFound)
                                      << DownloadState();
        QTest::newRow("kind as number") << QByteArray(R"({"kind":3})") << int(DecodingError::Kind::typeMismatch)
                                        << DownloadState();
        // Progress has no default of 0; a download without it is refused.
        QTest::newRow("downloading without progress")
            << QByteArray(R"({"kind":"downloading"})") << int(DecodingError::Kind::keyNotFound) << DownloadState();
        QTest::newRow("progress as text") << QByteArray(R"({"kind":"downloading","progress":"0.5"})")
                                          << int(DecodingError::Kind::typeMismatch) << DownloadState();
        QTest::newRow("completed without url")
            << QByteArray(R"({"kind":"completed"})") << int(DecodingError::Kind::keyNotFound) << DownloadState();
        // An empty address is present but unusable, hence dataCorrupted, whereas a missing one
        // gives keyNotFound.
        QTest::newRow("completed with empty url") << QByteArray(R"({"kind":"completed","url":""})")
                                                  << int(DecodingError::Kind::dataCorrupted) << DownloadState();
        // The address has a space in the host and %zz, which is not a valid percent escape.
        QTest::newRow("completed with bad url")
            << QByteArray("{\"kind\":\"completed\",\"url\":\"http://exa mple.com/%zz\"}")
            << int(DecodingError::Kind::dataCorrupted) << DownloadState();
        QTest::newRow("failed without error")
            << QByteArray(R"({"kind":"failed"})") << int(DecodingError::Kind::keyNotFound) << DownloadState();
    }
    void stateDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, errorKind);
        QFETCH(DownloadState, expected);
        try {
            const DownloadState state = DownloadState::fromJson(JsonReader::parse(json));
            QCOMPARE(errorKind, ok);
            QVERIFY(state == expected);
            // What is written reads back equal and carries only the members of its case.
            const QJsonObject written = state.toJson();
            QVERIFY(DownloadState::fromJson(JsonReader(written)) == state);
            // Downloading, completed and failed carry one member besides the kind: progress, url
            // or error. The other kinds write the kind alone, so a leftover member would make the
            // size wrong.
            const qsizetype members = state.is(DownloadState::Kind::downloading)
                    || state.is(DownloadState::Kind::completed) || state.is(DownloadState::Kind::failed)
                ? 2
                : 1;
            QCOMPARE(written.size(), members);
        } catch (const DecodingError& error) {
            QVERIFY2(errorKind != ok, error.what());
            QCOMPARE(int(error.kind()), errorKind);
        }
    }

    // The space in the folder name must be written as %20 and come back as a space. Comparing the
    // encoded text as well catches a writer that stores a bare path or an unescaped address.
    void completedWritesFileUrl()
    {
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/Firm ware/x.ipsw"));
        const QJsonObject written = DownloadState::completed(file).toJson();
        QCOMPARE(written.value("url").toString(), QStringLiteral("file:///tmp/Firm%20ware/x.ipsw"));
        const DownloadState back = DownloadState::fromJson(JsonReader(written));
        QCOMPARE(back.url().toLocalFile(), QStringLiteral("/tmp/Firm ware/x.ipsw"));
        QVERIFY(back == DownloadState::completed(file));
    }

    void stateEquality()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Progress is compared as an ordinary double, and NaN is not equal to itself. Two states
        // built from the same NaN therefore differ.
        QVERIFY(!(DownloadState::downloading(nan) == DownloadState::downloading(nan)));
        QVERIFY(DownloadState::downloading(0.5) == DownloadState::downloading(0.5));
        QVERIFY(!(DownloadState::downloading(0.5) == DownloadState::downloading(0.6)));
        QVERIFY(!(DownloadState::idle() == DownloadState::queued()));
        // Equality looks at the raw error text, so a trailing space counts, although
        // failureMessage() would trim it away.
        QVERIFY(!(DownloadState::failed("a") == DownloadState::failed("a ")));
        QVERIFY(DownloadState() == DownloadState::idle());
    }

    void failureMessage_data()
    {
        QTest::addColumn<DownloadState>("state");
        QTest::addColumn<QString>("message"); // "<none>" when absent
        QTest::newRow("trimmed") << DownloadState::failed(QStringLiteral("  Disk full\n")) << "Disk full";
        // Only the ends are trimmed; the two spaces inside the message stay.
        QTest::newRow("inner space kept") << DownloadState::failed(QStringLiteral("\tNo  space \r\n")) << "No  space";
        // Text that is empty after trimming counts as no message, so a caller does not get a blank
        // one.
        QTest::newRow("white space only") << DownloadState::failed(QStringLiteral(" \n\t ")) << "<none>";
        QTest::newRow("paused") << DownloadState::paused() << "<none>";
        QTest::newRow("completed") << DownloadState::completed(QUrl("file:///x")) << "<none>";
    }
    void failureMessage()
    {
        QFETCH(DownloadState, state);
        QFETCH(QString, message);
        // The marker keeps an absent message apart from an empty one: returning an empty string
        // for the blank error would fail its row.
        QCOMPARE(state.failureMessage().value_or(QStringLiteral("<none>")), message);
    }

    void taskDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("errorPath");
        QTest::newRow("complete") << taskJsonWithout({}) << ok << "";
        QTest::newRow("without optional keys")
            << taskJsonWithout({"progressDetails", "pausedProgressDetails", "lastErrorDescription"}) << ok << "";
        // Unlike the three keys of the row above, the attempt count must be present and is not
        // taken as 0.
        QTest::newRow("without attemptCount")
            << taskJsonWithout({"attemptCount"}) << int(DecodingError::Kind::keyNotFound) << "";
        QTest::newRow("without state") << taskJsonWithout({"state"}) << int(DecodingError::Kind::keyNotFound) << "";
        // Both keys are missing, but the check at the end of taskDecoding() accepts id and not
        // device, so the order of reading matters.
        QTest::newRow("id reported first")
            << taskJsonWithout({"id", "device"}) << int(DecodingError::Kind::keyNotFound) << "";
        QByteArray badKind = taskJsonWithout({});
        // The kind sits inside the state object, so the error path joins both names with a dot:
        // state.kind.
        badKind.replace(R"("kind":"paused")", R"("kind":"stopped")");
        QTest::newRow("unknown state kind") << badKind << int(DecodingError::Kind::dataCorrupted) << "state.kind";
        QByteArray fractionalCount = taskJsonWithout({});
        fractionalCount.replace(R"("attemptCount":2)", R"("attemptCount":2.5)");
        QTest::newRow("fractional attemptCount")
            << fractionalCount << int(DecodingError::Kind::typeMismatch) << "attemptCount";
        QByteArray textSize = taskJsonWithout({});
        textSize.replace(R"("bytesWritten":250)", R"("bytesWritten":"250")");
        QTest::newRow("text in paused details")
            << textSize << int(DecodingError::Kind::typeMismatch) << "pausedProgressDetails.bytesWritten";
        QByteArray firmwareSize = taskJsonWithout({});
        // Relies on the placeholder firmware of sampleTask() being written with the build id
        // "pending". If that text changed, nothing would be replaced and the row would decode
        // without the expected error.
        firmwareSize.replace(R"("buildid":"pending")", R"("buildid":"21B80","filesize":1.5)");
        QTest::newRow("fractional firmware size")
            << firmwareSize << int(DecodingError::Kind::typeMismatch) << "firmware.filesize";
        // The filled-in member is removed first and then put back as null in front of
        // lastErrorDescription, so the object does not hold the same key twice.
        QByteArray nullDetails = taskJsonWithout({"progressDetails"});
        nullDetails.replace(R"("lastErrorDescription")", R"("progressDetails":null,"lastErrorDescription")");
        QTest::newRow("null details are absent") << nullDetails << ok << "";
    }
    void taskDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, errorKind);
        QFETCH(QString, errorPath);
        try {
            const DeviceDownloadTask task = DeviceDownloadTask::fromJson(JsonReader::parse(json));
            QCOMPARE(errorKind, ok);
            // The input is parsed a second time with Qt alone, so what counts as present does not
            // depend on the reader under test.
            const QJsonObject source = QJsonDocument::fromJson(json).object();
            for (const char* key : {"progressDetails", "pausedProgressDetails", "lastErrorDescription"}) {
                // Missing and null are treated alike. The written task must contain an optional
                // key exactly when the source had a real value for it.
                const bool present = !source.value(key).isUndefined() && !source.value(key).isNull();
                QCOMPARE(task.toJson().contains(key), present);
            }
            QCOMPARE(DeviceDownloadTask::fromJson(JsonReader(task.toJson())), task);
        } catch (const DecodingError& error) {
            QVERIFY2(errorKind != ok, error.what());
            QCOMPARE(int(error.kind()), errorKind);
            QCOMPARE(error.codingPathText(), errorPath);
            // For a missing top-level key the path is empty and cannot tell which one it was, so
            // the key is checked too. The search in the raw bytes skips the row without
            // attemptCount, whose key is neither id nor state.
            if (error.kind() == DecodingError::Kind::keyNotFound && json.contains("attemptCount"))
                QVERIFY(error.key() == QStringLiteral("id") || error.key() == QStringLiteral("state"));
        }
    }

    void taskEquality()
    {
        const DeviceDownloadTask base = sampleTask();
        DeviceDownloadTask renamed = base;
        // Neither the display name nor the firmware list of the device takes part in the
        // comparison, so a task still equals its earlier self when only these change.
        renamed.device.name = QStringLiteral("Another name");
        renamed.device.firmwares = QList<IPSWFirmware>{};
        QCOMPARE(renamed, base);
        DeviceDownloadTask signedBuild = base;
        // The firmware, in contrast, does count: a changed signing flag alone makes the tasks
        // differ.
        signedBuild.firmware.isSigned = true;
        QVERIFY(!(signedBuild == base));
        DeviceDownloadTask noError = base;
        noError.lastErrorDescription.reset();
        QVERIFY(!(noError == base));
        DeviceDownloadTask running = base;
        // The base task has no current progress, so its appearance must be seen as a change, as
        // must the error that disappears above.
        running.progressDetails = DownloadProgressDetails{0.5, 1, 2, 3};
        QVERIFY(!(running == base));
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc output has
// to be included after it, at the end.
VELTRANE_GUILESS_TEST_MAIN(DownloadRecordsTest)
#include "tst_downloadrecords.moc"
