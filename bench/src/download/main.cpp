// The download engine with its live transport fetching one file over HTTPS, for
// bench/download. Prints one line: "transfer <s> total <s> idle-rss <KiB> peak-rss <KiB>",
// where transfer ends when verification begins and total when the file is committed.
//   download-bench <url> <ca.pem> <sha256> <size> <work folder>
#include "Downloads/FirmwareFetcher.h"
#include "Downloads/LiveDownloadTransport.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Problems/ProblemReporting.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>

namespace {

// Runs one firmware download through the real engine and transport, and prints its times and the
// process's memory. The main function sets up the hosts, certificates and folders, starts the
// download as a coroutine on the event loop, and waits in exec until the coroutine ends the loop.
// Memory comes from /proc/self/status, read once before the download and once after it; a field
// that can't be read gives -1. If verification never begins, the transfer time is printed as
// -0.001.
qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Discards every problem reported to it, so standard output holds only the result line.
class NoProblems : public ProblemReporting
{
public:
    void reportProblem(ProblemCode, QString, QString) override {}
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 6) {
        std::fprintf(stderr, "usage: download-bench <url> <ca.pem> <sha256> <size> <work folder>\n");
        return 2;
    }
    const QUrl url(arguments[1]);
    const QString work = arguments[5];

    TrustedHosts hosts;
    // The URL's own host is the one download host allowed, on the URL's port or on 443 when it
    // names none.
    hosts.firmwareDownloadHosts = {url.host()};
    hosts.port = url.port(443);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities rather than adding to them, so the server's certificate has
    // to chain to one in the given file.
    tls.setCaCertificates(QSslCertificate::fromPath(arguments[2]));

    LiveDownloadTransport::Options options;
    options.folder = TransferFolder(QDir(work).filePath(QStringLiteral("transfers")));
    options.hosts = hosts;
    options.tls = tls;
    LiveDownloadTransport transport(options);

    FirmwareFolderEnvironment environment;
    const QString library = QDir(work).filePath(QStringLiteral("library"));
    QDir().mkpath(library);
    environment.customDownloadDirectory = [library] { return std::optional<QString>(library); };
    environment.hasFullDiskAccess = [] { return true; };
    environment.home = [work] { return work; };

    NoProblems problems;
    FirmwareFetcher engine(transport, environment, problems, *Async::ContinuousClock::shared(),
                           FirmwareFileOperations::live(), hosts);

    // The identity is fixed; the digest, size and address come from the command line and describe
    // the file actually served.
    IPSWFirmware firmware;
    firmware.identifier = QStringLiteral("iPhone15,2");
    firmware.version = QStringLiteral("17.1");
    firmware.buildid = QStringLiteral("21B80");
    firmware.sha256sum = arguments[3];
    firmware.filesize = arguments[4].toLongLong();
    firmware.url = url.toString();

    // Taken with the transport and engine already built, so their idle cost is in this figure.
    const qint64 idle = statusKiB("VmRSS:");
    QElapsedTimer timer;
    qint64 transferMs = -1;
    int exitCode = 1;
    timer.start();
    // The coroutine reaches its captures through this lambda object, so the lambda must outlive
    // it. As a named local it lasts until main returns, after the event loop has ended.
    auto work_ = [&]() -> QCoro::Task<void> {
        try {
            const QUrl committed = co_await engine.run(firmware, std::nullopt, [&](const FirmwareDownloadEvent& event) {
                if (event.isVerifying())
                    transferMs = timer.elapsed();
            });
            // The code starts as 1 and becomes 0 only if the committed file has the expected size;
            // an exception leaves it at 1.
            exitCode = QFileInfo(committed.toLocalFile()).size() == firmware.filesize ? 0 : 1;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "download-bench: %s\n", error.what());
        }
        QCoreApplication::exit(exitCode);
    };
    // Started from within the loop, because an exit call made before exec has no effect: a
    // download that failed at once would leave exec waiting forever.
    QTimer::singleShot(0, &application, [&] { work_(); });
    application.exec();
    const qint64 totalMs = timer.elapsed();
    std::printf("transfer %.3f total %.3f idle-rss %lld peak-rss %lld\n", double(transferMs) / 1000.0,
                double(totalMs) / 1000.0, static_cast<long long>(idle), static_cast<long long>(statusKiB("VmHWM:")));
    return exitCode;
}
