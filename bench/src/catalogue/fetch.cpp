// Fetches and decodes one device document of about 1 MiB from a local HTTPS server
// (127.0.0.1, the tests' certificate authority) through IPSWAPIClient, and fetches the
// same address with curl. Each round makes a new client (or starts curl once) and asks
// 20 times in a row over the one connection; ours and curl take turns, round by round, and
// the figure is the time per fetch of each side's best of nine rounds, in milliseconds.
// libcurl's own GET of the same address on a thread of the process, its body dropped, is
// timed in each round too: it shows the part of our time that is the transport's. Our
// answers are kept, as the application keeps what it fetched, and released after the
// round's clock stops: curl keeps nothing either.
#include "BenchServer.h"
#include "BenchTools.h"
#include "Catalogue/IPSWAPIClient.h"
#include "Support/Problems/QueuedProblemReporting.h"
#include "SyntheticCatalogue.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <curl/curl.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int fetchesPerRound = 20;
constexpr int rounds = 9;

// Enough builds for a document of about 1 MiB.
QByteArray megabyteDocument(int device)
{
    int builds = 1000;
    QByteArray document = SyntheticCatalogue::deviceDocument(device, builds);
    builds = int(qint64(builds) * (1 << 20) / document.size());
    return SyntheticCatalogue::deviceDocument(device, builds);
}

size_t dropBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// libcurl's own GET of the same address over one connection, on a thread of its own, its
// body dropped: the floor under our client, whose transfers libcurl runs the same way.
double libcurlFetchTime(const QUrl& url, const QString& caFile)
{
    double time = -1;
    std::thread worker([&] {
        CURL* easy = curl_easy_init();
        const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
        const QByteArray ca = caFile.toLocal8Bit();
        curl_easy_setopt(easy, CURLOPT_URL, address.constData());
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca.constData());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, dropBody);
        QElapsedTimer timer;
        timer.start();
        bool failed = false;
        for (int i = 0; i < fetchesPerRound && !failed; ++i)
            failed = curl_easy_perform(easy) != CURLE_OK;
        if (!failed)
            time = double(timer.nsecsElapsed()) / 1e6 / fetchesPerRound;
        curl_easy_cleanup(easy);
    });
    worker.join();
    return time;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: catalogue-fetch-bench <scratch folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString identifier = SyntheticCatalogue::identifier(0);
    const QByteArray document = megabyteDocument(0);
    const QString path = QStringLiteral("/v4/device/") + identifier;
    BenchServer server([&](LocalHttpsServer& local) {
        local.on("GET", path,
                 [document](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::json(document); });
    });
    if (!server.isListening()) {
        std::fprintf(stderr, "catalogue-fetch: the local server did not start\n");
        return 1;
    }

    const QString caFile = folder + QStringLiteral("/ca.pem");
    QFile ca(caFile);
    if (!ca.open(QIODevice::WriteOnly) || ca.write(LocalHttpsServer::caCertificate().toPem()) < 0) {
        std::fprintf(stderr, "catalogue-fetch: cannot write the certificate authority\n");
        return 1;
    }
    ca.close();
    QUrl url = server.root();
    url.setPath(path);
    url.setQuery(QStringLiteral("type=ipsw"));
    QStringList arguments = {QStringLiteral("--silent"),  QStringLiteral("--show-error"), QStringLiteral("--fail"),
                             QStringLiteral("--http1.1"), QStringLiteral("--cacert"),     caFile};
    for (int i = 0; i < fetchesPerRound; ++i)
        arguments.append(url.toString(QUrl::FullyEncoded));

    TrustedHosts hosts;
    hosts.metadataHostPaths = {{QStringLiteral("127.0.0.1"), {QStringLiteral("/v4")}}};
    hosts.port = server.port();
    const auto problems = std::make_shared<QueuedProblemReporting>(QueuedProblemReporting::Receiver());
    std::vector<double> ours;
    std::vector<double> curl;
    std::vector<double> libcurl;
    std::vector<double> ratios;
    // Each round runs ours, curl and libcurl's own GET one after the other, so that all three
    // meet the same load on the machine.
    for (int round = 0; round < rounds; ++round) {
        {
            IPSWAPIClient client(problems, server.root(), LocalHttpsServer::clientConfiguration(), nullptr, hosts);
            std::vector<DeviceFirmwareAnswer> answers;
            answers.reserve(fetchesPerRound);
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < fetchesPerRound; ++i) {
                try {
                    DeviceFirmwareAnswer answer = QCoro::waitFor(client.deviceFirmware(identifier));
                    if (!answer.device.firmwares || answer.device.firmwares->isEmpty())
                        throw std::runtime_error("no builds");
                    answers.push_back(std::move(answer));
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "catalogue-fetch: ours failed: %s\n", error.what());
                    return 1;
                }
            }
            ours.push_back(double(timer.nsecsElapsed()) / 1e6 / fetchesPerRound);
        }
        const double time = BenchTools::runTool(QStringLiteral("curl"), arguments);
        if (time < 0) {
            std::fprintf(stderr, "catalogue-fetch: curl failed\n");
            return 1;
        }
        curl.push_back(time / fetchesPerRound);
        ratios.push_back(ours.back() / curl.back());
        libcurl.push_back(libcurlFetchTime(url, caFile));
        if (libcurl.back() < 0) {
            std::fprintf(stderr, "catalogue-fetch: libcurl's own GET failed\n");
            return 1;
        }
    }

    std::printf("catalogue-fetch: %.2f MiB document, %d fetches per round, %d connections in all\n",
                double(document.size()) / (1024.0 * 1024.0), fetchesPerRound, server.connectionCount());
    std::printf("catalogue-fetch: medians of %d rounds: ours %.2f ms, curl %.2f ms, ratio %.2f\n", rounds,
                BenchTools::median(ours), BenchTools::median(curl), BenchTools::median(ratios));
    std::printf("catalogue-fetch: libcurl's own GET, body dropped: best %.2f ms, median %.2f ms, ratio to curl %.2f\n",
                BenchTools::best(libcurl), BenchTools::median(libcurl),
                BenchTools::best(libcurl) / BenchTools::best(curl));
    const double a = BenchTools::best(ours);
    const double b = BenchTools::best(curl);
    std::printf("catalogue-fetch: ours %.2f ms, curl %.2f ms, ratio %.2f\n", a, b, a / b);
    return 0;
}
