// The update task's download and both digests of a 256 MiB image over loopback HTTPS (the
// tests' local server on its own thread, test certificate authority), measured from the
// start of the task until the installer is handed the twice-verified image, against
// `curl -o f URL && openssl dgst -sha256 f` on the same address. Rounds alternate between
// the two; the figure is the best round of each, in seconds.
#include "BenchServer.h"
#include "BenchTools.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/Problems/ProblemReporting.h"
#include "Update/AppUpdateChecker.h"
#include "Update/ApplicationQuitting.h"
#include "Update/FileRevealing.h"
#include "Update/UpdateCheckSettings.h"
#include "Update/UpdateImageDigester.h"
#include "Update/UpdateInstalling.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

// A multiple of 8, so makeImage can fill the image in whole 64-bit words: 33,554,432 of them, with
// no bytes left over.
constexpr qint64 imageSize = qint64(256) * 1024 * 1024;
constexpr int rounds = 3;
// Used for the server's route and for both download URLs, so the two sides fetch the same
// resource.
const QString imagePath = QStringLiteral("/releases/Veltrane-bench.dmg");

QByteArray makeImage()
{
    // The buffer may start uninitialized because the loop overwrites all of it.
    QByteArray bytes(imageSize, Qt::Uninitialized);
    // The start value must not be zero: shifts and exclusive-ors of zero give zero again, and the
    // whole image would be zeros.
    quint64 state = 0x9E3779B97F4A7C15ull;
    auto* words = reinterpret_cast<quint64*>(bytes.data());
    for (qint64 i = 0; i < imageSize / 8; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        words[i] = state;
    }
    return bytes;
}

// Gives fixed answers and drops what it is told to store, so no round leaves settings behind for
// the next.
class Settings : public UpdateCheckSettings
{
public:
    bool automaticUpdateChecks() const override { return false; }
    std::optional<QDateTime> lastUpdateCheck() const override { return std::nullopt; }
    void setLastUpdateCheck(const QDateTime&) override {}
    QString skippedUpdateVersion() const override { return {}; }
    void setSkippedUpdateVersion(const QString&) override {}
};

// Ends the measured work: install() notes the image's path and finishes at once, so no
// installation time is counted. The path also serves as the sign of success, since it stays empty
// when the task never gets this far.
class Installer : public UpdateInstalling
{
public:
    // Reports no problem with the install location, whatever the machine.
    std::optional<AppUpdateInstallError> installLocationProblem() override { return std::nullopt; }
    QCoro::Task<void> install(QString diskImage, QString) override
    {
        installed = diskImage;
        co_return;
    }
    QString installed;
};

// Problem reports are printed: a benchmark run should file none.
class PrintingProblems : public ProblemReporting
{
public:
    void reportProblem(ProblemCode code, QString detail, QString where) override
    {
        // Printing does not end the run. A round fails only when the installer was not reached.
        std::fprintf(stderr, "update-download: problem %s (%s) at %s\n", qPrintable(RawValues::text(code)),
                     qPrintable(detail), qPrintable(where));
    }
};

class Revealer : public FileRevealing
{
public:
    void reveal(const QString&) override {}
};

class Quitter : public ApplicationQuitting
{
public:
    // Does nothing, so the process lives on for the remaining rounds.
    void quitForUpdate() override {}
};

// One update task; its time in seconds, or -1 when it did not reach the installer.
double runOurs(const QUrl& root, quint16 port, const QString& digest, const QString& downloads)
{
    // These objects are new in each round and declared before the checker, so they are destroyed
    // after it.
    Settings settings;
    Installer installer;
    Revealer revealer;
    Quitter quitter;
    RecordingURLOpening browser;
    auto problems = std::make_shared<PrintingProblems>();
    AppUpdateChecker::Dependencies dependencies{settings, problems, installer, revealer, quitter, browser};
    dependencies.endpoint = UpdateEndpoint{QStringLiteral("127.0.0.1"), port};
    dependencies.tls = LocalHttpsServer::clientConfiguration();
    // Captures the folder by value, so the function does not depend on the caller's string.
    dependencies.downloadsFolder = [downloads] { return downloads; };
    AppUpdateChecker checker(std::move(dependencies));

    AppUpdateManifest release;
    release.version = QStringLiteral("9.0");
    // The image path is absolute, so it replaces the path of the root URL and keeps its scheme,
    // host and port.
    release.downloadURL = root.resolved(QUrl(imagePath));
    // The digest of the generated image, computed once in main. A wrong value here would make a
    // correct download look damaged.
    release.sha256 = digest;

    QElapsedTimer timer;
    timer.start();
    checker.downloadAndInstall(release);
    // Sleeps until events arrive, so waiting takes no processor time from the download, and tests
    // for the end after each batch.
    while (!checker.isUpdateTaskFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Read before the outcome is checked and the file removed, so neither is part of the time.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (installer.installed.isEmpty()) {
        std::fprintf(stderr, "update-download: ours ended as %s\n", qPrintable(checker.installer().debugText()));
        return -1;
    }
    // Removes the image so that the next round does not find an earlier download in the folder.
    QFile::remove(installer.installed);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: update-download-bench <scratch folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QByteArray image = makeImage();
    // The inner function writes the image and returns its path. Its QFile is closed on return,
    // before the digest starts, so the digester reads a complete file. An empty path means the
    // write failed.
    const QString digest = UpdateImageDigester::computeSha256Hex([&] {
        const QString path = folder + QStringLiteral("/reference");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
            return QString();
        return path;
    }());
    QFile::remove(folder + QStringLiteral("/reference"));
    // The handler holds the image by value, but QByteArray shares its data, so the 256 MiB are not
    // duplicated by the capture.
    BenchServer server([&](LocalHttpsServer& local) {
        // Streamed a mebibyte per turn of the server's loop, as a real server sends a file.
        local.on("GET", imagePath, [image](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(image);
            response.chunkSize = 1024 * 1024;
            return response;
        });
    });
    if (!server.isListening()) {
        std::fprintf(stderr, "update-download: the local server did not start\n");
        return 1;
    }

    const QString caFile = folder + QStringLiteral("/ca.pem");
    QFile ca(caFile);
    if (!ca.open(QIODevice::WriteOnly) || ca.write(LocalHttpsServer::caCertificate().toPem()) < 0) {
        std::fprintf(stderr, "update-download: cannot write the certificate authority\n");
        return 1;
    }
    // Closing writes out what is still buffered. Without it curl could read an incomplete
    // certificate file.
    ca.close();
    const QString downloads = folder + QStringLiteral("/Downloads");
    QDir().mkpath(downloads);
    const QString curlFile = folder + QStringLiteral("/curl.dmg");
    const QString url = server.root().resolved(QUrl(imagePath)).toString(QUrl::FullyEncoded);
    // Placeholder 2 occurs twice, so openssl reads the file curl wrote. Because of --fail an HTTP
    // error gives curl a failing status, and && then skips the digest and passes that status on.
    // The single quotes keep a path with spaces in one piece.
    const QString command = QStringLiteral("curl --silent --show-error --fail --http1.1 --cacert '%1' -o '%2' '%3' "
                                           "&& openssl dgst -sha256 '%2'")
                                .arg(caFile, curlFile, url);

    std::vector<double> ours;
    std::vector<double> tool;
    for (int round = 0; round < rounds; ++round) {
        // A failed round ends the benchmark at once, so the -1 never gets among the times to be
        // compared.
        const double a = runOurs(server.root(), server.port(), digest, downloads);
        if (a < 0)
            return 1;
        ours.push_back(a);
        // Converts milliseconds to seconds. A negative result stays negative after the division,
        // so the failure test below still works.
        const double b = BenchTools::runTool(QStringLiteral("sh"), {QStringLiteral("-c"), command}) / 1000.0;
        if (b < 0) {
            std::fprintf(stderr, "update-download: curl or openssl failed\n");
            return 1;
        }
        // Done after the timing, so each round has curl create its file anew.
        QFile::remove(curlFile);
        tool.push_back(b);
        std::printf("update-download: round %d: ours %.3f s, curl+openssl %.3f s\n", round + 1, a, b);
    }
    const double a = BenchTools::best(ours);
    const double b = BenchTools::best(tool);
    // A ratio above 1 means ours is slower: 1.000 s against 0.800 s prints 1.250. The ratio is
    // only printed, and the exit code tells whether the rounds ran.
    std::printf("update-download: ours %.3f s, curl+openssl %.3f s, ratio %.3f (limit 1.25)\n", a, b, a / b);
    return 0;
}
