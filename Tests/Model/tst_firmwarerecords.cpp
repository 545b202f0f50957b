/*
 * Checks how firmware, device and release records are read from JSON, compared and written back.
 * Most inputs are one complete firmware object with a few members changed, and recorded documents
 * from the test resources cover larger real shapes. The parsed text goes through JsonReader into a
 * record's fromJson, and the tests look either at the resulting fields or at the kind, key and
 * path of the error thrown. Several tests then write the record with toJson to see which optional
 * members are left out.
 */
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Model/IPSWReleaseGroup.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"
#include "Support/TestProgram/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtTest>

#include <unordered_set>

using Json::DecodingError;
using Json::JsonReader;

// Makes the error kind known to Qt's meta type system. It has to stay outside the unnamed
// namespace, since the macro specialises a template of Qt's own.
Q_DECLARE_METATYPE(DecodingError::Kind)

namespace {

QByteArray fixture(const QString& name)
{
    // The leading ":/" makes this a path in the compiled-in Qt resources, so the tests do not
    // depend on the working directory. A fixture that is not there stops the program instead of
    // passing empty bytes to the parser, which would look like a decoding failure.
    QFile file(QStringLiteral(":/catalogue/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

using Changes = QList<std::pair<QString, QJsonValue>>;
// An undefined value marks a member for deletion. JSON null cannot be used for that, because null
// is a test case of its own and has to stay in the object.
const QJsonValue removed(QJsonValue::Undefined);

// A complete firmware object of the service's shape, with `changes` applied (`removed`
// deletes the member).
QByteArray firmwareJson(const Changes& changes)
{
    // The base object holds no digest, no file name and no isBeta. Rows that leave these alone
    // therefore also check how absent optional members are read.
    QJsonObject object{
        {"identifier", "iPhone15,2"},
        {"version", "17.1"},
        {"buildid", "21B80"},
        {"filesize", qint64(7304385547)},
        {"url", "https://updates.cdn-apple.com/2023/iPhone15,2_17.1_21B80_Restore.ipsw"},
        {"releasedate", "2023-10-25T17:00:00Z"},
        {"signed", true},
    };
    for (const auto& [key, value] : changes) {
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

IPSWFirmware sampleFirmware()
{
    // The record is decoded from JSON and not filled in by hand, so it has the same defaults as
    // one that came from the service.
    return IPSWFirmware::fromJson(JsonReader::parse(firmwareJson({})));
}

} // namespace

class FirmwareRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firmwareDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("sha1");  // expected sha1, "<none>" when absent
        QTest::addColumn<int>("errorKind"); // -1 when the read succeeds
        QTest::addColumn<QString>("errorPath");

        const int ok = -1;
        // The digest may arrive as sha1 or as sha1sum, and both end up in the one sha1 field. If
        // both hold text, sha1 is taken.
        QTest::newRow("no digest") << firmwareJson({}) << "<none>" << ok << "";
        QTest::newRow("sha1sum only") << firmwareJson({{"sha1sum", "aaa"}}) << "aaa" << ok << "";
        QTest::newRow("sha1 only") << firmwareJson({{"sha1", "bbb"}}) << "bbb" << ok << "";
        QTest::newRow("both: sha1 wins") << firmwareJson({{"sha1", "bbb"}, {"sha1sum", "aaa"}}) << "bbb" << ok << "";
        // A null sha1 counts as absent, so the other name is tried. The next row shows the limit
        // of that: a sha1 of the wrong type is an error, even though a usable sha1sum is there.
        QTest::newRow("sha1 null takes sha1sum")
            << firmwareJson({{"sha1", QJsonValue::Null}, {"sha1sum", "aaa"}}) << "aaa" << ok << "";
        QTest::newRow("sha1 of wrong type") << firmwareJson({{"sha1", 12}, {"sha1sum", "aaa"}}) << ""
                                            << int(DecodingError::Kind::typeMismatch) << "sha1";
        // A missing member is reported against the enclosing object, so at the top level the path
        // is empty and the name is in the error's key. A null or wrongly typed member exists, and
        // its own name is in the path.
        QTest::newRow("missing signed") << firmwareJson({{"signed", removed}}) << ""
                                        << int(DecodingError::Kind::keyNotFound) << "";
        QTest::newRow("signed null") << firmwareJson({{"signed", QJsonValue::Null}}) << ""
                                     << int(DecodingError::Kind::valueNotFound) << "signed";
        QTest::newRow("signed as text") << firmwareJson({{"signed", "true"}}) << ""
                                        << int(DecodingError::Kind::typeMismatch) << "signed";
        QTest::newRow("filesize as text")
            << firmwareJson({{"filesize", "7304385547"}}) << "" << int(DecodingError::Kind::typeMismatch) << "filesize";
        QTest::newRow("filesize 1.5") << firmwareJson({{"filesize", 1.5}}) << ""
                                      << int(DecodingError::Kind::typeMismatch) << "filesize";
        // 18446744073709551616 is 2^64, too large for any 64-bit integer. It is put in by
        // replacing the digits in the text, because a qint64 could not carry it.
        QTest::newRow("filesize beyond 64 bits")
            << QByteArray(firmwareJson({}).replace("7304385547", "18446744073709551616")) << ""
            << int(DecodingError::Kind::typeMismatch) << "filesize";
        // This object has two faults, and the first one met is thrown. The row thus fixes the
        // reading order: filesize is read before url.
        QTest::newRow("filesize reported before url") << firmwareJson({{"filesize", "x"}, {"url", removed}}) << ""
                                                      << int(DecodingError::Kind::typeMismatch) << "filesize";
        QTest::newRow("missing url") << firmwareJson({{"url", removed}}) << "" << int(DecodingError::Kind::keyNotFound)
                                     << "";
        QTest::newRow("isBeta as text") << firmwareJson({{"isBeta", "no"}}) << ""
                                        << int(DecodingError::Kind::typeMismatch) << "isBeta";
        QTest::newRow("releasedate null is absent")
            << firmwareJson({{"releasedate", QJsonValue::Null}}) << "<none>" << ok << "";
    }
    void firmwareDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, sha1);
        QFETCH(int, errorKind);
        QFETCH(QString, errorPath);
        try {
            const IPSWFirmware firmware = IPSWFirmware::fromJson(JsonReader::parse(json));
            QCOMPARE(errorKind, -1);
            QCOMPARE(firmware.sha1.value_or(QStringLiteral("<none>")), sha1);
            // None of the rows that succeed contains isBeta, so this checks that a missing flag is
            // read as false and is not an error, unlike a missing signed.
            QCOMPARE(firmware.isBeta, false);
        } catch (const DecodingError& error) {
            QVERIFY2(errorKind != -1, error.what());
            QCOMPARE(int(error.kind()), errorKind);
            QCOMPARE(error.codingPathText(), errorPath);
            if (error.kind() == DecodingError::Kind::keyNotFound)
                QVERIFY(!error.key().isEmpty());
        }
    }

    void missingSignedNamesTheKey()
    {
        try {
            IPSWFirmware::fromJson(JsonReader::parse(firmwareJson({{"signed", removed}})));
            // This is reached only if fromJson returned without throwing, in which case the test
            // must not pass silently.
            QFAIL("read without signed");
        } catch (const DecodingError& error) {
            QCOMPARE(error.kind(), DecodingError::Kind::keyNotFound);
            QCOMPARE(error.key(), QStringLiteral("signed"));
        }
    }

    void firmwareWritesSha1Never1sum()
    {
        // The digest is read under its second name on purpose. Writing must bring it out as sha1,
        // so the two names are not carried on into stored data.
        const IPSWFirmware firmware = IPSWFirmware::fromJson(JsonReader::parse(firmwareJson({{"sha1sum", "aaa"}})));
        const QJsonObject written = firmware.toJson();
        QCOMPARE(written.value("sha1").toString(), QStringLiteral("aaa"));
        QVERIFY(!written.contains("sha1sum"));
        // The flag is written even though the input had none, while the unset optionals checked
        // next are left out entirely and not written as null.
        QCOMPARE(written.value("isBeta"), QJsonValue(false));
        QVERIFY(!written.contains("sha256sum"));
        QVERIFY(!written.contains("filename"));
        QCOMPARE(written.value("filesize").toInteger(), qint64(7304385547));
        // What is written reads back equal.
        QCOMPARE(IPSWFirmware::fromJson(JsonReader(written)), firmware);
    }

    void firmwareEquality()
    {
        const IPSWFirmware base = sampleFirmware();
        IPSWFirmware beta = base;
        // Changing one field at a time shows that it takes part in the comparison. For the size,
        // an unset optional must also differ from a known value.
        beta.isBeta = true;
        QVERIFY(!(beta == base));
        IPSWFirmware sizeless = base;
        sizeless.filesize.reset();
        QVERIFY(!(sizeless == base));
        IPSWFirmware same = base;
        QCOMPARE(same, base);
    }

    void placeholder()
    {
        const IPSWFirmware placeholder = IPSWFirmware::placeholder(QStringLiteral("iPhone15,2"));
        QCOMPARE(placeholder.identifier, QStringLiteral("iPhone15,2"));
        QCOMPARE(placeholder.version, QStringLiteral("-"));
        QCOMPARE(placeholder.buildid, QStringLiteral("pending"));
        QVERIFY(placeholder.isPlaceholder());
        QVERIFY(!placeholder.isSigned);
        QVERIFY(!placeholder.isBeta);
        QVERIFY(!placeholder.sha1 && !placeholder.sha256sum && !placeholder.filesize && !placeholder.filename
                && !placeholder.releasedate);
        const QUrl url(placeholder.url);
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.path(), QStringLiteral("/placeholder.ipsw"));
        // Two calls with the same identifier give equal records, so nothing in them varies from
        // call to call. Another identifier has to give a different record.
        QCOMPARE(IPSWFirmware::placeholder(QStringLiteral("iPhone15,2")), placeholder);
        QVERIFY(!(IPSWFirmware::placeholder(QStringLiteral("iPhone15,3")) == placeholder));
        QCOMPARE(IPSWFirmware::fromJson(JsonReader(placeholder.toJson())), placeholder);
    }

    void devicesDedupeByIdentifier()
    {
        // The first two devices differ in name and firmware list but share an identifier, and are
        // expected to be equal. Equal values must also have equal hashes, or the sets below could
        // keep both of them.
        IPSWDevice first{QStringLiteral("iPhone 15 Pro"), QStringLiteral("iPhone15,2"), std::nullopt};
        IPSWDevice second{QStringLiteral("Other name"), QStringLiteral("iPhone15,2"),
                          QList<IPSWFirmware>{sampleFirmware()}};
        IPSWDevice other{QStringLiteral("iPhone 15 Pro"), QStringLiteral("iphone15,2"), std::nullopt};
        QCOMPARE(first, second);
        QCOMPARE(qHash(first), qHash(second));
        QVERIFY(!(first == other)); // exact, case-sensitive
        QSet<IPSWDevice> set{first, second, other};
        QCOMPARE(set.size(), 2);
        // The standard set uses its own hash support, separate from qHash, so it is checked as
        // well. Again two of the three devices remain.
        std::unordered_set<IPSWDevice> standard{first, second, other};
        QCOMPARE(standard.size(), size_t(2));
    }

    void deviceFirmwareList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count"); // -1: no list
        // An absent list and a null one both read as "no list", while [] is a list with no builds.
        // The count column keeps these apart as -1 and 0.
        QTest::newRow("absent") << QByteArray(R"({"name":"iPhone","identifier":"iPhone1,1"})") << -1;
        QTest::newRow("null") << QByteArray(R"({"name":"iPhone","identifier":"iPhone1,1","firmwares":null})") << -1;
        QTest::newRow("empty") << QByteArray(R"({"name":"iPhone","identifier":"iPhone1,1","firmwares":[]})") << 0;
    }
    void deviceFirmwareList()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        const IPSWDevice device = IPSWDevice::fromJson(JsonReader::parse(json));
        QCOMPARE(device.firmwares ? int(device.firmwares->size()) : -1, count);
        const QJsonObject written = device.toJson();
        // Writing has to keep the distinction: no member for an unset list, and an empty array for
        // an empty one. Otherwise a round trip would turn "not known" into "none".
        QCOMPARE(written.contains("firmwares"), count >= 0);
        if (count == 0)
            QCOMPARE(written.value("firmwares"), QJsonValue(QJsonArray()));
    }

    void recordedDeviceWithNullReleaseDates()
    {
        const IPSWDevice device =
            IPSWDevice::fromJson(JsonReader::parse(fixture(QStringLiteral("device-iPhone1,2-null-releasedate.json"))));
        QCOMPARE(device.identifier, QStringLiteral("iPhone1,2"));
        // The list is checked before it is dereferenced below, since a failed QVERIFY leaves the
        // test function.
        QVERIFY(device.firmwares);
        QCOMPARE(device.firmwares->size(), 4);
        const IPSWFirmware& first = device.firmwares->front();
        QCOMPARE(first.buildid, QStringLiteral("8C148"));
        QVERIFY(!first.releasedate);
        QCOMPARE(first.sha1, QStringLiteral("d2ed58586e8ca2153f2e2ec585bba8afc5173378"));
        QCOMPARE(first.filesize, qint64(338579762));
        QVERIFY(first.isSigned);
        // Without dates the newest-first order falls to the versions: 4.2.1 before 4.1.
        QVERIFY(IPSWFirmware::newerByReleaseDate(device.firmwares->at(0), device.firmwares->at(1)));
    }

    void recordedDocuments()
    {
        const IPSWDevice device =
            IPSWDevice::fromJson(JsonReader::parse(fixture(QStringLiteral("device-iPhone8,1.json"))));
        QCOMPARE(device.firmwares->size(), 4);
        QCOMPARE(device.firmwares->front().filesize, qint64(3652675161)); // beyond 32 bits
        QCOMPARE(device.firmwares->front().releasedate, QStringLiteral("2019-10-15T17:00:31Z"));

        const IPSWFirmware single =
            IPSWFirmware::fromJson(JsonReader::parse(fixture(QStringLiteral("ipsw-iPhone7,1-15B150.json"))));
        QCOMPARE(single.buildid, QStringLiteral("15B150"));
        QVERIFY(!single.isSigned);

        // The document is an array at the top level, and each element is turned into a record by
        // the function that is passed in.
        const QList<IPSWDevice> devices =
            JsonReader::parse(fixture(QStringLiteral("devices.json"))).array(&IPSWDevice::fromJson);
        QCOMPARE(devices.size(), 4);
        // The entries of the device list come without firmwares, and this must read as an unset
        // list and not as an empty one.
        QVERIFY(!devices.front().firmwares);

        const QList<IPSWReleaseGroup> groups =
            JsonReader::parse(fixture(QStringLiteral("releases.json"))).array(&IPSWReleaseGroup::fromJson);
        QCOMPARE(groups.size(), 4);
        QCOMPARE(groups.front().releases.front().count, qint64(200));
        QCOMPARE(groups.front().releases.front().type, QStringLiteral("watchOS"));
    }

    void releaseOptionalMembers()
    {
        const IPSWRelease release =
            IPSWRelease::fromJson(JsonReader::parse(R"({"name":"iOS 17.1","date":"2023-10-25"})"));
        // Both members are optional: reading leaves them unset, and writing leaves them out again
        // instead of adding nulls.
        QVERIFY(!release.count && !release.type);
        const QJsonObject written = release.toJson();
        QVERIFY(!written.contains("count") && !written.contains("type"));
        try {
            // Optional does not mean lenient: a count that is present as text is still an error.
            // The path has to lead through the array to the element, giving "releases[0].count".
            IPSWReleaseGroup::fromJson(
                JsonReader::parse(R"({"date":"2023-10-25","releases":[{"name":"x","date":"y","count":"2"}]})"));
            QFAIL("read a text count");
        } catch (const DecodingError& error) {
            QCOMPARE(error.kind(), DecodingError::Kind::typeMismatch);
            QCOMPARE(error.codingPathText(), QStringLiteral("releases[0].count"));
        }
    }
};

// As the class uses Q_OBJECT inside a source file, the .moc include has to follow it here, where
// the full definition is visible.
VELTRANE_GUILESS_TEST_MAIN(FirmwareRecordsTest)
#include "tst_firmwarerecords.moc"
