// From launch to a published catalogue: a new application model loads its first catalogue
// while a 50 MiB snapshot (1,500 devices) lies on disk and the catalogue service answers
// nothing (every request fails at once, as a refused connection does). The time runs from
// the model's construction to the moment its device list is published, and is compared
// with `jq -c . <snapshot> >/dev/null` on the same file; best of three rounds each.
//   first-load-bench <folder> [devices] [builds]
#include "../QuietModelFakes.h"
#include "../QuietSettings.h"
#include "BenchTools.h"
#include "Catalogue/CatalogSnapshotCache.h"
#include "Catalogue/IPSWAPIService.h"
#include "Model/PersistedStateLoadResult.h"
#include "Model/PersistedStateStoring.h"
#include "Net/URLLoadingError.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "SyntheticCatalogue.h"
#include "ViewModel/IPSWViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

#include <cstdio>
#include <vector>

namespace {

// A service that is not there: every request fails at once.
class SilentService final : public IPSWAPIService
{
public:
    [[noreturn]] static void refuse()
    {
        throw URLLoadingError(URLLoadingError::Code::cannotConnectToHost,
                              QUrl(QStringLiteral("https://api.ipsw.me/v4")));
    }
    QCoro::Task<QList<IPSWDevice>> devices(Async::CancellationToken) override
    {
        refuse();
        co_return {};
    }
    QCoro::Task<IPSWDevice> device(QString, Async::CancellationToken) override
    {
        refuse();
        co_return {};
    }
    QCoro::Task<QString> latestMobileOSVersion(Async::CancellationToken) override
    {
        refuse();
        co_return {};
    }
    QCoro::Task<QSet<QString>> signedDeviceIdentifiers(QString, Async::CancellationToken) override
    {
        refuse();
        co_return {};
    }
    QCoro::Task<QList<IPSWFirmware>> firmwares(QString, Async::CancellationToken) override
    {
        refuse();
        co_return {};
    }
    QCoro::Task<DeviceFirmwareAnswer> deviceFirmware(QString, Async::CancellationToken) override
    {
        refuse();
        co_return {};
    }
};

// No saved state, and nothing is written.
class EmptyStateStore final : public PersistedStateStoring
{
public:
    PersistedStateLoadResult load() override { return PersistedStateLoadResult::notFound(); }
    void save(const PersistedAppState&) override {}
};

QCoro::Task<void> loadAndSignal(IPSWViewModel* model, QEventLoop* loop)
{
    co_await model->loadCatalog();
    loop->quit();
}

// One launch: milliseconds until the devices are published, or -1 when they never were.
double launch(const QString& snapshot, const QString& library, qsizetype expectedDevices)
{
    QuietSettings quiet(4);
    AppSettings& settings = quiet.settings;
    WorkspaceLoadGate& gate = quiet.gate;
    QElapsedTimer timer;
    timer.start();
    IPSWViewModel::Dependencies dependencies;
    dependencies.apiClient = std::make_shared<SilentService>();
    dependencies.stateStore = std::make_shared<EmptyStateStore>();
    dependencies.catalogCachePath = snapshot;
    dependencies.catalogLoading.loadGate = &gate;
    dependencies.firmwareFolders = foldersIn(library, true);
    giveLiveServices(dependencies);
    IPSWViewModel model(settings, std::move(dependencies));
    double published = -1;
    Subscription watch = model.devicesPublisher().subscribeToChanges([&](const QList<IPSWDevice>& devices) {
        if (published < 0 && devices.size() == expectedDevices)
            published = double(timer.nsecsElapsed()) / 1e6;
    });
    QEventLoop loop;
    loadAndSignal(&model, &loop);
    loop.exec();
    model.waitForBackgroundWrites();
    return published;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: first-load-bench <folder> [devices] [builds]\n");
        return 2;
    }
    const QDir folder(arguments[1]);
    const int devices = arguments.size() > 2 ? arguments[2].toInt() : 1500;
    const int builds = arguments.size() > 3 ? arguments[3].toInt() : 100;
    const QString snapshot = folder.filePath(QStringLiteral("catalog-v1.json"));
    const QString library = folder.filePath(QStringLiteral("library"));
    folder.mkpath(QStringLiteral("library"));
    const QByteArray original = [&] {
        CatalogSnapshotCache::save(SyntheticCatalogue::snapshot(devices, builds), snapshot);
        QFile file(snapshot);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    std::printf("first-load: %.1f MiB snapshot, %d devices\n", double(original.size()) / (1024.0 * 1024.0), devices);

    std::vector<double> ours;
    for (int round = 0; round < 3; ++round) {
        // Every launch finds the same file: the load of the round before rewrote it.
        QFile file(snapshot);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(original) != original.size())
            return 1;
        file.close();
        const double time = launch(snapshot, library, devices);
        if (time < 0) {
            std::fprintf(stderr, "first-load: the catalogue was not published\n");
            return 1;
        }
        ours.push_back(time);
    }
    std::vector<double> jq;
    for (int round = 0; round < 3; ++round) {
        const double time =
            BenchTools::runTool(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("."), snapshot});
        if (time < 0) {
            std::fprintf(stderr, "first-load: jq failed\n");
            return 1;
        }
        jq.push_back(time);
    }
    const double a = BenchTools::best(ours);
    const double b = BenchTools::best(jq);
    std::printf("first-load: ours %.0f ms, jq %.0f ms, ratio %.2f\n", a, b, a / b);
    return 0;
}
