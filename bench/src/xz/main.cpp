// Compresses a 1 GiB firmware-like file to xz with FirmwareCompressor (the whole job: the
// partial file, the multithreaded encoder, the rename) and with `xz -T0` at the same
// preset, alternately, three times each, and prints the better throughput of each in MB/s of
// input. Usage: xz-bench <scratch folder> [input size in MiB, default 1024]
#include "Downloads/FirmwareCompressor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

qint64 inputBytes = qint64(1) << 30;

// Mostly random (already compressed) blocks with some readable ones, like a restore image.
bool makeInput(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(7);
    const QByteArray text =
        QByteArray("<key>BuildIdentities</key><string>kernelcache.release</string>\n").repeated(16500);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < inputBytes; written += block.size()) {
        if (random.bounded(6) == 0)
            block = text.left(block.size());
        else
            random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

double runOurs(const QString& input)
{
    QFile::remove(input + QStringLiteral(".xz"));
    // The input's folder stands in for the download folder, so the policy lets the copy land.
    FirmwareFolderEnvironment folders;
    folders.customDownloadDirectory = [root = QFileInfo(input).absolutePath()] { return std::optional(root); };
    folders.hasFullDiskAccess = [] { return false; };
    folders.home = [] { return QDir::homePath(); };
    FirmwareCompressor compressor(ToolPaths{}, folders);
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    bool failed = false;
    compressor.compress(QUrl::fromLocalFile(input), CompressionAlgorithm::xz)
        .then([&] { done = true; },
              [&](const std::exception& error) {
                  std::fprintf(stderr, "ours failed: %s\n", error.what());
                  failed = done = true;
              });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return failed ? -1 : seconds(timer);
}

double runTool(const QString& input, const QString& output)
{
    QProcess xz;
    xz.setStandardOutputFile(output);
    QElapsedTimer timer;
    timer.start();
    xz.start(QStringLiteral("xz"),
             {QStringLiteral("-T0"), QStringLiteral("-%1").arg(XzStreamEncoder::defaultPreset), QStringLiteral("-c"),
              input});
    if (!xz.waitForFinished(-1) || xz.exitCode() != 0)
        return -1;
    return seconds(timer);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: xz-bench <scratch folder> [MiB]\n");
        return 2;
    }
    if (argc > 2)
        inputBytes = qint64(QByteArray(argv[2]).toLongLong()) << 20;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString input = folder.filePath(QStringLiteral("Restore.ipsw"));
    if (!makeInput(input)) {
        std::fprintf(stderr, "could not write the input\n");
        return 1;
    }
    double ours = 1e300;
    double tool = 1e300;
    // The order alternates from round to round, so neither side always runs on a cooler or
    // warmer machine.
    for (int round = 0; round < 3; ++round) {
        double oursTime = 0;
        double toolTime = 0;
        if (round % 2 == 0) {
            oursTime = runOurs(input);
            toolTime = runTool(input, folder.filePath(QStringLiteral("tool.xz")));
        } else {
            toolTime = runTool(input, folder.filePath(QStringLiteral("tool.xz")));
            oursTime = runOurs(input);
        }
        if (oursTime < 0 || toolTime < 0)
            return 1;
        std::printf("round %d: ours %.2f s, xz %.2f s\n", round + 1, oursTime, toolTime);
        ours = std::min(ours, oursTime);
        tool = std::min(tool, toolTime);
    }
    const double megabytes = double(inputBytes) / 1e6;
    std::printf("sizes: ours %lld bytes, xz %lld bytes\n", QFileInfo(input + QStringLiteral(".xz")).size(),
                QFileInfo(folder.filePath(QStringLiteral("tool.xz"))).size());
    std::printf("xz: ours %.1f MB/s, xz -T0 -%u %.1f MB/s, ratio %.2f\n", megabytes / ours,
                XzStreamEncoder::defaultPreset, megabytes / tool, tool / ours);
    return 0;
}
