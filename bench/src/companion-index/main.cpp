// The companion library index built from a large library and catalogue, as the application
// model does on the main thread a second after the library or the catalogue changed:
// 10,000 library records (2,000 of them Mac firmware) and a catalogue of 1,500 devices with
// 150 builds each (300 Macs sharing their builds, as Apple's universal Mac builds are).
// Median of 21 builds. Limit: 150 ms. The write on the index's own queue (encode, compare
// with the file, replace) is reported on the line before.
//   companion-index-bench <folder> [records]
#include "Devices/CompanionLibraryIndex.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times two steps over made-up data: building the companion index from a library and a catalogue,
// and writing it to a JSON file. The catalogue and the library are made once, before the timing,
// and every pass uses them unchanged. Both take Mac versions and build numbers from the same two
// functions, so a Mac file name in the library carries a version and build that the catalogue
// lists. All data follows from loop counters, so runs with the same record count get the same
// input.
constexpr int deviceCount = 1500;
constexpr int macDeviceCount = 300;
constexpr int buildsPerDevice = 150;

// Gives each b below 150 its own build number: 27 gives 20 + 1, the letter after A and 127, so
// "21B127". The device plays no part, which is what makes the Macs share their builds.
QString macBuild(int b)
{
    return QStringLiteral("%1%2%3").arg(20 + b / 26).arg(QChar(u'A' + b % 26)).arg(100 + b);
}

// Fifteen minor versions to each major one, counted from 11: b = 31 gives "13.1".
QString macVersion(int b)
{
    return QStringLiteral("%1.%2").arg(11 + b / 15).arg(b % 15);
}

FirmwareCatalog makeCatalogue()
{
    FirmwareCatalog::Entries entries;
    for (int d = 0; d < deviceCount; ++d) {
        const bool mac = d < macDeviceCount;
        // The tens and units of d go into the two numbers, so no identifier repeats and no insert
        // below replaces an entry. For example, d = 23 gives "iMac12,4" and d = 300 gives
        // "iPhone31,1".
        const QString identifier = mac ? QStringLiteral("%1%2,%3")
                                             .arg(QLatin1String(d % 3 == 0       ? "MacBookPro"
                                                                    : d % 3 == 1 ? "Mac"
                                                                                 : "iMac"))
                                             .arg(10 + d / 10)
                                             .arg(1 + d % 10)
                                       : QStringLiteral("iPhone%1,%2").arg(1 + d / 10).arg(1 + d % 10);
        FirmwareCatalog::Entry entry;
        entry.firmwares.reserve(buildsPerDevice);
        for (int b = 0; b < buildsPerDevice; ++b) {
            IPSWFirmware firmware;
            firmware.identifier = identifier;
            firmware.version = mac ? macVersion(b) : QStringLiteral("%1.%2").arg(10 + b / 10).arg(b % 10);
            // An iPhone build starts with the device's number and so belongs to one device: d =
            // 300 and b = 5 give "300P5".
            firmware.buildid = mac ? macBuild(b) : QStringLiteral("%1P%2").arg(d).arg(b);
            // The last three builds, 147 to 149, are signed, except on every seventh device, which
            // has none. A shared Mac build can therefore be signed for one Mac and unsigned for
            // another.
            firmware.isSigned = b >= buildsPerDevice - 3 && d % 7 != 0;
            entry.firmwares.append(firmware);
        }
        entries.insert(identifier, entry);
    }
    return FirmwareCatalog(entries);
}

// Every fifth record is a Mac file and the rest are iPhone files. The paths are only text: no file
// is created for them.
QList<LocalFirmwareRecord> makeLibrary(int count)
{
    QList<LocalFirmwareRecord> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        LocalFirmwareRecord record;
        if (i % 5 == 0) {
            // Mac files walk through the 150 builds in turn and start again after 750 records.
            // From then on the name gets the record's number, as a repeated download would: record
            // 750 is "UniversalMac_11.0_20A100_Restore 750.ipsw". This keeps the paths, and so the
            // ids, distinct.
            const int b = (i / 5) % buildsPerDevice;
            record.fileName = QStringLiteral("UniversalMac_%1_%2_Restore%3.ipsw")
                                  .arg(macVersion(b), macBuild(b))
                                  .arg(i / (5 * buildsPerDevice) == 0 ? QString() : QStringLiteral(" %1").arg(i));
            // Half of the Mac records name a device; the others leave the index only the file name
            // to go by.
            if (i % 10 == 0)
                record.deviceIdentifier = QStringLiteral("Mac%1,%2").arg(10 + i % 30).arg(1 + i % 10);
        } else {
            record.fileName = QStringLiteral("iPhone%1,%2_17.%3_21A%4_Restore.ipsw")
                                  .arg(1 + i % 15)
                                  .arg(1 + i % 10)
                                  .arg(i % 7)
                                  .arg(i);
            record.deviceIdentifier = QStringLiteral("iPhone%1,%2").arg(1 + i % 15).arg(1 + i % 10);
        }
        record.location =
            QUrl::fromLocalFile(QStringLiteral("/Users/ann/Library/Firmware/Library Files/") + record.fileName);
        record.id = record.location.toLocalFile();
        // About 15 GB, beyond the range of 32 bits, and different for each record.
        record.fileSize = 15'000'000'000LL + i;
        records.append(record);
    }
    return records;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: companion-index-bench <folder> [records]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Companion/mac-firmware.json");
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    const FirmwareCatalog catalogue = makeCatalogue();
    const QList<LocalFirmwareRecord> library = makeLibrary(count);

    std::vector<double> builds;
    std::vector<double> writes;
    qsizetype entries = 0;
    // An odd number of passes, so that the sorted build times have a true middle, the eleventh.
    for (int pass = 0; pass < 21; ++pass) {
        QElapsedTimer timer;
        timer.start();
        const CompanionLibraryIndex index =
            CompanionLibraryIndex::build(library, catalogue, QStringLiteral("2.4"), Date::now());
        builds.push_back(double(timer.nsecsElapsed()) / 1e6);
        entries = index.firmware.size();
        // The first pass writes the file; the others find it unchanged.
        timer.restart();
        CompanionLibraryIndex::write(index, path);
        writes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(builds.begin(), builds.end());
    // The write times stay in pass order, because the first one is reported by itself; the lambda
    // sorts a copy of the other twenty and takes the upper of the two middle values.
    std::printf("%d records, %lld Mac entries; write on the index queue: first %.1f ms, unchanged median %.1f ms\n",
                count, static_cast<long long>(entries), writes.front(), [&] {
                    std::vector<double> rest(writes.begin() + 1, writes.end());
                    std::sort(rest.begin(), rest.end());
                    return rest[rest.size() / 2];
                }());
    std::printf("builds: fastest %.2f ms, slowest %.2f ms\n", builds.front(), builds.back());
    // The limit is only printed; exceeding it does not change the exit code.
    std::printf("companion-index: ours %.2f ms, limit 150 ms\n", builds[builds.size() / 2]);
    return 0;
}
