// The plans page at 1440x900, shown offscreen, over 50 plans of 100 planned files each, five
// of them unfolded: the time to build, lay out and paint the page once, then a change of the
// plan tables (one plan's download finishing) applied to the model and painted, median of 15.
//   plans-page-bench
#include "../QuietModelFakes.h"
#include "../QuietSettings.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Support/Async/ManualScheduler.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Plans/PlanCard.h"
#include "Workspaces/Plans/PlanOperations.h"
#include "Workspaces/Plans/PlansWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Changes nothing; the free space is known.
class QuietPlanOperations final : public PlanOperations
{
public:
    // These stubs return at once, so no plan work runs inside the timed sections.
    void resolvePlans() override {}
    QUuid createPlan(PlanTemplate) override { return {}; }
    QUuid addPlan(const DownloadPlan&) override { return {}; }
    void updatePlan(const DownloadPlan&) override {}
    void deletePlan(const DownloadPlan&) override {}
    PlanRunOutcome runPlan(const DownloadPlan&, PlanTrigger) override { return PlanRunOutcome::nothing(); }
    int selectPlanDevices(const DownloadPlan&) override { return 0; }
    int selectTemplateDevices(PlanTemplate) override { return 0; }
    void removeRetainedPlanFiles(const QUuid&) override {}
    void removeOrphanedPlanFiles(const QUuid&) override {}
    // A plan here lists 100 files of 7 GB, 700 GB in all. With 40 present, the other 60 come to
    // 420 GB, which still fits in these 500 GB.
    std::optional<qint64> freeDownloadBytes() override { return 500'000'000'000; }
};

// Builds a status of 100 files: the first `present` are on disk, the next three are transferring
// and the rest are in neither set. With present = 40, files 0 to 39 are present, 40 to 42 transfer
// and 57 are left over.
PlanStatus makeStatus(int plan, int present)
{
    PlanStatus status;
    for (int f = 0; f < 100; ++f) {
        PlanFile file;
        // The name carries both the plan and the file number, so names differ within a plan and
        // between plans, and the sets below get one entry per file.
        file.fileName = QStringLiteral("Device%1,%2_18.2_22C152_Restore.ipsw").arg(plan).arg(f);
        file.firmware.version = QStringLiteral("18.2");
        file.firmware.buildid = QStringLiteral("22C152");
        file.firmware.filesize = 7'000'000'000;
        file.primaryIdentifier = QStringLiteral("Device%1,%2").arg(plan).arg(f);
        file.deviceIdentifiers << file.primaryIdentifier;
        file.deviceNames << QStringLiteral("Device %1 model %2").arg(plan).arg(f);
        status.files << file;
        if (f < present)
            status.present.insert(file.fileName);
        else if (f < present + 3)
            status.transferring.insert(file.fileName);
    }
    return status;
}

// Sorts its own copy, so the caller's order is kept. The list must not be empty; 15 values give
// index 7, the eighth smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    QuietSettings quiet(4);
    AppSettings& settings = quiet.settings;
    const QString folder = QDir::tempPath();
    IPSWViewModel model(settings, quietModelDependencies(folder));

    QList<DownloadPlan> plans;
    PlanStatusMap statuses;
    PlanResolutionMap resolutions;
    for (int p = 0; p < 50; ++p) {
        DownloadPlan plan;
        // The id joins a plan to its status and its resolution, so both maps must use the same
        // one.
        plan.id = QUuid::createUuid();
        plan.name = QStringLiteral("Plan %1").arg(p);
        plan.families = {PlanFamily::iPhone, PlanFamily::iPad};
        plans << plan;
        statuses.insert(plan.id, makeStatus(p, 40));
        PlanResolution resolution;
        resolution.releaseVersion = QStringLiteral("18.2");
        resolutions.insert(plan.id, resolution);
    }
    // Plans, statuses and resolutions are all set before the timer starts, so the first build is
    // measured with its full data.
    settings.setDownloadPlans(plans);
    model.setPlanStatuses(statuses);
    model.setPlanResolutions(resolutions);

    QElapsedTimer timer;
    timer.start();
    PlansWorkspace page(model, settings, std::make_shared<QuietPlanOperations>(), [](WorkspaceSection) {});
    // The cards are read before any event is processed, so the page must already have at least
    // five of them when its constructor returns.
    for (int i = 0; i < 5; ++i)
        page.cards().at(i)->setShowsDevices(true);
    page.resize(1440, 900);
    page.show();
    // Delivers the events that resizing and showing have queued; repaint then paints at once,
    // where update would only schedule it. Both must come before the time is read.
    QApplication::processEvents();
    page.repaint();
    const double firstBuild = double(timer.nsecsElapsed()) / 1e6;
    std::printf("plans-page: first build %.1f ms, goal 150 ms\n", firstBuild);

    std::vector<double> change;
    for (int pass = 0; pass < 15; ++pass) {
        timer.restart();
        // The present count runs from 41 to 55 over the passes, so each pass hands the model a
        // status that differs from the one before.
        model.modifyPlanStatuses([pass](PlanStatusMap& map) {
            PlanStatus& status = map.begin().value();
            status = makeStatus(0, 40 + pass + 1);
        });
        QApplication::processEvents();
        page.repaint();
        change.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double ours = median(change);
    std::printf("plans-page: ours %.2f ms, limit 16 ms\n", ours);
    // Only the median of the changes decides the exit code; the first build is printed against its
    // goal but cannot fail the run.
    return ours <= 16 ? 0 : 1;
}
