// Four downloads report progress twice a second for 60 s. The model runs on a manual
// scheduler (the 60 s pass at once) over the real state file store; every save it makes is
// timed where it runs, on the persistence queue. Prints the number of writes (limit 31: one
// per two-second window) and the slowest write (limit 20 ms). Exits 1 when a limit is
// exceeded.
#include "../QuietModelFakes.h"
#include "../QuietSettings.h"
#include "Model/FilePersistedStateStore.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/Problems/QueuedProblemReporting.h"
#include "ViewModel/FileStateQuarantine.h"
#include "ViewModel/IPSWViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The real store, each save timed.
class TimedStore final : public PersistedStateStoring
{
public:
    explicit TimedStore(std::shared_ptr<PersistedStateStoring> inner) : m_inner(std::move(inner)) {}

    PersistedStateLoadResult load() override { return m_inner->load(); }
    // The inner save runs outside the lock, so a reader of the times can't hold up a write. If the
    // inner save throws, the exception passes through and no time is recorded.
    void save(const PersistedAppState& state) override
    {
        QElapsedTimer timer;
        timer.start();
        m_inner->save(state);
        // The clock is read before the lock is taken, so waiting for the mutex is not counted as
        // save time.
        const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
        QMutexLocker locker(&m_lock);
        m_times.push_back(milliseconds);
    }

    // Returns a copy made under the lock, which the caller may sort while further saves append to
    // the original.
    std::vector<double> times() const
    {
        QMutexLocker locker(&m_lock);
        return m_times;
    }

private:
    std::shared_ptr<PersistedStateStoring> m_inner;
    // Mutable so that the const times() can lock it. It guards m_times, which is filled on the
    // saving thread and read from main.
    mutable QMutex m_lock;
    std::vector<double> m_times; // milliseconds, one per write
};

DeviceDownloadTask runningTask(int index)
{
    // Index 0 gives iPhone14,2 and index 3 gives iPhone17,2. The ids must differ, because they
    // become the keys of the task map and an equal key would replace the earlier task.
    const QString id = QStringLiteral("iPhone%1,2").arg(14 + index);
    DeviceDownloadTask task;
    task.id = id;
    task.device = IPSWDevice{QStringLiteral("iPhone model %1").arg(index), id, std::nullopt};
    task.firmware.identifier = id;
    task.firmware.version = QStringLiteral("18.1");
    task.firmware.buildid = QStringLiteral("22B8%1").arg(index);
    // Pads the index on the left to 64 characters, the length of a SHA-256 in hex: index 2 gives
    // 63 times b and then 2.
    task.firmware.sha256sum = QStringLiteral("%1").arg(index, 64, 10, QLatin1Char('b'));
    task.firmware.filesize = 7'500'000'000;
    task.firmware.url = QStringLiteral("https://updates.cdn-apple.com/2024/fullrestores/%1_Restore.ipsw").arg(id);
    task.firmware.releasedate = QStringLiteral("2024-10-28T17:00:00Z");
    task.firmware.isSigned = true;
    task.state = DownloadState::downloading(0);
    task.attemptCount = 1;
    return task;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Exit code 2 marks wrong usage, distinct from 1 for an exceeded limit.
    if (argc < 2) {
        std::fprintf(stderr, "usage: state-churn-bench <folder>\n");
        return 2;
    }
    const QString primary = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/state.json");
    // Nobody receives problem reports here.
    const auto problems = std::make_shared<QueuedProblemReporting>(QueuedProblemReporting::Receiver());
    auto store = std::make_shared<TimedStore>(std::make_shared<FilePersistedStateStore>(problems, primary));

    QuietSettings quiet(4);
    // A reference into quiet, which is declared before the model and so is destroyed after it.
    AppSettings& settings = quiet.settings;
    auto scheduler = std::make_shared<Async::ManualScheduler>();

    IPSWViewModel::Dependencies dependencies;
    dependencies.stateStore = store;
    dependencies.stateQuarantine =
        std::make_shared<FileStateQuarantine>(QStringList{primary, primary + QStringLiteral(".bak")});
    // The model and this function share one scheduler, so the advance() calls below move the
    // model's time.
    dependencies.scheduler = scheduler;
    giveLiveServices(dependencies);
    IPSWViewModel model(settings, std::move(dependencies));

    // A full activity log, as after a while of use, and the four downloads.
    for (int i = 0; i < IPSWViewModel::activityLogLimit; ++i)
        model.appendActivity(ActivityLogKind::success, QStringLiteral("iPhone15,2"),
                             QStringLiteral("Download completed"),
                             QStringLiteral("iPhone 15 Pro 18.1 (22B83) is ready in the library."));
    DownloadTaskMap tasks;
    // runningTask(i) gives the same id on both calls, so each key matches the id inside its task.
    for (int i = 0; i < 4; ++i)
        tasks.insert(runningTask(i).id, runningTask(i));
    model.setDownloadTasks(tasks);
    const QStringList ids = tasks.keys();

    constexpr int reports = 120; // twice a second for 60 s
    for (int report = 1; report <= reports; ++report) {
        for (int i = 0; i < ids.size(); ++i) {
            // Each download reports in a modification of its own, four per step and 480 in all, so
            // few writes are possible only if the model merges changes.
            model.modifyDownloadTasks([&](DownloadTaskMap& all) {
                // The id must already be in the map: operator[] would otherwise add an empty task,
                // whose file size could not be read below.
                DeviceDownloadTask& task = all[ids.at(i)];
                // The cast avoids an integer division, which would give 0 until the last report.
                // Report 60 gives 0.5, so 3,750,000,000 of the 7,500,000,000 bytes. The last gives
                // 1, but the state stays downloading.
                const double fraction = double(report) / reports;
                const qint64 total = *task.firmware.filesize;
                task.state = DownloadState::downloading(fraction);
                task.progressDetails =
                    DownloadProgressDetails{fraction, qint64(fraction * double(total)), total, 42e6 + i};
            });
        }
        scheduler->advance(500ms);
        QCoreApplication::processEvents();
    }
    scheduler->advance(2s); // the last window
    // Must come before times() is read, or a write still under way would be missing from the count
    // and from the slowest time.
    model.waitForBackgroundWrites();
    QCoreApplication::processEvents();

    std::vector<double> times = store->times();
    std::sort(times.begin(), times.end());
    const int writes = int(times.size());
    // After the sort the last element is the slowest. An empty list is handled apart, since back()
    // needs at least one element.
    const double slowest = times.empty() ? 0 : times.back();
    std::printf("state-churn: %d writes for %d progress reports in 60 s, limit 31\n", writes,
                reports * int(ids.size()));
    // With an even number of writes this takes the upper of the two middle values: of 30 sorted
    // times, index 15, the sixteenth.
    if (!times.empty())
        std::printf("state-churn: median write %.1f ms (encode, check, backup copy, synced primary and folder)\n",
                    times[times.size() / 2]);
    std::printf("state-churn: ours %.1f ms, limit 20 ms\n", slowest);
    // Exactly 31 writes pass, but exactly 20 ms does not. The unrounded time is compared, so 19.96
    // ms passes although it is printed as 20.0.
    return writes <= 31 && slowest < 20 ? 0 : 1;
}
