// The library page over many files at 1440x900, shown offscreen, as a person works it: a
// search applied (the text the page applies after its pause, the pause skipped here), a
// sort change, a device group folded (grouped layouts only) and the page scrolled by one
// screen; each is applied, laid out and the visible part painted before the clock stops.
// Grid, list, and by device in the grid and the list. Median of 15 rounds per step; the
// last line gives the slowest. Also counts the widgets under the page, which must not grow
// with the library, and the scroll bars a person sees.
//   library-view-bench [records]
#include "../QuietModelFakes.h"
#include "../QuietSettings.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/Json/Date.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Library/FirmwareLibraryWorkspace.h"
#include "Workspaces/Library/LibraryModel.h"
#include "Workspaces/Library/LibraryView.h"
#include "Workspaces/TransferOperations.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int benchRounds = 15;
constexpr double frameLimit = 16;

class QuietOperations final : public TransferOperations
{
public:
    void pauseDownload(IPSWDevice) override {}
    void resumeDownload(IPSWDevice) override {}
    void enqueueDownload(IPSWDevice) override {}
    void cancelDownload(IPSWDevice) override {}
    void removeDownload(IPSWDevice) override {}
    void toggleTransferSelection(QString) override {}
    void pauseTransfers(QList<IPSWDevice>) override {}
    void cancelTransfers(QList<IPSWDevice>) override {}
    void removeTransfers(QList<IPSWDevice>) override {}
    void selectTransfers(QList<IPSWDevice>) override {}
    void cancelAllTransfers() override {}
    void resumeAllTransfers() override {}
    void pauseAllTransfers() override {}
    void retryFailedTransfers() override {}
    void clearFailedTransfers() override {}
    void clearCompletedTransfers() override {}
    void revealFile(const QUrl&) override {}
    void copyText(const QString&) override {}
};

// Files of 60 devices of six families; a few without a device, a few unsigned, two
// devices with updates.
void seedLibrary(IPSWViewModel& model, int count)
{
    static const char* const families[][2] = {{"iPhone", "iPhone"},   {"iPad", "iPad Pro"},
                                              {"iPod", "iPod touch"}, {"AppleTV", "Apple TV"},
                                              {"Mac", "MacBook Pro"}, {"AudioAccessory", "HomePod"}};
    QList<IPSWDevice> devices;
    for (int d = 0; d < 60; ++d) {
        const auto& family = families[d % std::size(families)];
        IPSWDevice device;
        device.identifier = QStringLiteral("%1%2,%3").arg(QLatin1String(family[0])).arg(10 + d / 6).arg(1 + d % 3);
        device.name = QStringLiteral("%1 %2 (%3th generation)").arg(QLatin1String(family[1])).arg(d / 6).arg(d % 9);
        devices.append(device);
    }
    QList<LocalFirmwareRecord> records;
    records.reserve(count);
    QList<UnsignedLocalFirmware> unsignedFiles;
    const QDateTime base(QDate(2026, 1, 1), QTime(10, 15), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        const IPSWDevice& device = devices.at(i % devices.size());
        LocalFirmwareRecord record;
        if (i % 97 == 5) {
            record.fileName = QStringLiteral("UniversalMac_14.%1_23E%2_Restore.ipsw").arg(i % 5).arg(i);
        } else {
            record.fileName =
                QStringLiteral("%1_17.%2_21E%3_Restore.ipsw").arg(device.identifier).arg(i % 6).arg(200 + i);
            record.deviceIdentifier = device.identifier;
            record.deviceName = device.name;
        }
        record.id = QStringLiteral("/home/user/Firmware/") + record.fileName;
        record.location = QUrl::fromLocalFile(record.id);
        record.fileSize = 5'000'000'000 + qint64(i) * 37'000;
        record.sizeText = QStringLiteral("%1 GB").arg(double(record.fileSize) / 1e9, 0, 'f', 2);
        const QDateTime when = base.addSecs(-qint64(i) * 3571);
        record.modifiedAt = Date::fromDateTime(when);
        record.modifiedText = when.toString(QStringLiteral("MMM d, yyyy 'at' HH:mm"));
        if (i % 50 == 7) {
            UnsignedLocalFirmware entry;
            entry.id = record.fileName;
            entry.fileName = record.fileName;
            unsignedFiles.append(entry);
        }
        records.append(record);
    }
    model.setDevices(devices);
    model.setDownloadedFirmware(records);
    model.setUnsignedLocalFirmware(unsignedFiles);
    QList<FirmwareUpdateAvailability> updates;
    for (int d : {0, 7}) {
        FirmwareUpdateAvailability update;
        update.device = devices.at(d);
        update.localVersion = QStringLiteral("17.0");
        update.latestVersion = QStringLiteral("17.4");
        updates.append(update);
    }
    model.setFirmwareUpdatesAvailable(updates);
}

// Lets the shown window do what it does after a change: the layouts, the view's delayed
// item layout, and the repaint of what changed into its backing store.
void layOutAndPaint()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The step's own part (the page's refresh: filter, sort and the model's rows) of each
// measurement, for telling it from the view's layout and painting.
std::vector<double> stepParts;

// The processor time of each step (every thread of the program), for telling the work
// from a busy machine.
std::vector<double> processorTimes;
// The median processor time of each measured step of a mode, in order.
std::vector<double> processorMedians;

double measure(const std::function<void()>& step)
{
    std::vector<double> times;
    stepParts.clear();
    processorTimes.clear();
    for (int round = 0; round < benchRounds; ++round) {
        QElapsedTimer timer;
        const std::clock_t processorStart = std::clock();
        timer.start();
        step();
        stepParts.push_back(double(timer.nsecsElapsed()) / 1e6);
        layOutAndPaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        processorTimes.push_back(double(std::clock() - processorStart) * 1000.0 / CLOCKS_PER_SEC);
    }
    if (qEnvironmentVariableIsSet("LIBRARY_VIEW_PARTS"))
        std::printf("  (step alone %.2f ms of %.2f ms)\n", median(stepParts), median(times));
    processorMedians.push_back(median(processorTimes));
    return median(times);
}

// The scroll bars shown anywhere in the page with something to scroll.
int visibleScrollBars(const QWidget& page)
{
    int shown = 0;
    for (const QScrollBar* bar : page.findChildren<QScrollBar*>()) {
        if (bar->orientation() == Qt::Vertical && bar->isVisible() && bar->maximum() > 0)
            ++shown;
    }
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;

    QuietSettings quiet(4);
    AppSettings& settings = quiet.settings;
    const QString folder = QDir::tempPath();
    IPSWViewModel model(settings, quietModelDependencies(folder));
    seedLibrary(model, count);

    QuietOperations operations;
    auto scheduler = std::make_shared<Async::ManualScheduler>();
    FirmwareLibraryWorkspace::Inputs inputs(model, settings, operations);
    inputs.scheduler = scheduler;
    FirmwareLibraryWorkspace page(inputs);
    page.resize(1440, 900);
    page.show();
    layOutAndPaint();

    struct Mode
    {
        const char* name;
        CatalogPresentation presentation;
        LibraryGrouping grouping;
    };
    const Mode modes[] = {{"grid", CatalogPresentation::grid, LibraryGrouping::flat},
                          {"list", CatalogPresentation::list, LibraryGrouping::flat},
                          {"by device, grid", CatalogPresentation::grid, LibraryGrouping::byDevice},
                          {"by device, list", CatalogPresentation::list, LibraryGrouping::byDevice}};
    double slowest = 0;
    QString slowestName;
    bool sound = true;
    for (const Mode& mode : modes) {
        settings.setLibraryPresentation(mode.presentation);
        settings.setLibraryGrouping(mode.grouping);
        layOutAndPaint();

        processorMedians.clear();
        int keystroke = 0;
        const double search = measure([&] {
            // Alternating "iPad" and "" keeps the list changing each round.
            page.setSearchText(++keystroke % 2 ? QStringLiteral("iPad") : QString());
            scheduler->advance(std::chrono::milliseconds(FirmwareLibraryWorkspace::searchDelayMilliseconds));
        });
        page.setSearchText(QString());
        layOutAndPaint();
        int sortRound = 0;
        const double sort =
            measure([&] { page.setSortKey(++sortRound % 2 ? LibrarySortKey::name : LibrarySortKey::date); });
        double fold = 0;
        if (mode.grouping == LibraryGrouping::byDevice) {
            const QString group = page.libraryModel()->item(0).groupID;
            fold = measure([&] { page.libraryModel()->toggleExpanded(group); });
            if (!page.libraryModel()->isExpanded(group))
                page.libraryModel()->setExpanded(group, true);
            layOutAndPaint();
        }
        QScrollBar* scroll = page.page()->scrollArea()->verticalScrollBar();
        const int lastPage = scroll->maximum();
        const double scrolling = measure([&] {
            const int next = scroll->value() + scroll->pageStep();
            scroll->setValue(next > scroll->maximum() ? 0 : next);
        });
        scroll->setValue(0);

        std::string processor;
        for (const double value : processorMedians)
            processor += (processor.empty() ? "" : ", ") + QString::number(value, 'f', 2).toStdString();
        const int files = int(page.filteredRecords().size());
        const int widgets = int(page.findChildren<QWidget*>().size());
        const int bars = visibleScrollBars(page);
        // Everything laid out: the page scrolls over every row, and only its bar shows.
        if (bars != 1 || lastPage <= 0 || page.view()->verticalScrollBar()->maximum() != 0)
            sound = false;
        std::printf(
            "%s: search %.2f ms, sort %.2f ms, fold %s, page scroll %.2f ms; %d files, %d widgets, "
            "%d scroll bar(s) shown, page height %d\n",
            mode.name, search, sort,
            mode.grouping == LibraryGrouping::byDevice ? qPrintable(QStringLiteral("%1 ms").arg(fold, 0, 'f', 2)) : "-",
            scrolling, files, widgets, bars, lastPage + scroll->pageStep());
        std::printf("%s: processor time of the same steps: %s ms\n", mode.name, processor.c_str());
        for (const auto& [name, value] : {std::pair{"search", search}, std::pair{"sort", sort}, std::pair{"fold", fold},
                                          std::pair{"scroll", scrolling}}) {
            if (value > slowest) {
                slowest = value;
                slowestName = QStringLiteral("%1 in %2").arg(QLatin1String(name), QLatin1String(mode.name));
            }
        }
    }
    if (!sound)
        std::printf("library-view: the page did not scroll as one (see the scroll bars above)\n");
    std::printf("slowest step: %s\n", qPrintable(slowestName));
    std::printf("library-view: ours %.2f ms, limit %.0f ms\n", slowest, frameLimit);
    return slowest <= frameLimit && sound ? 0 : 1;
}
