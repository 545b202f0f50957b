#pragma once

#include "Model/DownloadPlan.h"
#include "Model/PlanTemplate.h"
#include "Model/PlanTrigger.h"
#include "PlanEngine/PlanRunOutcome.h"

#include <QUuid>

#include <optional>

// What the plans page, its cards and the plan editor ask of the application model's plan
// family. The live form (ModelPlanOperations) calls the model's plan engine; tests hand in
// a recording fake. Main thread; none of them blocks.
class PlanOperations
{
public:
    virtual ~PlanOperations() = default;

    // Recomputes the plan tables and template previews now.
    virtual void resolvePlans() = 0;
    virtual QUuid createPlan(PlanTemplate planTemplate) = 0;
    virtual QUuid addPlan(const DownloadPlan& plan) = 0;
    virtual void updatePlan(const DownloadPlan& plan) = 0;
    virtual void deletePlan(const DownloadPlan& plan) = 0;
    virtual PlanRunOutcome runPlan(const DownloadPlan& plan, PlanTrigger trigger) = 0;
    virtual int selectPlanDevices(const DownloadPlan& plan) = 0;
    virtual int selectTemplateDevices(PlanTemplate planTemplate) = 0;
    virtual void removeRetainedPlanFiles(const QUuid& planID) = 0;
    virtual void removeOrphanedPlanFiles(const QUuid& planID) = 0;
    // The free bytes of the volume new downloads go to; none when it cannot be told. Read
    // once per refresh of the page, never by making a folder.
    virtual std::optional<qint64> freeDownloadBytes() = 0;
};
