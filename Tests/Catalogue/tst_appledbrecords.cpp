/*
 * Checks how AppleDB JSON becomes build, source and device records, and how a build and a device
 * identifier together give a firmware record. The decoding tests pass literal documents through
 * JsonReader::parse and a fromJson factory, then compare the decoded fields or the coding path
 * carried by the DecodingError. Table-driven tests take their rows from the slot of the same name
 * ending in _data, which Qt Test calls first. The last test leaves JSON aside and checks the error
 * values and their localized texts, for which it changes the global L10n settings.
 */
#include "Catalogue/AppleDBBuild.h"
#include "Catalogue/AppleDBDevice.h"
#include "Catalogue/AppleDBError.h"
#include "Catalogue/AppleDBSource.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

// Lets Qt's meta-type system carry this type, which the "devices" column of
// readsSignedInEachSpelling needs for addColumn and QFETCH. The macro has to stand outside any
// namespace and ahead of those uses.
Q_DECLARE_METATYPE(std::optional<QStringList>)

class TestAppleDBRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesFullBuildDocument();
    void emptyDocumentHasEveryFieldAbsent();
    void rejectsMalformedDocuments_data();
    void rejectsMalformedDocuments();
    void readsSignedInEachSpelling_data();
    void readsSignedInEachSpelling();
    void decodesDeviceList();
    void choosesPreferredLink_data();
    void choosesPreferredLink();
    void picksRestoreImageSource_data();
    void picksRestoreImageSource();
    void buildsFirmwareRecord();
    void firmwareFlagsAndMissingPieces();
    void errorDescriptions();
};

namespace {

// Parsing and decoding are chained without a catch, so a syntax error and a wrongly typed member
// both reach the caller as exceptions. rejectsMalformedDocuments relies on this to handle both
// kinds in one place.
AppleDBBuild decodeBuild(const QByteArray& json)
{
    return AppleDBBuild::fromJson(Json::JsonReader::parse(json));
}

// A build document with one restore image for iPhone15,2 (and an OTA source before it).
const QByteArray fullBuild = R"({
  "osStr": "iOS", "version": "17.0", "build": "21A329", "buildTrain": "Sydney",
  "released": "2023-09-18", "beta": false, "rc": null, "releaseNotes": "https://notes",
  "securityNotes": "https://security", "appledburl": "https://appledb/21A329",
  "signed": ["iPhone15,2"], "basebandVersions": {"iPhone15,2": "1.00.03"},
  "unknownMember": {"deep": [1, 2]},
  "sources": [
    {"type": "ota", "deviceMap": ["iPhone15,2"], "links": [{"url": "https://ota.example/x.zip"}]},
    {"type": "IPSW", "deviceMap": ["iPhone15,2", "iPhone15,3"],
     "links": [{"url": "https://updates.cdn-apple.com/a.ipsw", "preferred": true, "active": true}],
     "hashes": {"sha1": "aa11", "sha2-256": "bb22", "sha256": "ignored"}, "size": 6000000000}
  ]
})";

} // namespace


void TestAppleDBRecords::decodesFullBuildDocument()
{
    const AppleDBBuild build = decodeBuild(fullBuild);
    QCOMPARE(build.osStr, QStringLiteral("iOS"));
    QCOMPARE(build.version, QStringLiteral("17.0"));
    QCOMPARE(build.build, QStringLiteral("21A329"));
    QCOMPARE(build.buildTrain, QStringLiteral("Sydney"));
    QCOMPARE(build.released, QStringLiteral("2023-09-18"));
    QCOMPARE(build.beta, false);
    QVERIFY(!build.rc); // null reads as absent
    QCOMPARE(build.appledburl, QStringLiteral("https://appledb/21A329"));
    QCOMPARE(build.signedDevices, QStringList{QStringLiteral("iPhone15,2")});
    QCOMPARE(build.basebandVersion(QStringLiteral("iPhone15,2")), QStringLiteral("1.00.03"));
    // The lookup compares identifiers with their exact letter case, so the lower-case spelling
    // finds nothing. iPhone15,3 has no baseband entry either, although a source covers it: the two
    // maps are independent.
    QVERIFY(!build.basebandVersion(QStringLiteral("iphone15,2")));
    QVERIFY(!build.basebandVersion(QStringLiteral("iPhone15,3")));

    // A failed check leaves the slot here, which keeps at(1) below from reading past the end of a
    // shorter list. Index 1 is the IPSW source because decoding keeps document order.
    QVERIFY(build.sources && build.sources->size() == 2);
    const AppleDBSource& ipsw = build.sources->at(1);
    // The size is above 4294967295, the largest unsigned 32-bit value, so this fails if the number
    // passes through a 32-bit type on its way.
    QCOMPARE(ipsw.size, qint64(6000000000));
    QVERIFY(ipsw.hashes);
    QCOMPARE(ipsw.hashes->sha1, QStringLiteral("aa11"));
    // The digest comes from the member spelled "sha2-256". The document also has a "sha256" member
    // with another value, so reading the wrong one would show here.
    QCOMPARE(ipsw.hashes->sha256, QStringLiteral("bb22"));
    QCOMPARE(ipsw.links->front().preferred, true);
}

void TestAppleDBRecords::emptyDocumentHasEveryFieldAbsent()
{
    // An empty object is a valid document: no member is required for decoding, only for building a
    // firmware record.
    const AppleDBBuild build = decodeBuild("{}");
    QCOMPARE(build, AppleDBBuild{});
    QVERIFY(!build.firmware(QStringLiteral("iPhone15,2")));
    QVERIFY(!build.basebandVersion(QStringLiteral("iPhone15,2")));
}

void TestAppleDBRecords::rejectsMalformedDocuments_data()
{
    QTest::addColumn<QByteArray>("json");
    // The expected path names the place of the error: object members are joined with dots, list
    // positions stand in brackets, and an error at the top level has an empty path.
    QTest::addColumn<QString>("path");

    QTest::newRow("top level is a list") << QByteArray("[]") << "";
    QTest::newRow("version is a number") << QByteArray(R"({"version": 17})") << "version";
    QTest::newRow("beta is text") << QByteArray(R"({"beta": "yes"})") << "beta";
    QTest::newRow("signed is one text") << QByteArray(R"({"signed": "iPhone15,2"})") << "signed";
    QTest::newRow("signed is a number") << QByteArray(R"({"signed": 1})") << "signed";
    QTest::newRow("signed is an object") << QByteArray(R"({"signed": {"iPhone15,2": true}})") << "signed";
    // A wrong element is reported with its index, while a wrong type for the whole member, as in
    // the rows above, is reported at "signed" itself.
    QTest::newRow("signed list holds a boolean") << QByteArray(R"({"signed": [true]})") << "signed[0]";
    // The device identifier is a member name like any other in the path, and its comma is kept as
    // it is.
    QTest::newRow("baseband version is a number")
        << QByteArray(R"({"basebandVersions": {"iPhone15,2": 1}})") << "basebandVersions.iPhone15,2";
    // A missing member is reported at the object that lacks it, so the path ends at the link and
    // does not go on to "url".
    QTest::newRow("link without url") << QByteArray(R"({"sources": [{"links": [{"preferred": true}]}]})")
                                      << "sources[0].links[0]";
    QTest::newRow("size with a fraction") << QByteArray(R"({"sources": [{"size": 1.5}]})") << "sources[0].size";
    QTest::newRow("hashes is a list") << QByteArray(R"({"sources": [{"hashes": []}]})") << "sources[0].hashes";
    // The text breaks off after the colon, so the parser fails before any member is decoded and
    // there is no path to report.
    QTest::newRow("not JSON") << QByteArray("{\"version\": ") << "";
}

void TestAppleDBRecords::rejectsMalformedDocuments()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, path);
    try {
        // The decoded value is dropped on purpose: the only acceptable way out of this call is the
        // exception. An exception of another type is not caught here and fails the test as well.
        decodeBuild(json);
        QFAIL("decoded a malformed document");
    } catch (const Json::DecodingError& error) {
        QCOMPARE(error.codingPathText(), path);
    }
}

void TestAppleDBRecords::readsSignedInEachSpelling_data()
{
    using Devices = std::optional<QStringList>;
    // Each fragment brings its own trailing comma, so the "absent" row can be an empty text and
    // the document around it stays valid JSON.
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<Devices>("devices");
    QTest::addColumn<bool>("signedFor15_2"); // the restore image of iPhone15,2
    QTest::addColumn<bool>("signedFor15_3"); // the restore image of iPhone15,3

    QTest::newRow("list") << QByteArray(R"("signed": ["iPhone15,3"],)") << Devices(QStringList{"iPhone15,3"}) << false
                          << true;
    // true: every device the sources cover, the OTA-only iPhone15,4 included, once each.
    QTest::newRow("true") << QByteArray(R"("signed": true,)")
                          << Devices(QStringList{"iPhone15,2", "iPhone15,4", "iPhone15,3"}) << true << true;
    // An explicit false gives a present but empty list, while null and a missing member give no
    // list at all. The firmware flag is false in all three cases, so only the "devices" column
    // tells them apart.
    QTest::newRow("false") << QByteArray(R"("signed": false,)") << Devices(QStringList()) << false << false;
    QTest::newRow("null") << QByteArray(R"("signed": null,)") << Devices() << false << false;
    QTest::newRow("absent") << QByteArray() << Devices() << false << false;
}

void TestAppleDBRecords::readsSignedInEachSpelling()
{
    using Devices = std::optional<QStringList>;
    QFETCH(QByteArray, member);
    QFETCH(Devices, devices);
    QFETCH(bool, signedFor15_2);
    QFETCH(bool, signedFor15_3);
    // "signed" comes before "sources", as in the service's documents.
    const AppleDBBuild build = decodeBuild(R"({"version": "17.0", "build": "21A329", )" + member + R"(
        "sources": [
          {"type": "ota", "deviceMap": ["iPhone15,2", "iPhone15,4"], "links": [{"url": "https://ota.example/x.zip"}]},
          {"type": "ipsw", "deviceMap": ["iPhone15,2", "iPhone15,3"], "links": [{"url": "https://u/a.ipsw"}]}
        ]})");
    // For the "true" row the order matters too: devices appear where they are first seen. The OTA
    // source gives iPhone15,2 and iPhone15,4, then the restore image adds only iPhone15,3.
    QCOMPARE(build.signedDevices, devices);
    // The document around the fragment has a version, a build number and a restore image with a
    // link in every row, so a record exists for both devices and only the signed flag varies.
    QCOMPARE(build.firmware(QStringLiteral("iPhone15,2"))->isSigned, signedFor15_2);
    QCOMPARE(build.firmware(QStringLiteral("iPhone15,3"))->isSigned, signedFor15_3);
    QVERIFY(!build.firmware(QStringLiteral("iPhone15,4"))); // no restore image for it
    // This device appears in no source at all, unlike iPhone15,4, which the OTA source lists.
    QVERIFY(!build.firmware(QStringLiteral("iPhone14,7")));
}

void TestAppleDBRecords::decodesDeviceList()
{
    const QList<AppleDBDevice> devices = AppleDBDevice::listFromJson(Json::JsonReader::parse(R"([
        {"name": "iPhone 14 Pro", "type": "iPhone", "identifier": ["iPhone15,2"], "soc": "A16"},
        {"identifier": ["iPad13,1"]},
        {"name": "No identifiers", "identifier": null}
    ])"));
    // Entries without a name or without identifiers are kept, not dropped, so the caller has to
    // expect absent members.
    QCOMPARE(devices.size(), 3);
    QCOMPARE(devices[0].name, QStringLiteral("iPhone 14 Pro"));
    QCOMPARE(devices[0].type, QStringLiteral("iPhone"));
    QCOMPARE(devices[0].identifier, QStringList{QStringLiteral("iPhone15,2")});
    QVERIFY(!devices[1].name);
    // A null identifier member decodes as absent, the same as leaving it out.
    QVERIFY(!devices[2].identifier);

    // A single identifier text instead of a list fails the whole list.
    try {
        AppleDBDevice::listFromJson(
            Json::JsonReader::parse(R"([{"name": "A"}, {"name": "B", "identifier": "iPhone15,2"}])"));
        QFAIL("decoded a single identifier text");
    } catch (const Json::DecodingError& error) {
        // The path starts with an index because the top level is a list. Entry 0 is valid, yet
        // nothing of the list is returned once entry 1 fails.
        QCOMPARE(error.codingPathText(), QStringLiteral("[1].identifier"));
    }
}

// The rows spell out the order of choice: the preferred link if it is active, otherwise the first
// active one, otherwise an inactive one. A link without an "active" member counts as active.
void TestAppleDBRecords::choosesPreferredLink_data()
{
    QTest::addColumn<QByteArray>("links");
    QTest::addColumn<QString>("chosen"); // empty: none

    QTest::newRow("inactive A, preferred B")
        << QByteArray(R"([{"url": "A", "active": false}, {"url": "B", "preferred": true}])") << "B";
    QTest::newRow("inactive A, B") << QByteArray(R"([{"url": "A", "active": false}, {"url": "B"}])") << "B";
    // Being inactive outweighs being preferred: A is passed over and B wins, though B carries
    // neither member.
    QTest::newRow("preferred but inactive A, B")
        << QByteArray(R"([{"url": "A", "preferred": true, "active": false}, {"url": "B"}])") << "B";
    // An inactive link is still better than none, so it is used when nothing else is listed.
    QTest::newRow("inactive A alone") << QByteArray(R"([{"url": "A", "active": false}])") << "A";
    QTest::newRow("preferred after plain") << QByteArray(R"([{"url": "A"}, {"url": "B", "preferred": true}])") << "B";
    QTest::newRow("first active when none preferred")
        << QByteArray(R"([{"url": "A", "preferred": false}, {"url": "B"}])") << "A";
    QTest::newRow("empty list") << QByteArray("[]") << "";
    // The fragment is spliced in as the value of "links", so this row tests an absent list, while
    // the one above tests a list that is present and empty.
    QTest::newRow("no links") << QByteArray("null") << "";
}

void TestAppleDBRecords::choosesPreferredLink()
{
    QFETCH(QByteArray, links);
    QFETCH(QString, chosen);
    const AppleDBSource source = AppleDBSource::fromJson(Json::JsonReader::parse(R"({"links": )" + links + "}"));
    const std::optional<QString> url = source.preferredLinkURL();
    if (chosen.isEmpty())
        QVERIFY(!url);
    else
        QCOMPARE(url, chosen);
}

// A source matches when its type is "ipsw" in any letter case and its device map holds the
// identifier in exactly the given case. A source lacking either member does not match.
void TestAppleDBRecords::picksRestoreImageSource_data()
{
    QTest::addColumn<QByteArray>("sources");
    QTest::addColumn<int>("picked"); // index into sources, -1: none

    QTest::newRow("type IPSW in capitals") << QByteArray(R"([{"type": "IPSW", "deviceMap": ["iPhone15,2"]}])") << 0;
    QTest::newRow("ota is not a restore image")
        << QByteArray(R"([{"type": "ota", "deviceMap": ["iPhone15,2"]}])") << -1;
    QTest::newRow("no type") << QByteArray(R"([{"deviceMap": ["iPhone15,2"]}])") << -1;
    QTest::newRow("no device map") << QByteArray(R"([{"type": "ipsw"}])") << -1;
    QTest::newRow("identifier in other letter case")
        << QByteArray(R"([{"type": "ipsw", "deviceMap": ["IPHONE15,2"]}])") << -1;
    // Sources 1 and 2 both match and differ only in size, so comparing the whole source tells
    // which of them was returned. Source 0 serves another device and must be skipped.
    QTest::newRow("first match in document order") << QByteArray(
        R"([{"type": "ipsw", "deviceMap": ["iPhone15,3"]}, {"type": "ipsw", "deviceMap": ["iPhone15,2"], "size": 1},
                          {"type": "ipsw", "deviceMap": ["iPhone15,2"], "size": 2}])")
                                                   << 1;
}

void TestAppleDBRecords::picksRestoreImageSource()
{
    QFETCH(QByteArray, sources);
    QFETCH(int, picked);
    const AppleDBBuild build = decodeBuild(R"({"sources": )" + sources + "}");
    const std::optional<AppleDBSource> source = build.ipswSource(QStringLiteral("iPhone15,2"));
    if (picked < 0)
        QVERIFY(!source);
    else
        QCOMPARE(source, build.sources->at(picked));
}

void TestAppleDBRecords::buildsFirmwareRecord()
{
    // The first source also lists this device but is an OTA package, so the expected address, size
    // and digests must all come from the second one.
    const std::optional<IPSWFirmware> firmware = decodeBuild(fullBuild).firmware(QStringLiteral("iPhone15,2"));
    QVERIFY(firmware);
    IPSWFirmware expected;
    expected.identifier = QStringLiteral("iPhone15,2");
    expected.version = QStringLiteral("17.0");
    expected.buildid = QStringLiteral("21A329");
    expected.sha1 = QStringLiteral("aa11");
    expected.sha256sum = QStringLiteral("bb22");
    expected.filesize = 6000000000;
    expected.url = QStringLiteral("https://updates.cdn-apple.com/a.ipsw");
    expected.releasedate = QStringLiteral("2023-09-18");
    expected.isSigned = true;
    // The document has "beta" false and "rc" null; an absent rc counts as not set.
    expected.isBeta = false;
    QCOMPARE(*firmware, expected);

    // The same build for the other device the source serves: not in "signed".
    const std::optional<IPSWFirmware> other = decodeBuild(fullBuild).firmware(QStringLiteral("iPhone15,3"));
    QVERIFY(other);
    QCOMPARE(other->identifier, QStringLiteral("iPhone15,3"));
    // The source's device map decides whether there is a record; the signed list only sets its
    // flag.
    QVERIFY(!other->isSigned);
}

void TestAppleDBRecords::firmwareFlagsAndMissingPieces()
{
    // This fragment is complete on its own, so the documents below differ only in the members
    // placed before it.
    const QByteArray source =
        R"("sources": [{"type": "ipsw", "deviceMap": ["iPad13,1"], "links": [{"url": "https://u/x.ipsw"}]}])";
    const QString device = QStringLiteral("iPad13,1");

    // Only "sha256" (not the member we read) and no signed list: no digests, unsigned; rc
    // alone makes it a beta.
    const std::optional<IPSWFirmware> candidate =
        decodeBuild(
            R"({"version": "17.1", "build": "21B5045h", "rc": true, "sources": [{"type": "ipsw", "deviceMap": ["iPad13,1"],
            "links": [{"url": "https://u/x.ipsw"}], "hashes": {"sha256": "cc"}}]})")
            .firmware(device);
    QVERIFY(candidate);
    QVERIFY(!candidate->sha256sum);
    QVERIFY(!candidate->sha1);
    // Size, release date and digests are optional: a source without them still gives a record,
    // with those fields left absent.
    QVERIFY(!candidate->filesize);
    QVERIFY(!candidate->releasedate);
    QVERIFY(!candidate->filename);
    QVERIFY(!candidate->isSigned);
    QVERIFY(candidate->isBeta);

    // Either flag is enough: here beta is set and rc is explicitly false, the reverse of the
    // candidate above, where beta is missing.
    const std::optional<IPSWFirmware> beta =
        decodeBuild(R"({"version": "17.1", "build": "21B80", "beta": true, "rc": false, )" + source + "}")
            .firmware(device);
    QVERIFY(beta && beta->isBeta);

    // Each missing piece gives no firmware.
    QVERIFY(!decodeBuild(R"({"build": "21B80", )" + source + "}").firmware(device));
    QVERIFY(!decodeBuild(R"({"version": "17.1", )" + source + "}").firmware(device));
    // The source matches the device, but its empty link list offers no address, and a record is
    // not built without one.
    QVERIFY(
        !decodeBuild(R"({"version": "17.1", "build": "21B80", "sources": [{"type": "ipsw", "deviceMap": ["iPad13,1"],
        "links": []}]})")
             .firmware(device));
    QVERIFY(!decodeBuild(R"({"version": "17.1", "build": "21B80"})").firmware(device));
}

void TestAppleDBRecords::errorDescriptions()
{
    // This mode is global, so it is switched off again below before real texts are looked up.
    L10n::setKeyEchoMode(true);
    QCOMPARE(AppleDBError::unavailable().description().key, QStringLiteral("appledb.error.unavailable"));
    QCOMPARE(AppleDBError::notFound().description().key, QStringLiteral("appledb.error.not_found"));
    QVERIFY(AppleDBError::notFound().description().arguments.isEmpty());
    QCOMPARE(AppleDBError::notFound(), AppleDBError(AppleDBError::Kind::notFound));
    QVERIFY(!(AppleDBError::notFound() == AppleDBError::unavailable()));
    // Hash containers would tolerate a collision, so this asks for more than they need: the two
    // kinds must hash apart.
    QVERIFY(qHash(AppleDBError::notFound()) != qHash(AppleDBError::unavailable()));

    // Both keys are in both string tables.
    L10n::setKeyEchoMode(false);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("it")}) {
        // Each language is set as the only preferred one, so the lookup is made for that table. A
        // text equal to its key is taken as a missing entry.
        L10n::setPreferredLanguages({language});
        QVERIFY(AppleDBError::unavailable().errorDescription() != QStringLiteral("appledb.error.unavailable"));
        QVERIFY(AppleDBError::notFound().errorDescription() != QStringLiteral("appledb.error.not_found"));
    }
}

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included after
// it for the meta-object code to be compiled.
VELTRANE_GUILESS_TEST_MAIN(TestAppleDBRecords)
#include "tst_appledbrecords.moc"
