#include "Support/Fixtures/FakeTool.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The factor 7 shares no divisor with 26, so the letters repeat only every 26 bytes, and i / 251
// shifts them by one more letter per 251 bytes. The start is "ahov", and byte 251 is 'q' (1758 %
// 26 = 16). A slice taken at a wrong offset therefore tends to differ from the expected one.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// Runs `request` to the end; the reply is finished when returned.
std::unique_ptr<QNetworkReply> get(QNetworkAccessManager& manager, const QNetworkRequest& request)
{
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // A spy only sees signals emitted after it is created, so waiting on a reply that has already
    // finished would use up the full 10 seconds.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        finished.wait(10000);
    }
    return reply;
}

} // namespace

// Qt Test runs each private slot as a test, except the _data slots, which fill the table for the
// test of the same name. As Q_OBJECT is used in a .cpp file, the moc output has to be included at
// the end.
class FixturesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverTrust_data();
    void serverTrust();
    void silentRouteTimesOutAndSeesTheClientLeave();
    void rangeRequests_data();
    void rangeRequests();
    void streamedBody_data();
    void streamedBody();
    void fakeToolRecordsArgumentsAndAnswers();
    void fakeToolDelayStopsOnTerminate();
    void temporaryHomeSetsAndRestoresEnvironment();
};

void FixturesTest::serverTrust_data()
{
    // Values streamed into a row must follow the order and types of these columns, and QFETCH
    // looks them up by the same names.
    QTest::addColumn<LocalHttpsServer::Transport>("transport");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("trustTestAuthority");
    QTest::addColumn<bool>("succeeds");

    using T = LocalHttpsServer::Transport;
    QTest::newRow("test authority trusted") << T::Https << "127.0.0.1" << true << true;
    QTest::newRow("name localhost") << T::Https << "localhost" << true << true;
    // The same certificate as in the first row is refused here, because the client keeps its
    // default trust settings.
    QTest::newRow("default trust") << T::Https << "127.0.0.1" << false << false;
    // Here the client does trust the test authority, but that does not help a certificate the
    // authority has not signed.
    QTest::newRow("self-signed certificate") << T::UntrustedHttps << "127.0.0.1" << true << false;
    QTest::newRow("plain http") << T::PlainHttp << "127.0.0.1" << false << true;
}

void FixturesTest::serverTrust()
{
    QFETCH(LocalHttpsServer::Transport, transport);
    QFETCH(QString, host);
    QFETCH(bool, trustTestAuthority);
    QFETCH(bool, succeeds);

    LocalHttpsServer server(transport);
    // The reply joins body and header with '|', so "payload" and "probe value" come back as
    // "payload|probe value". One comparison then shows that both reached the handler.
    server.on("POST", QStringLiteral("/echo/*"), [](const LocalHttpsServer::Request& request) {
        return LocalHttpsServer::Response::ok(request.body + '|' + request.header("x-probe"), "text/plain");
    });
    QVERIFY(server.start());

    QUrl url = server.url(QStringLiteral("/echo/a%20b?x=1&y=two"));
    // Only the host is replaced; scheme, port, path and query stay as the server gave them. This
    // lets the localhost row check the certificate against a name instead of an address.
    url.setHost(host);
    QNetworkRequest request(url);
    request.setRawHeader("X-Probe", "probe value");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain"));
    if (trustTestAuthority)
        request.setSslConfiguration(LocalHttpsServer::clientConfiguration());
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArray("payload")));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));

    if (!succeeds) {
        // The handshake fails before any HTTP is sent, so the server sees a connection but records
        // no request.
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(server.connectionCount() >= 1);
        return;
    }
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), QByteArray("payload|probe value"));
    QCOMPARE(server.requestCount(), 1);
    const LocalHttpsServer::Request received = server.requests().first();
    QCOMPARE(received.method, QByteArray("POST"));
    // The recorded path is percent-decoded and has no query: "/echo/a%20b?x=1&y=two" becomes
    // "/echo/a b".
    QCOMPARE(received.path, QStringLiteral("/echo/a b"));
    QCOMPARE(received.queryItems().queryItemValue(QStringLiteral("y")), QStringLiteral("two"));
    // Sent as X-Probe, read as x-probe in the handler and as x-PROBE here: header lookup must
    // ignore case.
    QCOMPARE(received.header("x-PROBE"), QByteArray("probe value"));
    QCOMPARE(received.body, QByteArray("payload"));
    QCOMPARE(server.connectionCount(), 1);

    // An unknown path is recorded and answered 404.
    QNetworkRequest elsewhere = request;
    // The copied request keeps its TLS configuration, and resolving an absolute path keeps scheme,
    // host and port while dropping the query.
    elsewhere.setUrl(url.resolved(QUrl(QStringLiteral("/nowhere"))));
    const auto missing = get(manager, elsewhere);
    QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    QCOMPARE(server.requestCount(), 2);
}

void FixturesTest::silentRouteTimesOutAndSeesTheClientLeave()
{
    LocalHttpsServer server;
    LocalHttpsServer::Responder held;
    // Storing the responder instead of answering leaves the request open after the handler
    // returns, so only the client's timeout can end it.
    server.onDeferred(
        "GET", QStringLiteral("/silent"),
        [&](const LocalHttpsServer::Request&, LocalHttpsServer::Responder responder) { held = responder; });
    server.on("GET", QStringLiteral("/ping"),
              [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(200, "pong"); });
    QVERIFY(server.start());

    // A first request opens the connection, so the timeout below does not also cover the
    // TLS handshake.
    QNetworkAccessManager manager;
    QNetworkRequest request(server.url(QStringLiteral("/ping")));
    request.setSslConfiguration(LocalHttpsServer::clientConfiguration());
    QCOMPARE(get(manager, request)->readAll(), QByteArray("pong"));

    request.setUrl(server.url(QStringLiteral("/silent")));
    request.setTransferTimeout(150);
    QElapsedTimer clock;
    clock.start();
    const auto reply = get(manager, request);

    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    // The limit lies well below the 10 second wait in get(), so a reply ended by the 150 ms
    // timeout is told apart from a wait that ran out.
    QVERIFY2(clock.elapsed() < 5000, "the transfer timeout did not end the request");
    QCOMPARE(server.requestCount(), 2);
    // Both requests share one connection, which confirms that the ping had already paid for the
    // handshake.
    QCOMPARE(server.connectionCount(), 1);
    // The client gave up and closed its connection: a late answer goes nowhere.
    QTRY_VERIFY(!held.isPending());
    QTRY_COMPARE(server.openConnectionCount(), 0);
    held.respond(LocalHttpsServer::Response::text(200, "too late"));
}

// An empty range or ifRange means the header is not sent. The columns first and length give the
// slice of the 1000-byte body that the client should receive.
void FixturesTest::rangeRequests_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("ifRange");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("length");

    QTest::newRow("no range") << QByteArray() << QByteArray() << 200 << QByteArray() << 0 << 1000;
    QTest::newRow("open end") << QByteArray("bytes=400-") << QByteArray() << 206 << QByteArray("bytes 400-999/1000")
                              << 400 << 600;
    // Both ends of a byte range are inclusive, so 10-19 is ten bytes.
    QTest::newRow("closed") << QByteArray("bytes=10-19") << QByteArray() << 206 << QByteArray("bytes 10-19/1000") << 10
                            << 10;
    // An end beyond the body is cut to the last byte, 999, which leaves 990 to 999.
    QTest::newRow("end past size") << QByteArray("bytes=990-5000") << QByteArray() << 206
                                   << QByteArray("bytes 990-999/1000") << 990 << 10;
    // A suffix range counts from the end: 1000 - 5 = 995.
    QTest::newRow("suffix") << QByteArray("bytes=-5") << QByteArray() << 206 << QByteArray("bytes 995-999/1000") << 995
                            << 5;
    // The last valid offset is 999, so a start of 1000 cannot be satisfied; the answer is 416 with
    // only the size and an empty body.
    QTest::newRow("start at size") << QByteArray("bytes=1000-") << QByteArray() << 416 << QByteArray("bytes */1000")
                                   << 0 << 0;
    QTest::newRow("If-Range matches") << QByteArray("bytes=400-") << QByteArray("\"v1\"") << 206
                                      << QByteArray("bytes 400-999/1000") << 400 << 600;
    // A validator that no longer matches the ETag makes the server ignore the range and send the
    // whole body with 200.
    QTest::newRow("If-Range stale") << QByteArray("bytes=400-") << QByteArray("\"v0\"") << 200 << QByteArray() << 0
                                    << 1000;
}

void FixturesTest::rangeRequests()
{
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, ifRange);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(int, first);
    QFETCH(int, length);

    // The handler captures the body by reference, so it is declared before the server and outlives
    // it.
    const QByteArray body = pattern(1000);
    LocalHttpsServer server;
    server.on("GET", QStringLiteral("/file.bin"), [&](const LocalHttpsServer::Request&) {
        LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(body).withHeader("ETag", "\"v1\"");
        // The handler returns the full body in every row; with this flag the server does the
        // slicing, the status and the Content-Range itself.
        response.ranges = true;
        return response;
    });
    QVERIFY(server.start());

    QNetworkAccessManager manager;
    QNetworkRequest request(server.url(QStringLiteral("/file.bin")));
    request.setSslConfiguration(LocalHttpsServer::clientConfiguration());
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    if (!ifRange.isEmpty())
        request.setRawHeader("If-Range", ifRange);
    const auto reply = get(manager, request);

    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(reply->rawHeader("Content-Range"), contentRange);
    QCOMPARE(reply->rawHeader("Accept-Ranges"), QByteArray("bytes"));
    QCOMPARE(reply->readAll(), body.mid(first, length));
}

void FixturesTest::streamedBody_data()
{
    QTest::addColumn<qsizetype>("dropAfter");
    QTest::newRow("whole body") << qsizetype(-1);
    QTest::newRow("dropped midway") << qsizetype(100000);
}

void FixturesTest::streamedBody()
{
    QFETCH(qsizetype, dropAfter);

    const QByteArray body = pattern(256 * 1024);
    LocalHttpsServer server;
    server.on("GET", QStringLiteral("/big"), [&](const LocalHttpsServer::Request&) {
        LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(body);
        response.chunkSize = 32 * 1024;
        response.chunkInterval = std::chrono::milliseconds(10);
        // A negative value sends everything; otherwise the connection is closed after that many
        // body bytes.
        response.dropAfter = dropAfter;
        return response;
    });
    QVERIFY(server.start());

    QNetworkAccessManager manager;
    QNetworkRequest request(server.url(QStringLiteral("/big")));
    request.setSslConfiguration(LocalHttpsServer::clientConfiguration());
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QByteArray received;
    int reads = 0;
    qint64 announcedTotal = 0;
    connect(reply.get(), &QNetworkReply::readyRead, this, [&] {
        ++reads;
        received += reply->readAll();
    });
    connect(reply.get(), &QNetworkReply::downloadProgress, this, [&](qint64, qint64 total) { announcedTotal = total; });
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    // Picks up bytes still buffered when the reply finished.
    received += reply->readAll();

    // Eight pieces 10 ms apart (fewer when dropped): the client sees them arrive over time.
    const qsizetype pieces = ((dropAfter < 0 ? body.size() : dropAfter) + 32 * 1024 - 1) / (32 * 1024);
    QVERIFY2(clock.elapsed() >= (pieces - 1) * 10, "the body was not paced");
    QVERIFY2(reads >= 2, "the body arrived in one piece");
    // The announced total is the full size even when the connection drops midway, so a client can
    // tell that its data is incomplete.
    QCOMPARE(announcedTotal, qint64(body.size()));
    if (dropAfter < 0) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(received, body);
    } else {
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        QCOMPARE(received, body.left(dropAfter));
    }
}

void FixturesTest::fakeToolRecordsArgumentsAndAnswers()
{
    // The space in the name checks that the tool's path survives without quoting problems.
    FakeTool tool(QStringLiteral("cfg util"));
    QVERIFY(tool.isValid());
    QVERIFY(tool.respond("line one\nline 'two'\n", "warning: \"careful\"\n", 3));
    QVERIFY(QFileInfo(tool.path()).isExecutable());

    // These arguments would break a record that splits on spaces or newlines or lets a shell
    // expand them: double spaces, quotes, an empty string, $HOME, backticks, a line break,
    // non-ASCII text and a call with no arguments.
    const QList<QStringList> calls{
        {QStringLiteral("--format"), QStringLiteral("JSON"), QStringLiteral("a b  c")},
        {QStringLiteral("it's \"quoted\""), QString(), QStringLiteral("$HOME `x` \\n"), QStringLiteral("two\nlines"),
         QStringLiteral("Größe ✓")},
        {},
    };
    for (const QStringList& arguments : calls) {
        QProcess process;
        process.start(tool.path(), arguments);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 3);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("line one\nline 'two'\n"));
        QCOMPARE(process.readAllStandardError(), QByteArray("warning: \"careful\"\n"));
    }
    // Calls accumulate in the order they were made, and the empty argument list still counts as
    // one.
    QCOMPARE(tool.invocations(), calls);

    tool.clearInvocations();
    // The script replaces the earlier answer but calls are still recorded, and the script sees its
    // arguments intact: $# is 2 and $2 is "y z", which prints "2:y z".
    QVERIFY(tool.setScript("echo \"$#:$2\"\nexit 0"));
    QProcess process;
    process.start(tool.path(), {QStringLiteral("x"), QStringLiteral("y z")});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.readAllStandardOutput(), QByteArray("2:y z\n"));
    const QList<QStringList> expected{{QStringLiteral("x"), QStringLiteral("y z")}};
    QCOMPARE(tool.invocations(), expected);
}

void FixturesTest::fakeToolDelayStopsOnTerminate()
{
    // Declared before the tool so that the directory outlives the program placed in it.
    QTemporaryDir bin;
    FakeTool tool(bin.path(), QStringLiteral("slow"));
    QVERIFY(tool.respond("never printed", {}, 0, 30000));
    QCOMPARE(QFileInfo(tool.path()).absolutePath(), QDir(bin.path()).absolutePath());

    QProcess process;
    process.start(tool.path(), {});
    QVERIFY(process.waitForStarted());
    // The recorded call proves that the script is already running; terminating right after the
    // start could hit it before it got that far.
    QTRY_COMPARE(tool.invocationCount(), 1);
    QElapsedTimer clock;
    clock.start();
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QVERIFY(clock.elapsed() < 5000);
    // 143 is 128 + 15, the shell convention for an end by SIGTERM.
    QCOMPARE(process.exitCode(), 143);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

void FixturesTest::temporaryHomeSetsAndRestoresEnvironment()
{
    const QByteArray originalHome = qgetenv("HOME");
    const bool runtimeWasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray originalRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Starting from an unset variable lets the end of the test check that the fixture removes it
    // again instead of leaving it empty.
    qunsetenv("XDG_RUNTIME_DIR");
    const QByteArray originalTemporary = qgetenv("TMPDIR");

    QString path;
    {
        // The inner scope destroys the fixture before the checks that follow it, so path is copied
        // out for use after that.
        TemporaryHome home;
        QVERIFY(home.isValid());
        path = home.path();
        QCOMPARE(QDir::homePath(), path);
        QCOMPARE(qEnvironmentVariable("XDG_DATA_HOME"), path + QStringLiteral("/.local/share"));
        QCOMPARE(qEnvironmentVariable("XDG_RUNTIME_DIR"), home.runtimeDirectory());
        // Qt also reports permissions of the current user as separate flags; the mask drops those
        // and leaves the nine mode bits, of which only the owner's three may be set.
        const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(home.runtimeDirectory()).permissions() & everyone,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(qgetenv("TMPDIR"), originalTemporary);

        // The parent directories do not exist yet, so write() has to create them.
        QVERIFY(home.write(QStringLiteral("Library/Application Support/Veltrane/a.json"), "{}"));
        QCOMPARE(home.read(QStringLiteral("Library/Application Support/Veltrane/a.json")), QByteArray("{}"));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("/Library/Application Support/Veltrane/a.json")));
        QCOMPARE(home.filePath(QStringLiteral("x/y")), path + QStringLiteral("/x/y"));
    }
    QCOMPARE(qgetenv("HOME"), originalHome);
    QVERIFY(!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
    QVERIFY(!QFileInfo::exists(path));

    // The flag keeps a variable that was unset at the start from being put back as an empty one.
    if (runtimeWasSet)
        qputenv("XDG_RUNTIME_DIR", originalRuntime);
}

VELTRANE_GUILESS_TEST_MAIN(FixturesTest)
#include "tst_fixtures.moc"
