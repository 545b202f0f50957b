// The catalogue snapshot benchmarks, one program with three commands:
//   snapshot-bench make <file> [devices] [builds]   writes the synthetic snapshot
//   snapshot-bench load <file>                      loads it with CatalogSnapshotCache and
//                                                   with `jq -c .`; peak memory of the load
//   snapshot-bench save <file>                      saves it with CatalogSnapshotCache and
//                                                   copies it with `jq -c . <file> > out`
// Times are the best of three rounds each, in milliseconds. The load's memory is measured
// in a fresh process (the first load of `load`), as the growth of the resident high-water
// mark over the resident size before it.
#include "BenchTools.h"
#include "Catalogue/CatalogSnapshotCache.h"
#include "SyntheticCatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <malloc.h>

#include <cstdio>
#include <vector>

namespace {

// Runs one of three commands named on the command line and returns its result as the exit code.
// The snapshot that make writes is the input of the other two, so make comes first. Both load and
// save time CatalogSnapshotCache in process, then run jq on the same file, and print the best time
// of each with their ratio. The file is also the save command's output: each timed save writes
// over it. The commands share no state beyond that file.
constexpr double mebibyte = 1024.0 * 1024.0;

qint64 buildCount(const CatalogSnapshot& snapshot)
{
    qint64 count = 0;
    for (const FirmwareCatalog::Entry& entry : snapshot.entries)
        count += entry.firmwares.size();
    return count;
}

int make(const QString& path, int devices, int builds)
{
    const CatalogSnapshot snapshot = SyntheticCatalogue::snapshot(devices, builds);
    CatalogSnapshotCache::save(snapshot, path);
    std::printf("snapshot: %d devices, %lld builds, %.1f MiB\n", devices, qlonglong(buildCount(snapshot)),
                double(QFileInfo(path).size()) / mebibyte);
    return 0;
}

// Loads the file three times for the time, but measures memory in the first round alone. Returns 1
// as soon as one load or one jq run fails, so no ratio is printed from incomplete rounds.
int load(const QString& path)
{
    const qint64 fileSize = QFileInfo(path).size();
    std::vector<double> ours;
    qint64 peakGrowth = 0;
    qint64 kept = 0;
    for (int round = 0; round < 3; ++round) {
        // The resident size is read before the load, and the high-water mark is reset so that an
        // earlier, higher peak can't be taken for this load's.
        const qint64 before = BenchTools::residentBytes();
        BenchTools::resetPeakResident();
        QElapsedTimer timer;
        timer.start();
        // Declared inside the loop, so each round's records are freed before the next round starts
        // its timer. Freeing them is not part of the measured time.
        std::optional<CatalogSnapshot> snapshot = CatalogSnapshotCache::load(path);
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!snapshot) {
            std::fprintf(stderr, "snapshot-load: the snapshot did not load\n");
            return 1;
        }
        // Later rounds would reuse heap pages left resident by the first, and their growth would
        // come out too small.
        if (round == 0) {
            peakGrowth = BenchTools::peakResidentBytes() - before;
            // What the records themselves hold, once the decoder's memory went back.
            malloc_trim(0);
            // The snapshot is still alive here, so what remains above the starting size is mostly
            // its records. Without the trim, freed pages still held by the allocator would be
            // counted too.
            kept = BenchTools::residentBytes() - before;
            std::printf("snapshot-load: %.1f MiB file, %lld devices, %lld builds\n", double(fileSize) / mebibyte,
                        qlonglong(snapshot->devices.size()), qlonglong(buildCount(*snapshot)));
        }
    }
    std::vector<double> jq;
    for (int round = 0; round < 3; ++round) {
        const double time =
            BenchTools::runTool(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("."), path});
        // A negative time means that the tool failed; it must not reach the list, where it would
        // win as the best time.
        if (time < 0) {
            std::fprintf(stderr, "snapshot-load: jq failed\n");
            return 1;
        }
        jq.push_back(time);
    }
    // The decoder's share is the peak growth less what was kept. With a 50 MiB file, a growth of
    // 120 MiB and 80 MiB kept, this prints 2.40 x, 1.60 x for the records and 40 MiB or 0.80 x for
    // the decoder.
    std::printf("snapshot-load: peak memory while loading %.1f MiB (%.2f x the file): the loaded records %.1f MiB "
                "(%.2f x), the decoder's own %.1f MiB (%.2f x)\n",
                double(peakGrowth) / mebibyte, double(peakGrowth) / double(fileSize), double(kept) / mebibyte,
                double(kept) / double(fileSize), double(peakGrowth - kept) / mebibyte,
                double(peakGrowth - kept) / double(fileSize));
    const double a = BenchTools::best(ours);
    const double b = BenchTools::best(jq);
    // A ratio below 1 means that ours was faster: 300 ms against 600 ms gives 0.50.
    std::printf("snapshot-load: ours %.0f ms, jq %.0f ms, ratio %.2f\n", a, b, a / b);
    return 0;
}

// Loads the snapshot once, outside the timing, and saves that same object back to its own path in
// every round. The jq rounds come afterwards, so they read the file as the last save left it.
int save(const QString& path)
{
    std::optional<CatalogSnapshot> snapshot = CatalogSnapshotCache::load(path);
    if (!snapshot) {
        std::fprintf(stderr, "snapshot-save: the snapshot did not load\n");
        return 1;
    }
    std::vector<double> ours;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        try {
            CatalogSnapshotCache::save(*snapshot, path);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "snapshot-save: %s\n", error.what());
            return 1;
        }
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // The copy lies beside the source, so both programs write to the same folder.
    const QString copy = path + QStringLiteral(".jq");
    std::vector<double> jq;
    for (int round = 0; round < 3; ++round) {
        const double time =
            BenchTools::runTool(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("."), path}, copy);
        if (time < 0) {
            std::fprintf(stderr, "snapshot-save: jq failed\n");
            return 1;
        }
        jq.push_back(time);
    }
    QFile::remove(copy);
    const double a = BenchTools::best(ours);
    const double b = BenchTools::best(jq);
    std::printf("snapshot-save: ours %.0f ms, jq %.0f ms, ratio %.2f\n", a, b, a / b);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // Only make takes optional counts, hence the open upper bound; load and save need exactly one
    // file, and a surplus argument leads to the usage text and exit code 2.
    if (arguments.size() >= 3 && arguments[1] == QLatin1String("make"))
        return make(arguments[2], arguments.size() > 3 ? arguments[3].toInt() : 1500,
                    arguments.size() > 4 ? arguments[4].toInt() : 200);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("load"))
        return load(arguments[2]);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("save"))
        return save(arguments[2]);
    std::fprintf(stderr, "usage: snapshot-bench make|load|save <file> [devices] [builds]\n");
    return 2;
}
