// Scans a warm tree of 10,000 firmware files among 100,000 other files in nested folders,
// as a library refresh does, and lists the same tree with
// `find DIR -type f -iname '*.ipsw' -printf '%s %T@ %p\n'`. Prints the best of five
// rounds of each and the ratio ours / find; the limit is 2.0.
#include "Library/LocalFirmwareScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

bool touchFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Ten top folders of ten subfolders of ten leaves; each of the 1,000 leaves holds ten
// firmware files and a hundred others.
bool buildTree(const QString& root, int firmwareFiles, int otherFiles)
{
    const int leaves = 1000;
    for (int leaf = 0; leaf < leaves; ++leaf) {
        const QString folder =
            QStringLiteral("%1/top%2/mid%3/leaf%4").arg(root).arg(leaf / 100).arg(leaf / 10 % 10).arg(leaf % 10);
        if (!QDir().mkpath(folder))
            return false;
        for (int i = leaf; i < firmwareFiles; i += leaves)
            if (!touchFile(QStringLiteral("%1/iPhone15,2_17.%2_21B%3_Restore.ipsw").arg(folder).arg(leaf).arg(i)))
                return false;
        for (int i = leaf; i < otherFiles; i += leaves)
            if (!touchFile(QStringLiteral("%1/notes-%2.txt").arg(folder).arg(i)))
                return false;
    }
    return true;
}

double runOurs(const QString& root, qsizetype& count)
{
    QElapsedTimer timer;
    timer.start();
    const auto records = LocalFirmwareScanner::scanLocalFirmware({QUrl::fromLocalFile(root)}, {});
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    count = records ? records->size() : -1;
    return seconds;
}

double runFind(const QString& root, qsizetype& count)
{
    QProcess find;
    QElapsedTimer timer;
    timer.start();
    find.start(QStringLiteral("find"),
               {root, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-iname"), QStringLiteral("*.ipsw"),
                QStringLiteral("-printf"), QStringLiteral("%s %T@ %p\\n")});
    QByteArray output;
    while (find.waitForReadyRead(-1))
        output += find.readAllStandardOutput();
    find.waitForFinished(-1);
    output += find.readAllStandardOutput();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    count = output.count('\n');
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int firmwareFiles = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int otherFiles = argc > 2 ? std::atoi(argv[2]) : 100000;
    QTemporaryDir folder;
    if (!folder.isValid() || !buildTree(folder.path(), firmwareFiles, otherFiles)) {
        std::fprintf(stderr, "cannot build the tree\n");
        return 1;
    }
    qsizetype oursCount = 0;
    qsizetype findCount = 0;
    runFind(folder.path(), findCount); // warms the tree
    runOurs(folder.path(), oursCount);

    double ours = 1e9;
    double tool = 1e9;
    for (int round = 0; round < 5; ++round) {
        const double oursTime = round % 2 == 0 ? runOurs(folder.path(), oursCount) : 0;
        const double toolTime = runFind(folder.path(), findCount);
        const double oursLate = round % 2 == 0 ? oursTime : runOurs(folder.path(), oursCount);
        ours = std::min(ours, oursLate);
        tool = std::min(tool, toolTime);
    }
    if (oursCount != findCount) {
        std::fprintf(stderr, "listed %lld files, find %lld\n", qlonglong(oursCount), qlonglong(findCount));
        return 1;
    }
    const double ratio = ours / tool;
    std::printf("library scan of %lld firmware files among %d others: ours %.3f s, find %.3f s\n", qlonglong(oursCount),
                otherFiles, ours, tool);
    std::printf("ratio %.2f (limit 2.0): %s\n", ratio, ratio <= 2.0 ? "ok" : "over");
    return ratio <= 2.0 ? 0 : 2;
}
