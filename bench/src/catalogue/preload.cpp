// A preload of 1,500 devices through the application's catalogue stack (the resilient
// client over IPSWAPIClient) against a local HTTPS server that answers each device after
// 50 ms, with six requests in flight, compared with the ideal: 1,500 / 6 rounds of 50 ms.
// Also prints how many connections the server accepted (keep-alive keeps it at six).
// Usage: preload-bench [devices, default 1500]
#include "BenchServer.h"
#include "Catalogue/AppleDBClient.h"
#include "Catalogue/CatalogPreloader.h"
#include "Catalogue/IPSWAPIClient.h"
#include "Catalogue/ResilientAPIClient.h"
#include "Support/Problems/QueuedProblemReporting.h"
#include "SyntheticCatalogue.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

// Used by both the server's timer and the ideal time, so the two stay in step when it changes.
constexpr int answerDelayMs = 50;
constexpr int buildsPerDevice = 40;

} // namespace

// Exits with 2 for a bad device count and 1 when the server or the preload fails. A slow run still
// returns 0, as the ratio is only printed.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Text that is not a number becomes 0 and is turned away by the check below, along with
    // negative counts.
    const int deviceCount = argc > 1 ? QByteArray(argv[1]).toInt() : 1500;
    if (deviceCount <= 0) {
        std::fprintf(stderr, "usage: preload-bench [devices]\n");
        return 2;
    }
    QList<IPSWDevice> devices;
    // Built in full before the clock starts, so generating the documents costs the measured run
    // nothing.
    QHash<QString, QByteArray> documents; // request path -> answer
    for (int device = 0; device < deviceCount; ++device) {
        const QString identifier = SyntheticCatalogue::identifier(device);
        devices.append(IPSWDevice{SyntheticCatalogue::name(device), identifier, std::nullopt});
        documents.insert(QStringLiteral("/v4/device/") + identifier,
                         SyntheticCatalogue::deviceDocument(device, buildsPerDevice));
    }
    // The outer capture may be a reference because the server's constructor waits for this setup
    // to finish; the handler runs later on the server's thread and keeps its own copy.
    BenchServer server([&documents](LocalHttpsServer& local) {
        local.onDeferred("GET", QStringLiteral("/v4/device/*"),
                         [documents](const LocalHttpsServer::Request& request, LocalHttpsServer::Responder responder) {
                             // A path without a document gives an empty array, which is answered
                             // with 404.
                             const QByteArray body = documents.value(request.path);
                             // The timer returns at once, so the delays of several requests
                             // overlap. Sleeping here would hold the server's thread and turn six
                             // parallel requests into 300 ms.
                             QTimer::singleShot(answerDelayMs, Qt::PreciseTimer, [responder, body] {
                                 responder.respond(body.isEmpty() ? LocalHttpsServer::Response::text(404)
                                                                  : LocalHttpsServer::Response::json(body));
                             });
                         });
    });
    if (!server.isListening()) {
        std::fprintf(stderr, "preload: the local server did not start\n");
        return 1;
    }

    TrustedHosts hosts;
    hosts.metadataHostPaths = {
        {QStringLiteral("127.0.0.1"), {QStringLiteral("/v4"), QStringLiteral("/ios"), QStringLiteral("/device")}}};
    // Known only once the server is listening, so the hosts are filled in after the check above.
    hosts.port = server.port();
    const auto problems = std::make_shared<QueuedProblemReporting>(QueuedProblemReporting::Receiver());
    auto api = std::make_shared<IPSWAPIClient>(problems, server.root(), LocalHttpsServer::clientConfiguration(),
                                               nullptr, hosts);
    AppleDBClient::Configuration appleDB;
    appleDB.baseURL = server.root().toString();
    appleDB.tls = LocalHttpsServer::clientConfiguration();
    appleDB.trustedHosts = hosts;
    auto service = std::make_shared<ResilientAPIClient>(api, std::make_shared<AppleDBClient>(appleDB), problems);

    const CatalogPreloader::Policy policy; // six in flight, 25 s per request, 3 minutes in all
    QElapsedTimer timer;
    timer.start();
    // Starts from an empty catalogue with a progress callback that does nothing; waiting here
    // keeps the event loop running until the preload ends.
    const CatalogPreloader::Result result = QCoro::waitFor(CatalogPreloader::run(
        devices, FirmwareCatalog(), service, policy, false, [](qint64, qint64) -> QCoro::Task<void> { co_return; }));
    const double ours = double(timer.nsecsElapsed()) / 1e6;
    // One failed or incomplete device voids the run, since its time would not stand for a full
    // preload.
    if (!result.failedIdentifiers.isEmpty() || !result.incompleteIdentifiers.isEmpty() || result.rateLimit) {
        std::fprintf(stderr, "preload: %lld devices failed, %lld incomplete\n",
                     qlonglong(result.failedIdentifiers.size()), qlonglong(result.incompleteIdentifiers.size()));
        return 1;
    }
    // Rounds a part-filled last round up: 1,500 devices at six in flight make 250 rounds or 12,500
    // ms, and 1,501 make 251 or 12,550 ms.
    const double ideal = std::ceil(double(deviceCount) / policy.concurrency) * answerDelayMs;
    std::printf("preload: %d devices, %d requests, %d connections\n", deviceCount, int(server.requestCount()),
                server.connectionCount());
    // A ratio of 1 matches the ideal; 13,000 ms against 12,500 ms would print 1.040.
    std::printf("preload: ours %.0f ms, ideal %.0f ms, ratio %.3f\n", ours, ideal, ours / ideal);
    return 0;
}
