#pragma once

#include "Model/DownloadPlan.h"
#include "Model/IPSWDevice.h"
#include "Support/Json/Date.h"
#include "Support/Json/RawValue.h"

#include <QList>
#include <QSet>
#include <QStringList>

// The ten stored plans both plan benchmarks resolve: the five templates, three custom
// family plans and two device lists (every fifth device, from the first and the second).
inline QList<DownloadPlan> benchPlans(const QList<IPSWDevice>& devices, Date created)
{
    QList<DownloadPlan> plans;
    for (PlanTemplate planTemplate : RawValues::allCases<PlanTemplate>())
        plans.append(DownloadPlan::make(planTemplate, created));
    const QList<QList<PlanFamily>> customFamilies = {
        {PlanFamily::appleTV, PlanFamily::homePod}, {PlanFamily::visionPro, PlanFamily::iPod}, {PlanFamily::mac}};
    for (const QList<PlanFamily>& chosen : customFamilies) {
        DownloadPlan plan = DownloadPlan::make(PlanTemplate::restorableMobile, created);
        plan.planTemplate.reset();
        plan.families = QSet<PlanFamily>(chosen.cbegin(), chosen.cend());
        plans.append(plan);
    }
    for (int listed = 0; listed < 2; ++listed) {
        DownloadPlan plan = DownloadPlan::make(PlanTemplate::latestMobile, created);
        plan.planTemplate.reset();
        QStringList identifiers;
        for (qsizetype i = listed; i < devices.size(); i += 5)
            identifiers << devices.at(i).identifier;
        plan.devices = identifiers;
        plans.append(plan);
    }
    return plans;
}
