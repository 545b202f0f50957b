/*
 * Runs DiagnosticsReporter against a server on the local machine and checks both what goes over
 * the wire and what the caller gets back. A test builds a server, registers a handler, points a
 * reporter at the server's URL and then compares the returned status with the requests the server
 * recorded. An answer of whatever status comes back as a number, while a missing host, a refused
 * connection, an unacceptable transport or a timeout comes back as an empty optional. Two tests go
 * through ProblemReporter and its sink instead, and these need diagnostics consent switched on
 * first.
 */
#include "BuildConfig.h"
#include "Diagnostics/AppVersion.h"
#include "Diagnostics/DiagnosticsNotConfiguredError.h"
#include "Diagnostics/DiagnosticsReporter.h"
#include "Diagnostics/ProblemReporter.h"
#include "Diagnostics/UserDefaultsDiagnosticsSettings.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/SystemInfo.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Problems/ProblemReporting.h"
#include "Support/TestProgram/TestMain.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <QCoroTask>

using namespace std::chrono_literals;

namespace {

// QCoro::waitFor runs an event loop until the task finishes, so a test slot can stay an ordinary
// function and still use its result directly. An empty result means that no HTTP status was
// received.
std::optional<int> post(DiagnosticsReporter& reporter, const QString& report, const QString& kind, const QString& code,
                        const QString& variant)
{
    return QCoro::waitFor(reporter.postReport(report, kind, code, variant));
}

} // namespace

// The slots share no members: each builds its own server and reporter, so recorded requests and
// connection counts start from zero in every test and data row.
class tst_DiagnosticsReporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The endpoint is made from a bare host name by adding the https scheme and a fixed path. A
    // host that is empty or only spaces gives no URL at all, which is how a build ends up without
    // an endpoint.
    void endpointIsTheMakersHost()
    {
        QCOMPARE(DiagnosticsReporter::endpointFor(QStringLiteral("diagnostics.example.test")),
                 std::optional(QUrl(QStringLiteral("https://diagnostics.example.test/api/diagnostics"))));
        QCOMPARE(DiagnosticsReporter::endpointFor(QString()), std::nullopt);
        QCOMPARE(DiagnosticsReporter::endpointFor(QStringLiteral("  ")), std::nullopt);
        // Both sides go through endpointFor, so this holds for whatever host the build was
        // configured with, including a blank one, where both are empty.
        QCOMPARE(DiagnosticsReporter::defaultEndpoint(),
                 DiagnosticsReporter::endpointFor(QStringLiteral(VELTRANE_DIAGNOSTICS_HOST)));
        QCOMPARE(DiagnosticsReporter::defaultTimeout, 30000ms);
    }

    // A build without a diagnostics host sends nothing, and says so.
    void withoutAHostNothingIsSent()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("*", QStringLiteral("/*"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(204); });
        DiagnosticsReporter reporter(std::nullopt, LocalHttpsServer::clientConfiguration());
        QVERIFY(!reporter.isConfigured());

        // The two entry points treat a missing host differently. send fails with a typed error,
        // which finish captures so it can be examined here, while postReport below just returns an
        // empty optional.
        const auto sent = finish(reporter.send(QStringLiteral("r"), QStringLiteral("problem"), QString(), QString()));
        const std::optional<DiagnosticsNotConfiguredError> error = sent->errorAs<DiagnosticsNotConfiguredError>();
        QVERIFY(error);
        QCOMPARE(error->description(), (L10n::LocalizedString{QStringLiteral("diagnostics.error.not_configured"), {}}));
        QCOMPARE(error->problemCode(), std::nullopt);
        QCOMPARE(post(reporter, QStringLiteral("r"), QStringLiteral("problem"), QString(), QString()), std::nullopt);

        // Nor does the reporting wired at start, with consent given.
        InMemoryUserDefaults defaults;
        UserDefaultsDiagnosticsSettings settings(defaults);
        // With consent on, the missing host is the only thing left that can stop the report;
        // otherwise the settings would block it and the check would prove nothing about the host.
        settings.setDiagnosticsConsent(true);
        {
            DiagnosticsReporter poster(std::nullopt, LocalHttpsServer::clientConfiguration());
            ProblemReporter problems(settings, poster);
            // The sink returns before the report is delivered, so the wait that follows is needed
            // to give a delivery the chance to happen.
            problems.makeSink()->reportProblem(ProblemCode::artifactChecksumMismatch, QStringLiteral("sha256"),
                                               VELTRANE_HERE);
            // The wait has to run out without seeing a request, so a passing run spends the whole
            // waiting time here.
            QVERIFY(!server.waitForRequests(1, 300));
        }
        QCOMPARE(server.connectionCount(), 0);
    }

    // An empty string in a row stands for a value that is absent, and the test then expects the
    // member to be missing from the JSON.
    void postsExactlyTheReportMembers_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("variant");
        QTest::newRow("code and variant") << "artifactChecksumMismatch" << "sha256";
        QTest::newRow("code only") << "catalogLoadStalled" << "";
        QTest::newRow("neither") << "" << "";
    }
    // The body is compared as a whole object, so an additional member fails the test just as a
    // missing or altered one does. Whoever adds a member to the report has to add it to the
    // expected object too.
    void postsExactlyTheReportMembers()
    {
        QFETCH(QString, code);
        QFETCH(QString, variant);
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("POST", QStringLiteral("/api/diagnostics"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(201); });
        DiagnosticsReporter reporter(server.url(QStringLiteral("/api/diagnostics")),
                                     LocalHttpsServer::clientConfiguration());
        const QString report = QStringLiteral("Problem: x\nWhere: Veltrane/A.cpp:1");
        QCOMPARE(post(reporter, report, QStringLiteral("problem"), code, variant), std::optional<int>(201));

        // Checked before first() is called, because QCOMPARE leaves the function on failure and
        // first() must not be used on an empty list.
        QCOMPARE(server.requestCount(), 1);
        const LocalHttpsServer::Request request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QJsonParseError error{};
        const QJsonObject body = QJsonDocument::fromJson(request.body, &error).object();
        // A document that fails to parse yields an empty object, so this check tells malformed
        // JSON apart from a body with the wrong members.
        QCOMPARE(error.error, QJsonParseError::NoError);

        QJsonObject expected{
            {QStringLiteral("report"), report},
            {QStringLiteral("appVersion"), AppVersion::currentVersion()},
            {QStringLiteral("systemVersion"), SystemInfo::current().versionTriple()},
            {QStringLiteral("architecture"), SystemInfo::buildArchitecture()},
            {QStringLiteral("kind"), QStringLiteral("problem")},
            {QStringLiteral("consent"), true},
        };
        // Absent values are left out rather than sent as empty strings. The row "code only"
        // therefore expects seven members: the six fixed ones and the code, with no variant.
        if (!code.isEmpty())
            expected.insert(QStringLiteral("code"), code);
        if (!variant.isEmpty())
            expected.insert(QStringLiteral("variant"), variant);
        QCOMPARE(body, expected);
        // The comparison above takes the version from the same source as the reporter, so its
        // shape is checked separately. Three groups of digits are required: "14.5.0" matches,
        // "14.5" does not. The \z anchor also rejects a trailing line feed, which $ would let
        // through.
        QVERIFY(QRegularExpression(QStringLiteral("\\A[0-9]+\\.[0-9]+\\.[0-9]+\\z"))
                    .match(body.value(QStringLiteral("systemVersion")).toString())
                    .hasMatch());
#if defined(__x86_64__)
        // Pins the literal name, since the comparison with buildArchitecture() alone would accept
        // any spelling.
        QCOMPARE(body.value(QStringLiteral("architecture")).toString(), QStringLiteral("x86_64"));
#endif
    }

    void everyStatusComesBack_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("403") << 403;
        QTest::newRow("500") << 500;
        QTest::newRow("302 is not followed") << 302;
    }
    // Error statuses are handed back unchanged instead of becoming an empty result, so a caller
    // can tell a server that refused from one that never answered.
    void everyStatusComesBack()
    {
        QFETCH(int, status);
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("POST", QStringLiteral("/api/diagnostics"), [&server, status](const LocalHttpsServer::Request&) {
            // The redirect leads back to the same server. A client that followed it would make a
            // second request and would not return 302, so the status and the request count below
            // both guard against it.
            if (status == 302)
                return LocalHttpsServer::Response::redirect(302, server.url(QStringLiteral("/elsewhere")).toEncoded());
            return LocalHttpsServer::Response::text(status, "no");
        });
        DiagnosticsReporter reporter(server.url(QStringLiteral("/api/diagnostics")),
                                     LocalHttpsServer::clientConfiguration());
        QCOMPARE(post(reporter, QStringLiteral("r"), QStringLiteral("crash"), QString(), QString()),
                 std::optional<int>(status));
        QCOMPARE(server.requestCount(), 1);
    }

    // The server takes the request but never answers, so only the reporter's own limit can end the
    // call. The third constructor argument replaces the 30 second default to keep the test short.
    void aSilentServerGivesUpWithinTheLimit()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.onSilent("POST", QStringLiteral("/api/diagnostics"));
        DiagnosticsReporter reporter(server.url(QStringLiteral("/api/diagnostics")),
                                     LocalHttpsServer::clientConfiguration(), 3000ms);
        // The limit is long enough for the TLS handshake of a sanitised build on a busy machine,
        // so the request does reach the silent server before the limit ends it.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(post(reporter, QStringLiteral("r"), QStringLiteral("problem"), QString(), QString()), std::nullopt);
        // The lower bound sits 10 ms under the limit, leaving a little slack for timer rounding.
        // The upper bound is twenty times the limit, because it only has to show that the call
        // ends, even on a slow machine.
        QVERIFY(clock.elapsed() >= 2990);
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
        // One recorded request shows that the empty result came from the time limit and not from a
        // connection that failed earlier.
        QCOMPARE(server.requestCount(), 1);
    }

    void nothingIsSentWithoutTrustedHttps()
    {
        LocalHttpsServer plain(LocalHttpsServer::Transport::PlainHttp);
        QVERIFY(plain.start());
        DiagnosticsReporter overHttp(plain.url(QStringLiteral("/api/diagnostics")));
        QCOMPARE(post(overHttp, QStringLiteral("r"), QStringLiteral("problem"), QString(), QString()), std::nullopt);
        // A plain http URL is turned down before any socket is opened, so even the connection
        // count stays at zero.
        QCOMPARE(plain.connectionCount(), 0);

        LocalHttpsServer untrusted(LocalHttpsServer::Transport::UntrustedHttps);
        QVERIFY(untrusted.start());
        DiagnosticsReporter toUntrusted(untrusted.url(QStringLiteral("/api/diagnostics")),
                                        LocalHttpsServer::clientConfiguration());
        QCOMPARE(post(toUntrusted, QStringLiteral("r"), QStringLiteral("problem"), QString(), QString()), std::nullopt);
        // Here requests are counted, not connections: the client has to connect and begin the
        // handshake before it can see the certificate and reject it. What matters is that no
        // report follows.
        QCOMPARE(untrusted.requestCount(), 0);
    }

    // Follows one report along the whole path, from the sink through ProblemReporter and
    // DiagnosticsReporter to the server.
    void aSinkReportReachesTheEndpoint()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("POST", QStringLiteral("/api/diagnostics"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(204); });
        InMemoryUserDefaults defaults;
        UserDefaultsDiagnosticsSettings settings(defaults);
        settings.setDiagnosticsConsent(true);
        {
            // Declared before the reporter that uses it, so it is destroyed after it.
            DiagnosticsReporter poster(server.url(QStringLiteral("/api/diagnostics")),
                                       LocalHttpsServer::clientConfiguration());
            ProblemReporter reporter(settings, poster);
            reporter.makeSink()->reportProblem(ProblemCode::artifactChecksumMismatch, QStringLiteral("sha256"),
                                               VELTRANE_HERE);
            // Delivery happens after the sink call has returned, so the reporter and the poster
            // have to stay alive in this scope until the request arrives.
            QVERIFY(server.waitForRequests(1));
            const QJsonObject body = QJsonDocument::fromJson(server.requests().first().body).object();
            QCOMPARE(body.value(QStringLiteral("code")).toString(), QStringLiteral("artifactChecksumMismatch"));
            QCOMPARE(body.value(QStringLiteral("variant")).toString(), QStringLiteral("sha256"));
            // The prefix ends just before the line number, so edits that move the call within this
            // file do not break the test.
            QVERIFY(body.value(QStringLiteral("report"))
                        .toString()
                        .startsWith(QLatin1String(
                            "Problem: artifactChecksumMismatch\nWhere: Veltrane/tst_diagnosticsreporter.cpp:")));
            QCOMPARE(settings.reportedProblemKeys().size(), 1);
        }
    }

    void aRefusedConnectionGivesNone()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        // The URL is taken while the server is running and kept after it stops, which leaves an
        // address where nothing listens any more.
        const QUrl url = server.url(QStringLiteral("/api/diagnostics"));
        server.stop();
        DiagnosticsReporter reporter(url, LocalHttpsServer::clientConfiguration());
        QCOMPARE(post(reporter, QStringLiteral("r"), QStringLiteral("problem"), QString(), QString()), std::nullopt);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc file has to be included
// here, after the class definition.
VELTRANE_GUILESS_TEST_MAIN(tst_DiagnosticsReporter)
#include "tst_diagnosticsreporter.moc"
