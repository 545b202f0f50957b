// The catalogue refilter on a large catalogue, as the model runs it when a filter or the
// sort changes: the device table brought up to date (nothing changed: identity checks),
// visibility, search (empty), family chips, facet counts and the facet filter, then the
// sort and the sorted device list, for 3,000 devices of every family with their catalogue
// digests, a few library files and downloads. One pass per sort option and direction,
// median of 21 passes each. Limits: 5 ms by name, 15 ms by version or date; the last line
// gives the slowest option. Before them: what building the table costs (once per new
// device list or catalogue; the library and download parts once per change of those).
//   refilter-bench [devices]
#include "Model/FirmwareCatalog.h"
#include "ViewModel/CatalogDeviceTable.h"
#include "ViewModel/CatalogRefilter.h"
#include "ViewModel/CatalogSorter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Processor time of this thread, for telling the work from a busy machine.
double threadMilliseconds()
{
    // This clock advances only while the calling thread runs, so waiting for a processor is left
    // out, and so is work done on other threads.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The data that the device table reads. The list holds the devices in order; the maps are keyed by
// device identifier.
struct Catalogue
{
    QList<IPSWDevice> devices;
    FirmwareCatalog catalog;
    QMap<QString, DeviceSortMetadata> published;
    QHash<QString, QStringList> localVersions;
    QMap<QString, DeviceDownloadTask> tasks;
};

// Builds the data from the index i alone, apart from dates relative to now. The different
// remainders below mix the cases, so that neighbouring devices differ in family, signing, builds
// and downloads.
Catalogue makeCatalogue(int count)
{
    // The first column starts the identifier, the second starts the display name.
    static const char* const families[][2] = {
        {"iPhone", "iPhone"},
        {"iPad", "iPad"},
        {"iPod", "iPod touch"},
        {"AppleTV", "Apple TV"},
        {"AudioAccessory", "HomePod"},
        {"RealityDevice", "Vision"},
        {"iBridge", "T2"},
        {"MacBookPro", "MacBook Pro"},
        {"Mac", "Mac"},
        {"Watch", "Apple Watch"},
    };
    Catalogue catalogue;
    FirmwareCatalog::Entries entries;
    // Taken once, so every release date counts back from the same instant.
    const QDateTime base = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const auto& family = families[i % std::size(families)];
        const QString identifier =
            QStringLiteral("%1%2,%3").arg(QLatin1String(family[0])).arg(1 + i / 40).arg(1 + i % 4);
        IPSWDevice device;
        device.identifier = identifier;
        device.name =
            QStringLiteral("%1 %2 (%3th generation)").arg(QLatin1String(family[1])).arg(1 + i / 40).arg(i % 9);
        QList<IPSWFirmware> builds;
        for (int b = 0; b < 4; ++b) {
            IPSWFirmware firmware;
            firmware.identifier = identifier;
            // Versions do not follow build order. For i = 5 the first three builds are 17.11, 18.0
            // and 12.1, so the newest version need not come first.
            firmware.version = QStringLiteral("%1.%2").arg(12 + (i + b) % 7).arg((i * 7 + b) % 12);
            firmware.buildid = QStringLiteral("%1A%2").arg(20 + b).arg(i % 300);
            // Only the first build can be signed, and for every fifth device none is: i = 5 has no
            // signed build, i = 6 has one.
            firmware.isSigned = b == 0 && i % 5 != 0;
            firmware.filesize = 5'000'000'000LL + i;
            // A device's builds lie 30 days apart, going back in time: for i = 10, build 2 is 10 +
            // 60 = 70 days before the base.
            firmware.releasedate = base.addDays(-(i % 700) - b * 30).toString(Qt::ISODate);
            builds.append(firmware);
        }
        // Every third device also carries its builds itself; the others leave that field as it was
        // constructed.
        if (i % 3 == 0)
            device.firmwares = builds;
        if (i % 11 != 10)
            entries.insert(identifier, FirmwareCatalog::Entry{builds, Date::now(), FirmwareCatalog::Source::device});
        if (i % 4 == 0)
            catalogue.published.insert(identifier, DeviceSortMetadata{std::nullopt, std::nullopt, Date{double(i)}});
        if (i % 6 == 0)
            catalogue.localVersions.insert(identifier, {QStringLiteral("15.1"), QStringLiteral("16.0")});
        // With 3,000 devices this makes 60 tasks: multiples of 100 are downloading and the 30 in
        // between have failed. The task copies the device, so this must come after its name and
        // builds are set.
        if (i % 50 == 0) {
            DeviceDownloadTask task;
            task.id = identifier;
            task.device = device;
            task.state = i % 100 == 0 ? DownloadState::downloading(0.3) : DownloadState::failed(QStringLiteral("x"));
            catalogue.tasks.insert(identifier, task);
        }
        catalogue.devices.append(device);
    }
    catalogue.catalog = FirmwareCatalog(entries);
    return catalogue;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // At least one device is needed, because the download change below edits the first task, which
    // exists from i = 0 on.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3000;
    const Catalogue catalogue = makeCatalogue(count);
    const ProductTypeIndex index = ProductTypeIndex::build(catalogue.devices);
    const ProductTypeIndex::VisibilityRules rules;
    const QString search;
    const std::optional<QString> family;
    const CatalogFilters filters;
    // The sorter and the table live across all cases and passes, so whatever they keep between
    // calls also serves the later ones.
    CatalogSorter sorter;
    CatalogDeviceTable table;
    // Each call passes the same catalogue objects and varies only the tasks, which lets an update
    // be timed with nothing changed or with just a download changed.
    const auto sources = [&](const QMap<QString, DeviceDownloadTask>& tasks) {
        return CatalogDeviceTable::Sources{catalogue.devices,       index, catalogue.catalog,
                                           catalogue.localVersions, tasks, catalogue.published};
    };
    {
        QElapsedTimer timer;
        timer.start();
        // The table is still empty here, so this is the full build.
        table.update(sources(catalogue.tasks));
        const double built = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        // Called only for its time; the passes below fetch the keys again when a sort needs them.
        table.sortMetadataKeys();
        const double metadata = double(timer.nsecsElapsed()) / 1e6;
        QMap<QString, DeviceDownloadTask> changedTasks = catalogue.tasks;
        // Writing to the shared map makes it copy its data, which leaves the catalogue's tasks
        // untouched. It happens before the timer restarts, so the copy is not counted.
        changedTasks.first().state = DownloadState::downloading(0.5);
        timer.restart();
        table.update(sources(changedTasks));
        const double transfers = double(timer.nsecsElapsed()) / 1e6;
        // Puts the original tasks back, so that the first pass below also starts from unchanged
        // sources.
        table.update(sources(catalogue.tasks));
        std::printf("device table: built %.2f ms, sort metadata %.2f ms, after a download change %.2f ms\n", built,
                    metadata, transfers);
    }

    // One sort option and direction, with the most milliseconds its median may take.
    struct Case
    {
        const char* title;
        SidebarSortOption option;
        bool ascending;
        double limit;
    };
    const Case cases[] = {
        {"name ascending", SidebarSortOption::name, true, 5},
        {"name descending", SidebarSortOption::name, false, 5},
        {"type ascending", SidebarSortOption::deviceType, true, 5},
        {"version descending", SidebarSortOption::firmwareVersion, false, 15},
        {"release date descending", SidebarSortOption::firmwareReleaseDate, false, 15},
        {"model date ascending", SidebarSortOption::modelReleaseDate, true, 15},
    };
    double slowest = 0;
    bool withinLimits = true;
    qsizetype shown = 0;
    for (const Case& c : cases) {
        std::vector<double> passes;
        std::vector<double> filtering;
        std::vector<double> cpu;
        for (int pass = 0; pass < 21; ++pass) {
            const double cpuStart = threadMilliseconds();
            QElapsedTimer timer;
            timer.start();
            // The sources are those of the previous update, so this costs just the check that
            // nothing changed.
            table.update(sources(catalogue.tasks));
            const CatalogRefilter::Result result =
                CatalogRefilter::run(CatalogRefilter::Input{table, rules, search, family, filters, Date::now()});
            // A running total from the start of the pass: it covers the table update and the
            // filter, and the pass time below includes it.
            filtering.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Name and type sorts get a null pointer instead of metadata keys. For the other
            // options the keys are fetched within the timed section.
            const bool usesMetadata = c.option != SidebarSortOption::name && c.option != SidebarSortOption::deviceType;
            // The positions index the table's devices, not the filter's result, so the loop below
            // looks them up there.
            const std::vector<int> order =
                sorter.sortedPositions(table.devices(), result.positions, c.option, c.ascending,
                                       usesMetadata ? &table.sortMetadataKeys() : nullptr);
            QList<IPSWDevice> sorted;
            sorted.reserve(qsizetype(order.size()));
            for (int position : order)
                sorted.append(table.devices().at(position));
            // Read after the sorted list is filled, so copying the devices counts towards the
            // limit.
            passes.push_back(double(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(threadMilliseconds() - cpuStart);
            shown = sorted.size();
        }
        // The three lists are sorted separately, so the medians on one output line may come from
        // different passes.
        std::sort(passes.begin(), passes.end());
        std::sort(filtering.begin(), filtering.end());
        std::sort(cpu.begin(), cpu.end());
        const double median = passes[passes.size() / 2];
        slowest = std::max(slowest, median);
        // Once a case is over its own limit this stays false; a median equal to the limit still
        // passes.
        withinLimits = withinLimits && median <= c.limit;
        std::printf("%-24s median %.2f ms (filter %.2f, processor %.2f, fastest %.2f, slowest %.2f), limit %.0f ms\n",
                    c.title, median, filtering[filtering.size() / 2], cpu[cpu.size() / 2], passes.front(),
                    passes.back(), c.limit);
    }
    std::printf("%d devices, %lld shown%s\n", count, static_cast<long long>(shown),
                withinLimits ? "" : "; OVER A LIMIT");
    // This line compares the slowest case with 15 ms, while the exit code uses each case's own
    // limit: a name sort at 7 ms looks fine here but still returns 1.
    std::printf("refilter: ours %.2f ms, limit 15 ms\n", slowest);
    return withinLimits ? 0 : 1;
}
