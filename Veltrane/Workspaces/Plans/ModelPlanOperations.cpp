/*
 * Passes plan requests on to the model's plan engine and works out the free space for downloads.
 * The engine is asked for again at each request and not kept, so a change in the model takes
 * effect with the next call. Without an engine, requests do nothing or return a neutral value. The
 * free space doesn't need the engine: it comes from the folder settings and the probing object.
 */
#include "Workspaces/Plans/ModelPlanOperations.h"

#include "Downloads/DestinationCheckProbing.h"
#include "Downloads/DeviceCategory.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "PlanEngine/PlanEngine.h"
#include "ViewModel/IPSWViewModel.h"

#include <QDir>
#include <QFileInfo>

ModelPlanOperations::ModelPlanOperations(IPSWViewModel& model, const DestinationCheckProbing& probing)
    : m_model(model), m_probing(probing)
{
}

void ModelPlanOperations::resolvePlans()
{
    if (PlanEngine* engine = m_model.planEngine())
        engine->resolvePlans();
}

QUuid ModelPlanOperations::createPlan(PlanTemplate planTemplate)
{
    PlanEngine* engine = m_model.planEngine();
    // A null QUuid tells the caller that no plan was created.
    return engine ? engine->createPlan(planTemplate) : QUuid();
}

QUuid ModelPlanOperations::addPlan(const DownloadPlan& plan)
{
    PlanEngine* engine = m_model.planEngine();
    return engine ? engine->addPlan(plan) : QUuid();
}

void ModelPlanOperations::updatePlan(const DownloadPlan& plan)
{
    if (PlanEngine* engine = m_model.planEngine())
        engine->updatePlan(plan);
}

void ModelPlanOperations::deletePlan(const DownloadPlan& plan)
{
    if (PlanEngine* engine = m_model.planEngine())
        engine->deletePlan(plan);
}

PlanRunOutcome ModelPlanOperations::runPlan(const DownloadPlan& plan, PlanTrigger trigger)
{
    PlanEngine* engine = m_model.planEngine();
    return engine ? engine->runPlan(plan, trigger) : PlanRunOutcome::unavailable();
}

int ModelPlanOperations::selectPlanDevices(const DownloadPlan& plan)
{
    PlanEngine* engine = m_model.planEngine();
    return engine ? engine->selectPlanDevices(plan) : 0;
}

int ModelPlanOperations::selectTemplateDevices(PlanTemplate planTemplate)
{
    PlanEngine* engine = m_model.planEngine();
    return engine ? engine->selectTemplateDevices(planTemplate) : 0;
}

void ModelPlanOperations::removeRetainedPlanFiles(const QUuid& planID)
{
    if (PlanEngine* engine = m_model.planEngine())
        engine->removeRetainedPlanFiles(planID);
}

void ModelPlanOperations::removeOrphanedPlanFiles(const QUuid& planID)
{
    if (PlanEngine* engine = m_model.planEngine())
        engine->removeOrphanedPlanFiles(planID);
}

// Picks the folder a download would go to, climbs to a folder that exists and measures there. An
// empty result means that no folder could be settled on, or is what the probing itself returned.
std::optional<qint64> ModelPlanOperations::freeDownloadBytes()
{
    const FirmwareFolderEnvironment& folders = m_model.firmwareFolders();
    const DeviceCategory category = DeviceCategory::iTunes(QStringLiteral("iPhone"));
    QString folder;
    // The hooks in `folders` may be unset, and calling an empty std::function throws, so they are
    // tested first. An unset hook counts as no custom folder.
    if (const std::optional<QString> custom =
            folders.customDownloadDirectory ? folders.customDownloadDirectory() : std::nullopt) {
        folder = QDir(*custom).filePath(category.customFolderName());
    } else {
        // An unset access hook counts as no access. A custom folder takes the other branch and
        // isn't held to this test.
        if (!folders.hasFullDiskAccess || !folders.hasFullDiskAccess())
            return std::nullopt;
        folder = category.systemFolder(folders.home ? folders.home() : QDir::homePath());
    }
    // The folder a download would create lies on the volume of its nearest existing parent.
    QString existing = QDir::cleanPath(folder);
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        // A root is its own parent, so without this test the loop would not end when no folder on
        // the path exists. With just /Volumes/Disk present, /Volumes/Disk/A/B climbs two steps and
        // stops there.
        if (parent == existing)
            return std::nullopt;
        existing = parent;
    }
    // cleanPath() drops a trailing slash except at the root, so the test keeps "/" from becoming
    // "//".
    if (!existing.endsWith(QLatin1Char('/')))
        existing += QLatin1Char('/');
    return m_probing.availableCapacity(existing);
}
