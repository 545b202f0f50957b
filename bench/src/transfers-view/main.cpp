// The transfers page over many downloads at 1440x900, shown offscreen: a scope change
// (all to active and back), select all (and deselect), and a progress tick on the eight
// running downloads, each applied to the model and painted before the clock stops. Counts
// the cards the tick repainted: only changed cards may be painted again. Prints the median
// of 15 passes of each step and the slowest median against the limit.
//   transfers-view-bench [tasks]
#include "../QuietModelFakes.h"
#include "../QuietSettings.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Support/Async/ManualScheduler.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/DownloadCardListModel.h"
#include "Workspaces/DownloadTaskCardDelegate.h"
#include "Workspaces/TransferOperations.h"
#include "Workspaces/TransfersWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// The queue's bulk selection, straight on the model; everything else does nothing.
class BenchOperations final : public TransferOperations
{
public:
    // Keeps only a reference, so the model must outlive this object. In main the model is declared
    // first and therefore destroyed last.
    explicit BenchOperations(IPSWViewModel& model) : m_model(model) {}
    void pauseDownload(IPSWDevice) override {}
    void resumeDownload(IPSWDevice) override {}
    void enqueueDownload(IPSWDevice) override {}
    void cancelDownload(IPSWDevice) override {}
    void removeDownload(IPSWDevice) override {}
    void toggleTransferSelection(QString) override {}
    void pauseTransfers(QList<IPSWDevice>) override {}
    void cancelTransfers(QList<IPSWDevice>) override {}
    void removeTransfers(QList<IPSWDevice>) override {}
    // Adds to the current selection instead of replacing it, and a device that is already selected
    // changes nothing because the ids form a set. The set is handed to the model once, after the
    // loop, so selecting 1000 devices is one change to the model and not 1000.
    void selectTransfers(QList<IPSWDevice> devices) override
    {
        QSet<QString> selection = m_model.selectedManagedDownloadIDs();
        for (const IPSWDevice& device : devices)
            selection.insert(device.identifier);
        m_model.setSelectedManagedDownloadIDs(selection);
    }
    void cancelAllTransfers() override {}
    void resumeAllTransfers() override {}
    void pauseAllTransfers() override {}
    void retryFailedTransfers() override {}
    void clearFailedTransfers() override {}
    void clearCompletedTransfers() override {}
    void revealFile(const QUrl&) override {}
    void copyText(const QString&) override {}

private:
    IPSWViewModel& m_model;
};

// Eight downloads running, the rest spread over the other states.
DownloadTaskMap makeTasks(int count)
{
    // Indexed by i % 6 for the tasks after the first eight, so the states take turns: task 8 is
    // failed (8 % 6 = 2), task 9 completed, task 10 verifying.
    static const DownloadState::Kind others[] = {DownloadState::Kind::queued,    DownloadState::Kind::paused,
                                                 DownloadState::Kind::failed,    DownloadState::Kind::completed,
                                                 DownloadState::Kind::verifying, DownloadState::Kind::idle};
    DownloadTaskMap tasks;
    for (int i = 0; i < count; ++i) {
        DeviceDownloadTask task;
        // The quotient and remainder of i by 4 together are unique, so no two tasks share an id
        // and the map ends up with count entries. Task 9 becomes iPhone12,2.
        task.device.identifier = QStringLiteral("iPhone%1,%2").arg(10 + i / 4).arg(1 + i % 4);
        task.device.name = QStringLiteral("iPhone %1").arg(i);
        task.id = task.device.identifier;
        task.firmware.version = QStringLiteral("17.4");
        task.firmware.buildid = QStringLiteral("21E219");
        task.firmware.url = QStringLiteral("https://updates.cdn-apple.com/%1.ipsw").arg(task.id);
        task.firmware.filesize = 6'400'000'000;
        task.attemptCount = 1 + i % 3;
        // The first eight tasks are the ones the tick later changes. With a count below eight, all
        // tasks are running and there are fewer than eight to tick.
        if (i < 8) {
            task.state = DownloadState::downloading(0.1);
            // The numbers agree with each other: 640,000,000 of 6,400,000,000 bytes is the
            // fraction 0.1. The details must be set for each running task, because the tick writes
            // through progressDetails without testing whether it holds a value.
            DownloadProgressDetails details;
            details.fractionCompleted = 0.1;
            details.bytesWritten = 640'000'000;
            details.totalBytesExpected = 6'400'000'000;
            details.bytesPerSecond = 20'000'000;
            task.progressDetails = details;
        } else {
            // A switch is needed because a state is made by its own function, and some take an
            // argument: failed wants a message and completed the file's URL. The default branch
            // serves idle, the last entry of the table.
            switch (others[i % 6]) {
            case DownloadState::Kind::queued: task.state = DownloadState::queued(); break;
            case DownloadState::Kind::paused: task.state = DownloadState::paused(); break;
            case DownloadState::Kind::failed: task.state = DownloadState::failed(QStringLiteral("Timed out.")); break;
            case DownloadState::Kind::completed:
                task.state = DownloadState::completed(QUrl::fromLocalFile(QStringLiteral("/f/%1.ipsw").arg(i)));
                break;
            case DownloadState::Kind::verifying: task.state = DownloadState::verifying(); break;
            default: task.state = DownloadState::idle(); break;
            }
        }
        tasks.insert(task.id, task);
    }
    return tasks;
}

// Sorts its own copy, so the caller's passes keep their order. The list must not be empty. For the
// 15 passes the result is index 7, the eighth smallest, with seven values on either side.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Without an argument the page gets 1000 tasks. Text that is not a number converts to 0, which
    // gives an empty page.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;

    QuietSettings quiet(4);
    AppSettings& settings = quiet.settings;
    settings.setShowCompletedTransfers(true);
    const QString folder = QDir::tempPath();
    IPSWViewModel model(settings, quietModelDependencies(folder));
    model.setDownloadTasks(makeTasks(count));

    BenchOperations operations(model);
    // Declared after the model, the settings and the operations it is given, so it is destroyed
    // before them.
    TransfersWorkspace page(model, settings, operations);
    page.resize(1440, 900);
    page.show();
    // The first layout and paint happen here, before any clock runs, so the first pass is not
    // charged for opening the page.
    QApplication::processEvents();
    DownloadTaskCardDelegate* delegate = page.list()->cardDelegate();
    // Handles the events that a change has posted, repaints among them. It is called before each
    // clock is read, so a step's time includes its painting and not just the change to the model.
    const auto settle = [] { QApplication::processEvents(); };

    std::vector<double> scope;
    std::vector<double> select;
    std::vector<double> tick;
    // Index 0 is the scope change, 1 the selection and 2 the tick.
    std::vector<double> cpu[3]; // processor time of each step, for telling the work from a busy machine
    // std::clock counts for the whole process, other threads included. With 1,000,000 clock units
    // per second, a difference of 2,500 is 2.5 ms.
    const auto cpuSince = [](std::clock_t start) { return double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC; };
    int strayRepaints = 0;
    int tickedRepaints = 0;
    for (int pass = 0; pass < 15; ++pass) {
        QElapsedTimer timer;
        std::clock_t cpuStart = std::clock();
        timer.start();
        // Even passes go to active and odd ones to all. The scope stays for the rest of the pass,
        // so the selection and the tick run on whichever list was set here.
        page.setScope(pass % 2 ? TransferScope::all : TransferScope::active);
        settle();
        scope.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu[0].push_back(cpuSince(cpuStart));

        cpuStart = std::clock();
        timer.restart();
        // Goes through the page's own action, as a click would, so the page's handling is part of
        // the measured time.
        page.selectToggleAction()->trigger();
        settle();
        select.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu[1].push_back(cpuSince(cpuStart));

        // Must stand after the selection has been painted and before the tick. Otherwise the cards
        // repainted by the scope change and the selection would be counted as the tick's, and any
        // that are not running would fail the run.
        delegate->resetPaintCounts();
        cpuStart = std::clock();
        timer.restart();
        model.modifyDownloadTasks([pass](DownloadTaskMap& tasks) {
            int ticked = 0;
            for (DeviceDownloadTask& task : tasks) {
                // At most eight running tasks are changed. The rest of the map is still walked,
                // but left as it is.
                if (!task.state.is(DownloadState::Kind::downloading) || ticked == 8)
                    continue;
                // The product is a double before it is divided, so nothing is cut off: pass 0
                // gives 0.125 for the first task and 0.132 for the eighth. Each pass adds 0.025,
                // so every ticked card really changes, and the highest value, 0.482 in pass 14,
                // stays well below completion.
                const double fraction = 0.1 + 0.05 * (pass + 1) / 2 + 0.001 * ticked;
                task.state = DownloadState::downloading(fraction);
                task.progressDetails->fractionCompleted = fraction;
                // Keeps the bytes in step with the fraction: 0.125 gives 800,000,000.
                task.progressDetails->bytesWritten = qint64(fraction * 6'400'000'000.0);
                ++ticked;
            }
        });
        settle();
        tick.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu[2].push_back(cpuSince(cpuStart));
        for (auto row = delegate->paintCounts().cbegin(); row != delegate->paintCounts().cend(); ++row) {
            const DownloadTaskCard& card = page.cards()->card(row.key());
            // The state is read after the tick, which is sound because the tick leaves running
            // downloads running. A paint of a card in another state counts as stray.
            if (card.state.is(DownloadState::Kind::downloading))
                tickedRepaints += row.value();
            else
                strayRepaints += row.value();
        }
    }
    const double scopeMs = median(scope);
    const double selectMs = median(select);
    const double tickMs = median(tick);
    std::printf("transfers-view: %d tasks; scope change %.2f ms, select all %.2f ms, tick on 8 %.2f ms\n", count,
                scopeMs, selectMs, tickMs);
    std::printf("transfers-view: processor time: scope change %.2f ms, select all %.2f ms, tick on 8 %.2f ms\n",
                median(cpu[0]), median(cpu[1]), median(cpu[2]));
    std::printf("transfers-view: tick repainted %d running cards over 15 passes, %d other cards\n", tickedRepaints,
                strayRepaints);
    // The slowest step decides, by elapsed time. The processor times are printed for comparison
    // and do not affect the result.
    const double ours = std::max({scopeMs, selectMs, tickMs});
    std::printf("transfers-view: ours %.2f ms, limit 16 ms\n", ours);
    // Exactly 16 ms passes, while a single stray repaint in any of the 15 passes fails the run.
    return ours <= 16 && strayRepaints == 0 ? 0 : 1;
}
