// Times one full plan refresh as the plan engine runs it after a catalogue load: 10 stored
// plans resolved against 1,500 catalogue devices (about 60 builds each), each plan's
// planned files, and each plan's status with its ledger kept, over a library of some
// thousands of files. Prints the median of the timed refreshes in milliseconds.
#include "BenchPlans.h"
#include "Model/FirmwareCatalog.h"
#include "Model/PlanFile.h"
#include "Model/PlanResolver.h"
#include "Model/PlanStatus.h"
#include "Support/Json/RawValue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Input
{
    QList<IPSWDevice> devices;
    FirmwareCatalog catalog;
    QList<DownloadPlan> plans;
    PlanStatus::LibrarySizes library;
    QSet<QString> transferring;
    QSet<QString> failed;
};

const char* const families[] = {"iPhone",  "iPad",       "iPod", "AppleTV", "AudioAccessory", "RealityDevice",
                                "iBridge", "MacBookPro", "Mac",  "iMac",    "Watch"};

Input makeInput()
{
    Input input;
    QRandomGenerator random(7);
    const Date fetched{730000000};
    for (int i = 0; i < 1500; ++i) {
        const QString family = QString::fromLatin1(families[i % std::size(families)]);
        const QString identifier = QStringLiteral("%1%2,%3").arg(family).arg(10 + i / 40).arg(1 + i % 40);
        const bool isMac = family.contains(QLatin1String("Mac"));
        input.devices.append(
            IPSWDevice{QStringLiteral("%1 %2 (model %3)").arg(family).arg(i % 97).arg(i), identifier, std::nullopt});
        QList<IPSWFirmware> builds;
        const int count = 55 + int(random.bounded(10));
        for (int b = 0; b < count; ++b) {
            IPSWFirmware firmware;
            firmware.identifier = identifier;
            const int major = 18 - b / 12;
            firmware.version = QStringLiteral("%1.%2.%3").arg(major).arg((b % 12) / 3).arg(b % 3);
            firmware.buildid = QStringLiteral("%1A%2").arg(major + 4).arg(1000 - b);
            firmware.filesize = 5'000'000'000 + b;
            firmware.sha256sum = QStringLiteral("%1").arg(b, 64, 10, QLatin1Char('0'));
            const QString file = isMac
                ? QStringLiteral("UniversalMac_%1_%2_Restore.ipsw").arg(firmware.version, firmware.buildid)
                : QStringLiteral("%1_%2_%3_Restore.ipsw").arg(identifier, firmware.version, firmware.buildid);
            firmware.url =
                QStringLiteral("https://updates.cdn-apple.com/2024FallFCS/fullrestores/062-%1/%2").arg(b).arg(file);
            firmware.releasedate = QStringLiteral("2024-%1-15T17:00:00Z").arg(1 + b % 12, 2, 10, QLatin1Char('0'));
            // The newest few builds are signed; some devices (one in 25) have none signed.
            firmware.isSigned = b < 2 && i % 25 != 0;
            builds.append(firmware);
        }
        input.catalog.update(identifier, builds, fetched, FirmwareCatalog::Source::device);
    }

    input.plans = benchPlans(input.devices, fetched);

    // The library: the previous build of every device (which the plans own) and the
    // current build of about two devices in three; a few downloads under way or failed.
    for (const IPSWDevice& device : std::as_const(input.devices)) {
        const QList<IPSWFirmware>& builds = input.catalog.entries().value(device.identifier).firmwares;
        for (int b = 0; b < 3 && b < builds.size(); ++b) {
            const IPSWFirmware& firmware = builds.at(b);
            const QString name = *PlanFile::plannedFileName(firmware);
            if (b != 0 || random.bounded(3) != 0)
                input.library.insert(name, *firmware.filesize);
        }
        const quint32 roll = random.bounded(20);
        if (roll == 0)
            input.transferring.insert(device.identifier);
        else if (roll == 1)
            input.failed.insert(device.identifier);
    }
    const PlanResolver resolver(input.devices);
    for (DownloadPlan& plan : input.plans) {
        // Each plan owns the builds before the ones it now wants.
        for (const PlanTarget& target : resolver.resolve(plan, input.catalog).targets) {
            const QList<IPSWFirmware>& builds = input.catalog.entries().value(target.identifier).firmwares;
            const IPSWFirmware& previous = builds.at(std::min<qsizetype>(2, builds.size() - 1));
            plan.ledger.append(PlanLedgerEntry{*PlanFile::plannedFileName(previous),
                                               {target.identifier},
                                               previous.version,
                                               previous.buildid,
                                               Date{720000000}});
        }
    }
    return input;
}

// One refresh: resolve every plan, plan its files, then compute every plan's status with
// the other plans' file names. Returns a checksum so that nothing is optimised away.
qint64 refresh(const Input& input)
{
    const PlanResolver resolver(input.devices);
    const PlanFile::FileNameFunction fileNames = PlanFile::cachingPlannedFileName();
    std::vector<QList<PlanFile>> files;
    std::vector<QSet<QString>> names;
    for (const DownloadPlan& plan : input.plans) {
        files.push_back(PlanFile::plannedFiles(resolver.resolve(plan, input.catalog).targets, fileNames));
        QSet<QString> planned;
        for (const PlanFile& file : files.back())
            planned.insert(file.fileName);
        names.push_back(std::move(planned));
    }
    qint64 checksum = 0;
    for (size_t p = 0; p < size_t(input.plans.size()); ++p) {
        PlanStatus::Inputs inputs;
        inputs.librarySizes = input.library;
        inputs.transferringDevices = input.transferring;
        inputs.failedDevices = input.failed;
        for (size_t other = 0; other < names.size(); ++other) {
            if (other != p)
                inputs.otherPlansFileNames.unite(names[other]);
        }
        inputs.maintainsLedger = true;
        inputs.now = Date{730000000};
        const PlanStatus status = PlanStatus::compute(input.plans.at(qsizetype(p)), files[p], inputs);
        checksum += status.ledger.size() + qint64(status.present.size()) + status.removable.size()
            + status.waiting.size() + status.missingBytes() % 1000;
    }
    return checksum;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const Input input = makeInput();
    qint64 checksum = refresh(input); // warm up: first use of the collator, the hashes
    std::vector<double> times;
    for (int round = 0; round < 20; ++round) {
        QElapsedTimer timer;
        timer.start();
        checksum += refresh(input);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::fprintf(stderr, "checksum %lld, fastest %.2f ms, slowest %.2f ms\n", static_cast<long long>(checksum),
                 times.front(), times.back());
    std::printf("plans: ours %.1f ms, limit 20 ms\n", times[times.size() / 2]);
    return 0;
}
