/*
 * Runs the catalogue client against a real HTTPS server on the local machine and checks what
 * callers receive and what goes out on the wire. For each test, init() starts a new server, a
 * hand-set clock, a rate-limit backoff that reads that clock, and a client that trusts just this
 * server's address, port and /v4 path. A test registers routes, starts calls, and then compares
 * results or error texts with the request log, the in-flight list and the recorded problem
 * reports. Errors are turned into short texts by describe(), so data tables can name the expected
 * outcome as a plain string.
 */
#include "Catalogue/IPSWAPIClient.h"
#include "Model/IPSWError.h"
#include "Net/URLLoadingError.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Json/JsonReader.h"
#include "Support/TestProgram/TestMain.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QLocale>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(":/catalogue-api/") + name);
    // qFatal ends the whole test program, so a fixture absent from the resources cannot pass for
    // an empty reply.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// What a call ended with, as a short text a table can name.
QString describe(std::exception_ptr error)
{
    // Rethrowing is the way to get the concrete type back out of an exception_ptr. The handler for
    // std::exception has to stay last, since handlers are tried in order and it would catch errors
    // derived from it first.
    try {
        std::rethrow_exception(error);
    } catch (const IPSWError& e) {
        switch (e.kind()) {
        case IPSWError::Kind::httpError: return QStringLiteral("http %1").arg(e.httpError()->statusCode);
        case IPSWError::Kind::rateLimited: return QStringLiteral("rateLimited");
        case IPSWError::Kind::untrustedURL: return QStringLiteral("untrustedURL");
        case IPSWError::Kind::noSignedFirmware: return QStringLiteral("noSignedFirmware");
        default: return QString::fromUtf8(e.what());
        }
    } catch (const Json::DecodingError& e) {
        // The kind alone is named, so a table row such as "decoding keyNotFound" does not depend
        // on which key or position failed.
        return QStringLiteral("decoding ") + Json::DecodingError::kindName(e.kind());
    } catch (const URLLoadingError& e) {
        return QStringLiteral("url %1").arg(int(e.code()));
    } catch (const Async::CancellationError&) {
        return QStringLiteral("cancelled");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// The error text of a finished call; empty when it succeeded.
template<typename T>
QString errorText(const TaskOutcome<T>& outcome)
{
    return outcome.error ? describe(outcome.error) : QString();
}

// 2026-12-16 10:00:00 UTC.
const Date start = Date::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC));

} // namespace

class TstIPSWAPIClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function and, for data-driven ones,
    // around each row. Request counts, reports and the backoff therefore start from zero in every
    // row.
    void init();
    void cleanup();

    void decodesRecordedAnswers();
    void concurrentDeviceCallsShareOneRequest_data();
    void concurrentDeviceCallsShareOneRequest();
    void refusalPausesLaterCalls_data();
    void refusalPausesLaterCalls();
    void redirectsPassTheTrustRule_data();
    void redirectsPassTheTrustRule();
    void undecodableReplyIsReportedOnce_data();
    void undecodableReplyIsReportedOnce();
    void latestMobileOSVersion_data();
    void latestMobileOSVersion();
    void failuresBeforeAnyAnswer();
    void pathValuesAreEncodedOnce_data();
    void pathValuesAreEncodedOnce();
    void stalledServiceTimesOut_data();
    void stalledServiceTimesOut();

private:
    // Runs a call that is expected to succeed and hands back its value. A failed call rethrows its
    // original exception here, so the test stops instead of comparing a value that does not exist.
    template<typename T>
    T wait(QCoro::Task<T> task)
    {
        auto outcome = finish(std::move(task));
        if (!outcome->finished())
            throw std::runtime_error("call did not finish");
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        return std::move(*outcome->value);
    }
    // Runs a call that is expected to fail and returns its error text. Success and a call that
    // never ends give texts of their own, so neither can be mistaken for an expected error.
    template<typename T>
    QString failure(QCoro::Task<T> task)
    {
        auto outcome = finish(std::move(task));
        if (!outcome->finished())
            return QStringLiteral("did not finish");
        return outcome->error ? errorText(*outcome) : QStringLiteral("succeeded");
    }

    std::unique_ptr<LocalHttpsServer> m_server;
    // The test's clock, shared with the backoff. Assigning to the pointed-to Date moves time for
    // both; replacing the pointer would leave the backoff on the old one.
    std::shared_ptr<Date> m_now;
    // Held here as well as in the client so that tests can read the refusal count and hand the
    // same backoff to further clients.
    std::shared_ptr<RateLimitBackoff> m_backoff;
    std::unique_ptr<IPSWAPIClient> m_client;
    // The root address and trust rule are kept because some tests build a second client for the
    // same server.
    QUrl m_root;
    TrustedHosts m_hosts;
    std::shared_ptr<RecordingProblemReporting> m_problems;
};

void TstIPSWAPIClient::init()
{
    m_server = std::make_unique<LocalHttpsServer>();
    // The server must be running before its port is read, because both the trust rule and the root
    // address below are built from that port.
    QVERIFY(m_server->start());
    TrustedHosts hosts;
    // Trust covers one host and one path prefix. The redirect rows rely on this: /v4/device-list
    // is inside it, /v5/devices is not.
    hosts.metadataHostPaths = {{QStringLiteral("127.0.0.1"), {QStringLiteral("/v4")}}};
    hosts.port = m_server->port();
    m_now = std::make_shared<Date>(start);
    // The lambda holds its own copy of the shared pointer, so the clock stays valid for as long as
    // the backoff does.
    m_backoff = std::make_shared<RateLimitBackoff>([now = m_now] { return *now; });
    QUrl root;
    root.setScheme(QStringLiteral("https"));
    root.setHost(QStringLiteral("127.0.0.1"));
    root.setPort(m_server->port());
    m_root = root;
    m_hosts = hosts;
    m_problems = std::make_shared<RecordingProblemReporting>();
    m_client =
        std::make_unique<IPSWAPIClient>(m_problems, root, LocalHttpsServer::clientConfiguration(), m_backoff, hosts);
}

void TstIPSWAPIClient::cleanup()
{
    // The client goes first, while its server still exists, so calls left open end by cancellation
    // rather than by a lost connection.
    m_client.reset();
    m_server.reset();
}

void TstIPSWAPIClient::decodesRecordedAnswers()
{
    m_server->on("GET", QStringLiteral("/v4/devices"), [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(fixture(QStringLiteral("devices.json")));
    });
    m_server->on("GET", QStringLiteral("/v4/device/iPhone8,1"), [](const LocalHttpsServer::Request& request) {
        // A missing or different query gets a 400, which makes wait() throw below instead of
        // letting the wrong request pass.
        if (request.query != QLatin1String("type=ipsw"))
            return LocalHttpsServer::Response::text(400);
        return LocalHttpsServer::Response::json(fixture(QStringLiteral("device-iPhone8,1.json")));
    });
    m_server->on("GET", QStringLiteral("/v4/ipsw/10.3.3"), [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(fixture(QStringLiteral("ipsw-10.3.3.json")));
    });
    m_server->on("GET", QStringLiteral("/v4/releases"), [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(fixture(QStringLiteral("releases.json")));
    });

    const QList<IPSWDevice> devices = wait(m_client->devices());
    QCOMPARE(devices.size(), 4);
    QCOMPARE(devices.first().identifier, QStringLiteral("iPhone1,1"));
    // The device list carries no firmwares, so the optional is unset here; the single-device
    // answer further down does fill it.
    QVERIFY(!devices.first().firmwares);

    const DeviceFirmwareAnswer answer = wait(m_client->deviceFirmware(QStringLiteral("iPhone8,1")));
    QCOMPARE(answer.source, FirmwareCatalog::Source::device);
    QCOMPARE(answer.device.name, QStringLiteral("iPhone 6s"));
    QCOMPARE(answer.device.firmwares->size(), 4);
    QCOMPARE(answer.device.firmwares->first().sha1,
             std::optional<QString>(QStringLiteral("96be7a8e55ec4bd1867bd1d7f18b1f24f8731838")));
    // The request went to the percent-encoded path once, with the one query item.
    QCOMPARE(m_server->requests().last().query, QStringLiteral("type=ipsw"));

    QCOMPARE(wait(m_client->firmwares(QStringLiteral("10.3.3"))).size(), 4);
    // Uses the same /v4/ipsw/10.3.3 reply as the line above: four firmwares in it, but just one
    // device identifier in the signed set.
    QCOMPARE(wait(m_client->signedDeviceIdentifiers(QStringLiteral("10.3.3"))),
             QSet<QString>{QStringLiteral("iPad3,4")});
    QCOMPARE(wait(m_client->latestMobileOSVersion()), QStringLiteral("13.1.3"));
    // Replies that decode cleanly must leave no problem report behind.
    QVERIFY(m_problems->reports().isEmpty());
}

void TstIPSWAPIClient::concurrentDeviceCallsShareOneRequest_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // the device's name, or the error
    QTest::addColumn<int>("reports");

    QTest::newRow("device") << 200 << fixture(QStringLiteral("device-iPhone8,1.json")) << "iPhone 6s" << 0;
    // An HTTP failure reaches the callers but is not reported as a problem. The undecodable row is
    // reported, and once only, although two callers receive the error.
    QTest::newRow("server error") << 500 << QByteArray() << "http 500" << 0;
    QTest::newRow("undecodable") << 200 << QByteArray("{\"name\": \"iPhone 6s\"}") << "decoding keyNotFound" << 1;
}

void TstIPSWAPIClient::concurrentDeviceCallsShareOneRequest()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QFETCH(int, reports);

    // Keeps the responders so that the test decides when to answer. The route refers to this local
    // list, so no request may reach it after the function has returned.
    QList<LocalHttpsServer::Responder> pending;
    m_server->onDeferred("GET", QStringLiteral("/v4/device/iPhone8,1"),
                         [&pending](const LocalHttpsServer::Request&, LocalHttpsServer::Responder responder) {
                             pending.append(responder);
                         });
    const QString identifier = QStringLiteral("iPhone8,1");
    // Three calls through two different methods ask for the same identifier before any answer is
    // given. They have to join one fetch, whichever method started it.
    auto first = track(m_client->device(identifier));
    auto second = track(m_client->deviceFirmware(identifier));
    // Only the third call gets this token; cancelling it must leave the other two waiting.
    Async::CancellationToken leaving;
    auto third = track(m_client->device(identifier, leaving));
    QVERIFY(m_server->waitForRequests(1));
    // One entry stands for all three callers, since the list names fetches and not waiters.
    QCOMPARE(m_client->inFlightDeviceFetches(), QList<QString>{identifier});

    // A caller that gives up does not take the request down for the others.
    leaving.cancel();
    QTRY_VERIFY(third->finished());
    QCOMPARE(errorText(*third), QStringLiteral("cancelled"));

    // Still one responder after the cancellation: the request was neither dropped nor sent again.
    QCOMPARE(pending.size(), 1);
    LocalHttpsServer::Response response = LocalHttpsServer::Response::json(body, status);
    pending.first().respond(response);
    QTRY_VERIFY(first->finished() && second->finished());
    QCOMPARE(first->completions, 1);
    QCOMPARE(second->completions, 1);
    // The expected text also picks the branch. A success row must name a device beginning with
    // "iPhone", or it would be checked as an error.
    if (expected.startsWith(QLatin1String("iPhone"))) {
        QCOMPARE(first->value->name, expected);
        QCOMPARE(second->value->device.name, expected);
        QCOMPARE(second->value->source, FirmwareCatalog::Source::device);
        QCOMPARE(*first->value->firmwares, *second->value->device.firmwares);
    } else {
        QCOMPARE(errorText(*first), expected);
        QCOMPARE(errorText(*second), expected);
    }
    QCOMPARE(m_server->requestCount(), 1);
    // The entry has to be gone once the fetch ends, whether it succeeded or failed; otherwise the
    // next call would join a finished fetch.
    QVERIFY(m_client->inFlightDeviceFetches().isEmpty());
    QTRY_COMPARE(m_problems->reports().size(), reports);

    // After it ended, the next call asks again.
    auto later = track(m_client->deviceFirmware(identifier));
    QVERIFY(m_server->waitForRequests(2));
    // The first responder has already been used, so the answer goes to the one added by the second
    // request.
    pending.last().respond(LocalHttpsServer::Response::json(fixture(QStringLiteral("device-iPhone8,1.json"))));
    QTRY_VERIFY(later->finished());
    QCOMPARE(errorText(*later), QString());
    QCOMPARE(m_server->requestCount(), 2);
}

void TstIPSWAPIClient::refusalPausesLaterCalls_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter"); // empty: no header
    QTest::addColumn<double>("pause");          // seconds; 0: no pause at all

    QTest::newRow("429, Retry-After seconds") << 429 << QByteArray("120") << 120.0;
    // The clock stands at 10:00:00 and the header names 10:10:00, which makes a pause of 600
    // seconds.
    QTest::newRow("503, Retry-After HTTP date")
        << 503
        << QLocale::c().toString(start.addingSeconds(600).toDateTime(), "ddd, dd MMM yyyy HH:mm:ss 'GMT'").toLatin1()
        << 600.0;
    // With no header the pause comes from the backoff's own series, whose first step is 30
    // seconds.
    QTest::newRow("429 without Retry-After") << 429 << QByteArray() << 30.0;
    // The status decides: a 500 starts no pause even though this row sends a Retry-After of 120.
    QTest::newRow("500 does not pause") << 500 << QByteArray("120") << 0.0;
}

void TstIPSWAPIClient::refusalPausesLaterCalls()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(double, pause);

    m_server->on("GET", QStringLiteral("/v4/devices"), [&](const LocalHttpsServer::Request&) {
        LocalHttpsServer::Response response = LocalHttpsServer::Response::text(status);
        if (!retryAfter.isEmpty())
            response.withHeader("Retry-After", retryAfter);
        return response;
    });
    auto refused = track(m_client->devices());
    QTRY_VERIFY(refused->finished());
    QCOMPARE(m_server->requestCount(), 1);

    if (pause == 0) {
        QCOMPARE(errorText(*refused), QStringLiteral("http %1").arg(status));
        // No route was registered for this path, so the server's 404 proves that the call really
        // went out.
        QCOMPARE(failure(m_client->firmwares(QStringLiteral("17.0"))), QStringLiteral("http 404"));
        QCOMPARE(m_server->requestCount(), 2); // sent: nothing paused
        return;
    }
    const Date end = start.addingSeconds(pause);
    QCOMPARE(errorText(*refused), QStringLiteral("rateLimited"));
    // The short text leaves out the end of the pause, so the error itself is compared. For the
    // first row that end is start plus 120 seconds.
    try {
        std::rethrow_exception(refused->error);
    } catch (const IPSWError& error) {
        QCOMPARE(error, IPSWError::rateLimited(end));
    }

    // Every call during the pause fails the same way without being sent.
    *m_now = end.addingSeconds(-1);
    // The clock is one second short of the end, and still both calls are refused locally: the
    // request count stays at 1 and no in-flight entry is left over.
    QCOMPARE(failure(m_client->deviceFirmware(QStringLiteral("iPhone8,1"))), QStringLiteral("rateLimited"));
    QCOMPARE(failure(m_client->latestMobileOSVersion()), QStringLiteral("rateLimited"));
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(m_client->inFlightDeviceFetches().isEmpty());

    // Once it has ended requests go out again, and an accepted one resets the count.
    *m_now = end;
    // Replaces the refusing route, as the route added last is the one that answers.
    m_server->on("GET", QStringLiteral("/v4/devices"), [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(fixture(QStringLiteral("devices.json")));
    });
    QCOMPARE(wait(m_client->devices()).size(), 4);
    QCOMPARE(m_server->requestCount(), 2);
    // The accepted reply cleared the count of 1 that the refusal had left.
    QCOMPARE(m_backoff->consecutiveRefusals(), 0);
}

void TstIPSWAPIClient::redirectsPassTheTrustRule_data()
{
    QTest::addColumn<QString>("location"); // "{port}" stands for the server's port
    QTest::addColumn<QString>("expected"); // "followed" or the error

    QTest::newRow("within /v4") << "/v4/device-list" << "followed";
    QTest::newRow("absolute, within /v4") << "https://127.0.0.1:{port}/v4/device-list" << "followed";
    // A refused redirect is not followed, and the caller sees the 302 itself as an HTTP error
    // rather than untrustedURL.
    QTest::newRow("outside /v4") << "/v5/devices" << "http 302";
    // The text starts with /v4/, but %2e%2e is an encoded "..", so the path would resolve to
    // /devices outside the prefix. A plain prefix comparison would let it through.
    QTest::newRow("dot segment") << "/v4/%2e%2e/devices" << "http 302";
    QTest::newRow("other host") << "https://example.com/v4/device-list" << "http 302";
    // Host, port and path all match in this row; the scheme alone is reason to refuse.
    QTest::newRow("plain http") << "http://127.0.0.1:{port}/v4/device-list" << "http 302";
    QTest::newRow("other port") << "https://127.0.0.1:1/v4/device-list" << "http 302";
}

void TstIPSWAPIClient::redirectsPassTheTrustRule()
{
    QFETCH(QString, location);
    QFETCH(QString, expected);
    // The port is known only once init() has started the server, so the rows carry a placeholder
    // that is filled in here.
    location.replace(QLatin1String("{port}"), QString::number(m_server->port()));

    // Any other path answers with the list (the route added last wins).
    m_server->on("GET", QStringLiteral("*"), [](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::json(fixture(QStringLiteral("devices.json")));
    });
    // Must be added after the catch-all, or that route would answer /v4/devices with the list and
    // no redirect would take place.
    m_server->on("GET", QStringLiteral("/v4/devices"), [&](const LocalHttpsServer::Request&) {
        return LocalHttpsServer::Response::redirect(302, location.toUtf8());
    });
    auto outcome = track(m_client->devices());
    QTRY_VERIFY(outcome->finished());
    if (expected == QLatin1String("followed")) {
        QCOMPARE(errorText(*outcome), QString());
        QCOMPARE(outcome->value->size(), 4);
        // Two requests: the original one and the one to the new address.
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(m_server->requests().last().path, QStringLiteral("/v4/device-list"));
    } else {
        QCOMPARE(errorText(*outcome), expected);
        QCOMPARE(m_server->requestCount(), 1); // the refused address was never asked
    }
}

void TstIPSWAPIClient::undecodableReplyIsReportedOnce_data()
{
    // Selects the client call to make and is also the detail expected in the report. The word
    // follows the endpoint, not the method: latestMobileOSVersion() reports "releases" and
    // signedDeviceIdentifiers() reports "ipsw".
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // Each row breaks decoding in another way: a required key left out, text that is not JSON, an
    // array in place of an object, a number in place of a string, and a null element.
    QTest::newRow("devices") << "devices" << "/v4/devices" << QByteArray("[{\"name\": \"iPhone\"}]")
                             << "decoding keyNotFound";
    QTest::newRow("devices, not JSON") << "devices" << "/v4/devices" << QByteArray("<html>")
                                       << "decoding dataCorrupted";
    QTest::newRow("device") << "device" << "/v4/device/iPhone8,1" << QByteArray("[]") << "decoding typeMismatch";
    QTest::newRow("releases") << "releases" << "/v4/releases" << QByteArray("[{\"date\": 1}]")
                              << "decoding typeMismatch";
    QTest::newRow("ipsw") << "ipsw" << "/v4/ipsw/17.0" << QByteArray("[null]") << "decoding valueNotFound";
}

void TstIPSWAPIClient::undecodableReplyIsReportedOnce()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    m_server->on("GET", path, [&](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::json(body); });
    QString result;
    if (operation == QLatin1String("devices"))
        result = failure(m_client->devices());
    else if (operation == QLatin1String("device"))
        result = failure(m_client->deviceFirmware(QStringLiteral("iPhone8,1")));
    else if (operation == QLatin1String("releases"))
        result = failure(m_client->latestMobileOSVersion());
    else
        result = failure(m_client->signedDeviceIdentifiers(QStringLiteral("17.0")));
    QCOMPARE(result, expected);

    // The report is polled for, then the event loop runs 20 ms more, because a single check would
    // stop at the first report and miss a duplicate.
    QTRY_COMPARE(m_problems->reports().size(), 1);
    QTest::qWait(20); // a second report would have arrived by now
    QCOMPARE(m_problems->reports().size(), 1);
    QCOMPARE(m_problems->reports().first().code, ProblemCode::catalogueUndecodable);
    QCOMPARE(m_problems->reports().first().detail, operation);
    // Compared only up to the colon, so the source line in the report can move without breaking
    // the test.
    QVERIFY(m_problems->reports().first().where.startsWith(QLatin1String("Veltrane/IPSWAPIClient.cpp:")));
}

void TstIPSWAPIClient::latestMobileOSVersion_data()
{
    QTest::addColumn<QByteArray>("releases");
    QTest::addColumn<QString>("expected");

    // Version parts compare as numbers, so 17.10 beats 17.9 because 10 is greater than 9; as text
    // the order would be reversed. The row also shows that iPadOS entries count and that the build
    // in brackets is dropped.
    QTest::newRow("numeric order") << QByteArray(R"json([{"date": "d", "releases": [
        {"name": "iOS 17.9 (21H10)", "date": "d", "type": "iOS"},
        {"name": "iPadOS 17.10 (21H20)", "date": "d", "type": "iPadOS"}]},
        {"date": "d", "releases": [{"name": "iOS 16.7.8 (20H343)", "date": "d", "type": "iOS"}]}])json")
                                   << "17.10";
    // Every entry is a prerelease, with and without a build number and with "Beta" in capitals
    // too. Nothing remains, and that is an error rather than an empty version.
    QTest::newRow("betas and release candidates only") << QByteArray(R"json([{"date": "d", "releases": [
        {"name": "iOS 18.0 beta 2 (22A5297f)", "date": "d", "type": "iOS"},
        {"name": "iOS 17.5 RC (21F79)", "date": "d", "type": "iOS"},
        {"name": "iOS 17.4 Beta", "date": "d", "type": "iOS"}]}])json")
                                                       << "noSignedFirmware";
    // The type field decides, and it must match exactly. The macOS, untyped and lower-case "ios"
    // entries have higher numbers and iOS names, so any of them would win if names alone were
    // used.
    QTest::newRow("other types ignored") << QByteArray(R"json([{"date": "d", "releases": [
        {"name": "iOS 99.0 (1A1)", "date": "d", "type": "macOS"},
        {"name": "iOS 98.0 (1A1)", "date": "d"},
        {"name": "iOS 97.0 (1A1)", "date": "d", "type": "ios"},
        {"name": "iOS 17.1 (21B74)", "date": "d", "type": "iOS"}]}])json")
                                         << "17.1";
    // The OTA entry has the highest number, 18.1, but is skipped, and a bare "iPadOS" offers no
    // version, which leaves 12.5.7.
    QTest::newRow("OTA entries and names without a version") << QByteArray(R"json([{"date": "d", "releases": [
        {"name": "iOS ota 18.1", "date": "d", "type": "iOS"},
        {"name": "iPadOS", "date": "d", "type": "iPadOS"},
        {"name": "iOS 12.5.7", "date": "d", "type": "iOS"}]}])json")
                                                             << "12.5.7";
}

void TstIPSWAPIClient::latestMobileOSVersion()
{
    QFETCH(QByteArray, releases);
    QFETCH(QString, expected);
    const QList<IPSWReleaseGroup> groups = Json::JsonReader::parse(releases).array(
        [](const Json::JsonReader& element) { return IPSWReleaseGroup::fromJson(element); });
    QString result;
    // Turning a thrown error into text lets a single expected column hold either a version or an
    // error name.
    try {
        result = IPSWAPIClient::latestMobileOSVersionOf(groups);
    } catch (...) {
        result = describe(std::current_exception());
    }
    QCOMPARE(result, expected);
}

void TstIPSWAPIClient::failuresBeforeAnyAnswer()
{
    // An address the trust rule refuses is never asked for.
    QCOMPARE(failure(m_client->device(QStringLiteral(".."))), QStringLiteral("untrustedURL"));
    // Dot segments within a longer value are refused too, not just a value that is ".." as a
    // whole.
    QCOMPARE(failure(m_client->firmwares(QStringLiteral("17.0/../../x"))), QStringLiteral("untrustedURL"));
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(m_client->inFlightDeviceFetches().isEmpty());

    // A client that goes away ends its callers' waits, shared or not.
    m_server->onSilent("GET", QStringLiteral("*"));
    // A separate client is destroyed here so that m_client stays usable for the transport check
    // further down.
    auto doomed = std::make_unique<IPSWAPIClient>(m_problems, m_root, LocalHttpsServer::clientConfiguration(),
                                                  m_backoff, m_hosts);
    auto shared = track(doomed->deviceFirmware(QStringLiteral("iPhone8,1")));
    auto plain = track(doomed->devices());
    // Both requests must have reached the server first; otherwise the test would not show that
    // calls already on the wire are ended.
    QVERIFY(m_server->waitForRequests(2));
    doomed.reset();
    QTRY_VERIFY(shared->finished() && plain->finished());
    QCOMPARE(errorText(*shared), QStringLiteral("cancelled"));
    QCOMPARE(errorText(*plain), QStringLiteral("cancelled"));

    // A server that is gone is a transport failure.
    m_server->stop();
    // With nothing listening there is no HTTP status, so the failure is a URL loading error.
    QCOMPARE(failure(m_client->devices()),
             QStringLiteral("url %1").arg(int(URLLoadingError::Code::cannotConnectToHost)));

    // The production client asks the catalogue host under /v4.
    IPSWAPIClient production(m_problems);
    // Only the address is built and compared; nothing is sent to the public service.
    QCOMPARE(
        production.makeURL(QStringLiteral("/device/iPhone8,1"), {{QStringLiteral("type"), QStringLiteral("ipsw")}}),
        QUrl(QStringLiteral("https://api.ipsw.me/v4/device/iPhone8,1?type=ipsw")));
}

void TstIPSWAPIClient::pathValuesAreEncodedOnce_data()
{
    QTest::addColumn<QString>("operation"); // "device" or "ipsw"
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("plain identifier") << "device" << "iPhone8,1" << QByteArray("/v4/device/iPhone8,1?type=ipsw");
    QTest::newRow("semicolon") << "device" << "iPhone8;1" << QByteArray("/v4/device/iPhone8%3B1?type=ipsw");
    // The percent sign shows double encoding most plainly: encoded once it is %25, twice it would
    // be %2525.
    QTest::newRow("space and percent") << "device" << "a b%" << QByteArray("/v4/device/a%20b%25?type=ipsw");
    // Left as they are, the question mark would begin the query and the hash a fragment, and the
    // server would see the device name x.
    QTest::newRow("question mark and hash") << "device" << "x?y#z" << QByteArray("/v4/device/x%3Fy%23z?type=ipsw");
    QTest::newRow("version with semicolon") << "ipsw" << "17.0;beta" << QByteArray("/v4/ipsw/17.0%3Bbeta");
}

void TstIPSWAPIClient::pathValuesAreEncodedOnce()
{
    QFETCH(QString, operation);
    QFETCH(QString, value);
    QFETCH(QByteArray, target);

    // Every request gets a 404, so each row ends in the same error and the difference lies in the
    // recorded target.
    m_server->on("*", QStringLiteral("*"),
                 [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(404); });
    const QString result = operation == QLatin1String("device") ? failure(m_client->deviceFirmware(value))
                                                                : failure(m_client->firmwares(value));
    QCOMPARE(result, QStringLiteral("http 404"));
    QCOMPARE(m_server->requestCount(), 1);
    // The target is compared in its encoded form, query included, because a decoded path would
    // hide how the value was written.
    QCOMPARE(m_server->requests().first().target, target);
}

void TstIPSWAPIClient::stalledServiceTimesOut_data()
{
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("totalMs");

    // Each row sets one limit to a second and the other to a minute, so only the short one can be
    // what ends the call.
    QTest::newRow("nothing arrives within the idle limit") << 1000 << 60'000;
    QTest::newRow("the whole request overruns its limit") << 60'000 << 1000;
}

void TstIPSWAPIClient::stalledServiceTimesOut()
{
    QFETCH(int, idleMs);
    QFETCH(int, totalMs);

    // The server accepts every request and never answers.
    m_server->onSilent("GET", QStringLiteral("*"));
    IPSWAPIClient::TimeLimits limits;
    limits.idle = std::chrono::milliseconds(idleMs);
    limits.total = std::chrono::milliseconds(totalMs);
    IPSWAPIClient client(m_problems, m_root, LocalHttpsServer::clientConfiguration(), m_backoff, m_hosts, limits);
    const QString timedOut = QStringLiteral("url %1").arg(int(URLLoadingError::Code::timedOut));
    // One plain call and one shared device fetch run one after the other, so a row takes about two
    // seconds. The wait inside failure() must outlast the one-second limit, or the result would be
    // "did not finish".
    QCOMPARE(failure(client.devices()), timedOut);
    QCOMPARE(failure(client.deviceFirmware(QStringLiteral("iPhone8,1"))), timedOut);
    // A connection was made, so the timeout came from a silent server and not from one that could
    // not be reached.
    QVERIFY(m_server->connectionCount() > 0);
    QVERIFY(client.inFlightDeviceFetches().isEmpty());
    QVERIFY(m_problems->reports().isEmpty());
}

VELTRANE_GUILESS_TEST_MAIN(TstIPSWAPIClient)
#include "tst_ipswapiclient.moc"
