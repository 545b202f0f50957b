/*
 * Sends real HTTPS requests to a server run by the test itself and checks what the request code
 * returns, writes to its sink and puts on the wire. A GET test registers handlers on the server,
 * makes a network manager for the current row, gives the request a sink or headers through its
 * options, then waits for the outcome, which holds either a value or an error. The sink devices
 * defined first record what reaches them, so a test compares those records with the body the
 * server sent. Server, manager and sink are locals that the request uses while it runs, so they
 * are declared before it.
 */
#include "Net/CurlAccessManager.h"
#include "Net/RedirectDelegate.h"
#include "Net/TrustedRequest.h"
#include "Net/URLLoadingError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/TestProgram/TestMain.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The seed is fixed, so each run sends the same bytes and a failure can be repeated. The size must
// be a multiple of 4: the fill writes whole 32-bit words, 16384 of them for 64 * 1024 bytes, and a
// remainder would stay uninitialized.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20260316);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / qsizetype(sizeof(quint32)));
    return bytes;
}

// A file that counts what reaches it and can be told to refuse further bytes.
class CountingFile : public QFile
{
public:
    using QFile::QFile;

    // Bytes handed to writeData while the file accepts them. They may still sit in QFile's own
    // buffer, so tests close the file before reading it back.
    qint64 received = 0;
    bool refuse = false;

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        // -1 is how a QIODevice reports a failed write. Returning before the count keeps refused
        // bytes out of received.
        if (refuse)
            return -1;
        received += length;
        return QFile::writeData(data, length);
    }
};

// A device that takes the body as blocks, keeping them; writes through the device are
// counted apart. It can be told to refuse a block.
class BlockCollector : public QIODevice, public TrustedRequest::BlockSink
{
public:
    // Opened here because QIODevice rejects writes to a device that is not open.
    BlockCollector() { open(QIODevice::WriteOnly); }

    QByteArray taken;
    int blocks = 0;
    // Bytes that came through QIODevice::write instead of take(); a request that uses the block
    // path leaves it at 0.
    qint64 written = 0;
    bool refuse = false;

    bool take(QByteArray block) override
    {
        // A refused block changes neither blocks nor taken, so a test can tell that nothing of it
        // was kept.
        if (refuse)
            return false;
        ++blocks;
        taken += block;
        return true;
    }

protected:
    // QIODevice leaves this pure virtual; the device is write-only, so there is nothing to read.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        written += length;
        return length;
    }
};

// A file whose first write stalls, as a busy disk does, so the network gets ahead of it.
class SlowFile : public QFile
{
public:
    using QFile::QFile;

    // Size of the biggest single write, which shows whether a piled-up body is handed over in
    // bounded pieces or all at once.
    qint64 largestWrite = 0;

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        // exchange returns the old flag while clearing it, so the first write sleeps for half a
        // second and later ones go straight through.
        if (std::exchange(m_first, false))
            QThread::msleep(500);
        largestWrite = std::max(largestWrite, length);
        return QFile::writeData(data, length);
    }

private:
    bool m_first = true;
};

// Follows redirects to the local server only.
RedirectDelegate localRedirects(const LocalHttpsServer& server)
{
    // Host and port are copied into the predicate, so it holds no reference to the server. The
    // port has to be explicit in the URL: QUrl::port() gives -1 when there is none, which does not
    // match.
    const QString host = server.url().host();
    const int port = server.port();
    return RedirectDelegate([host, port](const QUrl& url) { return url.host() == host && url.port() == port; });
}

// The client TLS settings that go with the local server; each test adds its sink or headers to its
// own copy.
TrustedRequest::Options localOptions()
{
    TrustedRequest::Options options;
    options.tls = LocalHttpsServer::clientConfiguration();
    return options;
}

// The network manager of the row: Qt's own, or the one whose GETs libcurl runs.
std::unique_ptr<QNetworkAccessManager> makeNetwork()
{
    // Reads the row set up by initTestCase_data, so this works only while a test function is
    // running. Each call builds a new manager, so tests share no connections through it.
    QFETCH_GLOBAL(bool, curl);
    if (curl)
        return std::make_unique<CurlAccessManager>();
    return std::make_unique<QNetworkAccessManager>();
}

// A file that cannot be opened reads as empty, which still fails a comparison with a non-empty
// body.
QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TrustedRequestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test runs over both managers: the request path must not tell them apart.
    void initTestCase_data()
    {
        // Global rows multiply with a test's own rows: the two block sink rows give four runs and
        // the four POST rows give eight.
        QTest::addColumn<bool>("curl");
        QTest::newRow("qt") << false;
        QTest::newRow("curl") << true;
    }

    // A firmware-sized body goes to the device as it arrives: the device has most of it
    // while the server still holds the rest back, and what came stays when the request
    // is cancelled. Redirect bodies never reach the device.
    void streamsTheBodyToADevice()
    {
        // Of the 8 MiB body the server sends 6 MiB and then stalls, so 2 MiB are outstanding when
        // the test cancels.
        const QByteArray body = randomBytes(8 * 1024 * 1024);
        const qsizetype sentBeforeStall = 6 * 1024 * 1024;
        LocalHttpsServer server;
        QVERIFY(server.start());
        // The redirect carries a body on purpose: if its 37 bytes reached the sink, the file would
        // no longer match the firmware bytes.
        server.on("GET", QStringLiteral("/old"), [&server](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response moved =
                LocalHttpsServer::Response::redirect(302, server.url(QStringLiteral("/firmware")).toEncoded());
            moved.body = "redirect page that must not be stored";
            return moved;
        });
        // The handler captures this flag by reference, so clearing it later makes the same route
        // send the whole body.
        bool stall = true;
        server.on("GET", QStringLiteral("/firmware"), [&](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(body);
            if (stall)
                response.stallAfter = sentBeforeStall;
            return response;
        });

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const auto network = makeNetwork();
        QList<TrustedRequest::Answer> heads;
        CountingFile file(folder.filePath(QStringLiteral("part")));
        TrustedRequest::Options options = localOptions();
        // Recording each head shows how often the sink is asked for: once per request, for the
        // final answer and not for the redirect. Truncate makes the second request start from an
        // empty file, dropping the 6 MiB left by the first.
        options.sink = [&](const TrustedRequest::Answer& head) -> QIODevice* {
            heads.append(head);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) ? &file : nullptr;
        };

        Async::CancellationToken token;
        auto stalled = TrustedRequest::get(network.get(), server.url(QStringLiteral("/old")), localRedirects(server),
                                           options, token);
        const auto cancelled = track(std::move(stalled));
        // Waits until exactly 6291456 bytes have arrived. The request must still be running then,
        // since the rest has not been sent.
        QTRY_COMPARE_WITH_TIMEOUT(file.received, qint64(sentBeforeStall), 20000);
        QVERIFY(!cancelled->finished());
        QCOMPARE(heads.size(), 1);
        QCOMPARE(heads.first().status, std::optional(200));
        QCOMPARE(heads.first().url, server.url(QStringLiteral("/firmware")));
        // The head announces all 8388608 bytes although only part of them has come, and its URL is
        // the one reached after the redirect.
        QCOMPARE(heads.first().rawHeader("Content-Length"), std::optional(QByteArray::number(body.size())));
        QVERIFY(heads.first().body.isEmpty());

        token.cancel();
        QTRY_VERIFY(cancelled->finished());
        QVERIFY(cancelled->errorAs<Async::CancellationError>());
        // Closing flushes what QFile still buffers, so the read back sees every byte. It also lets
        // the sink open the file again for the second request, as QFile refuses to open while
        // already open.
        file.close();
        QCOMPARE(fileContents(file.fileName()), body.left(sentBeforeStall));

        // The whole body, start to end.
        stall = false;
        // Both records are reset so that the checks below count the second request alone.
        heads.clear();
        file.received = 0;
        auto whole =
            TrustedRequest::get(network.get(), server.url(QStringLiteral("/old")), localRedirects(server), options);
        const auto finished = finish(std::move(whole), 30000);
        // QVERIFY leaves the test when there is no value, which guards the dereferences that
        // follow.
        QVERIFY(finished->value);
        QCOMPARE(finished->value->status, std::optional(200));
        QVERIFY(finished->value->body.isEmpty());
        QCOMPARE(heads.size(), 1);
        file.close();
        QCOMPARE(fileContents(file.fileName()), body);
    }

    // A sink that falls behind (its first write takes a while, so more than the backlog
    // limit waits for it) holds the network back and then lets it go again; every byte
    // still arrives once and in order.
    void aSlowSinkGetsTheWholeBodyInOrder()
    {
        QFETCH_GLOBAL(bool, curl);
        if (curl)
            QSKIP("libcurl's replies read the whole answer ahead");
        // Three times the limit, so at least two thirds of the body is still to come when the
        // backlog first fills, and the transfer has to resume after being held back.
        const QByteArray body = randomBytes(3 * TrustedRequest::streamBacklogLimit);
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/firmware"),
                  [&](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::ok(body); });

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const auto network = makeNetwork();
        SlowFile file(folder.filePath(QStringLiteral("part")));
        TrustedRequest::Options options = localOptions();
        options.sink = [&](const TrustedRequest::Answer&) -> QIODevice* {
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) ? &file : nullptr;
        };
        auto request = TrustedRequest::get(network.get(), server.url(QStringLiteral("/firmware")),
                                           localRedirects(server), options);
        const auto finished = finish(std::move(request), 60000);
        QVERIFY(finished->value);
        QCOMPARE(finished->value->status, std::optional(200));
        file.close();
        // However much waited during the stall, it must be written in pieces no larger than the
        // stream buffer.
        QVERIFY(file.largestWrite <= TrustedRequest::streamBufferSize);
        QCOMPARE(fileContents(file.fileName()), body);
    }

    // What the sink is handed is the final answer whatever its status; dropping the body
    // of an answer the caller does not want keeps nothing of it.
    void aDroppedBodyIsNotKept()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/gone"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(404, "not here"); });
        const auto network = makeNetwork();
        // Starts empty, so the comparison with 404 also fails if the sink was not called at all.
        std::optional<int> seenStatus;
        TrustedRequest::Options options = localOptions();
        options.sink = [&](const TrustedRequest::Answer& head) -> QIODevice* {
            seenStatus = head.status;
            // A null device means the body is dropped. The request still ends with a value and its
            // 404 status, not with an error, and the text the server sent is absent from the
            // answer.
            return nullptr;
        };
        auto request =
            TrustedRequest::get(network.get(), server.url(QStringLiteral("/gone")), localRedirects(server), options);
        const auto outcome = finish(std::move(request));
        QVERIFY(outcome->value);
        QCOMPARE(outcome->value->status, std::optional(404));
        QCOMPARE(seenStatus, std::optional(404));
        QVERIFY(outcome->value->body.isEmpty());
    }

    // A device that takes no more bytes ends the request; it does not pass for a whole file.
    void aRefusingDeviceEndsTheRequest()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        const QByteArray body = randomBytes(2 * 1024 * 1024);
        server.on("GET", QStringLiteral("/firmware"),
                  [&body](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::ok(body); });
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        CountingFile file(folder.filePath(QStringLiteral("part")));
        // Opened here and not in the sink, with refusal switched on before the request starts, so
        // the very first write fails.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.refuse = true;
        const auto network = makeNetwork();
        TrustedRequest::Options options = localOptions();
        options.sink = [&file](const TrustedRequest::Answer&) -> QIODevice* { return &file; };
        auto request = TrustedRequest::get(network.get(), server.url(QStringLiteral("/firmware")),
                                           localRedirects(server), options);
        const auto outcome = finish(std::move(request));
        const std::optional<URLLoadingError> error = outcome->errorAs<URLLoadingError>();
        QVERIFY(error);
        QCOMPARE(error->code(), URLLoadingError::Code::cannotWriteToFile);
        // Refused bytes are not counted, so 0 confirms that no write was accepted before the
        // error.
        QCOMPARE(file.received, 0);
    }

    // A device that takes blocks gets the whole body that way, in order; one that refuses a
    // block ends the request as a refused write does.
    void aBlockSinkTakesTheBodyInBlocks_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("taken") << false;
        QTest::newRow("refused") << true;
    }

    void aBlockSinkTakesTheBodyInBlocks()
    {
        QFETCH(bool, refuse);
        const QByteArray body = randomBytes(2 * 1024 * 1024);
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/firmware"),
                  [&body](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::ok(body); });
        const auto network = makeNetwork();
        BlockCollector sink;
        sink.refuse = refuse;
        TrustedRequest::Options options = localOptions();
        // The sink is returned as a plain QIODevice pointer, so the request has to find out by
        // itself that the device also takes blocks. That written stays 0 in both rows shows that
        // it does.
        options.sink = [&sink](const TrustedRequest::Answer&) -> QIODevice* { return &sink; };
        auto request = TrustedRequest::get(network.get(), server.url(QStringLiteral("/firmware")),
                                           localRedirects(server), options);
        const auto outcome = finish(std::move(request), 30000);
        QCOMPARE(sink.written, 0);
        if (refuse) {
            const std::optional<URLLoadingError> error = outcome->errorAs<URLLoadingError>();
            QVERIFY(error);
            QCOMPARE(error->code(), URLLoadingError::Code::cannotWriteToFile);
            QVERIFY(sink.taken.isEmpty());
            return;
        }
        QVERIFY(outcome->value);
        QCOMPARE(outcome->value->status, std::optional(200));
        QVERIFY(outcome->value->body.isEmpty());
        QVERIFY(sink.blocks > 0);
        // Sizes are compared first because QCOMPARE prints both numbers on failure; the contents
        // are then checked with a plain equality.
        QCOMPARE(sink.taken.size(), body.size());
        QVERIFY(sink.taken == body);
    }

    // The caller's headers travel on every hop, so a resumed transfer asks for the same
    // range from wherever it is sent.
    void headersReachEveryHop()
    {
        const QByteArray body = randomBytes(64 * 1024);
        LocalHttpsServer server;
        QVERIFY(server.start());
        // The first hop redirects to an absolute URL and the second to the relative "/c", so both
        // forms must resolve to the local host and port to pass the redirect check.
        server.on("GET", QStringLiteral("/a"), [&server](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::Response::redirect(302, server.url(QStringLiteral("/b")).toEncoded());
        });
        server.on("GET", QStringLiteral("/b"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::redirect(307, "/c"); });
        server.on("GET", QStringLiteral("/c"), [&body](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(body);
            // Lets the server answer a range request with part of the body. The ETag equals the
            // If-Range value sent below, so the range applies: from byte 1000 on, 64536 of the
            // 65536 bytes come back with status 206.
            response.ranges = true;
            return response.withHeader("ETag", "\"v1\"");
        });
        const auto network = makeNetwork();
        TrustedRequest::Options options = localOptions();
        options.headers = {{"Range", "bytes=1000-"}, {"If-Range", "\"v1\""}};
        auto request =
            TrustedRequest::get(network.get(), server.url(QStringLiteral("/a")), localRedirects(server), options);
        const auto outcome = finish(std::move(request));
        QVERIFY(outcome->value);
        QCOMPARE(outcome->value->status, std::optional(206));
        QCOMPARE(outcome->value->url, server.url(QStringLiteral("/c")));
        QCOMPARE(outcome->value->body, body.mid(1000));

        const QList<LocalHttpsServer::Request> requests = server.requests();
        // One request each for /a, /b and /c; the loop then checks that none of them lost a
        // header.
        QCOMPARE(requests.size(), 3);
        for (const LocalHttpsServer::Request& hop : requests) {
            QCOMPARE(hop.header("Range"), QByteArray("bytes=1000-"));
            QCOMPARE(hop.header("If-Range"), QByteArray("\"v1\""));
        }
    }

    // A POST sends its body once and takes any redirect as the answer.
    void postSendsItsBodyAndFollowsNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("201") << 201;
        QTest::newRow("303 not followed") << 303;
        QTest::newRow("307 not followed") << 307;
        QTest::newRow("500") << 500;
    }
    void postSendsItsBodyAndFollowsNothing()
    {
        QFETCH(int, status);
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("*", QStringLiteral("/report"), [&server, status](const LocalHttpsServer::Request&) {
            // Integer division picks out the redirects: 303 and 307 give 3, while 201 gives 2 and
            // 500 gives 5.
            if (status / 100 == 3)
                return LocalHttpsServer::Response::redirect(status,
                                                            server.url(QStringLiteral("/elsewhere")).toEncoded());
            return LocalHttpsServer::Response::text(status, "answer");
        });
        const auto network = makeNetwork();
        TrustedRequest::Options options = localOptions();
        options.headers = {{"Content-Type", "application/json"}};
        const QByteArray body = "{\"report\":\"r\"}";
        // post() takes no redirect delegate, unlike get(), so a 303 or 307 comes back as the
        // answer itself.
        auto request = TrustedRequest::post(network.get(), server.url(QStringLiteral("/report")), body, options);
        const auto outcome = finish(std::move(request));
        // Even a 500 is a value here and not an error; callers have to look at the status.
        QVERIFY(outcome->value);
        QCOMPARE(outcome->value->status, std::optional(status));
        if (status / 100 != 3)
            QCOMPARE(outcome->value->body, QByteArray("answer"));

        // A single request proves that the body was neither sent again nor the redirect followed.
        QCOMPARE(server.requestCount(), 1);
        const LocalHttpsServer::Request received = server.requests().first();
        QCOMPARE(received.method, QByteArray("POST"));
        QCOMPARE(received.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(received.body, body);
    }
};

// The .moc include has to stay below: the Q_OBJECT class is defined in this source file, and its
// meta-object code needs the full class definition.
VELTRANE_GUILESS_TEST_MAIN(TrustedRequestTest)
#include "tst_trustedrequest.moc"
