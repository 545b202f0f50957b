// Times a save of a state with 120 log entries, 100 download tasks and 4 MiB of resume
// data, in the steady state where both files already exist. Prints the medians of the
// caller's share (until saveInBackground returns; what the main thread pays) and of the
// work on the store's writer (encoding, self-check, backup copy, primary synced before its
// rename and the folder after it), in milliseconds.
#include "Model/FilePersistedStateStore.h"
#include "Support/Problems/QueuedProblemReporting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

PersistedAppState makeState(int round)
{
    PersistedAppState state;
    QRandomGenerator random(42);
    for (int i = 0; i < 100; ++i) {
        const QString id = QStringLiteral("iPhone%1,%2").arg(10 + i / 4).arg(1 + i % 4);
        DeviceDownloadTask task;
        task.id = id;
        task.device = IPSWDevice{QStringLiteral("iPhone model %1").arg(i), id, std::nullopt};
        task.firmware.identifier = id;
        task.firmware.version = QStringLiteral("17.%1").arg(i % 7);
        task.firmware.buildid = QStringLiteral("21B%1").arg(70 + i);
        task.firmware.sha256sum = QStringLiteral("%1").arg(i, 64, 10, QLatin1Char('a'));
        task.firmware.filesize = 7'000'000'000 + i;
        task.firmware.url = QStringLiteral("https://updates.cdn-apple.com/2023/fullrestores/%1_Restore.ipsw").arg(id);
        task.firmware.releasedate = QStringLiteral("2023-10-25T17:00:00Z");
        task.firmware.isSigned = true;
        task.state = i < 8
            ? DownloadState::paused()
            : (i % 3
                   ? DownloadState::completed(QUrl::fromLocalFile(QStringLiteral("/Users/me/Firmware/%1.ipsw").arg(id)))
                   : DownloadState::queued());
        task.attemptCount = i % 3;
        if (i < 8) {
            task.pausedProgressDetails = DownloadProgressDetails{0.5, 3'500'000'000, 7'000'000'000, 0};
            // 8 × 512 KiB = 4 MiB of resume data.
            QByteArray data(512 * 1024, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
            state.resumeDataStore.insert(id, data);
        } else if (task.state.is(DownloadState::Kind::queued)) {
            state.pendingDownloadQueue.append(id);
        }
        state.downloadTasks.insert(id, task);
        state.selectedDeviceIDs.insert(id);
    }
    for (int i = 0; i < 120; ++i) {
        state.activityLog.append(
            ActivityLogEntry{QUuid::createUuid(), Date{7.3e8 + i + round}, ActivityLogKind::success,
                             QStringLiteral("iPhone15,2"), QStringLiteral("Download completed"),
                             QStringLiteral("iPhone 15 Pro 17.1 (21B80) is ready in the library.")});
    }
    return state;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: state-save-bench <folder>\n");
        return 2;
    }
    // Nobody receives problem reports here.
    const auto problems = std::make_shared<QueuedProblemReporting>(QueuedProblemReporting::Receiver());
    FilePersistedStateStore store(problems, QString::fromLocal8Bit(argv[1]) + QStringLiteral("/state.json"));
    // Two saves so that the primary and the backup exist, as after any earlier launch.
    store.save(makeState(0));
    store.save(makeState(1));

    std::vector<double> callerTimes;
    std::vector<double> writerTimes;
    for (int round = 2; round < 22; ++round) {
        const PersistedAppState state = makeState(round);
        QElapsedTimer timer;
        timer.start();
        const QFuture<void> written = store.saveInBackground(state);
        callerTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        store.waitForPendingSaves();
        writerTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (written.isCanceled()) {
            std::fprintf(stderr, "state-save-bench: a save failed\n");
            return 1;
        }
    }
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    std::printf("state-save: synced save on the store's writer %.1f ms (encode, check, backup, synced primary; off the "
                "main thread)\n",
                median(writerTimes));
    std::printf("state-save: ours %.1f ms, limit 30 ms\n", median(callerTimes));
    return 0;
}
