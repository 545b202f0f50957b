// From spawning the application to the first frame its main window paints: a temporary
// home holds a 1,500-device catalogue snapshot and no saved state, the offscreen platform
// draws, and the network is out of reach (a proxy that refuses at once). The application
// reports the frame on its standard output when VELTRANE_REPORT_FIRST_FRAME is set and
// quits; the time runs from the spawn to that line. Best of three.
//   startup-bench <application> <folder> [devices] [builds]
#include "BenchTools.h"
#include "Catalogue/CatalogSnapshotCache.h"
#include "SyntheticCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <vector>

namespace {

constexpr double limitMs = 500;

QProcessEnvironment homeEnvironment(const QDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.absolutePath());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral(".runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELTRANE_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        environment.insert(QString::fromLatin1(proxy), QStringLiteral("http://127.0.0.1:9"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

// One start: milliseconds until the first frame is reported, or -1.
double start(const QString& application, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(application, {});
    if (!process.waitForStarted())
        return -1;
    double reported = -1;
    QByteArray output;
    while (reported < 0 && process.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        if (output.contains("first-frame"))
            reported = double(timer.nsecsElapsed()) / 1e6;
    }
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return reported;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication bench(argc, argv);
    const QStringList arguments = bench.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: startup-bench <application> <folder> [devices] [builds]\n");
        return 2;
    }
    const QString application = arguments[1];
    const QDir home(arguments[2]);
    const int devices = arguments.size() > 3 ? arguments[3].toInt() : 1500;
    const int builds = arguments.size() > 4 ? arguments[4].toInt() : 100;
    for (const char* folder : {".config", ".local/share", ".cache", ".runtime"})
        home.mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(home.filePath(QStringLiteral(".runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The snapshot where the application looks for it under this home.
    qputenv("HOME", QFile::encodeName(home.absolutePath()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral(".cache"))));
    const std::optional<QString> cachePath = CatalogSnapshotCache::defaultPath();
    if (!cachePath) {
        std::fprintf(stderr, "startup: no caches folder for the snapshot\n");
        return 1;
    }
    const QString snapshot = *cachePath;
    QDir().mkpath(QFileInfo(snapshot).absolutePath());
    CatalogSnapshotCache::save(SyntheticCatalogue::snapshot(devices, builds), snapshot);
    std::printf("startup: %.1f MiB snapshot, %d devices\n", double(QFileInfo(snapshot).size()) / (1024.0 * 1024.0),
                devices);

    const QProcessEnvironment environment = homeEnvironment(home);
    std::vector<double> ours;
    for (int round = 0; round < 3; ++round) {
        const double time = start(application, environment);
        if (time < 0) {
            std::fprintf(stderr, "startup: no first frame was reported\n");
            return 1;
        }
        ours.push_back(time);
    }
    std::printf("startup: ours %.0f ms, limit %.0f ms\n", BenchTools::best(ours), limitMs);
    return 0;
}
