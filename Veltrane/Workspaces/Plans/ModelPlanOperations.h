#pragma once

#include "Workspaces/Plans/PlanOperations.h"

class IPSWViewModel;
class DestinationCheckProbing;

// The plan operations of the running application: the model's plan engine. With another
// plan family than the model's own engine, the operations change nothing and a run is
// unavailable. The free space is that of the custom download folder, or else of the
// iPhone family's managed folder (which needs Full Disk Access), each measured at its
// nearest existing folder so that nothing is created to measure it.
class ModelPlanOperations final : public PlanOperations
{
public:
    // `probing` measures the free space; it must outlive the operations.
    ModelPlanOperations(IPSWViewModel& model, const DestinationCheckProbing& probing);

    void resolvePlans() override;
    QUuid createPlan(PlanTemplate planTemplate) override;
    QUuid addPlan(const DownloadPlan& plan) override;
    void updatePlan(const DownloadPlan& plan) override;
    void deletePlan(const DownloadPlan& plan) override;
    PlanRunOutcome runPlan(const DownloadPlan& plan, PlanTrigger trigger) override;
    int selectPlanDevices(const DownloadPlan& plan) override;
    int selectTemplateDevices(PlanTemplate planTemplate) override;
    void removeRetainedPlanFiles(const QUuid& planID) override;
    void removeOrphanedPlanFiles(const QUuid& planID) override;
    std::optional<qint64> freeDownloadBytes() override;

private:
    IPSWViewModel& m_model;
    const DestinationCheckProbing& m_probing;
};
