#pragma once

#include "Model/DownloadPlan.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Model/PlanResolution.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// Resolves any number of plans against one catalogue device list. What does not depend
// on the plan is done once, on construction: skipping the special and repeated devices,
// the family key of every identifier, and the localised order of the device names (one
// collation pass, not one per plan), so a plan costs a lookup per device and an integer
// sort. A plain value; build a new one when the device list changes.
class PlanResolver
{
public:
    explicit PlanResolver(const QList<IPSWDevice>& devices);

    // The devices the plan covers, in list order (PlanResolution::coveredDevices).
    QList<IPSWDevice> coveredDevices(const DownloadPlan& plan) const;

    // PlanResolution::resolve against the device list given on construction.
    PlanResolution resolve(const DownloadPlan& plan, const FirmwareCatalog& catalog) const;

private:
    struct Device
    {
        IPSWDevice device; // the first entry of its identifier
        std::optional<QString> familyKey;
        qsizetype nameRank = 0; // equal for names that collate equal
    };

    std::vector<qsizetype> coveredIndexes(const DownloadPlan& plan) const;

    std::vector<Device> m_devices; // in list order, specials and repeats left out
};
