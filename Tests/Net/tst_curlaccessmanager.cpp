/*
 * Holds CurlAccessManager to the behaviour of Qt's own QNetworkAccessManager, using a local HTTPS
 * server that each test scripts with its own answers. The comparison tests send the same GET
 * through both managers with fetch(), which runs the event loop until the reply finishes and
 * records what it showed in a Seen, and then compare the two records. Further tests drive a reply
 * directly to check aborting, holding back for a slow reader, block reuse, connection sharing,
 * caching and requests other than GET.
 */
#include "Net/CurlAccessManager.h"
#include "Net/CurlTransferThread.h"
#include "Net/TrustedRequest.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/TestProgram/TestMain.h"

#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// What a GET's reply showed, read the way the request path reads it.
struct Seen
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QVariant status;
    QVariant reason;
    QVariant redirect;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;
    // Turns false if a readyRead arrives while the reply has no status code yet.
    bool headersBeforeBody = true;
    bool fromCache = false;
};

// Sends one GET and waits up to 20 seconds for its end. A transferTimeout of 0 leaves the request
// without one. A reply that does not finish only causes a warning here; the record then holds what
// had arrived, and the caller's comparisons decide.
Seen fetch(QNetworkAccessManager& network, const QUrl& url, int transferTimeout = 0,
           const QSslConfiguration& tls = LocalHttpsServer::clientConfiguration())
{
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    // Redirects are not followed, so a 302 is itself the answer and its target can be compared.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (transferTimeout > 0)
        request.setTransferTimeout(transferTimeout);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    Seen seen;
    // The body is gathered piece by piece as it arrives, which also lets each piece check that the
    // status was already there. The handlers refer to the local record and reply, so both must
    // live until the wait below is over.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&seen, &reply] {
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            seen.headersBeforeBody = false;
        seen.body += reply->readAll();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), [&seen, &reply] {
        // A reply that failed may already be closed, and reading a closed device only produces a
        // warning from Qt.
        if (reply->isOpen())
            seen.body += reply->readAll();
    });
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(20000))
        qWarning("the reply did not finish");
    seen.error = reply->error();
    seen.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    seen.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute);
    seen.redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    seen.headers = reply->rawHeaderPairs();
    seen.fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
    return seen;
}

// Finds a header whatever its letter case and returns the first match. A missing header gives a
// null array, which the header comparison below relies on to tell "not there" from a value.
QByteArray headerOf(const Seen& seen, const QByteArray& name)
{
    for (const auto& [header, value] : seen.headers) {
        if (header.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Builds 548890 bytes of numbered lines. The numbers make each line different, so a lost, repeated
// or swapped piece changes the text, while the repeated words let it compress well.
QByteArray longText()
{
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + QByteArray::number(i) + " of a long answer\n";
    return text;
}

} // namespace

class CurlAccessManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // For each kind of answer, libcurl's reply shows what Qt's own reply shows: error,
    // status, reason, redirect target, headers (repeated ones joined as Qt joins them) and
    // body, its headers always before its body.
    void answersAsQtDoes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("transferTimeout");
        QTest::newRow("200 with headers") << "/ok" << 0;
        QTest::newRow("200 deflated") << "/deflated" << 0;
        QTest::newRow("204") << "/empty" << 0;
        QTest::newRow("302") << "/moved" << 0;
        QTest::newRow("400") << "/status/400" << 0;
        QTest::newRow("404") << "/status/404" << 0;
        QTest::newRow("418") << "/status/418" << 0;
        QTest::newRow("429") << "/status/429" << 0;
        QTest::newRow("500") << "/status/500" << 0;
        QTest::newRow("503") << "/status/503" << 0;
        // The server never answers this path, so the 300 ms limit is what ends the request.
        QTest::newRow("transfer timeout") << "/silent" << 300;
        QTest::newRow("dropped mid-body") << "/dropped" << 0;
    }

    void answersAsQtDoes()
    {
        QFETCH(QString, path);
        QFETCH(int, transferTimeout);
        const QByteArray text = longText();
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/ok"), [&text](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::json(text);
            // At 64 KiB a chunk the text goes out as eight full chunks and a last one of 24602
            // bytes, with pauses between, so the body is spread over time instead of coming in one
            // burst.
            response.chunkSize = 64 * 1024;
            response.chunkInterval = std::chrono::milliseconds(5);
            return response.withHeader("X-Twice", "one").withHeader("X-Twice", "two").withHeader("ETag", "\"e1\"");
        });
        server.on("GET", QStringLiteral("/deflated"), [&text](const LocalHttpsServer::Request& request) {
            // A client that does not offer deflate gets a 406, so the row also depends on the
            // request's own Accept-Encoding.
            if (!request.header("Accept-Encoding").contains("deflate"))
                return LocalHttpsServer::Response::text(406, "deflate expected");
            // qCompress writes a zlib stream after four bytes of length: HTTP's "deflate".
            return LocalHttpsServer::Response::json(qCompress(text).mid(4)).withHeader("Content-Encoding", "deflate");
        });
        server.on("GET", QStringLiteral("/empty"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(204); });
        server.on("GET", QStringLiteral("/moved"), [](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::Response::redirect(302, "/elsewhere?x=1");
        });
        server.on("GET", QStringLiteral("/status/*"), [](const LocalHttpsServer::Request& request) {
            // The last part of the path is the status to answer with: /status/404 gives 404.
            return LocalHttpsServer::Response::text(request.path.section(QLatin1Char('/'), -1).toInt(), "no");
        });
        server.onSilent("GET", QStringLiteral("/silent"));
        server.on("GET", QStringLiteral("/dropped"), [&text](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(text);
            response.dropAfter = 1000;
            return response;
        });

        QNetworkAccessManager qt;
        CurlAccessManager curl;
        // Qt goes first and its record is the expectation. The order matters further down, where
        // request 0 is taken as Qt's and request 1 as libcurl's.
        const Seen expected = fetch(qt, server.url(path), transferTimeout);
        const Seen seen = fetch(curl, server.url(path), transferTimeout);
        QCOMPARE(seen.error, expected.error);
        QCOMPARE(seen.status, expected.status);
        QCOMPARE(seen.reason, expected.reason);
        QCOMPARE(seen.redirect, expected.redirect);
        QCOMPARE(seen.body, expected.body);
        QVERIFY(seen.headersBeforeBody);
        for (const auto& [name, value] : expected.headers) {
            // Date is left out because the two answers are made at different moments and may fall
            // in different seconds.
            if (name.compare("Date", Qt::CaseInsensitive) != 0)
                QCOMPARE(headerOf(seen, name), value);
        }
        // The other direction: libcurl's reply may not show a header that Qt's lacks, unless its
        // value is empty.
        for (const auto& [name, value] : seen.headers)
            QVERIFY2(!headerOf(expected, name).isNull() || value.isEmpty(), name.constData());
        // The server is asked the same way.
        const QList<LocalHttpsServer::Request> requests = server.requests();
        // Exactly one request from each manager; a silent retry by either would show here as a
        // third.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).header("User-Agent"), requests.at(0).header("User-Agent"));
    }

    // Transport failures read as Qt's: a refused connection, and a certificate no trusted
    // authority signed.
    void transportFailuresAsQtDoes_data()
    {
        QTest::addColumn<bool>("untrusted");
        QTest::addColumn<bool>("otherAuthority");
        QTest::newRow("connection refused") << false << false;
        QTest::newRow("untrusted certificate") << true << false;
        QTest::newRow("signed by an authority not trusted here") << false << true;
    }

    void transportFailuresAsQtDoes()
    {
        QFETCH(bool, untrusted);
        QFETCH(bool, otherAuthority);
        LocalHttpsServer server(untrusted ? LocalHttpsServer::Transport::UntrustedHttps
                                          : LocalHttpsServer::Transport::Https);
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/ok"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::json("{}"); });
        const QUrl url = server.url(QStringLiteral("/ok"));
        // The address is taken while the server runs and the server is stopped afterwards, so the
        // connection goes to a port where nothing listens any more.
        if (!untrusted && !otherAuthority)
            server.stop();
        // Trusting only another authority: the server's own is not trusted on the side.
        QSslConfiguration tls = LocalHttpsServer::clientConfiguration();
        if (otherAuthority)
            tls.setCaCertificates({LocalHttpsServer::untrustedCertificate()});
        QNetworkAccessManager qt;
        CurlAccessManager curl;
        const Seen expected = fetch(qt, url, 0, tls);
        const Seen seen = fetch(curl, url, 0, tls);
        // The error is checked against a fixed value as well as against Qt's, so the test cannot
        // pass by both managers failing in the same unexpected way.
        QCOMPARE(seen.error,
                 untrusted || otherAuthority ? QNetworkReply::SslHandshakeFailedError
                                             : QNetworkReply::ConnectionRefusedError);
        QCOMPARE(seen.error, expected.error);
        QVERIFY(!seen.status.isValid());
        QVERIFY(seen.body.isEmpty());
    }

    // abort() ends the reply at once, as cancelled, and the transfer stops: the server sees
    // its connection close.
    void abortEndsTheReplyAndTheTransfer()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/stall"), [](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(QByteArray(1 << 20, 'x'));
            // The server sends 4096 bytes of a 1 MiB body and then holds still, so the transfer is
            // certain to be under way and unfinished when it is aborted.
            response.stallAfter = 4096;
            return response;
        });
        CurlAccessManager curl;
        QNetworkRequest request(server.url(QStringLiteral("/stall")));
        request.setSslConfiguration(LocalHttpsServer::clientConfiguration());
        std::unique_ptr<QNetworkReply> reply(curl.get(request));
        // Nothing reads the reply here, so the bytes pile up in it and their count shows that the
        // body has begun.
        QTRY_VERIFY_WITH_TIMEOUT(reply->bytesAvailable() >= 4096, 10000);
        QCOMPARE(server.openConnectionCount(), 1);
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        reply->abort();
        // Checked with no event loop in between: finished must be emitted from within abort()
        // itself.
        QCOMPARE(finished.count(), 1);
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnectionCount(), 0, 10000);
        // Gives a late signal from the stopped transfer time to arrive; finished must still have
        // been emitted only once.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    // A body several times what libcurl keeps waiting for the reader, read by a thread that
    // is busy now and then (as a transfer writing to a slow disk is): the transfer holds
    // still and goes on again, and every byte arrives once, in order. The server runs on a
    // thread of its own, so it keeps sending while the reader is busy.
    void aLargeBodyWaitsForABusyReader()
    {
        // More than three times the limit, so the whole body cannot wait in memory and the
        // transfer has to pause at least once if the reader falls behind.
        QByteArray body(3 * CurlTransferThread::maximumWaiting + 12345, Qt::Uninitialized);
        // Fills every byte from its position, so that a piece lost, repeated or out of order is
        // found by the comparison at the end. Position 0 gives 0; position 1 gives 2654435761 >>
        // 13 = 324027, whose low byte is 187. The 64-bit product keeps large positions from
        // wrapping at 32 bits.
        for (qsizetype at = 0; at < body.size(); ++at)
            body[at] = char((quint64(at) * 2654435761u) >> 13);
        QThread serverThread;
        serverThread.start();
        // An object living in the server's thread, so that calls invoked on it run there.
        auto* context = new QObject;
        context->moveToThread(&serverThread);
        LocalHttpsServer* server = nullptr;
        // The server is created on its own thread so that its objects belong there. The blocking
        // call returns only when the function has run, so the pointer is set before it is read
        // below. It may not be called from the server's thread itself, where it would deadlock.
        QMetaObject::invokeMethod(
            context,
            [&] {
                server = new LocalHttpsServer;
                server->on("GET", QStringLiteral("/large"),
                           [&body](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::ok(body); });
                if (!server->start()) {
                    delete server;
                    server = nullptr;
                }
            },
            Qt::BlockingQueuedConnection);
        // Runs on every way out, a failed check included. The server is deleted on the thread it
        // lives in, and the thread is then stopped and waited for, since a QThread must not be
        // destroyed while running. The manager and reply are declared later and so go first, and
        // the body the server refers to goes last.
        const auto stopServer = qScopeGuard([&] {
            QMetaObject::invokeMethod(context, [&] { delete server; }, Qt::BlockingQueuedConnection);
            context->deleteLater();
            serverThread.quit();
            serverThread.wait();
        });
        // Checked after the guard is in place, so a server that did not start still has its thread
        // stopped; deleting the null pointer does nothing.
        QVERIFY(server);

        CurlAccessManager curl;
        QNetworkRequest request(server->url(QStringLiteral("/large")));
        request.setSslConfiguration(LocalHttpsServer::clientConfiguration());
        std::unique_ptr<QNetworkReply> reply(curl.get(request));
        QByteArray received;
        int reads = 0;
        // The sleeps come before the read, so the data stays unread meanwhile. The first read
        // waits two seconds, and reads 8, 16, 24 and so on wait 50 ms.
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
            // Long enough at first for the server to fill what may wait, then now and then.
            if (reads == 0)
                QThread::msleep(2000);
            else if (reads % 8 == 0)
                QThread::msleep(50);
            ++reads;
            received += reply->readAll();
        });
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(60000));
        // Takes whatever came after the last readyRead was handled.
        received += reply->readAll();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(received.size(), body.size());
        QVERIFY(received == body);
    }

    // The blocks a reader takes as they are stay as they were while it holds them, though
    // the thread gathers the next ones into the blocks readers let go of.
    void heldBlocksAreNeverWrittenAgain()
    {
        QByteArray body(40 * CurlTransferThread::blockSize + 777, Qt::Uninitialized);
        for (qsizetype at = 0; at < body.size(); ++at)
            body[at] = char((quint64(at) * 2654435761u) >> 11);
        LocalHttpsServer server;
        server.on("GET", QStringLiteral("/blocks"),
                  [&body](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::ok(body); });
        QVERIFY(server.start());

        CurlAccessManager curl;
        QNetworkRequest request(server.url(QStringLiteral("/blocks")));
        request.setSslConfiguration(LocalHttpsServer::clientConfiguration());
        std::unique_ptr<QNetworkReply> reply(curl.get(request));
        // The reply must offer its blocks through this interface; the cast gives null if it does
        // not.
        auto* source = dynamic_cast<TrustedRequest::BlockSource*>(reply.get());
        QVERIFY(source);
        QByteArray received;
        std::vector<std::pair<qsizetype, QByteArray>> held; // every other block, with its place
        // Empties the reply's waiting blocks, joining them all into one body and keeping some as
        // they are. Those not kept are let go when the list goes out of scope, which makes them
        // free for reuse.
        const auto take = [&] {
            for (QByteArray& block : source->takeBlocks()) {
                // Holds one block for each two block sizes received. With full blocks: at 0
                // received 0 <= 0, so the first is held; after one 2 <= 1 fails; after two 2 <= 2
                // holds the third, and so on. Copying a QByteArray shares its memory, so a later
                // write into that memory would show in the held copy.
                if (qsizetype(held.size()) * 2 <= received.size() / CurlTransferThread::blockSize)
                    held.emplace_back(received.size(), block);
                received += block;
            }
        };
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(60000));
        // Collects the blocks left over when the reply finished.
        take();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(received == body);
        // Guards against an empty proof: with hardly any blocks held, the loop below would pass
        // without having checked much.
        QVERIFY(held.size() > 5);
        // Compared only now, when the whole transfer is over and the thread has had every chance
        // to reuse the memory.
        for (const auto& [at, block] : held)
            QVERIFY2(block == body.mid(at, block.size()), qPrintable(QString::number(at)));
    }

    // Requests of one manager share connections: with six in flight at a time, each new one
    // sent when one ends (as the preloader sends them), six connections at most carry them, and
    // every answer comes whole.
    void requestsShareConnections()
    {
        const QByteArray text = longText();
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.onDeferred("GET", QStringLiteral("/doc/*"),
                          [&text](const LocalHttpsServer::Request& request, LocalHttpsServer::Responder responder) {
                              const int index = request.path.section(QLatin1Char('/'), -1).toInt();
                              // Answers are delayed by 5 to 11 ms depending on the index, so
                              // requests sent together end at different times. The path is put
                              // before the text, so an answer delivered to the wrong request is
                              // noticed.
                              QTimer::singleShot(5 + index % 7, [responder, body = request.path.toLatin1() + text] {
                                  responder.respond(LocalHttpsServer::Response::json(body));
                              });
                          });
        CurlAccessManager curl;
        const int total = 60;
        int sent = 0;
        int whole = 0;
        // Sends the next document and, when it ends, sends another until 60 have gone out. The
        // handlers use the test's local variables by reference, so the waits at the end must see
        // all replies through before those go away.
        std::function<void()> sendNext = [&] {
            const int index = sent++;
            QNetworkRequest request(server.url(QStringLiteral("/doc/%1").arg(index)));
            request.setSslConfiguration(LocalHttpsServer::clientConfiguration());
            QNetworkReply* reply = curl.get(request);
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, index] {
                reply->deleteLater();
                // Only a complete and correct answer is counted. A bad one still triggers the next
                // request, so the server's count reaches 60 while this one falls short and the
                // last wait fails.
                if (reply->error() == QNetworkReply::NoError
                    && reply->readAll() == "/doc/" + QByteArray::number(index) + text)
                    ++whole;
                if (sent < total)
                    sendNext();
            });
        };
        for (int i = 0; i < 6; ++i)
            sendNext();
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), total, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(whole, total, 30000);
        QVERIFY2(server.connectionCount() <= 6, QByteArray::number(server.connectionCount()).constData());
    }

    // A fresh 200 answer is stored in the manager's cache as Qt stores one, and Qt then
    // answers the same address from there; an answer that may not be stored, or that
    // broke off, leaves nothing there.
    void answersAreCachedForQt_data()
    {
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("deflated");
        QTest::addColumn<bool>("cached");
        QTest::newRow("max-age") << QByteArray("public, max-age=600") << false << false << true;
        QTest::newRow("deflated") << QByteArray("public, max-age=600") << false << true << true;
        QTest::newRow("no-store") << QByteArray("no-store") << false << false << false;
        // The header would allow storing this answer, so only the broken connection can keep it
        // out of the cache.
        QTest::newRow("broken off") << QByteArray("max-age=600") << true << false << false;
    }

    void answersAreCachedForQt()
    {
        QFETCH(QByteArray, cacheControl);
        QFETCH(bool, dropped);
        QFETCH(bool, deflated);
        QFETCH(bool, cached);
        const QByteArray text = longText();
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/doc"), [&](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::json(text);
            if (deflated)
                response =
                    LocalHttpsServer::Response::json(qCompress(text).mid(4)).withHeader("Content-Encoding", "deflate");
            if (dropped)
                response.dropAfter = 1000;
            return response.withHeader("Cache-Control", cacheControl);
        });
        // Declared before the manager, so the folder is removed only after the manager and the
        // cache it owns are gone.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        CurlAccessManager curl;
        auto* cache = new QNetworkDiskCache(&curl);
        cache->setCacheDirectory(folder.path());
        curl.setCache(cache);
        const QUrl url = server.url(QStringLiteral("/doc"));

        const Seen first = fetch(curl, url);
        // The broken-off row must report the closed connection; its body is cut short and is
        // therefore not compared.
        QCOMPARE(first.error, dropped ? QNetworkReply::RemoteHostClosedError : QNetworkReply::NoError);
        QVERIFY(!first.fromCache);
        if (!dropped)
            QCOMPARE(first.body, text);
        QCOMPARE(cache->metaData(url).isValid(), cached);
        if (!cached)
            return;
        // The second fetch must be served from the cache: the server's count stays at 1, and for
        // the deflated row the body still comes out as the plain text.
        const Seen second = fetch(curl, url);
        QCOMPARE(second.error, QNetworkReply::NoError);
        QVERIFY(second.fromCache);
        QCOMPARE(second.status, QVariant(200));
        QCOMPARE(second.body, text);
        QCOMPARE(server.requestCount(), 1);
    }

    // Requests other than GET go through Qt as usual.
    void otherRequestsGoThroughQt()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("POST", QStringLiteral("/report"), [](const LocalHttpsServer::Request& request) {
            // The answer repeats the posted body, so the body 1 comes back as {"got":1}, and the
            // 201 shows that the status is passed on as well.
            return LocalHttpsServer::Response::json("{\"got\":" + request.body + "}", 201);
        });
        CurlAccessManager curl;
        QNetworkRequest request(server.url(QStringLiteral("/report")));
        request.setSslConfiguration(LocalHttpsServer::clientConfiguration());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        std::unique_ptr<QNetworkReply> reply(curl.post(request, QByteArray("1")));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute), QVariant(201));
        QCOMPARE(reply->readAll(), QByteArray("{\"got\":1}"));
    }
};

VELTRANE_GUILESS_TEST_MAIN(CurlAccessManagerTest)
#include "tst_curlaccessmanager.moc"
