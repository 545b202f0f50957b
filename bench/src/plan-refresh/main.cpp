// Times one full pass of the plan engine of an application model: 10 stored plans (the
// five templates, three custom family plans and two device lists) and the five template
// previews resolved against 1,500 catalogue devices of 40 builds each, every plan's files
// and status with its ledger kept, and the three tables published (they are emptied
// before each pass, so each pass assigns them), over a library of 2,000 records and a
// few downloads under way or failed. Prints the median pass in milliseconds.
#include "../QuietModelFakes.h"
#include "../QuietSettings.h"
#include "../plans/BenchPlans.h"
#include "Model/PlanFile.h"
#include "PlanEngine/PlanEngine.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Support/Async/ManualScheduler.h"
#include "ViewModel/IPSWViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* const families[] = {"iPhone", "iPad", "iPod", "AppleTV", "AudioAccessory", "RealityDevice", "MacBookPro"};

struct Input
{
    QList<IPSWDevice> devices;
    FirmwareCatalog catalog;
    QList<DownloadPlan> plans;
    QList<LocalFirmwareRecord> library;
    DownloadTaskMap tasks;
};

Input makeInput(const QString& folder)
{
    Input input;
    QRandomGenerator random(11);
    const Date fetched{730000000};
    for (int i = 0; i < 1500; ++i) {
        const QString family = QString::fromLatin1(families[i % std::size(families)]);
        const QString identifier = QStringLiteral("%1%2,%3").arg(family).arg(10 + i / 40).arg(1 + i % 40);
        input.devices.append(
            IPSWDevice{QStringLiteral("%1 %2 (model %3)").arg(family).arg(i % 97).arg(i), identifier, std::nullopt});
        QList<IPSWFirmware> builds;
        for (int b = 0; b < 40; ++b) {
            IPSWFirmware firmware;
            firmware.identifier = identifier;
            const int major = 18 - b / 10;
            firmware.version = QStringLiteral("%1.%2.%3").arg(major).arg((b % 10) / 3).arg(b % 3);
            firmware.buildid = QStringLiteral("%1A%2").arg(major + 4).arg(1000 - b);
            firmware.filesize = 5'000'000'000 + b;
            const QString file =
                QStringLiteral("%1_%2_%3_Restore.ipsw").arg(identifier, firmware.version, firmware.buildid);
            firmware.url =
                QStringLiteral("https://updates.cdn-apple.com/2024FallFCS/fullrestores/062-%1/%2").arg(b).arg(file);
            firmware.releasedate = QStringLiteral("2024-%1-15T17:00:00Z").arg(1 + b % 12, 2, 10, QLatin1Char('0'));
            firmware.isSigned = b < 2 && i % 25 != 0;
            builds.append(firmware);
        }
        input.catalog.update(identifier, builds, fetched, FirmwareCatalog::Source::device);
        const quint32 roll = random.bounded(20);
        if (roll < 2) {
            DeviceDownloadTask task;
            task.id = identifier;
            task.device = input.devices.last();
            task.firmware = builds.first();
            task.state = roll == 0 ? DownloadState::downloading(0.5) : DownloadState::failed(QStringLiteral("x"));
            input.tasks.insert(identifier, task);
        }
    }

    input.plans = benchPlans(input.devices, fetched);

    // 2,000 library records: the newest build of most devices, then older ones.
    for (int b = 0; input.library.size() < 2000; ++b) {
        for (const IPSWDevice& device : std::as_const(input.devices)) {
            if (input.library.size() >= 2000)
                break;
            if (b == 0 && random.bounded(4) == 0)
                continue;
            const IPSWFirmware& firmware = input.catalog.entries().value(device.identifier).firmwares.at(b);
            LocalFirmwareRecord record;
            record.fileName = *PlanFile::plannedFileName(firmware);
            record.id = folder + QLatin1Char('/') + record.fileName;
            record.location = QUrl::fromLocalFile(record.id);
            record.fileSize = *firmware.filesize;
            record.deviceIdentifier = device.identifier;
            input.library.append(record);
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const Input input = makeInput(folder);

    QuietSettings quiet(4);
    AppSettings& settings = quiet.settings;
    settings.setDownloadPlans(input.plans);

    IPSWViewModel model(settings, quietModelDependencies(folder));
    model.setDevices(input.devices);
    model.setFirmwareCatalog(input.catalog);
    model.setDownloadedFirmware(input.library);
    model.setDownloadTasks(input.tasks);
    model.setHasCompletedCatalogLoad(true);
    PlanEngine& engine = *model.planEngine();

    engine.resolvePlans(); // warm up; also records the present files in the ledgers once
    std::vector<double> times;
    qint64 checksum = 0;
    for (int round = 0; round < 20; ++round) {
        model.setPlanResolutions({});
        model.setPlanStatuses({});
        model.setTemplatePreviews({});
        QElapsedTimer timer;
        timer.start();
        engine.resolvePlans();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        checksum += model.planStatuses().size() + model.templatePreviews().size();
    }
    std::sort(times.begin(), times.end());
    qint64 targets = 0;
    for (const PlanResolution& resolution : model.planResolutions())
        targets += resolution.targets.size();
    std::fprintf(stderr, "checksum %lld, %lld targets, fastest %.2f ms, slowest %.2f ms\n",
                 static_cast<long long>(checksum), static_cast<long long>(targets), times.front(), times.back());
    std::printf("plan-refresh: ours %.1f ms, limit 40 ms\n", times[times.size() / 2]);
    return 0;
}
