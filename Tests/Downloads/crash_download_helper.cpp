// A process that downloads one firmware file through the live download path (the engine,
// its live transport, the transfer straight into the library folder, the commit) and exits:
// 0 when the verified file is committed, 1 otherwise. tst_crashresume kills it mid-transfer
// and starts it again, as a crashed application would be.
//   crash_download_helper <url> <ca.pem> <sha256> <size> <work folder>
#include "Downloads/FirmwareFetcher.h"
#include "Downloads/LiveDownloadTransport.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Problems/ProblemReporting.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>

namespace {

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
        std::fprintf(stderr, "usage: crash_download_helper <url> <ca.pem> <sha256> <size> <work folder>\n");
        return 2;
    }
    const QUrl url(arguments[1]);
    const QString work = arguments[5];

    TrustedHosts hosts;
    hosts.firmwareDownloadHosts = {url.host()};
    hosts.port = url.port(443);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(arguments[2]));

    LiveDownloadTransport::Options options;
    options.folder = TransferFolder(QDir(work).filePath(QStringLiteral("transfers")));
    options.hosts = hosts;
    options.tls = tls;
    // Often, so that a kill soon after the start finds a record.
    options.checkpointInterval = std::chrono::milliseconds(200);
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

    IPSWFirmware firmware;
    firmware.identifier = QStringLiteral("iPhone15,2");
    firmware.version = QStringLiteral("17.1");
    firmware.buildid = QStringLiteral("21B80");
    firmware.sha256sum = arguments[3];
    firmware.filesize = arguments[4].toLongLong();
    firmware.url = url.toString();

    int exitCode = 1;
    auto download = [&]() -> QCoro::Task<void> {
        try {
            co_await engine.run(firmware, std::nullopt, [](const FirmwareDownloadEvent&) {});
            exitCode = 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "crash_download_helper: %s\n", error.what());
        }
        QCoreApplication::exit(exitCode);
    };
    QTimer::singleShot(0, &application, [&] { download(); });
    application.exec();
    return exitCode;
}
