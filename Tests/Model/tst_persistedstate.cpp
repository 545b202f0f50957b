/*
 * Checks how the saved application state is encoded as JSON, decoded again and normalised.
 * sampleState is the common reference: documentWith edits its JSON object to produce legacy,
 * unsupported or damaged documents, and decoding must either give the sample back or raise the
 * expected error. Base64, the form of resume data in the document, is compared with the JSON
 * reader and with Qt's own encoder. The normalisation tests skip JSON; they build a state directly
 * and look at the resulting snapshot and its didChange flag.
 */
#include "Model/PersistedAppState.h"
#include "Model/PersistedStateCodec.h"
#include "Model/PersistedStateNormalizationResult.h"
#include "Support/Json/Base64.h"
#include "Support/Json/EncodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

using Json::DecodingError;

namespace {

// Uses one text for the task, its device and its firmware. The key in the task map is chosen by
// the caller and may differ from this id.
DeviceDownloadTask task(const QString& id, DownloadState state)
{
    DeviceDownloadTask result;
    result.id = id;
    result.device = IPSWDevice{id, id, std::nullopt};
    result.firmware = IPSWFirmware::placeholder(id);
    result.state = std::move(state);
    return result;
}

ActivityLogEntry entry(int n)
{
    // Pads n with zeros to 12 digits, so entry(2) ends in 000000000002 and entries with different
    // n have different ids.
    const QUuid id(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    // 0.125 is an exact binary fraction, so the time can go through decimal text and back without
    // a rounding difference.
    return ActivityLogEntry{id,           Date{double(n) + 0.125},           ActivityLogKind::info,
                            std::nullopt, QStringLiteral("title %1").arg(n), QStringLiteral("message")};
}

// This state is already normal: the queued task is in the queue, and the resume data belongs to a
// paused task. alreadyNormal depends on that, so keep it when adding members.
PersistedAppState sampleState()
{
    PersistedAppState state;
    state.selectedDeviceIDs = {QStringLiteral("iPhone15,2"), QStringLiteral("iPad13,16")};
    state.downloadTasks.insert(QStringLiteral("iPhone15,2"),
                               task(QStringLiteral("iPhone15,2"), DownloadState::queued()));
    state.downloadTasks.insert(QStringLiteral("iPad13,16"), task(QStringLiteral("iPad13,16"), DownloadState::paused()));
    state.pendingDownloadQueue = {QStringLiteral("iPhone15,2")};
    state.activityLog = {entry(2), entry(1)};
    // The length of 10 is needed because the data starts with a zero byte, where a C string would
    // end. The byte 0xfe is not valid UTF-8, so treating the data as text would damage it.
    state.resumeDataStore.insert(QStringLiteral("iPad13,16"), QByteArray("\x00\x01\xfe resume", 10));
    return state;
}

// The state's JSON object as text, with `edit` applied to the object first.
QByteArray documentWith(const std::function<void(QJsonObject&)>& edit)
{
    // The object is a fresh copy on each call, so edits made for one row cannot leak into another.
    QJsonObject object = sampleState().toJson();
    edit(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Comparing member by member makes a failure name the member. A failing QCOMPARE leaves only this
// helper; the calling test is marked as failed but carries on.
void compareStates(const PersistedAppState& actual, const PersistedAppState& expected)
{
    QCOMPARE(actual.schemaVersion, expected.schemaVersion);
    QCOMPARE(actual.selectedDeviceIDs, expected.selectedDeviceIDs);
    QCOMPARE(actual.downloadTasks, expected.downloadTasks);
    QCOMPARE(actual.pendingDownloadQueue, expected.pendingDownloadQueue);
    QCOMPARE(actual.activityLog, expected.activityLog);
    QCOMPARE(actual.resumeDataStore, expected.resumeDataStore);
}

} // namespace

class PersistedStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodedForm()
    {
        PersistedAppState state = sampleState();
        // The encoder writes its own version 1 and ignores the 9 held in the state.
        state.schemaVersion = 9;
        const QByteArray bytes = PersistedStateCodec::encode(state);
        QVERIFY(!bytes.contains('\n') && !bytes.contains(": "));
        // The comma is part of the search so that a version such as 10 would not match.
        QVERIFY(bytes.contains("\"schemaVersion\":1,"));
        // Top-level members in sorted order.
        const char* const order[] = {"\"activityLog\":",     "\"downloadTasks\":", "\"pendingDownloadQueue\":",
                                     "\"resumeDataStore\":", "\"schemaVersion\":", "\"selectedDeviceIDs\":"};
        // indexOf returns -1 for an absent key, and -1 is not above the starting value, so a
        // missing member fails just like one out of order.
        qsizetype last = -1;
        for (const char* key : order) {
            const qsizetype at = bytes.indexOf(key);
            QVERIFY2(at > last, key);
            last = at;
        }
        // The streamed text is exactly the sorted compact text of the state's JSON object.
        state.schemaVersion = 1;
        // toJson writes the version held in the state, unlike encode, so it has to be set to 1
        // before the two texts can be equal.
        QCOMPARE(bytes, Json::writeCompact(state.toJson()));

        // A written 0 would be decoded as legacy. The flag staying false shows that the encoder
        // replaced it with 1.
        state.schemaVersion = 0;
        const DecodedPersistedState decoded = PersistedStateCodec::decode(PersistedStateCodec::encode(state));
        QVERIFY(!decoded.migratedFromLegacy);
        compareStates(decoded.snapshot, sampleState());
    }

    // Empty containers are written out, not omitted. This matters because decoding reports a
    // missing member as keyNotFound.
    void emptyState()
    {
        const QByteArray bytes = PersistedStateCodec::encode(PersistedAppState{});
        QCOMPARE(
            bytes,
            QByteArray(
                R"({"activityLog":[],"downloadTasks":{},"pendingDownloadQueue":[],"resumeDataStore":{},"schemaVersion":1,"selectedDeviceIDs":[]})"));
        compareStates(PersistedStateCodec::decode(bytes).snapshot, PersistedAppState{});
    }

    void emptyResumeDataAndRepeatedSelection()
    {
        PersistedAppState state;
        state.resumeDataStore.insert(QStringLiteral("a"), QByteArray());
        const QByteArray bytes = PersistedStateCodec::encode(state);
        QVERIFY(bytes.contains(R"("resumeDataStore":{"a":""})"));
        // The default "x" tells a lost key from one with empty data: a lost key would return "x"
        // and fail.
        QCOMPARE(PersistedStateCodec::decode(bytes).snapshot.resumeDataStore.value(QStringLiteral("a"), "x"),
                 QByteArray());

        // The selection is a set, so an identifier repeated in the array collapses into one and is
        // not an error.
        const QByteArray twice = documentWith(
            [](QJsonObject& object) { object.insert("selectedDeviceIDs", QJsonArray{"iPhone15,2", "iPhone15,2"}); });
        QCOMPARE(PersistedStateCodec::decode(twice).snapshot.selectedDeviceIDs,
                 QSet<QString>{QStringLiteral("iPhone15,2")});
    }

    // The outcome of an error is its kind, a space and the path. At the top level the path is
    // empty, which explains the strings that end in a space.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome"); // "current", "legacy", "unsupported <n>" or "<error kind> <path>"
        const auto without = [](const char* key) {
            return documentWith([key](QJsonObject& object) { object.remove(key); });
        };
        // With complete set to false the rest of the document is broken too. Such a row can report
        // "unsupported" only if the version is judged before the other members are decoded.
        const auto schema = [](const QJsonValue& value, bool complete = true) {
            return documentWith([value, complete](QJsonObject& object) {
                object.insert("schemaVersion", value);
                if (!complete) {
                    object.remove("activityLog");
                    object.insert("downloadTasks", "garbage");
                }
            });
        };
        QTest::newRow("current") << schema(1) << "current";
        QTest::newRow("no number") << without("schemaVersion") << "legacy";
        // A null version is treated like an absent one, and 0 in the next row is legacy as well.
        QTest::newRow("null") << schema(QJsonValue::Null) << "legacy";
        QTest::newRow("zero") << schema(0) << "legacy";
        QByteArray legacyMissing = without("schemaVersion");
        legacyMissing = documentWith([](QJsonObject& object) {
            object.remove("schemaVersion");
            object.remove("resumeDataStore");
        });
        // A legacy document must still have the other members; only the version may be missing.
        QTest::newRow("legacy without resume data") << legacyMissing << "keyNotFound ";
        QTest::newRow("2") << schema(2, false) << "unsupported 2";
        QTest::newRow("-1") << schema(-1, false) << "unsupported -1";
        QTest::newRow("100") << schema(100, false) << "unsupported 100";
        // The version must be a whole JSON number. The text "1", the fraction 1.5 and true are
        // rejected and not converted.
        QTest::newRow("text") << schema("1") << "typeMismatch schemaVersion";
        QTest::newRow("fraction") << schema(1.5) << "typeMismatch schemaVersion";
        QTest::newRow("boolean") << schema(true) << "typeMismatch schemaVersion";
        QTest::newRow("not JSON") << QByteArray("{\"schemaVersion\":1,") << "dataCorrupted ";
        // The text is valid JSON but its root is no object, so this is a type error at the root
        // and not corrupted data.
        QTest::newRow("array") << QByteArray("[1]") << "typeMismatch ";
        QTest::newRow("current without log") << without("activityLog") << "keyNotFound ";
        // Qt returns nested objects as copies, so each changed level has to be put back into its
        // parent. The reported path ends at the task that lacks the member and does not name the
        // member itself.
        QTest::newRow("bad task") << documentWith([](QJsonObject& object) {
            QJsonObject tasks = object.value("downloadTasks").toObject();
            QJsonObject broken = tasks.value("iPad13,16").toObject();
            broken.remove("attemptCount");
            tasks.insert("iPad13,16", broken);
            object.insert("downloadTasks", tasks);
        }) << "keyNotFound downloadTasks.iPad13,16";
        QTest::newRow("bad Base64") << documentWith([](QJsonObject& object) {
            object.insert("resumeDataStore", QJsonObject{{"iPad13,16", "@@@"}});
        }) << "dataCorrupted resumeDataStore.iPad13,16";
        // An unknown kind counts as corrupted data, and the path gives the position in the array
        // as [0].
        QTest::newRow("bad log kind") << documentWith([](QJsonObject& object) {
            QJsonArray log = object.value("activityLog").toArray();
            QJsonObject first = log.at(0).toObject();
            first.insert("kind", "fatal");
            log.replace(0, first);
            object.insert("activityLog", log);
        }) << "dataCorrupted activityLog[0].kind";
    }
    // Each row ends in one of three ways: a decoded state equal to the sample, a version error, or
    // a decoding error. Each is turned into text and compared with the outcome column.
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        QString actual;
        try {
            const DecodedPersistedState decoded = PersistedStateCodec::decode(bytes);
            // Legacy documents come out with version 1 as well; only migratedFromLegacy tells
            // where they came from.
            QCOMPARE(decoded.snapshot.schemaVersion, qint64(1));
            actual = decoded.migratedFromLegacy ? QStringLiteral("legacy") : QStringLiteral("current");
            compareStates(decoded.snapshot, sampleState());
        } catch (const PersistedStateCodecError& error) {
            QCOMPARE(error.errorCase(), PersistedStateCodecError::Case::unsupportedSchemaVersion);
            actual = QStringLiteral("unsupported %1").arg(error.version());
            // The separate version query must name the same number as the thrown error, so that
            // callers may use either.
            QCOMPARE(PersistedStateCodec::unsupportedSchemaVersion(bytes), error.version());
        } catch (const DecodingError& error) {
            actual = DecodingError::kindName(error.kind()) + u' ' + error.codingPathText();
        }
        QCOMPARE(actual, outcome);
        // For readable, legacy and damaged documents alike the query returns nothing; even bytes
        // that are not JSON must not be reported as a version problem.
        if (!outcome.startsWith(QStringLiteral("unsupported")))
            QVERIFY(!PersistedStateCodec::unsupportedSchemaVersion(bytes));
    }

    // The rows hold no expected result, because the JSON reader decides. They cover one to three
    // encoded bytes, missing, excess or misplaced padding, spaces, the URL-safe characters '-' and
    // '_', and a non-ASCII letter.
    void base64AgreesWithTheReader_data()
    {
        QTest::addColumn<QString>("text");
        for (const char* text : {"", "QQ==", "QUI=", "QUJD", "QUJDRA==", "AAECAwQFBgcICQ==", "+/+/", "QQ=", "QQ",
                                 "Q===", "QQ==QUJD", "QU=D", " QUJD", "QUJ-", "QUJ_", "====", "QUJDé==="})
            QTest::newRow(text) << QString::fromUtf8(text);
        QTest::newRow("line break") << QStringLiteral("QUJD\nQUJD");
    }
    void base64AgreesWithTheReader()
    {
        QFETCH(QString, text);
        // Stays empty when the reader throws, so a single comparison covers both refusal and the
        // decoded bytes.
        std::optional<QByteArray> expected;
        try {
            expected = Json::JsonReader(QJsonValue(text)).bytes();
        } catch (const DecodingError&) {
        }
        QCOMPARE(Base64::decode(text), expected);
        QCOMPARE(Base64::isValid(text), expected.has_value());
    }

    void base64Encoding()
    {
        QByteArray data;
        // Lengths 0 to 69 run through the three remainders of division by 3, so endings with no,
        // two and one padding character occur.
        for (int length = 0; length < 70; ++length) {
            // Existing content must remain, since the function appends to the buffer and does not
            // replace it.
            QByteArray out("prefix");
            Base64::appendEncoded(out, data);
            QCOMPARE(out, "prefix" + data.toBase64());
            QCOMPARE(Base64::decode(QString::fromLatin1(data.toBase64())), data);
            // Adds one byte per round with changing values: length 4 gives 159, above the ASCII
            // range, and length 7 gives 270, which wraps to 14.
            data.append(char(length * 37 + 11));
        }
    }

    void errorDescriptions()
    {
        QCOMPARE(PersistedStateCodecError::unsupportedSchemaVersion(3).errorDescription(),
                 QStringLiteral("Unsupported persisted-state schema version: 3."));
        QCOMPARE(PersistedStateCodecError::invalidSchemaVersion(-2).errorDescription(),
                 QStringLiteral("Invalid persisted-state schema version: -2."));
        QCOMPARE(PersistedStateCodecError::selfValidationFailed().errorDescription(),
                 QStringLiteral("Encoded persisted state failed self-validation."));
        QVERIFY(PersistedStateCodecError::unsupportedSchemaVersion(3)
                == PersistedStateCodecError::unsupportedSchemaVersion(3));
        // Both errors carry the number 3, so equality must look at the case as well as at the
        // version.
        QVERIFY(!(PersistedStateCodecError::unsupportedSchemaVersion(3)
                  == PersistedStateCodecError::invalidSchemaVersion(3)));
    }

    // JSON has no notation for NaN, so encoding throws instead of producing a document that could
    // not be read back to the same state.
    void unwritableValueIsRefused()
    {
        PersistedAppState state;
        state.activityLog.append(entry(1));
        state.activityLog.front().timestamp = Date{std::numeric_limits<double>::quiet_NaN()};
        QVERIFY_THROWS_EXCEPTION(Json::EncodingError, PersistedStateCodec::encode(state));
    }

    // Interrupted tasks return to the queue. a (verifying) and b (downloading) become queued and
    // go ahead of c, which was waiting already; d is queued but absent from the queue, so it is
    // added at the end. a precedes b although b was inserted first.
    void normalisationExample()
    {
        PersistedAppState state;
        state.downloadTasks.insert("b", task("b", DownloadState::downloading(0.4)));
        state.downloadTasks.insert("a", task("a", DownloadState::verifying()));
        state.downloadTasks.insert("c", task("c", DownloadState::queued()));
        state.downloadTasks.insert("d", task("d", DownloadState::queued()));
        state.pendingDownloadQueue = {"c"};
        const PersistedStateNormalizationResult result = state.normalized();
        QCOMPARE(result.snapshot.pendingDownloadQueue, (QStringList{"a", "b", "c", "d"}));
        QVERIFY(result.snapshot.downloadTasks.value("a").state == DownloadState::queued());
        QVERIFY(result.snapshot.downloadTasks.value("b").state == DownloadState::queued());
        QVERIFY(result.didChange);
    }

    // Sits exactly at the limits, where normalising must leave the state alone and report no
    // change.
    void alreadyNormal()
    {
        PersistedAppState state = sampleState();
        // The 2 sample entries and these 118 make 120. The numbers 1 and 2 occur twice, so
        // repeated log entries are not removed.
        for (int i = 0; i < 118; ++i)
            state.activityLog.append(entry(i));
        QCOMPARE(state.activityLog.size(), 120);
        // Progress kept for a paused task in pausedProgressDetails survives, unlike the live
        // progressDetails, which are cleared.
        state.downloadTasks[QStringLiteral("iPad13,16")].pausedProgressDetails = DownloadProgressDetails{0.5, 5, 10, 0};
        const PersistedStateNormalizationResult result = state.normalized();
        QVERIFY(!result.didChange);
        compareStates(result.snapshot, state);
    }

    void normalisation_data()
    {
        QTest::addColumn<PersistedAppState>("input");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<QStringList>("resumeKeys");
        QTest::addColumn<int>("logSize");
        QTest::addColumn<bool>("didChange");

        PersistedAppState messyQueue;
        messyQueue.downloadTasks.insert("done", task("done", DownloadState::completed(QUrl("file:///x.ipsw"))));
        messyQueue.downloadTasks.insert("held", task("held", DownloadState::paused()));
        messyQueue.downloadTasks.insert("wait", task("wait", DownloadState::queued()));
        // A completed task, a paused one and an unknown key are taken out, and the repeated "wait"
        // is kept once.
        messyQueue.pendingDownloadQueue = {"done", "held", "ghost", "wait", "wait"};
        QTest::newRow("queue keeps queued tasks once")
            << messyQueue << QStringList{"wait"} << QStringList{} << 0 << true;

        PersistedAppState resume;
        resume.downloadTasks.insert("held", task("held", DownloadState::paused()));
        resume.downloadTasks.insert("heldEmpty", task("heldEmpty", DownloadState::paused()));
        resume.downloadTasks.insert("done", task("done", DownloadState::completed(QUrl("file:///x.ipsw"))));
        resume.downloadTasks.insert("running", task("running", DownloadState::downloading(0.2)));
        resume.downloadTasks.insert("broken", task("broken", DownloadState::failed("x")));
        // Only "held" and "running" keep their data. An empty value, a completed or failed task
        // and a key without a task lose theirs; "running" becomes queued and can still use its
        // bytes.
        resume.resumeDataStore = {{"held", "r1"},  {"heldEmpty", ""}, {"done", "r2"},
                                  {"ghost", "r3"}, {"running", "r4"}, {"broken", "r5"}};
        QTest::newRow("resume data") << resume << QStringList{"running"} << QStringList{"held", "running"} << 0 << true;

        PersistedAppState details;
        details.downloadTasks.insert("done", task("done", DownloadState::completed(QUrl("file:///x.ipsw"))));
        details.downloadTasks["done"].progressDetails = DownloadProgressDetails{1, 10, 10, 5};
        QTest::newRow("details dropped") << details << QStringList{} << QStringList{} << 0 << true;

        PersistedAppState attempts;
        attempts.downloadTasks.insert("a", task("a", DownloadState::idle()));
        // The count must not stay negative: the partner test requires at least 0 afterwards.
        attempts.downloadTasks["a"].attemptCount = -3;
        QTest::newRow("negative attempts") << attempts << QStringList{} << QStringList{} << 0 << true;

        PersistedAppState longLog;
        // One entry above the limit of 120. The first 120 stay and the last one, entry(120), is
        // dropped.
        for (int i = 0; i < 121; ++i)
            longLog.activityLog.append(entry(i));
        QTest::newRow("121 entries") << longLog << QStringList{} << QStringList{} << 120 << true;

        PersistedAppState oldSchema;
        // Raising the version to 1 counts as a change even when the rest of the state is empty.
        oldSchema.schemaVersion = 0;
        QTest::newRow("schema 0") << oldSchema << QStringList{} << QStringList{} << 0 << true;

        PersistedAppState otherKey;
        // The map key and the task's own id differ on purpose. The queue and the resume data are
        // matched by map key, so "key" stays and "id" is removed from both.
        otherKey.downloadTasks.insert("key", task("id", DownloadState::queued()));
        otherKey.pendingDownloadQueue = {"id", "key"};
        otherKey.resumeDataStore = {{"key", "r"}, {"id", "s"}};
        QTest::newRow("matched by key") << otherKey << QStringList{"key"} << QStringList{"key"} << 0 << true;
    }
    // Besides the columns of the row, this checks rules that hold for any normalised state in the
    // table, such as version 1 and an unchanged set of tasks.
    void normalisation()
    {
        QFETCH(PersistedAppState, input);
        QFETCH(QStringList, queue);
        QFETCH(QStringList, resumeKeys);
        QFETCH(int, logSize);
        QFETCH(bool, didChange);
        const PersistedStateNormalizationResult result = input.normalized();
        QCOMPARE(result.snapshot.pendingDownloadQueue, queue);
        // keys() lists a sorted map in ascending order, so the expected lists must be written that
        // way.
        QCOMPARE(result.snapshot.resumeDataStore.keys(), resumeKeys);
        QCOMPARE(result.snapshot.activityLog.size(), logSize);
        QCOMPARE(result.didChange, didChange);
        QCOMPARE(result.snapshot.schemaVersion, qint64(1));
        // Normalising may change a task but does not remove one or file it under another key.
        QCOMPARE(result.snapshot.downloadTasks.keys(), input.downloadTasks.keys());
        for (const DeviceDownloadTask& task : result.snapshot.downloadTasks) {
            QVERIFY(!task.progressDetails);
            QVERIFY(task.attemptCount >= 0);
            // Nothing is running in a normalised state, so a task in one of these two states would
            // wait for work that nobody is doing.
            QVERIFY(!task.state.is(DownloadState::Kind::downloading) && !task.state.is(DownloadState::Kind::verifying));
        }
        // The log is shortened from its end; the entries at the front are kept in their order.
        if (logSize == 120)
            QCOMPARE(result.snapshot.activityLog, input.activityLog.mid(0, 120));
        // A completed task keeps its state and file location.
        if (input.downloadTasks.contains("done"))
            QVERIFY(result.snapshot.downloadTasks.value("done").state == input.downloadTasks.value("done").state);
        // Normalising twice changes nothing more.
        QVERIFY(!result.snapshot.normalized().didChange);
    }
};

// The moc output is included after the class definition because the generated code refers to
// PersistedStateTest.
VELTRANE_GUILESS_TEST_MAIN(PersistedStateTest)
#include "tst_persistedstate.moc"
