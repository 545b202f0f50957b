/*
 * Checks which failures of the primary service make ResilientAPIClient turn to AppleDB, and what
 * the caller then receives. The client under test sits between a primary (FakeService, or a real
 * IPSWAPIClient in the last test) and an AppleDBClient that talks to a local HTTPS server. A test
 * first sets the server's answers with serveAppleDB() and the primary's error, then runs client
 * calls through finish(). It judges the result by the outcome, the primary's call count, the
 * server's request count and the recorded problem reports. Data rows carry errors as short names:
 * makeError() turns a name into an exception, and describe() turns an exception back into text
 * that can be compared.
 */
#include "Catalogue/AppleDBClient.h"
#include "Catalogue/AppleDBError.h"
#include "Catalogue/IPSWAPIClient.h"
#include "Catalogue/ResilientAPIClient.h"
#include "Model/IPSWError.h"
#include "Net/URLLoadingError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Json/DecodingError.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

namespace {

// Both sources know this identifier: FakeService lists it, and serveAppleDB() uses it in the
// device list and the build document. A changed value must also be changed in the literal JSON and
// in the expected strings below.
const QString phone = QStringLiteral("iPhone15,2");

// A primary service that answers with fixed values, or throws `error` from every
// operation, and counts its calls.
class FakeService final : public IPSWAPIService
{
public:
    // Null means "answer normally". The same pointer can be rethrown any number of times, so one
    // assignment covers several calls in a test.
    std::exception_ptr error;
    // Raised before the error is thrown, so failed calls count as well.
    int calls = 0;

    QCoro::Task<QList<IPSWDevice>> devices(Async::CancellationToken) override
    {
        ++calls;
        // The co_return below makes this body a coroutine, so the exception is kept in the task
        // and reaches whoever awaits it, not the code that merely calls devices().
        if (error)
            std::rethrow_exception(error);
        // The firmware list stays unset, not empty; the devices test marks an entry that has one
        // with "+builds" and would then no longer recognise the list.
        co_return QList<IPSWDevice>{IPSWDevice{QStringLiteral("Primary phone"), phone, std::nullopt}};
    }
    QCoro::Task<IPSWDevice> device(QString identifier, Async::CancellationToken) override
    {
        ++calls;
        if (error)
            std::rethrow_exception(error);
        IPSWFirmware build;
        build.identifier = identifier;
        build.version = QStringLiteral("17.1");
        build.buildid = QStringLiteral("21B80");
        // The same build twice gives a count of 2, which AppleDB's single build cannot produce,
        // and shows that the client passes the primary's list on without merging duplicates.
        co_return IPSWDevice{QStringLiteral("Primary phone"), identifier, QList<IPSWFirmware>{build, build}};
    }
    QCoro::Task<QString> latestMobileOSVersion(Async::CancellationToken) override
    {
        ++calls;
        if (error)
            std::rethrow_exception(error);
        // Differs from the 17.0 in buildDocument(), so an answer taken from AppleDB would be
        // noticed.
        co_return QStringLiteral("17.4.1");
    }
    QCoro::Task<QSet<QString>> signedDeviceIdentifiers(QString, Async::CancellationToken) override
    {
        ++calls;
        if (error)
            std::rethrow_exception(error);
        co_return QSet<QString>{phone};
    }
    QCoro::Task<QList<IPSWFirmware>> firmwares(QString, Async::CancellationToken) override
    {
        ++calls;
        if (error)
            std::rethrow_exception(error);
        // An empty list is a successful answer here, and the caller must get it as one.
        co_return QList<IPSWFirmware>{};
    }
    // Without a co_return this is a plain function, so it throws at the call itself. describe()
    // would show the exception as an "other" line, which none of the expected results contains.
    QCoro::Task<DeviceFirmwareAnswer> deviceFirmware(QString, Async::CancellationToken) override
    {
        // The resilient client must ask device(), never this.
        throw std::logic_error("deviceFirmware of the primary was called");
    }
};

// Gives a null pointer for "none" and an exception for each other known name. A new name needs a
// branch here before a data row can use it.
std::exception_ptr makeError(const QString& name)
{
    // The URL is left empty because describe() compares loading errors by their code alone.
    auto url = [](URLLoadingError::Code code) { return std::make_exception_ptr(URLLoadingError(code, QUrl())); };
    if (name == "none")
        return {};
    if (name == "timeout")
        return std::make_exception_ptr(IPSWError::networkTimeout());
    if (name == "connectionLost")
        return std::make_exception_ptr(IPSWError::connectionLost());
    // The status follows the four letters: "http503" gives mid(4) = "503" and so 503. Text that is
    // no number would become 0, since toLongLong() returns 0 on failure.
    if (name.startsWith("http"))
        return std::make_exception_ptr(IPSWError::httpError(name.mid(4).toLongLong()));
    if (name == "rateLimited")
        return std::make_exception_ptr(IPSWError::rateLimited(std::nullopt));
    if (name == "untrustedURL")
        return std::make_exception_ptr(IPSWError::untrustedURL("https://example.com/"));
    if (name == "invalidURL")
        return std::make_exception_ptr(IPSWError::invalidURL());
    if (name == "invalidResponse")
        return std::make_exception_ptr(IPSWError::invalidResponse());
    if (name == "decoding")
        return std::make_exception_ptr(Json::DecodingError::dataCorrupted({}, "broken"));
    if (name == "appleDBNotFound")
        return std::make_exception_ptr(AppleDBError::notFound());
    // Not the same as "requestCancelled" below, which is a URLLoadingError with the code
    // cancelled. Neither may lead to AppleDB.
    if (name == "cancellation")
        return std::make_exception_ptr(Async::CancellationError());
    if (name == "notConnected")
        return url(URLLoadingError::Code::notConnectedToInternet);
    if (name == "networkConnectionLost")
        return url(URLLoadingError::Code::networkConnectionLost);
    if (name == "timedOut")
        return url(URLLoadingError::Code::timedOut);
    if (name == "cannotFindHost")
        return url(URLLoadingError::Code::cannotFindHost);
    if (name == "cannotConnectToHost")
        return url(URLLoadingError::Code::cannotConnectToHost);
    if (name == "dnsLookupFailed")
        return url(URLLoadingError::Code::dnsLookupFailed);
    if (name == "secureConnectionFailed")
        return url(URLLoadingError::Code::secureConnectionFailed);
    if (name == "resourceUnavailable")
        return url(URLLoadingError::Code::resourceUnavailable);
    if (name == "badServerResponse")
        return url(URLLoadingError::Code::badServerResponse);
    if (name == "requestCancelled")
        return url(URLLoadingError::Code::cancelled);
    if (name == "certificateUntrusted")
        return url(URLLoadingError::Code::serverCertificateUntrusted);
    if (name == "badURL")
        return url(URLLoadingError::Code::badURL);
    // Ends the program, so a misspelt name in a data row cannot pass as "no error".
    qFatal("unknown error name");
}

// One line per error, enough to tell which error reached the caller.
QString describe(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined, so the empty case must be handled first.
    if (!error)
        return QStringLiteral("no error");
    try {
        // An exception_ptr can only be examined by throwing it again. The handlers are tried from
        // top to bottom, so std::exception has to stay last or it would take the types derived
        // from it.
        std::rethrow_exception(error);
    } catch (const IPSWError& e) {
        return QStringLiteral("IPSWError ") + QString::fromUtf8(e.what());
    } catch (const URLLoadingError& e) {
        return QStringLiteral("URLLoadingError %1").arg(int(e.code()));
    } catch (const AppleDBError& e) {
        return QStringLiteral("AppleDBError ") + QString::fromUtf8(e.what());
    } catch (const Json::DecodingError&) {
        // The details are dropped, so two decoding errors with different messages count as the
        // same.
        return QStringLiteral("DecodingError");
    } catch (const Async::CancellationError&) {
        return QStringLiteral("cancelled");
    } catch (const std::exception& e) {
        return QStringLiteral("other ") + QString::fromUtf8(e.what());
    }
}

// Builds AppleDB's record of one iOS build for the phone. `signedFor` holds the identifiers the
// build is still signed for; an empty list becomes "signed": [], a build that exists but is signed
// for nobody.
QByteArray buildDocument(const QString& build, const QStringList& signedFor)
{
    const QJsonObject source{
        {"type", "ipsw"},
        {"deviceMap", QJsonArray{phone}},
        {"links", QJsonArray{QJsonObject{{"url", "https://updates.cdn-apple.com/" + build + ".ipsw"}}}}};
    const QJsonObject document{{"osStr", "iOS"},
                               {"version", "17.0"},
                               {"build", build},
                               {"signed", QJsonArray::fromStringList(signedFor)},
                               {"sources", QJsonArray{source}}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

using Report = RecordingProblemReporting::Report;

} // namespace

class TestResilientAPIClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row, so call counts, requests and
    // reports start from zero each time.
    void init();
    void cleanup();

    void shouldFallBack_data();
    void shouldFallBack();
    void devicesFallBackAfterNetworkFailures_data();
    void devicesFallBackAfterNetworkFailures();
    void deviceAnswersNameTheSource_data();
    void deviceAnswersNameTheSource();
    void cancelledCallerDoesNotAskAppleDB_data();
    void cancelledCallerDoesNotAskAppleDB();
    void otherOperationsPassThePrimaryOn_data();
    void otherOperationsPassThePrimaryOn();
    void stalledCatalogueFallsBack_data();
    void stalledCatalogueFallsBack();

private:
    // Serves AppleDB: "list", "empty" or "404" for the device list; "signed" or
    // "unsigned" for the newest release build of iOS.
    void serveAppleDB(const QString& devices, const QString& build);

    std::unique_ptr<LocalHttpsServer> m_server;
    // Shared with the client, so a test can set the error and read the count after the client has
    // been built.
    std::shared_ptr<FakeService> m_primary;
    std::unique_ptr<ResilientAPIClient> m_client;
    // Not reset in cleanup(); init() replaces it, so no report carries over to the next row.
    std::shared_ptr<RecordingProblemReporting> m_problems;
};

void TestResilientAPIClient::init()
{
    m_server = std::make_unique<LocalHttpsServer>();
    // On failure QVERIFY leaves init() at once and the test function is not run, so the tests can
    // rely on m_client being set.
    QVERIFY(m_server->start());
    AppleDBClient::Configuration configuration;
    // Built after start(), because the address needs the port of the running server.
    configuration.baseURL = QStringLiteral("https://127.0.0.1:%1").arg(m_server->port());
    configuration.tls = LocalHttpsServer::clientConfiguration();
    configuration.trustedHosts.firmwareDownloadHosts = {};
    // These two paths cover the three routes of serveAppleDB(). A route under another path would
    // have to be added here as well.
    configuration.trustedHosts.metadataHostPaths = {
        {QStringLiteral("127.0.0.1"), {QStringLiteral("/ios"), QStringLiteral("/device")}}};
    configuration.trustedHosts.port = m_server->port();
    m_primary = std::make_shared<FakeService>();
    m_problems = std::make_shared<RecordingProblemReporting>();
    m_client =
        std::make_unique<ResilientAPIClient>(m_primary, std::make_shared<AppleDBClient>(configuration), m_problems);
}

void TestResilientAPIClient::cleanup()
{
    // The client goes first, while the server that its AppleDB side talks to still exists.
    m_client.reset();
    m_primary.reset();
    m_server.reset();
}

// Registers the three documents that lead to a firmware answer: the device list, the index of iOS
// builds and the record of the one build. Calls nothing itself; a request counts only when the
// client makes it.
void TestResilientAPIClient::serveAppleDB(const QString& devices, const QString& build)
{
    // The handler runs after this method has returned, so it captures a copy of the string and not
    // the reference. Any word other than "404" and "empty" serves the full list.
    m_server->on("GET", "/device/main.json", [devices](const LocalHttpsServer::Request&) {
        if (devices == "404")
            return LocalHttpsServer::Response::text(404);
        // A well-formed document without devices: the request succeeds, yet there is nothing to
        // offer the caller.
        if (devices == "empty")
            return LocalHttpsServer::Response::json("[]");
        return LocalHttpsServer::Response::json(R"([{"name": "iPhone 14 Pro", "identifier": ["iPhone15,2"]},
                                                    {"name": "iPad Pro", "identifier": ["iPad13,1"]}])");
    });
    // The entry "iOS;21A329" reappears in the path of the next route and in the build document, so
    // the three have to change together.
    m_server->on("GET", "/ios/iOS/index.json", [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(R"(["iOS;21A329"])");
    });
    // Any word other than "signed" yields a build with an empty signed list.
    m_server->on("GET", "/ios/iOS;21A329.json", [build](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(
            buildDocument(QStringLiteral("21A329"), build == "signed" ? QStringList{phone} : QStringList{}));
    });
}

void TestResilientAPIClient::shouldFallBack_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("fallsBack");

    // The status rows mark the borders: 500 and above falls back, 600 included, and 503 is the one
    // exception, listed below. 499 stays on the other side.
    for (const char* name :
         {"timeout", "connectionLost", "http500", "http501", "http502", "http504", "http599", "http600", "notConnected",
          "networkConnectionLost", "timedOut", "cannotFindHost", "cannotConnectToHost", "dnsLookupFailed",
          "secureConnectionFailed", "resourceUnavailable", "badServerResponse"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // "none" is a null pointer, so the decision must also cope with no error at all. An untrusted
    // certificate does not fall back, while secureConnectionFailed above does.
    for (const char* name : {"none", "http503", "http429", "http499", "http404", "http304", "rateLimited",
                             "untrustedURL", "invalidURL", "invalidResponse", "decoding", "appleDBNotFound",
                             "cancellation", "requestCancelled", "certificateUntrusted", "badURL"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

void TestResilientAPIClient::shouldFallBack()
{
    QFETCH(QString, error);
    QFETCH(bool, fallsBack);
    // The decision is a static function of the error alone, so neither the primary nor the server
    // is asked.
    QCOMPARE(ResilientAPIClient::shouldFallBack(makeError(error)), fallsBack);
}

void TestResilientAPIClient::devicesFallBackAfterNetworkFailures_data()
{
    QTest::addColumn<QString>("primaryError");
    QTest::addColumn<QString>("appleDB");
    QTest::addColumn<QString>("expected"); // "primary list", "AppleDB list", "primary error" or an error line
    QTest::addColumn<bool>("asksAppleDB");

    QTest::newRow("primary answers") << "none" << "list" << "primary list" << false;
    QTest::newRow("not connected, AppleDB lists") << "notConnected" << "list" << "AppleDB list" << true;
    // An empty AppleDB list does not count as an answer: the caller gets the primary's own error,
    // although AppleDB was asked.
    QTest::newRow("not connected, AppleDB empty") << "notConnected" << "empty" << "primary error" << true;
    // When AppleDB itself fails, its error replaces the primary's, unlike in the row above.
    QTest::newRow("not connected, AppleDB 404")
        << "notConnected" << "404" << "AppleDBError appledb.error.not_found" << true;
    QTest::newRow("502 falls back") << "http502" << "list" << "AppleDB list" << true;
    QTest::newRow("time-out falls back") << "timeout" << "list" << "AppleDB list" << true;
    QTest::newRow("503 is a refusal") << "http503" << "list" << "primary error" << false;
    QTest::newRow("499") << "http499" << "list" << "primary error" << false;
    QTest::newRow("404") << "http404" << "list" << "primary error" << false;
    QTest::newRow("rate limited") << "rateLimited" << "list" << "primary error" << false;
    QTest::newRow("decoding error") << "decoding" << "list" << "primary error" << false;
}

// Reduces the outcome to one phrase in `got`, so that a list and an error can be compared with the
// same column.
void TestResilientAPIClient::devicesFallBackAfterNetworkFailures()
{
    QFETCH(QString, primaryError);
    QFETCH(QString, appleDB);
    QFETCH(QString, expected);
    QFETCH(bool, asksAppleDB);

    serveAppleDB(appleDB, "signed");
    m_primary->error = makeError(primaryError);
    const auto outcome = finish(m_client->devices());
    // Checked first, because a task that is still running has neither a value nor an error to
    // judge.
    QVERIFY(outcome->finished());

    QString got;
    if (outcome->value) {
        QStringList names;
        // Gives lines such as "Primary phone/iPhone15,2". An entry with a firmware list would end
        // in "+builds" and so match neither known list.
        for (const IPSWDevice& device : *outcome->value)
            names.append(device.name + "/" + device.identifier + (device.firmwares ? "+builds" : ""));
        if (names == QStringList{"Primary phone/iPhone15,2"})
            got = "primary list";
        else if (names == QStringList{"iPhone 14 Pro/iPhone15,2", "iPad Pro/iPad13,1"})
            got = "AppleDB list";
        else
            got = names.join(", ");
    } else {
        // Exceptions have no general comparison, so two errors count as equal when describe()
        // gives the same text for both.
        got = describe(outcome->error) == describe(m_primary->error) ? QStringLiteral("primary error")
                                                                     : describe(outcome->error);
    }
    QCOMPARE(got, expected);
    // Exactly one call: the client does not try the primary again, whether it fails or not.
    QCOMPARE(m_primary->calls, 1);
    QCOMPARE(m_server->requestCount() > 0, asksAppleDB);
    const bool fellBack = expected == "AppleDB list";
    // A report is due only when AppleDB's list was really delivered. The rows with an empty list
    // and with a 404 ask AppleDB but report nothing.
    QCOMPARE(m_problems->reports().size(), fellBack ? 1 : 0);
    if (fellBack) {
        QCOMPARE(m_problems->reports().first().code, ProblemCode::catalogueSourceUnavailable);
        QCOMPARE(m_problems->reports().first().detail, QStringLiteral("devices"));
        // Only the start is compared, which leaves the line number free to move. Renaming the
        // source file would break this check.
        QVERIFY2(m_problems->reports().first().where.startsWith("Veltrane/ResilientAPIClient.cpp:"),
                 qPrintable(m_problems->reports().first().where));
    }
}

void TestResilientAPIClient::deviceAnswersNameTheSource_data()
{
    QTest::addColumn<QString>("primaryError");
    QTest::addColumn<QString>("appleDBBuild");
    QTest::addColumn<QString>("expected"); // "device", "fallback" or "primary error"
    QTest::addColumn<bool>("asksAppleDB");

    QTest::newRow("primary answers") << "none" << "signed" << "device" << false;
    QTest::newRow("time-out, AppleDB has a signed build") << "timeout" << "signed" << "fallback" << true;
    QTest::newRow("host not found, AppleDB has a signed build") << "cannotFindHost" << "signed" << "fallback" << true;
    // AppleDB answers, but a build signed for nobody is no use for a restore, so the time-out of
    // the primary comes back.
    QTest::newRow("time-out, AppleDB has nothing signed") << "timeout" << "unsigned" << "primary error" << true;
    QTest::newRow("404 does not fall back") << "http404" << "signed" << "primary error" << false;
    QTest::newRow("decoding error does not fall back") << "decoding" << "signed" << "primary error" << false;
}

// Asks the same question through deviceFirmware() and device() and expects both to agree; only the
// first also names its source.
void TestResilientAPIClient::deviceAnswersNameTheSource()
{
    QFETCH(QString, primaryError);
    QFETCH(QString, appleDBBuild);
    QFETCH(QString, expected);
    QFETCH(bool, asksAppleDB);

    serveAppleDB("list", appleDBBuild);
    m_primary->error = makeError(primaryError);

    const auto answer = finish(m_client->deviceFirmware(phone));
    const auto device = finish(m_client->device(phone));
    QVERIFY(answer->finished() && device->finished());
    // One call to the primary's device() for each question. Its deviceFirmware() would throw and
    // is not counted.
    QCOMPARE(m_primary->calls, 2);
    QCOMPARE(m_server->requestCount() > 0, asksAppleDB);

    if (expected == "primary error") {
        QCOMPARE(describe(answer->error), describe(m_primary->error));
        QCOMPARE(describe(device->error), describe(m_primary->error));
        QCOMPARE(m_problems->reports().size(), 0);
        // There is no value to look at after a failure, and the checks below dereference it.
        return;
    }
    // Stops before the value is dereferenced and prints the error that came in its place.
    QVERIFY2(answer->value, qPrintable(describe(answer->error)));
    QVERIFY2(device->value, qPrintable(describe(device->error)));
    const IPSWDevice& answered = answer->value->device;
    QCOMPARE(answered.identifier, phone);
    QCOMPARE(device->value->name, answered.name);
    QCOMPARE(device->value->firmwares, answered.firmwares);
    if (expected == "device") {
        QCOMPARE(answer->value->source, FirmwareCatalog::Source::device);
        QCOMPARE(answered.name, QStringLiteral("Primary phone"));
        QCOMPARE(answered.firmwares->size(), 2);
        QCOMPARE(m_problems->reports().size(), 0);
    } else {
        QCOMPARE(answer->value->source, FirmwareCatalog::Source::fallback);
        // The fallback uses the identifier as the name, although the served list calls this device
        // "iPhone 14 Pro".
        QCOMPARE(answered.name, phone);
        // The firmware list is optional, so it has to be present before its size is read.
        QVERIFY(answered.firmwares);
        QCOMPARE(answered.firmwares->size(), 1);
        QCOMPARE(answered.firmwares->first().buildid, QStringLiteral("21A329"));
        QVERIFY(answered.firmwares->first().isSigned);
        QCOMPARE(m_problems->reports().size(), 2); // one per call
        for (const Report& report : m_problems->reports()) {
            QCOMPARE(report.code, ProblemCode::catalogueSourceUnavailable);
            // Both operations report as "device", so the detail does not tell deviceFirmware()
            // from device().
            QCOMPARE(report.detail, QStringLiteral("device"));
        }
    }
}

void TestResilientAPIClient::cancelledCallerDoesNotAskAppleDB_data()
{
    // Cancellation comes before the decision whether to fall back.
    QTest::addColumn<QString>("primaryError");
    // A time-out alone would fall back, the other two errors would not. A cancelled token gives
    // the same result for all three.
    QTest::newRow("time-out") << "timeout";
    QTest::newRow("404") << "http404";
    QTest::newRow("decoding error") << "decoding";
}

void TestResilientAPIClient::cancelledCallerDoesNotAskAppleDB()
{
    QFETCH(QString, primaryError);
    serveAppleDB("list", "signed");
    m_primary->error = makeError(primaryError);
    Async::CancellationToken token;
    // Cancelled before the first call. FakeService ignores its token and still throws the row's
    // error, so it is the client that has to turn this into a cancellation.
    token.cancel();

    const auto listed = finish(m_client->devices(token));
    const auto answer = finish(m_client->deviceFirmware(phone, token));
    const auto device = finish(m_client->device(phone, token));
    QCOMPARE(describe(listed->error), QStringLiteral("cancelled"));
    QCOMPARE(describe(answer->error), QStringLiteral("cancelled"));
    QCOMPARE(describe(device->error), QStringLiteral("cancelled"));
    // The primary is asked once per operation even with a cancelled token; what must not follow is
    // a request to AppleDB or a report.
    QCOMPARE(m_primary->calls, 3);
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(m_problems->reports().size(), 0);
}

void TestResilientAPIClient::otherOperationsPassThePrimaryOn_data()
{
    QTest::addColumn<QString>("primaryError");
    // With notConnected, timeout and http502, devices() would go to AppleDB. These operations must
    // not, whatever the error.
    for (const char* name : {"none", "notConnected", "timeout", "http502", "rateLimited", "decoding"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestResilientAPIClient::otherOperationsPassThePrimaryOn()
{
    QFETCH(QString, primaryError);
    // AppleDB is ready to answer, so a wrong fallback would show up as a request and not as a
    // second failure.
    serveAppleDB("list", "signed");
    m_primary->error = makeError(primaryError);
    const QString expectedError = describe(m_primary->error);

    const auto version = finish(m_client->latestMobileOSVersion());
    const auto identifiers = finish(m_client->signedDeviceIdentifiers(QStringLiteral("17.0")));
    const auto builds = finish(m_client->firmwares(QStringLiteral("17.0")));

    QCOMPARE(describe(version->error), expectedError);
    QCOMPARE(describe(identifiers->error), expectedError);
    QCOMPARE(describe(builds->error), expectedError);
    // The values exist only when the primary answered; after an error the optionals are empty.
    if (!m_primary->error) {
        QCOMPARE(*version->value, QStringLiteral("17.4.1"));
        QCOMPARE(*identifiers->value, QSet<QString>{phone});
        QVERIFY(builds->value->isEmpty());
    }
    QCOMPARE(m_primary->calls, 3);
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(m_problems->reports().size(), 0);
}

void TestResilientAPIClient::stalledCatalogueFallsBack_data()
{
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("totalMs");

    // One limit is a second and the other a minute, so each row shows that its own limit ends the
    // wait.
    QTest::newRow("idle limit") << 1000 << 60'000;
    QTest::newRow("total limit") << 60'000 << 1000;
}

void TestResilientAPIClient::stalledCatalogueFallsBack()
{
    QFETCH(int, idleMs);
    QFETCH(int, totalMs);

    // The real catalogue client against a service that accepts and never answers: its
    // time-out is a network failure, so AppleDB answers.
    serveAppleDB("list", "signed");
    // Covers everything below /v4/, so both the device list and the single device stall.
    m_server->onSilent("GET", QStringLiteral("/v4/*"));
    TrustedHosts hosts;
    hosts.metadataHostPaths = {{QStringLiteral("127.0.0.1"), {QStringLiteral("/v4")}}};
    hosts.port = m_server->port();
    IPSWAPIClient::TimeLimits limits;
    limits.idle = std::chrono::milliseconds(idleMs);
    limits.total = std::chrono::milliseconds(totalMs);
    // Removing the path from the server's "/" address leaves scheme, host and port as the base.
    // The client gets its own trusted hosts, since /v4 is not among those set up in init().
    auto primary =
        std::make_shared<IPSWAPIClient>(m_problems, m_server->url(QStringLiteral("/")).adjusted(QUrl::RemovePath),
                                        LocalHttpsServer::clientConfiguration(), nullptr, hosts, limits);
    // Borrows the AppleDB client made in init(), with its address and trusted paths. FakeService
    // plays no part in this test.
    ResilientAPIClient client(primary, m_client->fallback(), m_problems);

    const auto listed = finish(client.devices());
    QVERIFY2(listed->value, qPrintable(describe(listed->error)));
    QCOMPARE(listed->value->size(), 2);
    QCOMPARE(listed->value->first().identifier, phone);

    const auto answer = finish(client.deviceFirmware(phone));
    QVERIFY2(answer->value, qPrintable(describe(answer->error)));
    QCOMPARE(answer->value->source, FirmwareCatalog::Source::fallback);
    QCOMPARE(answer->value->device.firmwares->first().buildid, QStringLiteral("21A329"));

    // The primary writes to the same recorder, so exactly two means one report per fallback and
    // none from the stalled client itself.
    QCOMPARE(m_problems->reports().size(), 2);
    QCOMPARE(m_problems->reports().first().detail, QStringLiteral("devices"));
}

// The .moc file has to be included because the Q_OBJECT class is defined in this .cpp and not in a
// header.
VELTRANE_GUILESS_TEST_MAIN(TestResilientAPIClient)
#include "tst_resilientapiclient.moc"
