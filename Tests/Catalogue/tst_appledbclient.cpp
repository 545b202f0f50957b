/*
 * Tests the client that reads Apple build metadata, from its pure naming and ordering rules to
 * whole requests against a local HTTPS server. init() starts a new server and a client pointed at
 * it before each test or data row, and cleanup() takes both down, so request counts start at zero.
 * A request test registers answers by path, runs a client call through finish() or track(), then
 * checks the outcome and often the paths asked. Those paths and counts are how caching, sharing,
 * skipping and refusal become visible.
 */
#include "Catalogue/AppleDBClient.h"
#include "Catalogue/AppleDBError.h"
#include "Diagnostics/AppVersion.h"
#include "Model/IPSWError.h"
#include "Net/URLLoadingError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/Json/DecodingError.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

namespace {

// A build document. `imageFor` lists the devices of its restore-image source, `signedFor`
// the devices it is signed for.
QByteArray buildDocument(const QString& build, const QStringList& imageFor, const QStringList& signedFor,
                         bool beta = false)
{
    // One restore-image source. The deviceMap is what ties the image to devices, separately from
    // the "signed" list of the document, so a test can make a build signed for a device that it
    // has no image for. The size is written as a double because it lies beyond a 32-bit int, and a
    // double holds it exactly.
    QJsonObject source{{"type", "ipsw"},
                       {"deviceMap", QJsonArray::fromStringList(imageFor)},
                       {"links", QJsonArray{QJsonObject{{"url", "https://updates.cdn-apple.com/" + build + ".ipsw"}}}},
                       {"size", 6000000000.0}};
    // Only the build, the beta flag and the device lists vary; the version text is the same for
    // each build, so no test can depend on it for order.
    QJsonObject document{{"osStr", "iOS"},
                         {"version", "17.x"},
                         {"build", build},
                         {"beta", beta},
                         {"signed", QJsonArray::fromStringList(signedFor)},
                         {"sources", QJsonArray{source}}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

QByteArray indexDocument(const QStringList& keys)
{
    // The keys keep the order given. Tests pass them unsorted or repeated to show that the client
    // does the sorting and the removal of duplicates.
    return QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact);
}

// At namespace scope the responder lambdas can use it without capturing it.
const QString phone = QStringLiteral("iPhone15,2");

} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of a
// table-driven one. The slots up to firmwareRowOrder() call static or free functions and send
// nothing; the later ones talk to the server.
class TestAppleDBClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void osFolder_data();
    void osFolder();
    void documentFolder_data();
    void documentFolder();
    void documentPath_data();
    void documentPath();
    void selectsBuildsOfIndex_data();
    void selectsBuildsOfIndex();
    void ordersBuildListsNewestFirst();
    void firmwareRowOrder_data();
    void firmwareRowOrder();

    void listsDevicesOncePerIdentifier();
    void sharesOneLoadBetweenCallers();
    void failedLoadIsNotCached();
    void statusesBecomeErrors_data();
    void statusesBecomeErrors();
    void checksEveryRedirectHop_data();
    void checksEveryRedirectHop();
    void refusesUntrustedAddressesWithoutSending();
    void passesDecodingAndTransportErrorsOn();
    void evictsFirstStoredDocument();
    void iPadReadsIOSIndexAndIPadOSDocuments();
    void asksDocumentsUnderTheirIndexNames();
    void oldIPadBuildHasOneNameOnBothPaths();
    void homePodReadsItsOwnFolder();
    void signedTrueCoversTheSourcesDevices_data();
    void signedTrueCoversTheSourcesDevices();
    void latestSignedFirmware_data();
    void latestSignedFirmware();
    void preReleaseRowsSignedFirst();
    void failedIndexIsAskedAgain();
    void callerCancellation();
    void diskCacheServesNextRun();

private:
    // The host is a parameter so that a test can address the same server by a name that the trust
    // rule does not list. It reads the server's port, so the server has to be started first.
    AppleDBClient::Configuration configuration(const QString& host = QStringLiteral("127.0.0.1")) const;
    QStringList requestedPaths() const;

    // Members are destroyed in reverse order, so the client goes before the server even when
    // cleanup() has not run.
    std::unique_ptr<LocalHttpsServer> m_server;
    std::unique_ptr<AppleDBClient> m_client;
};

AppleDBClient::Configuration TestAppleDBClient::configuration(const QString& host) const
{
    // The disk cache directory keeps its default here; diskCacheServesNextRun() is the test that
    // sets one.
    AppleDBClient::Configuration configuration;
    configuration.baseURL = QStringLiteral("https://%1:%2").arg(host).arg(m_server->port());
    configuration.tls = LocalHttpsServer::clientConfiguration();
    configuration.trustedHosts.firmwareDownloadHosts = {};
    configuration.trustedHosts.metadataHostPaths = {
        {QStringLiteral("127.0.0.1"), {QStringLiteral("/ios"), QStringLiteral("/device")}}};
    configuration.trustedHosts.port = m_server->port();
    return configuration;
}

QStringList TestAppleDBClient::requestedPaths() const
{
    // Gives the paths in the order they arrived and in decoded form: a request sent as
    // "/ios/iOS%3B16H81.json" is listed as "/ios/iOS;16H81.json". Comparing the whole list checks
    // the order of requests as well as their number.
    QStringList paths;
    for (const LocalHttpsServer::Request& request : m_server->requests())
        paths.append(request.path);
    return paths;
}

void TestAppleDBClient::init()
{
    // The order matters: configuration() puts the port into the base address and the trust rule,
    // and the port belongs to a running server. If start() fails, QVERIFY leaves init() and Qt
    // Test does not run the test function.
    m_server = std::make_unique<LocalHttpsServer>();
    QVERIFY(m_server->start());
    m_client = std::make_unique<AppleDBClient>(configuration());
}

void TestAppleDBClient::cleanup()
{
    // The client is released first, so that it never outlives the server it talks to.
    m_client.reset();
    m_server.reset();
}

// Pure rules -------------------------------------------------------------------------

void TestAppleDBClient::osFolder_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("folder");

    QTest::newRow("iPad") << "iPad13,1" << "iPadOS";
    // The identifier's prefix is matched without regard to case.
    QTest::newRow("iPad in capitals") << "IPAD13,1" << "iPadOS";
    QTest::newRow("iPhone") << "iPhone15,2" << "iOS";
    QTest::newRow("iPod") << "iPod9,1" << "iOS";
    QTest::newRow("Apple TV") << "AppleTV11,1" << "tvOS";
    QTest::newRow("Watch") << "Watch6,1" << "watchOS";
    QTest::newRow("HomePod") << "AudioAccessory5,1" << "HomePod Software";
    QTest::newRow("Vision") << "RealityDevice14,1" << "visionOS";
    QTest::newRow("T2") << "iBridge2,1" << "bridgeOS";
    QTest::newRow("Mac") << "Mac14,2" << "macOS";
    // An unknown family falls back to macOS, and so does an empty identifier, so the function has
    // an answer for any text and no error case.
    QTest::newRow("anything else") << "Toaster1,1" << "macOS";
    QTest::newRow("empty") << "" << "macOS";
}

void TestAppleDBClient::osFolder()
{
    QFETCH(QString, identifier);
    QFETCH(QString, folder);
    QCOMPARE(AppleDBClient::osFolder(identifier), folder);
}

// The name a build's document is filed under: the device's folder, except an iPad build
// from before iPadOS 13, which is an iOS document.
void TestAppleDBClient::documentFolder_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("folder");

    // For an iPad the major number of the build decides: 17 and above stay under iPadOS, below 17
    // the document is an iOS one. So "17A844" gives iPadOS and "16H81" gives iOS.
    QTest::newRow("iPad, iPadOS 17") << "iPad14,1" << "21A25" << "iPadOS";
    QTest::newRow("iPad Air, iOS 12.5.7") << "iPad4,1" << "16H81" << "iOS";
    QTest::newRow("iPad, iOS 9.3.5") << "iPad2,1" << "13G36" << "iOS";
    QTest::newRow("iPad, iOS 12 beta") << "iPad7,5" << "16A5288q" << "iOS";
    // The "-RC" tag has to come off before the major is read, because AppleBuildNumber::parse()
    // refuses a text with that hyphen. Without this step the build would fall back to iPadOS.
    QTest::newRow("iPad, iOS 12 release candidate") << "iPad7,5" << "16G77-RC" << "iOS";
    QTest::newRow("iPad, iPadOS 13.1") << "iPad7,5" << "17A844" << "iPadOS";
    QTest::newRow("iPad in capitals, iOS 12") << "IPAD4,1" << "16H81" << "iOS";
    // With no major number to go by, the device's own folder is used.
    QTest::newRow("iPad, no build number") << "iPad4,1" << "pending" << "iPadOS";
    // The major here has 21 digits, more than a qint64 can hold, so parsing refuses it and the row
    // ends like the one above instead of wrapping round to some small number.
    QTest::newRow("iPad, a number past 64 bits") << "iPad4,1" << "123456789012345678901A1" << "iPadOS";
    QTest::newRow("iPhone, iOS 12") << "iPhone11,2" << "16H81" << "iOS";
    // A major of 16 is below 17 too, but the exception is for iPads alone; other devices keep
    // their folder whatever the build.
    QTest::newRow("Apple TV, old build") << "AppleTV5,3" << "16M153" << "tvOS";
    QTest::newRow("HomePod") << "AudioAccessory5,1" << "21L569" << "HomePod Software";
    QTest::newRow("Mac") << "Mac14,2" << "23A344" << "macOS";
}

void TestAppleDBClient::documentFolder()
{
    QFETCH(QString, identifier);
    QFETCH(QString, build);
    QFETCH(QString, folder);
    QCOMPARE(AppleDBClient::documentFolder(identifier, build), folder);
}

void TestAppleDBClient::documentPath_data()
{
    QTest::addColumn<QString>("cacheKey");
    QTest::addColumn<QString>("path");

    // The semicolon between name and build is the one character of an ordinary key that gets
    // encoded; the server side shows it decoded again.
    QTest::newRow("semicolon encoded") << "iOS;21A329" << "/ios/iOS%3B21A329.json";
    QTest::newRow("release candidate") << "iOS;21A329-RC" << "/ios/iOS%3B21A329-RC.json";
    // The slash is among the characters kept, so a key can add path segments. Keeping a request
    // inside the trusted folders is therefore left to the address check, which
    // refusesUntrustedAddressesWithoutSending() covers.
    QTest::newRow("path characters kept") << "iOS;a-._~!$&'()*+,=:@/b" << "/ios/iOS%3Ba-._~!$&'()*+,=:@/b.json";
    // Non-ASCII text is encoded byte by byte from UTF-8, which turns U+00E9 into %C3%A9. A raw "?"
    // or "#" would end the path early, and a raw "%" would read as the start of an escape.
    QTest::newRow("space, percent, query and non-ASCII")
        << QStringLiteral("macOS;x y%?#\u00E9") << "/ios/macOS%3Bx%20y%25%3F%23%C3%A9.json";
}

void TestAppleDBClient::documentPath()
{
    QFETCH(QString, cacheKey);
    QFETCH(QString, path);
    QCOMPARE(AppleDBClient::documentPath(cacheKey), path);
    // The address keeps the encoding as it is sent.
    QCOMPARE(QUrl(QStringLiteral("https://api.appledb.dev") + path, QUrl::StrictMode).path(QUrl::FullyEncoded), path);
}

void TestAppleDBClient::selectsBuildsOfIndex_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("release");
    QTest::addColumn<bool>("preRelease");
    QTest::addColumn<QString>("documentName"); // empty: the key names no document

    // A build that parses with no suffix is a release, one with a suffix is a pre-release. The
    // document name is found separately, so a key can have a name and still be in neither list.
    QTest::newRow("release") << "iOS;21A329" << true << false << "iOS";
    QTest::newRow("beta") << "iOS;21A5248v" << false << true << "iOS";
    QTest::newRow("release candidate") << "iOS;21A329-RC" << false << true << "iOS";
    QTest::newRow("release candidate of a beta") << "iOS;21A5248v-RC" << false << true << "iOS";
    // Only the "-RC" tag is understood. Any other hyphenated tag leaves a text that does not
    // parse, so the key lands in neither list.
    QTest::newRow("other hyphenated tag") << "iOS;21A329-beta" << false << false << "iOS";
    QTest::newRow("no separator") << "21A329" << false << false << "";
    QTest::newRow("unparsable build") << "iOS;banana" << false << false << "iOS";
    QTest::newRow("empty build") << "iOS;" << false << false << "";
    QTest::newRow("leading separator skipped") << ";iOS;21A329" << true << false << "iOS";
    // The name is taken from the key as written. documentFolder() would answer iPadOS for an iPad
    // with this build, since its major is 17, so the index has to be the one believed here.
    QTest::newRow("iPad build from before iPadOS") << "iOS;17A577" << true << false << "iOS";
    QTest::newRow("name with a blank") << "HomePod Software;21L569" << true << false << "HomePod Software";
    // A name with a slash or backslash is left out of the names, as it could lead the path
    // elsewhere. The build itself still counts as a release, because the lists look at the build
    // part alone.
    QTest::newRow("name reaching another folder") << "../device;21A329" << true << false << "";
    QTest::newRow("name holding a slash") << "iOS/x;21A329" << true << false << "";
    QTest::newRow("name holding a backslash") << "iOS\\x;21A329" << true << false << "";
    // The key is cut at its first separator, so the build reads "21A329;x". That parses with ";x"
    // as its suffix, which makes it a pre-release.
    QTest::newRow("second separator stays in the build") << "iOS;21A329;x" << false << true << "iOS";
}

void TestAppleDBClient::selectsBuildsOfIndex()
{
    QFETCH(QString, key);
    QFETCH(bool, release);
    QFETCH(bool, preRelease);
    QFETCH(QString, documentName);
    // The index holds this single key, so a list that is not empty means that the key was
    // selected.
    QCOMPARE(!AppleDBClient::releaseBuildsOfIndex({key}).isEmpty(), release);
    QCOMPARE(!AppleDBClient::preReleaseBuildsOfIndex({key}).isEmpty(), preRelease);
    const QHash<QString, QString> names = AppleDBClient::documentNamesOfIndex({key});
    // The names are keyed by build. An empty hash is read as an empty string to match the rows
    // whose key names no document.
    QCOMPARE(names.isEmpty() ? QString() : names.begin().value(), documentName);
}

void TestAppleDBClient::ordersBuildListsNewestFirst()
{
    // Holds "21A329" twice, and "21B80" under two names, to show that a build is listed once.
    const QStringList index = {"iOS;21A329",   "iOS;21B80",     "iOS;21A329",   "iOS;20G75",   "iOS;21A5248v",
                               "iOS;21A5237a", "iOS;21A329-RC", "iOS;21B5045h", "iPadOS;21B80"};
    QCOMPARE(AppleDBClient::releaseBuildsOfIndex(index), (QStringList{"21B80", "21A329", "20G75"}));
    // The release candidate is ordered as 21A329, and its number 329 is below 5237 and 5248, so it
    // follows the betas of the same train. 21B5045h leads because train B is above A. The tag
    // stays in the result, since the document is asked for with it.
    QCOMPARE(AppleDBClient::preReleaseBuildsOfIndex(index),
             (QStringList{"21B5045h", "21A5248v", "21A5237a", "21A329-RC"}));
    // A build listed under two names is asked under the first.
    QCOMPARE(AppleDBClient::documentNamesOfIndex(index).value("21B80"), QStringLiteral("iOS"));
}

void TestAppleDBClient::firmwareRowOrder_data()
{
    QTest::addColumn<QString>("firstBuild");
    QTest::addColumn<bool>("firstSigned");
    QTest::addColumn<QString>("secondBuild");
    QTest::addColumn<bool>("secondSigned");
    QTest::addColumn<bool>("firstComesFirst");

    // Signing outranks the build number: the second row is older, yet it is signed and so comes
    // first.
    QTest::newRow("signed older before unsigned newer") << "21A5248v" << false << "21A5237a" << true << false;
    QTest::newRow("newer build first") << "21A5248v" << false << "21A5237a" << false << true;
    QTest::newRow("release above its beta") << "21A329" << true << "21A329a" << true << true;
    // A sort needs a strict order, so two equal rows must answer false both ways.
    QTest::newRow("equal builds") << "21A329" << true << "21A329" << true << false;
    // Numeric comparison reads 10 and 9 as numbers, and the greater text comes first, so "beta-10"
    // precedes "beta-9".
    QTest::newRow("unparsable: numeric text") << "beta-10" << false << "beta-9" << false << true;
    // One build that does not parse is enough to compare both as text. "21A329-RC" continues where
    // "21A329" ends, so it is the greater and comes first.
    QTest::newRow("one unparsable: numeric text") << "21A329" << false << "21A329-RC" << false << false;
    // With case respected, 'a' ranks above 'B' and the greater text leads. Ignoring case would
    // turn the result round.
    QTest::newRow("numeric text is case-sensitive") << "a1" << false << "B1" << false << true;
}

void TestAppleDBClient::firmwareRowOrder()
{
    QFETCH(QString, firstBuild);
    QFETCH(bool, firstSigned);
    QFETCH(QString, secondBuild);
    QFETCH(bool, secondSigned);
    QFETCH(bool, firstComesFirst);

    IPSWFirmware a;
    a.buildid = firstBuild;
    a.isSigned = firstSigned;
    IPSWFirmware b;
    b.buildid = secondBuild;
    b.isSigned = secondSigned;
    QCOMPARE(appleDBFirmwareOrder(a, b), firstComesFirst);
    // The reverse is checked only for a true answer: when the answer is false the rows may be
    // equal, and then the reverse is false as well.
    if (firstComesFirst)
        QVERIFY(!appleDBFirmwareOrder(b, a));
}

// Requests ---------------------------------------------------------------------------

void TestAppleDBClient::listsDevicesOncePerIdentifier()
{
    // Five entries yield three devices. The entry without a name and the one without identifiers
    // give nothing, and the empty identifier is dropped. "iPhone15,2" appears twice and keeps the
    // name of its first entry, so the third entry adds only "iPhone15,3". The extra "released" key
    // does no harm.
    m_server->on("GET", "/device/main.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(R"json([
            {"name": "iPhone 14 Pro", "type": "iPhone", "identifier": ["iPhone15,2"]},
            {"identifier": ["iPhone15,4"]},
            {"name": "iPhone 14 Pro (China)", "identifier": ["iPhone15,2", "", "iPhone15,3"]},
            {"name": "Without identifiers"},
            {"name": "iPad Pro", "identifier": ["iPad13,1"], "released": ["2021"]}
        ])json");
    });

    const auto outcome = finish(m_client->devices());
    QVERIFY(outcome->finished());
    QVERIFY(outcome->value);
    const QList<IPSWDevice>& devices = *outcome->value;
    QCOMPARE(devices.size(), 3);
    QCOMPARE(devices[0].name, QStringLiteral("iPhone 14 Pro"));
    QCOMPARE(devices[0].identifier, QStringLiteral("iPhone15,2"));
    QCOMPARE(devices[1].name, QStringLiteral("iPhone 14 Pro (China)"));
    QCOMPARE(devices[1].identifier, QStringLiteral("iPhone15,3"));
    QCOMPARE(devices[2].identifier, QStringLiteral("iPad13,1"));
    // The device list carries no firmware; the field stays unset rather than becoming an empty
    // list.
    for (const IPSWDevice& device : devices)
        QVERIFY(!device.firmwares);

    const LocalHttpsServer::Request request = m_server->requests().constFirst();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.header("User-Agent"), ("Veltrane/" + AppVersion::currentVersion()).toUtf8());
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));

    // The list is not kept: every call asks again.
    const auto again = finish(m_client->devices());
    QVERIFY(again->finished());
    QVERIFY(again->value);
    QCOMPARE(m_server->requestCount(), 2);
}

void TestAppleDBClient::sharesOneLoadBetweenCallers()
{
    // The stored responders let the test hold the answer back, so that both calls are certain to
    // overlap while the load is running.
    QList<LocalHttpsServer::Responder> pending;
    m_server->onDeferred(
        "GET", "/ios/iOS;21A329.json",
        [&](const LocalHttpsServer::Request&, LocalHttpsServer::Responder responder) { pending.append(responder); });

    const auto first = track(m_client->build("iOS", "21A329"));
    const auto second = track(m_client->build("iOS", "21A329"));
    QVERIFY(m_server->waitForRequests(1));
    // The short wait gives a second request time to arrive. Counting at once could pass just
    // because it was still on its way.
    QTest::qWait(20);
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(!first->finished() && !second->finished());

    pending.constFirst().respond(LocalHttpsServer::Response::json(buildDocument("21A329", {phone}, {phone})));
    QTRY_VERIFY_WITH_TIMEOUT(first->finished(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(second->finished(), 10000);
    QVERIFY(first->value && second->value);
    QCOMPARE(first->value->build, QStringLiteral("21A329"));
    QCOMPARE(*first->value, *second->value);

    // Kept: a later call answers at once, without a request.
    const auto later = track(m_client->build("iOS", "21A329"));
    // No waiting between track() and this check: a kept document has to finish the call without a
    // turn through the network.
    QVERIFY(later->finished());
    QCOMPARE(*later->value, *first->value);
    QCOMPARE(m_server->requestCount(), 1);
}

void TestAppleDBClient::failedLoadIsNotCached()
{
    m_server->on("GET", "/ios/iOS;21A329.json",
                 [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(404); });

    // Both callers join the one failing load, so one 404 answers both and the count stays at 1.
    // What they share is the running load; its error must not remain for later calls.
    const auto first = track(m_client->build("iOS", "21A329"));
    const auto second = track(m_client->build("iOS", "21A329"));
    QTRY_VERIFY_WITH_TIMEOUT(first->finished(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(second->finished(), 10000);
    QCOMPARE(first->errorAs<AppleDBError>(), AppleDBError::notFound());
    QCOMPARE(second->errorAs<AppleDBError>(), AppleDBError::notFound());
    QCOMPARE(m_server->requestCount(), 1);

    // Registering the same path again replaces the 404, so the retry succeeds only if it really
    // goes out, which the count of 2 confirms.
    m_server->on("GET", "/ios/iOS;21A329.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(buildDocument("21A329", {phone}, {}));
    });
    const auto retry = finish(m_client->build("iOS", "21A329"));
    QVERIFY(retry->finished());
    QVERIFY(retry->value);
    QCOMPARE(m_server->requestCount(), 2);
}

void TestAppleDBClient::statusesBecomeErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("notFound"); // else unavailable

    // Only 404 tells the caller that the build has no document. The other statuses here say
    // nothing about the build, so they become the unavailable error.
    QTest::newRow("404") << 404 << true;
    QTest::newRow("500") << 500 << false;
    QTest::newRow("503") << 503 << false;
    QTest::newRow("429 has no pause here") << 429 << false;
    QTest::newRow("403") << 403 << false;
}

void TestAppleDBClient::statusesBecomeErrors()
{
    QFETCH(int, status);
    QFETCH(bool, notFound);
    m_server->on("GET", "/ios/iOS;21A329.json",
                 [status](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(status); });

    const auto outcome = finish(m_client->build("iOS", "21A329"));
    QVERIFY(outcome->finished());
    QCOMPARE(outcome->errorAs<AppleDBError>(), notFound ? AppleDBError::notFound() : AppleDBError::unavailable());
    QCOMPARE(m_server->requestCount(), 1); // nothing is retried
}

void TestAppleDBClient::checksEveryRedirectHop_data()
{
    QTest::addColumn<QString>("location"); // %1: the server's port
    QTest::addColumn<bool>("followed");

    // A relative target takes scheme, host and port from the request before it, and "/ios" is a
    // trusted prefix.
    QTest::newRow("trusted path on the same host") << "/ios/moved.json" << true;
    QTest::newRow("absolute trusted address") << "https://127.0.0.1:%1/device/moved.json" << true;
    QTest::newRow("path outside the prefixes") << "/elsewhere/moved.json" << false;
    // "/iosx" starts with the characters of "/ios" but is a different folder. The prefix has to
    // end at a slash, or this row would be followed.
    QTest::newRow("prefix without its slash") << "/iosx/moved.json" << false;
    QTest::newRow("untrusted host") << "https://localhost:%1/ios/moved.json" << false;
    QTest::newRow("plain http") << "http://127.0.0.1:%1/ios/moved.json" << false;
    QTest::newRow("other port") << "https://127.0.0.1:1/ios/moved.json" << false;
}

void TestAppleDBClient::checksEveryRedirectHop()
{
    QFETCH(QString, location);
    QFETCH(bool, followed);
    // replace() leaves the rows without "%1" as they are, while arg() would print a warning for
    // them.
    const QByteArray target =
        QString(location).replace(QStringLiteral("%1"), QString::number(m_server->port())).toUtf8();
    m_server->on("GET", "/ios/iOS;21A329.json", [target](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::redirect(302, target);
    });
    const auto moved = [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(buildDocument("21A329", {phone}, {phone}));
    };
    // Both trusted targets are served with a good document, so a followed row ends with a value
    // after two requests: the first address and the hop.
    m_server->on("GET", "/ios/moved.json", moved);
    m_server->on("GET", "/device/moved.json", moved);

    const auto outcome = finish(m_client->build("iOS", "21A329"));
    QVERIFY(outcome->finished());
    if (followed) {
        QVERIFY(outcome->value);
        QCOMPARE(outcome->value->build, QStringLiteral("21A329"));
        QCOMPARE(m_server->requestCount(), 2);
    } else {
        // A refused hop ends the request with its 3xx answer.
        QCOMPARE(outcome->errorAs<AppleDBError>(), AppleDBError::unavailable());
        QCOMPARE(m_server->requestCount(), 1);
    }
}

void TestAppleDBClient::refusesUntrustedAddressesWithoutSending()
{
    // A key that climbs out of the documents' folder.
    const auto climbing = finish(m_client->build("iOS", "../../device/main"));
    QVERIFY(climbing->finished());
    QCOMPARE(climbing->errorAs<IPSWError>(),
             IPSWError::untrustedURL(
                 QStringLiteral("https://127.0.0.1:%1/ios/iOS%3B../../device/main.json").arg(m_server->port())));

    // A base address on a host the rule does not know.
    AppleDBClient stranger(configuration(QStringLiteral("localhost")));
    // Even the first address of a request is checked, not just its redirects, so a wrongly set
    // base address fails here.
    const auto refused = finish(stranger.devices());
    QVERIFY(refused->finished());
    QCOMPARE(refused->errorAs<IPSWError>(),
             IPSWError::untrustedURL(QStringLiteral("https://localhost:%1/device/main.json").arg(m_server->port())));

    // Both clients point at the same server, so this one count shows that neither call sent
    // anything.
    QCOMPARE(m_server->requestCount(), 0);
}

void TestAppleDBClient::passesDecodingAndTransportErrorsOn()
{
    // "signed" may be a list of devices or a boolean; a bare string is neither. The decoding error
    // names the key it failed on, and that must reach the caller unchanged instead of becoming an
    // AppleDBError.
    m_server->on("GET", "/ios/iOS;21A329.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(R"({"signed": "iPhone15,2"})");
    });
    const auto undecodable = finish(m_client->build("iOS", "21A329"));
    QVERIFY(undecodable->finished());
    const std::optional<Json::DecodingError> decoding = undecodable->errorAs<Json::DecodingError>();
    QVERIFY(decoding);
    QCOMPARE(decoding->codingPathText(), QStringLiteral("signed"));

    // An answer that cannot be decoded is not kept, so the second call asks again and the count
    // reaches 2.
    const auto undecodableAgain = finish(m_client->build("iOS", "21A329"));
    QVERIFY(undecodableAgain->finished());
    QVERIFY(undecodableAgain->errorAs<Json::DecodingError>());
    QCOMPARE(m_server->requestCount(), 2);

    // The server is stopped last because nothing can be answered after it. devices() is used since
    // its list is never kept, so the call has to try the connection.
    m_server->stop();
    const auto unreachable = finish(m_client->devices());
    QVERIFY(unreachable->finished());
    const std::optional<URLLoadingError> transport = unreachable->errorAs<URLLoadingError>();
    QVERIFY(transport);
    QCOMPARE(transport->code(), URLLoadingError::Code::cannotConnectToHost);
}

void TestAppleDBClient::evictsFirstStoredDocument()
{
    // The build is cut out of the decoded path: "/ios/iOS;b7.json" gives "b7.json" after the
    // semicolon, and dropping the five characters of ".json" leaves "b7".
    m_server->on("GET", "/ios/*", [](const LocalHttpsServer::Request& request) {
        const QString build = request.path.section(u';', 1).chopped(int(qstrlen(".json")));
        return LocalHttpsServer::Response::json(buildDocument(build, {phone}, {}));
    });
    // Texts such as "b7" are not valid build numbers; build() takes the text as given, which makes
    // distinct keys easy to produce. Comparing the build shows that the right document came back
    // and not another kept one.
    const auto load = [&](int n) {
        const auto outcome = finish(m_client->build("iOS", QStringLiteral("b%1").arg(n)));
        return outcome->finished() && outcome->value && outcome->value->build == QStringLiteral("b%1").arg(n);
    };

    for (int n = 0; n < 24; ++n)
        QVERIFY(load(n));
    QCOMPARE(m_server->requestCount(), 24);
    QVERIFY(load(0)); // read from memory; reading does not renew it
    QCOMPARE(m_server->requestCount(), 24);

    QVERIFY(load(24)); // the 25th document evicts the first one stored
    QCOMPARE(m_server->requestCount(), 25);
    // b0 was the one evicted, so it is asked for again. Storing it once more pushes out b1, by
    // then the oldest.
    QVERIFY(load(0));
    QCOMPARE(m_server->requestCount(), 26);
    QVERIFY(load(2)); // b1 made room for b0; b2 is still kept
    QCOMPARE(m_server->requestCount(), 26);
    QVERIFY(load(1));
    QCOMPARE(m_server->requestCount(), 27);
}

void TestAppleDBClient::iPadReadsIOSIndexAndIPadOSDocuments()
{
    // An iPad has no index of its own here: its builds are listed in the iOS index, while the key
    // found there names the iPadOS document.
    const QString pad = QStringLiteral("iPad13,1");
    m_server->on("GET", "/ios/iOS/index.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(indexDocument({"iPadOS;21B80"}));
    });
    m_server->on("GET", "/ios/iPadOS;21B80.json", [pad](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(buildDocument("21B80", {pad}, {pad}));
    });

    const auto outcome = finish(m_client->latestSignedFirmware(pad));
    QVERIFY(outcome->finished());
    QVERIFY(outcome->value && *outcome->value);
    QCOMPARE((*outcome->value)->buildid, QStringLiteral("21B80"));
    QCOMPARE(requestedPaths(), (QStringList{"/ios/iOS/index.json", "/ios/iPadOS;21B80.json"}));

    // The document is kept under the device's own folder.
    const auto document = track(m_client->build("iPadOS", "21B80"));
    QVERIFY(document->finished() && document->value);
    QCOMPARE(m_server->requestCount(), 2);
}

void TestAppleDBClient::asksDocumentsUnderTheirIndexNames()
{
    // The service files an iPad build from before iPadOS as "iOS;<build>"; the index says
    // so, and no "iPadOS;17H35" document exists.
    const QString pad = QStringLiteral("iPad7,5");
    // documentFolder() would say iPadOS for these builds, as their major is 17, so the walk has to
    // use the name from the key. No handler is set for the "-RC" document.
    m_server->on("GET", "/ios/iOS/index.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(indexDocument({"iOS;17H35", "iOS;17H35-RC", "iOS;17A5534f"}));
    });
    m_server->on("GET", "/ios/iOS;17H35.json", [pad](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(buildDocument("17H35", {pad}, {pad}));
    });
    m_server->on("GET", "/ios/iOS;17A5534f.json", [pad](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(buildDocument("17A5534f", {pad}, {}, true));
    });

    const auto outcome = finish(m_client->latestSignedFirmware(pad));
    QVERIFY(outcome->finished() && outcome->value && *outcome->value);
    QCOMPARE((*outcome->value)->buildid, QStringLiteral("17H35"));

    // The pre-releases are taken newest first, and "17H35-RC" is above "17A5534f" because train H
    // is above A. That is why the missing document is asked for before the beta. The index comes
    // from memory and is not requested again.
    const auto rows = finish(m_client->firmwares(pad, 6));
    QVERIFY(rows->finished() && rows->value);
    QCOMPARE(rows->value->size(), 1); // the release candidate has no document: skipped
    QCOMPARE(rows->value->front().buildid, QStringLiteral("17A5534f"));
    QCOMPARE(requestedPaths(),
             (QStringList{"/ios/iOS/index.json", "/ios/iOS;17H35.json", "/ios/iOS;17H35-RC.json",
                          "/ios/iOS;17A5534f.json"}));
}

// An iPad Air's iOS 12 build: the index walk and a detail request name the same
// document, "iOS;16H81", and the service is never asked for "iPadOS;16H81".
void TestAppleDBClient::oldIPadBuildHasOneNameOnBothPaths()
{
    const QString pad = QStringLiteral("iPad4,1");
    m_server->on("GET", "/ios/iOS/index.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(indexDocument({"iOS;16H81"}));
    });
    m_server->on("GET", "/ios/iOS;16H81.json", [pad](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(buildDocument("16H81", {pad}, {pad}));
    });

    // The detail path first: the document is asked under its own name...
    const auto detail = finish(m_client->build(AppleDBClient::documentFolder(pad, "16H81"), "16H81"));
    QVERIFY(detail->finished() && detail->value);
    QCOMPARE(detail->value->build, std::optional<QString>(QStringLiteral("16H81")));
    // ...so the index walk finds it kept under that name.
    const auto outcome = finish(m_client->latestSignedFirmware(pad));
    QVERIFY(outcome->finished() && outcome->value && *outcome->value);
    QCOMPARE((*outcome->value)->buildid, QStringLiteral("16H81"));

    QCOMPARE(requestedPaths(), (QStringList{"/ios/iOS;16H81.json", "/ios/iOS/index.json"}));
    // The target is the request as sent, with the semicolon encoded; the path used in the other
    // checks is its decoded form.
    QCOMPARE(m_server->requests().first().target, QByteArray("/ios/iOS%3B16H81.json"));
}

void TestAppleDBClient::homePodReadsItsOwnFolder()
{
    const QString homePod = QStringLiteral("AudioAccessory5,1");
    // The folder name with its blank serves twice: as the directory of the index and as the first
    // part of the document's name.
    m_server->on("GET", "/ios/HomePod Software/index.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(indexDocument({"HomePod Software;21L569"}));
    });
    m_server->on("GET", "/ios/HomePod Software;21L569.json", [homePod](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(buildDocument("21L569", {homePod}, {homePod}));
    });

    // The folder's blank goes out percent-encoded (a raw one would make the address invalid).
    const auto outcome = finish(m_client->latestSignedFirmware(homePod));
    QVERIFY(outcome->finished() && outcome->value && *outcome->value);
    QCOMPARE((*outcome->value)->buildid, QStringLiteral("21L569"));
    QCOMPARE(requestedPaths(), (QStringList{"/ios/HomePod Software/index.json", "/ios/HomePod Software;21L569.json"}));
}

void TestAppleDBClient::signedTrueCoversTheSourcesDevices_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("found");
    // With "signed" as a boolean there is no device list, so the devices are those of the build's
    // restore image.
    QTest::newRow("device of the restore image") << "iPhone15,2" << true;
    QTest::newRow("second device of the restore image") << "iPhone15,3" << true;
    QTest::newRow("device the build does not cover") << "iPhone14,7" << false;
}

void TestAppleDBClient::signedTrueCoversTheSourcesDevices()
{
    QFETCH(QString, device);
    QFETCH(bool, found);
    // The documents as the service writes them: "signed" is a boolean.
    m_server->on("GET", "/ios/iOS/index.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(indexDocument({"iOS;21B80", "iOS;21A329"}));
    });
    m_server->on("GET", "/ios/iOS;21B80.json", [](const LocalHttpsServer::Request&) {
        // buildDocument() writes "signed" as a list, so the value is replaced afterwards. The
        // newer build covers two devices and is signed; the older one also covers "iPhone14,7" but
        // is not. That device therefore finds nothing in either, the first for lack of an image
        // and the second for lack of signing.
        QJsonObject document = QJsonDocument::fromJson(buildDocument("21B80", {phone, "iPhone15,3"}, {})).object();
        document.insert("signed", true);
        return LocalHttpsServer::Response::json(QJsonDocument(document).toJson(QJsonDocument::Compact));
    });
    m_server->on("GET", "/ios/iOS;21A329.json", [](const LocalHttpsServer::Request&) {
        QJsonObject document =
            QJsonDocument::fromJson(buildDocument("21A329", {phone, "iPhone15,3", "iPhone14,7"}, {})).object();
        document.insert("signed", false);
        return LocalHttpsServer::Response::json(QJsonDocument(document).toJson(QJsonDocument::Compact));
    });

    const auto outcome = finish(m_client->latestSignedFirmware(device));
    QVERIFY(outcome->finished() && outcome->value);
    QCOMPARE(outcome->value->has_value(), found);
    if (found) {
        QCOMPARE((*outcome->value)->buildid, QStringLiteral("21B80"));
        QCOMPARE((*outcome->value)->identifier, device);
        QVERIFY((*outcome->value)->isSigned);
    }
}

void TestAppleDBClient::latestSignedFirmware_data()
{
    // What each of the four newest release builds (21D50, 21C66, 21B80, 21A329) answers:
    // "signed", "unsigned", "other" (signed, but its restore image serves other devices),
    // "fail" (500) or "missing" (404).
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("found"); // empty: nothing
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("newest is signed") << QStringList{"signed", "signed", "signed", "signed"} << "21D50"
                                      << QStringList{"21D50"};
    // The search stops after three documents. The fourth build is signed, but it is never asked
    // for and the result is empty.
    QTest::newRow("only the fourth newest is signed")
        << QStringList{"unsigned", "unsigned", "unsigned", "signed"} << "" << QStringList{"21D50", "21C66", "21B80"};
    QTest::newRow("signed builds without an image for the device")
        << QStringList{"other", "other", "other", "signed"} << "" << QStringList{"21D50", "21C66", "21B80"};
    // A document that fails does not end the search; the walk goes on to the next older build.
    QTest::newRow("failing document skipped")
        << QStringList{"fail", "signed", "unsigned", "unsigned"} << "21C66" << QStringList{"21D50", "21C66"};
    QTest::newRow("missing document skipped")
        << QStringList{"missing", "unsigned", "signed", "signed"} << "21B80" << QStringList{"21D50", "21C66", "21B80"};
}

void TestAppleDBClient::latestSignedFirmware()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, found);
    QFETCH(QStringList, asked);

    // Pre-releases, release candidates and duplicates in the index are not release builds.
    m_server->on("GET", "/ios/iOS/index.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(indexDocument(
            {"iOS;21A329", "iOS;21D50", "iOS;21E5184i", "iOS;21B80", "iOS;21C66", "iOS;21D50-RC", "iOS;21B80"}));
    });
    // Newest first, so that answers[i] belongs to builds[i]. The index above lists the builds in
    // another order, which leaves the sorting to the client.
    const QStringList builds = {"21D50", "21C66", "21B80", "21A329"};
    for (qsizetype i = 0; i < builds.size(); ++i) {
        const QString build = builds[i];
        const QString answer = answers[i];
        // Build and answer are captured by value, because the handler runs long after this turn of
        // the loop has ended.
        m_server->on("GET", "/ios/iOS;" + build + ".json", [build, answer](const LocalHttpsServer::Request&) {
            if (answer == u"fail")
                return LocalHttpsServer::Response::text(500);
            if (answer == u"missing")
                return LocalHttpsServer::Response::text(404);
            // For "other" the signed list still names the phone while the image serves a different
            // device, so signing alone is not enough for a match.
            const QStringList imageFor = answer == u"other" ? QStringList{"iPhone15,3"} : QStringList{phone};
            const QStringList signedFor = answer == u"unsigned" ? QStringList{} : QStringList{phone, "iPhone15,3"};
            return LocalHttpsServer::Response::json(buildDocument(build, imageFor, signedFor));
        });
    }

    const auto outcome = finish(m_client->latestSignedFirmware(phone));
    QVERIFY(outcome->finished());
    // Two optionals are nested here. The outer one is empty when the call threw, the inner one
    // when the call succeeded and found no firmware.
    QVERIFY2(outcome->value, "threw");
    if (found.isEmpty()) {
        QVERIFY(!*outcome->value);
    } else {
        QVERIFY(*outcome->value);
        QCOMPARE((*outcome->value)->buildid, found);
        QCOMPARE((*outcome->value)->identifier, phone);
        QVERIFY((*outcome->value)->isSigned);
    }
    // The exact list shows that the walk stops at the first match: with the newest build signed,
    // one document follows the index.
    QStringList expected{"/ios/iOS/index.json"};
    for (const QString& build : asked)
        expected.append("/ios/iOS;" + build + ".json");
    QCOMPARE(requestedPaths(), expected);
}

void TestAppleDBClient::preReleaseRowsSignedFirst()
{
    m_server->on("GET", "/ios/iOS/index.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(
            indexDocument({"iOS;21A5237a", "iOS;21A329", "iOS;21A5248v", "iOS;21A329-RC", "iOS;20G5047d"}));
    });
    // The document under the "-RC" key carries the plain build "21A329", which is the text that
    // appears in the result. The last document has an image for another device only.
    const QHash<QString, QByteArray> documents = {
        {"/ios/iOS;21A5248v.json", buildDocument("21A5248v", {phone}, {}, true)},
        {"/ios/iOS;21A5237a.json", buildDocument("21A5237a", {phone}, {phone}, true)},
        {"/ios/iOS;21A329-RC.json", buildDocument("21A329", {phone}, {})},
        {"/ios/iOS;20G5047d.json", buildDocument("20G5047d", {"iPhone15,3"}, {})},
    };
    m_server->on("GET", "/ios/iOS;*", [documents](const LocalHttpsServer::Request& request) {
        return documents.contains(request.path) ? LocalHttpsServer::Response::json(documents.value(request.path))
                                                : LocalHttpsServer::Response::text(404);
    });

    // Limit 0 reads the index and no document.
    const auto none = finish(m_client->firmwares(phone, 0));
    QVERIFY(none->finished());
    QVERIFY(none->value && none->value->isEmpty());
    QCOMPARE(requestedPaths(), QStringList{"/ios/iOS/index.json"});

    // Limit 2: the two newest pre-releases, the signed one first; the index is kept.
    const auto two = finish(m_client->firmwares(phone, 2));
    QVERIFY(two->finished());
    QVERIFY(two->value);
    QCOMPARE(two->value->size(), 2);
    QCOMPARE(two->value->at(0).buildid, QStringLiteral("21A5237a"));
    QCOMPARE(two->value->at(1).buildid, QStringLiteral("21A5248v"));
    QCOMPARE(m_server->requestCount(), 3);

    // Limit 6 goes on to the release candidate (asked under its "-RC" key) and a beta
    // without an image for the device.
    const auto six = finish(m_client->firmwares(phone, 6));
    QVERIFY(six->finished());
    QVERIFY(six->value);
    QStringList rows;
    for (const IPSWFirmware& firmware : *six->value)
        rows.append(firmware.buildid);
    QCOMPARE(rows, (QStringList{"21A5237a", "21A5248v", "21A329"}));
    QCOMPARE(requestedPaths().mid(3), (QStringList{"/ios/iOS;21A329-RC.json", "/ios/iOS;20G5047d.json"}));
}

void TestAppleDBClient::failedIndexIsAskedAgain()
{
    // A failing index ends the call with an error, unlike a failing document, which is skipped:
    // without the index there are no builds to try.
    m_server->on("GET", "/ios/iOS/index.json",
                 [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(502); });
    const auto failed = finish(m_client->latestSignedFirmware(phone));
    QVERIFY(failed->finished());
    QCOMPARE(failed->errorAs<AppleDBError>(), AppleDBError::unavailable());

    m_server->on("GET", "/ios/iOS/index.json",
                 [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::json(indexDocument({})); });
    // An empty index is a good answer and is kept, so the second round sends nothing. With the
    // failed request that makes two in all.
    for (int round = 0; round < 2; ++round) {
        const auto empty = finish(m_client->latestSignedFirmware(phone));
        QVERIFY(empty->finished());
        QVERIFY(empty->value && !*empty->value);
    }
    QCOMPARE(requestedPaths(), (QStringList{"/ios/iOS/index.json", "/ios/iOS/index.json"}));
}

void TestAppleDBClient::callerCancellation()
{
    // Cancelled before the start: nothing is asked.
    Async::CancellationToken cancelled;
    cancelled.cancel();
    const auto early = finish(m_client->latestSignedFirmware(phone, cancelled));
    QVERIFY(early->finished());
    QVERIFY(early->errorAs<Async::CancellationError>());
    QCOMPARE(m_server->requestCount(), 0);

    // Cancelled while waiting for the shared index: the load goes on and is kept; the
    // caller stops at its next check, before any document.
    QList<LocalHttpsServer::Responder> pending;
    m_server->onDeferred(
        "GET", "/ios/iOS/index.json",
        [&](const LocalHttpsServer::Request&, LocalHttpsServer::Responder responder) { pending.append(responder); });
    Async::CancellationToken token;
    const auto waiting = track(m_client->latestSignedFirmware(phone, token));
    QVERIFY(m_server->waitForRequests(1));
    token.cancel();
    // Time for the cancellation to take effect if it were going to. The call is still waiting for
    // the index, because that load may be shared and is not aborted for one caller.
    QTest::qWait(20);
    QVERIFY(!waiting->finished());
    // Once the answer arrives the waiting call resumes, sees the token and ends. The count of 1
    // shows that it did not go on to the document of 21A329.
    pending.constFirst().respond(LocalHttpsServer::Response::json(indexDocument({"iOS;21A329"})));
    QTRY_VERIFY_WITH_TIMEOUT(waiting->finished(), 10000);
    QVERIFY(waiting->errorAs<Async::CancellationError>());
    QCOMPARE(m_server->requestCount(), 1);

    m_server->on("GET", "/ios/iOS;21A329.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(buildDocument("21A329", {phone}, {phone}));
    });
    // The index loaded for the cancelled call is used here, so the document is the only new
    // request.
    const auto next = finish(m_client->latestSignedFirmware(phone));
    QVERIFY(next->finished());
    QVERIFY(next->value && *next->value);
    QCOMPARE(requestedPaths(), (QStringList{"/ios/iOS/index.json", "/ios/iOS;21A329.json"}));

    // A request of its own (the device list) is aborted at once.
    m_server->onSilent("GET", "/device/main.json");
    Async::CancellationToken listToken;
    const auto list = track(m_client->devices(listToken));
    QVERIFY(m_server->waitForRequests(3));
    listToken.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(list->finished(), 10000);
    QVERIFY(list->errorAs<Async::CancellationError>());
}

void TestAppleDBClient::diskCacheServesNextRun()
{
    // The temporary home has to exist before production() is called, because the cache directory
    // is expected below it. Otherwise the path would lie in the real home.
    TemporaryHome home;
    QVERIFY(home.isValid());
    const AppleDBClient::Configuration production = AppleDBClient::Configuration::production();
    QCOMPARE(production.baseURL, QStringLiteral("https://api.appledb.dev"));
    QCOMPARE(production.diskCacheDirectory, home.filePath("Library/Caches/com.brenhold.Veltrane/appledb-metadata"));
    QVERIFY(!production.tls);

    // max-age=600 allows the stored answer to be used for ten minutes without asking the server,
    // long enough for the second run.
    m_server->on("GET", "/ios/iOS/index.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(indexDocument({})).withHeader("Cache-Control", "max-age=600");
    });
    // The address and trust rule of the local server are combined with the production cache
    // directory, so the check covers the real location without leaving the machine.
    AppleDBClient::Configuration cached = configuration();
    cached.diskCacheDirectory = production.diskCacheDirectory;
    // Each run builds a new client, so nothing remains in memory from the first. One request for
    // two runs means that the second index came from disk.
    for (int run = 0; run < 2; ++run) {
        AppleDBClient client(cached);
        const auto outcome = finish(client.latestSignedFirmware(phone));
        QVERIFY(outcome->finished());
        QVERIFY(outcome->value && !*outcome->value);
    }
    QCOMPARE(m_server->requestCount(), 1);
    // The test never creates this directory, so its presence shows that the client made it along
    // with the parent folders.
    QVERIFY(QDir(production.diskCacheDirectory).exists());
}

// The class has Q_OBJECT and is defined in a .cpp, so the .moc file has to be included after it;
// without that its meta-object code would be missing at link time.
VELTRANE_GUILESS_TEST_MAIN(TestAppleDBClient)
#include "tst_appledbclient.moc"
