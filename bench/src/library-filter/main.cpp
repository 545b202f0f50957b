// The library page's list work on a large library: 10,000 records of many devices, one
// search that keeps them all ("restore", case ignored), the sort by name and the grouping
// by device, as one pass. Prints the median of 21 passes in milliseconds.
//   library-filter-bench [records]
#include "Library/LibraryDeviceGroup.h"
#include "Library/LibraryFilter.h"
#include "Library/LibraryRecordOrder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// The titles are keyed by device identifier and cover just the records that carry a device; the
// grouping step takes them beside the sorted records.
struct Library
{
    QList<LocalFirmwareRecord> records;
    QHash<QString, QString> titles;
};

// Devices of every family, several builds each; a record in ten has no device.
Library makeLibrary(int count)
{
    // Each pair is the identifier's prefix, then the name shown for the device.
    static const char* const families[][2] = {
        {"iPhone", "iPhone"},     {"iPad", "iPad"},
        {"iPod", "iPod touch"},   {"AppleTV", "Apple TV"},
        {"Watch", "Apple Watch"}, {"MacBookPro", "MacBook Pro"},
        {"iMac", "iMac"},         {"AudioAccessory", "HomePod"},
        {"iBridge", "T2"},
    };
    Library library;
    for (int i = 0; i < count; ++i) {
        const auto& family = families[i % std::size(families)];
        // The model rises once per round of the nine families and wraps after 60, so record 540 is
        // again the first family's model 1. As 540 divides by 4 and by 10, the suffix and the
        // missing device repeat too: 540 identifiers at most, 486 of them with a title.
        const int model = 1 + (i / 9) % 60;
        const QString identifier = QStringLiteral("%1%2,%3").arg(QLatin1String(family[0])).arg(model).arg(1 + i % 4);
        LocalFirmwareRecord record;
        // Record 0 becomes iPhone1,1_14.0_20B0_Restore.ipsw. The closing index keeps names, and
        // the ids built from them, unique, and "Restore" in every name is what lets the search
        // keep them all.
        record.fileName = QStringLiteral("%1_%2.%3_%4B%5_Restore.ipsw")
                              .arg(identifier)
                              .arg(14 + i % 5)
                              .arg(i % 7)
                              .arg(20 + i % 5)
                              .arg(i);
        record.id = QStringLiteral("/Library/Firmware/") + record.fileName;
        record.location = QUrl::fromLocalFile(record.id);
        // The cast comes before the product, which would overflow an int in libraries beyond about
        // 271,000 records.
        record.fileSize = 4'000'000'000LL + qint64(i) * 7919;
        record.modifiedAt = Date{700'000'000.0 + i * 37.0};
        if (i % 10 != 9) {
            record.deviceIdentifier = identifier;
            record.deviceName = QStringLiteral("%1 %2").arg(QLatin1String(family[1])).arg(model);
            // A repeated identifier brings the same title again, so overwriting it changes
            // nothing.
            library.titles.insert(identifier, *record.deviceName);
        }
        library.records.append(record);
    }
    return library;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0, which times an empty library.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const Library library = makeLibrary(count);
    const QSet<QString> none;

    std::vector<double> passes;
    std::vector<double> cpu; // all threads, for telling the work from a busy machine
    std::vector<double> steps[3];
    qsizetype groups = 0;
    for (int pass = 0; pass < 21; ++pass) {
        const std::clock_t cpuStart = std::clock();
        QElapsedTimer timer;
        timer.start();
        const QList<LocalFirmwareRecord> found =
            filterLibraryRecords(library.records, QStringLiteral("restore"), LibraryFilter::all(), none, none);
        // The timer is never restarted, so readings add up: 2, 5 and 9 ms mean steps of 2, 3 and 4
        // ms and a pass of 9.
        const qint64 filtered = timer.nsecsElapsed();
        const QList<LocalFirmwareRecord> sorted = sortedLibraryRecords(found, LibrarySortKey::name, true);
        const qint64 ordered = timer.nsecsElapsed();
        // The group list is a temporary, so freeing it counts as grouping, while the two record
        // lists outlive the last reading.
        groups = orderedLibraryGroups(sorted, library.titles).size();
        const qint64 grouped = timer.nsecsElapsed();
        passes.push_back(double(grouped) / 1e6);
        cpu.push_back(double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC);
        steps[0].push_back(double(filtered) / 1e6);
        steps[1].push_back(double(ordered - filtered) / 1e6);
        steps[2].push_back(double(grouped - ordered) / 1e6);
        // A search that dropped records would leave less to sort and group, so the run ends
        // without figures.
        if (found.size() != count) {
            std::fprintf(stderr, "the search kept %lld of %d records\n", static_cast<long long>(found.size()), count);
            return 1;
        }
    }
    // Sorting must precede the printing: index 10 of 21 is then the median, and the ends are the
    // fastest and slowest.
    std::sort(passes.begin(), passes.end());
    std::sort(cpu.begin(), cpu.end());
    for (std::vector<double>& step : steps)
        std::sort(step.begin(), step.end());
    // Each step's median may come from a different pass, so the three need not add up to the
    // median pass.
    std::printf("median steps: search %.2f ms, sort %.2f ms, grouping %.2f ms\n", steps[0][steps[0].size() / 2],
                steps[1][steps[1].size() / 2], steps[2][steps[2].size() / 2]);
    std::printf("%d records, %lld groups: fastest %.2f ms, slowest %.2f ms, median processor time %.2f ms\n", count,
                static_cast<long long>(groups), passes.front(), passes.back(), cpu[cpu.size() / 2]);
    // The limit is only printed; the exit code stays 0 above it.
    std::printf("library-filter: ours %.2f ms, limit 30 ms\n", passes[passes.size() / 2]);
    return 0;
}
