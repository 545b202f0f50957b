// The catalogue page with many devices, as a person works it: one keystroke of the search
// (the refilter the model runs after its pause, forced at once here), a facet change and a
// sort change; each is refiltered, reaches the device view as its change, is laid out and
// the visible page painted. Then the page is scrolled by one screen and painted. Grid and
// list, 1440×900, offscreen. Median of 15 rounds per step; the last line gives the slowest.
//   catalog-view-bench [devices]
#include "ViewModel/ViewModelHarness.h"

#include "Model/FirmwareCatalog.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/Json/Date.h"
#include "Workspaces/Catalog/CatalogDeviceView.h"
#include "Workspaces/Catalog/CatalogWorkspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int benchRounds = 15;
constexpr double frameLimit = 16;

void seedCatalogue(IPSWViewModel& model, int count)
{
    static const char* const families[][2] = {{"iPhone", "iPhone"},   {"iPad", "iPad Pro"},
                                              {"iPod", "iPod touch"}, {"AppleTV", "Apple TV"},
                                              {"Mac", "MacBook Pro"}, {"AudioAccessory", "HomePod"}};
    QList<IPSWDevice> devices;
    FirmwareCatalog::Entries entries;
    const QDateTime base = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const auto& family = families[i % std::size(families)];
        IPSWDevice device;
        device.identifier = QStringLiteral("%1%2,%3").arg(QLatin1String(family[0])).arg(1 + i / 24).arg(1 + i % 4);
        device.name =
            QStringLiteral("%1 %2 (%3th generation)").arg(QLatin1String(family[1])).arg(1 + i / 24).arg(i % 9);
        QList<IPSWFirmware> builds;
        for (int b = 0; b < 3; ++b) {
            IPSWFirmware firmware;
            firmware.identifier = device.identifier;
            firmware.version = QStringLiteral("%1.%2").arg(15 + (i + b) % 5).arg((i * 7 + b) % 8);
            firmware.buildid = QStringLiteral("%1A%2").arg(20 + b).arg(i % 300);
            firmware.isSigned = b == 0 && i % 5 != 0;
            firmware.filesize = 5'000'000'000LL + i;
            firmware.releasedate = base.addDays(-(i % 700) - b * 30).toString(Qt::ISODate);
            builds.append(firmware);
        }
        entries.insert(device.identifier, FirmwareCatalog::Entry{builds, Date::now(), FirmwareCatalog::Source::device});
        devices.append(device);
    }
    model.setFirmwareCatalog(FirmwareCatalog(entries));
    model.setDevices(devices);
    model.setHasCompletedCatalogLoad(true);
    model.refreshFilteredDevices();
}

// Lets the shown window do what it does after a change: the layouts, the view's delayed
// item layout, and the repaint of what changed into its backing store.
void layOutAndPaint()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double measure(const std::function<void()>& step)
{
    std::vector<double> times;
    for (int round = 0; round < benchRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        step();
        layOutAndPaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
    double slowest = 0;
    const char* slowestName = "";

    for (const CatalogPresentation presentation : {CatalogPresentation::grid, CatalogPresentation::list}) {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        harness.settings->setCatalogPresentation(presentation);
        seedCatalogue(model, count);
        // The model's own refilter of a facet change, with no page: the part the page adds
        // is the rest of the step.
        int bare = 0;
        const double modelOnly = measure([&] {
            CatalogFilters filters;
            filters.signing = ++bare % 2 ? CatalogSigningFacet::isSigned : CatalogSigningFacet::any;
            model.setCatalogFilters(filters);
        });
        CatalogWorkspace page(CatalogWorkspace::Inputs(model, *harness.settings));
        page.resize(1440, 900);
        page.show();
        layOutAndPaint();
        const char* mode = presentation == CatalogPresentation::grid ? "grid" : "list";

        int keystroke = 0;
        const double typing = measure([&] {
            // Alternating "1" and "" keeps the list changing by one keystroke each round.
            model.setSearchText(++keystroke % 2 ? QStringLiteral("1") : QString());
            model.refreshFilteredDevices();
        });
        int facet = 0;
        const double facets = measure([&] {
            CatalogFilters filters;
            filters.signing = ++facet % 2 ? CatalogSigningFacet::isSigned : CatalogSigningFacet::any;
            model.setCatalogFilters(filters);
        });
        int sort = 0;
        const double sorting = measure(
            [&] { model.setSortOption(++sort % 2 ? SidebarSortOption::firmwareVersion : SidebarSortOption::name); });
        QScrollBar* scroll = page.page()->scrollArea()->verticalScrollBar();
        const double scrolling = measure([&] {
            const int next = scroll->value() + scroll->pageStep();
            scroll->setValue(next > scroll->maximum() ? 0 : next);
        });

        std::printf("%s: keystroke %.2f ms, facet %.2f ms (the model's refilter alone %.2f ms), sort %.2f ms, page "
                    "scroll %.2f ms\n",
                    mode, typing, facets, modelOnly, sorting, scrolling);
        for (const auto& [name, value] : {std::pair{"keystroke", typing}, std::pair{"facet", facets},
                                          std::pair{"sort", sorting}, std::pair{"scroll", scrolling}}) {
            if (value > slowest) {
                slowest = value;
                slowestName = name;
            }
        }
    }
    std::printf("slowest step: %s\n", slowestName);
    std::printf("catalog-view: ours %.2f ms, limit %.0f ms\n", slowest, frameLimit);
    return 0;
}
